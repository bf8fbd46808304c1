// What the application shell uses of the game framework's net manager and multiplayer game.
// The framework owns both and installs them (setNetMgrLink, setMPGameLink) before the
// application is built; until it does, a single local player without a network game
// answers: nothing is held, nothing is drawn, the local display is on. Not owned. Main
// thread only.
#pragma once

#include "lang/string.h"

class Actor;
class eDrawContext;
class eObserver;
class eScene;

class eNetMgrLink {
public:
    virtual ~eNetMgrLink();

    // Empty: this machine hosts.
    virtual void setServerAddress(const eString& address);
    virtual void init(int flag);
    virtual void preUpdate(float scaledStep);
    virtual void postUpdate(float scaledStep);
    virtual void launch();
    virtual void requestRestart();
    // Ends a network game, closing a demo recorder or player.
    virtual void reset();

    // Cleared by "-dedicated": this machine then has no local players.
    virtual bool isLocalDisplay() const;
    virtual void setLocalDisplay(bool on);
    virtual void setPacketLog(bool on);
    virtual void setDemoRecord(bool on);
    virtual void setDemoPlay(bool on);
    // True while a net demo is being played back.
    virtual bool isPlayingDemo() const;
    // True when frames must use the fixed step of 1/30 s.
    virtual bool wantsFixedStep() const;
    virtual void setFrameMarker(int frame);
    // The hold test: a client still waiting for its server's frames.
    virtual bool holdsFrame() const;
    // The no-frame test: a client whose server has sent no frame index yet.
    virtual bool hasNoFrame() const;
    // A network client waiting for its server (the waiting screen).
    virtual bool isWaitingForServer() const;
    // True while a client replays its hero's inputs after a server frame: what only follows the
    // shown frames (a head's glance) must not step again in those replays.
    virtual bool isResimulating() const;
};

class eMPGameLink {
public:
    virtual ~eMPGameLink();

    virtual int playerCount() const;
    virtual void setPlayerCount(int count);
    // This machine's player index in a network game, negative when none runs.
    virtual int netIndex() const;
    virtual bool isHost() const;
    // A network game runs and this machine joined it rather than hosting it.
    virtual bool isClient() const;
    // Set on a dedicated host whose network game is not drawn.
    virtual bool isNotDrawnHere() const;
    // Draws every player's view of the scene into the draw context.
    virtual void drawViews(eScene* scene, eDrawContext* drawContext);
    // The players' observers (the mouse camera moves them).
    virtual int observerCount() const;
    virtual eObserver* observer(int player) const;
    // The hero of a player entry, null for an entry without one or beyond the table.
    virtual Actor* playerHero(int player) const;
    // The split-screen shape of a view: its aspect multiplies the viewport's (1 for one view).
    virtual float viewAspectScale() const;
};

eNetMgrLink& netManager();
eMPGameLink& mpGame();
void setNetMgrLink(eNetMgrLink* link);
void setMPGameLink(eMPGameLink* link);
