// What the pad gadget asks of the game above it: which player an actor belongs to, whether it is
// the local player's hero of a network game and which actor the application calls its hero. The
// game framework installs its link at start-up; until then every actor is player 0's, no actor is
// a network hero and the application has no hero. Not owned. Main thread only.
#pragma once

class Actor;

class ePadPlayerLink {
public:
    virtual ~ePadPlayerLink();

    // The player slot whose pad and camera the actor reads; -1 when none.
    virtual int playerSlot(const Actor* actor);
    // The actor is the hero of this machine's player in a network game.
    virtual bool isLocalNetHero(const Actor* actor);
    // The actor is the hero of a peer's player that this machine serves: it reads the pad record of
    // its slot, where the peer's input arrives, not the local players' merged one.
    virtual bool isServedNetHero(const Actor* actor);
    // The game application's hero, null when there is none.
    virtual Actor* applicationHero();
};

ePadPlayerLink& padPlayerLink();
// Null goes back to the link that knows one player.
void setPadPlayerLink(ePadPlayerLink* link);
