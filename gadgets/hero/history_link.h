// What the motion history asks of the game above it: which player an actor is the hero of, the
// level's start points and the net layer's per-player replication slots. The game framework
// installs its link at start-up; until then no actor is a player's hero, there are no start
// points and the slots are ignored. Not owned. Main thread only.
#pragma once

#include "lang/string.h"

class Actor;
class eNode;
class eNetDataMutator;
class eReplicationClient;

class eHeroWorldLink {
public:
    virtual ~eHeroWorldLink();

    // The player index whose hero the actor is; -1 when it is no player's hero.
    virtual int playerIdxByHero(const Actor* actor);
    // The level's start point of exactly that name; null when there is none.
    virtual eNode* findStartPoint(const eString& name);
    // Enters the player's replication client (null clears the slot).
    virtual void setPlayerReplica(int player, eReplicationClient* client);
    // Publishes size bytes at address to the other machines; a mutator merges what arrives (null:
    // the bytes are copied over). The base publishes nothing.
    virtual void attachNetData(void* address, int size, eNetDataMutator* mutator);
    // The current-item byte of the player's net slot record; -1 when the player has no slot.
    virtual int slotItem(int player);
    virtual void setSlotItem(int player, int item);
    // The player's net slot is this machine's own.
    virtual bool isLocalSlot(int player);
};

eHeroWorldLink& heroWorldLink();
// Null goes back to the link that knows no players.
void setHeroWorldLink(eHeroWorldLink* link);
