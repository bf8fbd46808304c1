// eMPGame "theMPGame": the table of players sharing this machine (each a hero actor and an
// observer, at most 8), their views on a split screen, the leader among the heroes, and what
// scripts ask of a network game (this machine's player index, the host flag). The game
// application fills the table when it sets players up and clears it when a level is freed;
// the application shell draws through drawViews. installFrameworkLinks hands this object and
// theNetMgr to the shell. One static instance in the static pool; main thread only.
#pragma once

#include "engine/app/net_link.h"
#include "engine/scene/core/player_views.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "ui/ui_screen.h"

class Actor;
class eNode;
class eObserver;

// Drawn after its player's view.
class eViewOverlay {
public:
    virtual void draw(eDrawContext* drawContext) = 0;

protected:
    ~eViewOverlay() = default;
};

class eMPGame : public Gadget, public eMPGameLink {
    E_CLASS(eMPGame)

    static constexpr int MAX_PLAYERS = 8;
    static constexpr float UI_HEIGHT = UI_SCREEN_HEIGHT;

    struct MPPlayer {
        eRef<Actor> hero;
        eRef<eObserver> observer;
        eViewOverlay* overlay = nullptr;
    };

    // Named "theMPGame".
    eMPGame();
    ~eMPGame() override;

    // The shell's view of the table.
    int playerCount() const override { return requestedPlayers; }
    void setPlayerCount(int count) override { requestedPlayers = count; }
    int netIndex() const override { return _netIndex; }
    bool isHost() const override { return isServer; }
    bool isClient() const override { return viewMode >= 0 && !isServer; }
    bool isNotDrawnHere() const override { return _notDrawnHere; }
    void drawViews(eScene* scene, eDrawContext* drawContext) override;
    int observerCount() const override { return numViews; }
    eObserver* observer(int player) const override;
    Actor* playerHero(int player) const override {
        return player >= 0 && player < numPlayers ? _players[player].hero.get() : nullptr;
    }

    // A ninth entry is fatal. An entry without a hero raises numViews only.
    void addPlayer(Actor* hero, eObserver* observer);
    void clearPlayers();
    void setViewMode(int mode) noexcept { viewMode = mode; }
    void resetToSinglePlayer() noexcept {
        requestedPlayers = 1;
        viewMode = -1;
    }
    float getViewAspectScale() const;
    int getPlayerIdxByHero(const eObject* actor) const;
    int getPlayerIdxByActorName(const eObject* actor) const;
    eObserver* getObserverOfActor(const eObject* actor) const;
    // The script method: the observer of the actor's player, else entry 0's.
    eObserver* getObserverByActor(eNode* actor);
    void updateLeader();
    // The split-screen layout for a view count: rows and columns.
    static void splitLayout(int views, int& rows, int& columns);

    bool status(const eString& name, eObject* argument) override;

    const MPPlayer& player(int index) const { return _players[index]; }
    void setOverlay(int index, eViewOverlay* overlay) { _players[index].overlay = overlay; }
    void setNetIndex(int index) noexcept { _netIndex = index; }
    void setHost(bool host) noexcept { isServer = host; }
    void setNotDrawnHere(bool on) noexcept { _notDrawnHere = on; }

    int numViews = 0;
    int numPlayers = 0;
    int requestedPlayers = 1;
    // -1 split screen over all entries; -2 entry 0 alone with no current player; 0 or more:
    // that entry alone (a network game's local player).
    int viewMode = -1;
    bool isServer = false;
    Actor* leader = nullptr;

private:
    void drawEntry(int index, eScene* scene, eDrawContext* drawContext);

    MPPlayer _players[MAX_PLAYERS];
    int _netIndex = -1;
    bool _notDrawnHere = false;
    bool _leaderWarned = false;
};

// The class handler: "enum" (statuses and getObserverByActor), the rest to Gadget's.
int mpGameMsgHandler(eObject* object, eMsg* msg);

extern eMPGame theMPGame;

// Makes theNetMgr and theMPGame the ones the application shell asks, and the first player's hero
// the one the level list tells of a chapter entered.
void installFrameworkLinks();
