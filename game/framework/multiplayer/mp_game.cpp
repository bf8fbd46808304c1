/*
 * Keeps the player table and answers from it which view goes where, which player an actor is and
 * which hero leads. addPlayer fills the entries in order, and drawing and lookups index the same
 * array, so the order of adding decides a player's number and screen cell. viewMode chooses
 * between the split screen and a single view and also decides the script statuses. The shell, the
 * level's triggers and the level list reach the table through the links that installFrameworkLinks
 * sets.
 */
#include "game/framework/multiplayer/mp_game.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/render/draw_context.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/action_table.h"
#include "game/framework/net/net_drv_choice.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/progress/level_list_link.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <cstdlib>

eMPGame theMPGame;

namespace {

constexpr eErrorSite TOO_MANY_PLAYERS{"theMPGame.cpp", 0};

// These names are announced to scripts by the handler and answered in eMPGame::status, so a new
// one has to be added in both places.
const char* const STATUSES[] = {"isMPClient", "isMPServer", "isMP", "isSP"};

} // namespace

int mpGameMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        for (const char* status : STATUSES)
            visitor->enumStatus(status, nullptr);
        enumNativeMethod<eMPGame>(visitor, "getObserverByActor", &eMPGame::getObserverByActor,
                                  scriptTypeWord(&eNode::typeInfo), {scriptTypeWord(&eNode::typeInfo)});
    }
    // The "enum" case does not return early, so Gadget's handler sees that message too.
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eMPGame, Gadget, eCreateNothing, mpGameMsgHandler);

eMPGame::eMPGame() {
    setName("theMPGame");
}

eMPGame::~eMPGame() = default;

eObserver* eMPGame::observer(int player) const {
    return player >= 0 && player < numViews ? _players[player].observer.get() : nullptr;
}

void eMPGame::addPlayer(Actor* hero, eObserver* observer) {
    if (numViews >= MAX_PLAYERS)
        eErrorfAt(TOO_MANY_PLAYERS, "Too many players. (max %i)", MAX_PLAYERS);
    // Heroes are looked up in the first numPlayers entries, so entries with a hero must be added
    // before those without. An entry without a hero followed by one with a hero gives numViews 2
    // and numPlayers 1, and the hero at index 1 is not found.
    if (hero)
        ++numPlayers;
    MPPlayer& entry = _players[numViews];
    entry.hero = hero;
    entry.observer = observer;
    entry.overlay = nullptr;
    ++numViews;
}

void eMPGame::clearPlayers() {
    for (int i = 0; i < numViews; ++i) {
        _players[i].hero = nullptr;
        _players[i].observer = nullptr;
        _players[i].overlay = nullptr;
    }
    numViews = 0;
    numPlayers = 0;
    // leader is a plain pointer that holds no reference, so it must go when the heroes are
    // released.
    leader = nullptr;
}

// More than one view means two rows, with the columns rounded up: 2 views give 2x1, 3 and 4 give
// 2x2, 5 gives 2x3 and 8 gives 2x4. Zero or fewer views count as one, so the callers can divide by
// either result.
void eMPGame::splitLayout(int views, int& rows, int& columns) {
    int n = views > 0 ? views : 1;
    rows = views > 1 ? 2 : 1;
    columns = (n + rows - 1) / rows;
}

float eMPGame::getViewAspectScale() const {
    if (viewMode != -1 || numViews == 0)
        return 1.0f;
    int rows = 0;
    int columns = 0;
    splitLayout(numViews, rows, columns);
    // A cell is the screen's width over columns by its height over rows, so its aspect is the
    // screen's times rows / columns: 2 for two views, 1 for four, 0.5 for eight.
    return float(rows) / float(columns);
}

int eMPGame::getPlayerIdxByHero(const eObject* actor) const {
    for (int i = 0; i < numPlayers; ++i)
        if (actor && _players[i].hero.get() == actor)
            return i;
    return -1;
}

// Reads the player from the name's form: '$' and four letters alone are player 0, and a number
// from the seventh character on is the player counted from 1. With two views "$abcd" gives 0 and
// "$abcd_2" gives 1, while "$abcd_1" and "$abcd_3" give -1. The sixth character is not checked.
int eMPGame::getPlayerIdxByActorName(const eObject* actor) const {
    if (!actor || !actor->isKindOf(&eNode::typeInfo))
        return -1;
    eString name = static_cast<const eNode*>(actor)->getName();
    if (name.length() < 5 || name[0] != '$')
        return -1;
    for (int i = 1; i < 5; ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return -1;
    }
    if (name.length() == 5)
        return 0;
    if (name.length() < 7)
        return -1;
    int number = std::atoi(name.c_str() + 6);
    return number >= 2 && number <= numViews ? number - 1 : -1;
}

eObserver* eMPGame::getObserverOfActor(const eObject* actor) const {
    int index = getPlayerIdxByHero(actor);
    if (index < 0)
        return nullptr;
    // In a network game the table is indexed by slot, so the player's index is translated first
    // and its range is tested again afterwards.
    if (viewMode >= 0 && theNetMgr.isActive())
        index = theNetMgr.slotOfPlayer(index);
    return index >= 0 && index < numViews ? _players[index].observer.get() : nullptr;
}

eObserver* eMPGame::getObserverByActor(eNode* actor) {
    // An actor that is no player's hero gets entry 0's observer, where getObserverOfActor gives
    // null. An empty table gives null here too.
    int index = getPlayerIdxByHero(actor);
    if (index < 0)
        index = 0;
    return index < numViews ? _players[index].observer.get() : nullptr;
}

void eMPGame::updateLeader() {
    if (numPlayers == 1) {
        leader = _players[0].hero;
        return;
    }
    if (numPlayers <= 0) {
        leader = nullptr;
        return;
    }
    // With several heroes the leader's index comes from persistent float 10, cut to a whole
    // number. A value outside 0 to numPlayers - 1 leaves the leader as it was and is warned of
    // once; clearPlayers does not rearm the warning.
    int id = int(theGame.getPersistentFloat(10));
    if (id >= 0 && id < numPlayers) {
        leader = _players[id].hero;
    } else if (!_leaderWarned) {
        _leaderWarned = true;
        eWarningf("Bad value of PF_LEADER_ID = %i. theMPGame.numPlayers = %i\n", id, numPlayers);
    }
}

void eMPGame::drawEntry(int index, eScene* scene, eDrawContext* drawContext) {
    const MPPlayer& entry = _players[index];
    if (scene && drawContext && entry.observer)
        drawSceneView(scene, drawContext, entry.observer);
    // The overlay is drawn even when the entry has no observer.
    if (entry.overlay)
        entry.overlay->draw(drawContext);
}

void eMPGame::drawViews(eScene* scene, eDrawContext* drawContext) {
    // Mesh-instance prototypes animate once a frame, whatever number of views shows their copies.
    if (drawContext)
        theMeshInstanceMgr.update(*drawContext,
                                  theApplication && (theApplication->getPauseFlags() & PAUSE_FREEZE) != 0);
    // Per-player looks apply whenever players share the game: on a split screen or over the net.
    playerViews().multiplayerMode = (viewMode >= 0 || numViews > 1) ? 1 : 0;
    if (viewMode == -1) {
        int rows = 0;
        int columns = 0;
        splitLayout(numViews, rows, columns);
        int width = getViewportWidth();
        int height = getViewportHeight();
        int cellWidth = width / columns;
        int cellHeight = height / rows;
        // The UI height shrinks with the cell, to half on two rows. It and the viewport are put
        // back after the loop, or what is drawn next would still use the last cell's settings.
        setUIScreenHeight(UI_HEIGHT / float(rows));
        for (int band = 0; band < rows; ++band)
            for (int column = 0; column < columns; ++column) {
                int index = band * columns + column;
                if (index >= numViews)
                    continue;
                // Band 0 gets the highest y. Three views in 1280x720 make cells of 640x360: views
                // 0 and 1 at y 360, view 2 at (0, 0), and the fourth cell, index 3, is skipped.
                setViewportInPicture(column * cellWidth, (rows - 1 - band) * cellHeight, cellWidth,
                                     cellHeight);
                playerViews().currentViewIndex = index;
                drawEntry(index, scene, drawContext);
            }
        setUIScreenHeight(UI_HEIGHT);
        setViewportInPicture(0, 0, width, height);
    } else {
        int index = viewMode > 0 ? viewMode : 0;
        playerViews().currentViewIndex = viewMode == -2 ? -1 : index;
        if (index < numViews)
            drawEntry(index, scene, drawContext);
    }
    // Between frames no view is current, so code that asks outside the drawing does not take the
    // last view for its own.
    playerViews().currentViewIndex = -1;
    if (drawContext)
        theMeshInstanceMgr.releaseFrameBuffers(*drawContext);
}

bool eMPGame::status(const eString& name, eObject* argument) {
    if (name == "isMPClient")
        return viewMode >= 0 && !isServer;
    if (name == "isMPServer")
        return viewMode >= 0 && isServer;
    if (name == "isMP")
        return viewMode >= 0;
    if (name == "isSP")
        return viewMode < 0;
    return Gadget::status(name, argument);
}

namespace {

// What the level's triggers ask of the players.
class PlayerActionLink final : public eActionLink {
public:
    // Only an actor of the Actor class itself counts as a remote player's copy.
    bool isRemotePlayerActor(eObject* invoker) override {
        return invoker && invoker->getTypeInfo() == &Actor::typeInfo &&
               static_cast<Actor*>(invoker)->hasFlags(eNode::REMOTE);
    }

    // The invoker's player, else player 0.
    eRefCounter* playerTarget(eObject* invoker, bool hero) override {
        int index = theMPGame.getPlayerIdxByHero(invoker);
        if (index >= 0) {
            const eMPGame::MPPlayer& entry = theMPGame.player(index);
            eRefCounter* found = hero ? static_cast<eRefCounter*>(entry.hero.get()) : entry.observer.get();
            if (found)
                return found;
        }
        // Also reached when the player's entry lacks the wanted object. The array has a fixed
        // size, so reading entry 0 of a cleared table is valid and gives null.
        const eMPGame::MPPlayer& first = theMPGame.player(0);
        return hero ? static_cast<eRefCounter*>(first.hero.get()) : first.observer.get();
    }
};

PlayerActionLink thePlayerActionLink;

// Player 1's hero script hears of a chapter entered (its function slot 2).
class ChapterToFirstHero : public eLevelListLink {
public:
    void chapterEntered(int chapterIndex) override {
        if (theMPGame.numViews > 0 && theMPGame.player(0).hero)
            theMPGame.player(0).hero->callFunctionSlotInt(2, chapterIndex);
    }
};

ChapterToFirstHero theChapterLink;

} // namespace

void installFrameworkLinks() {
    setActionLink(&thePlayerActionLink);
    setNetMgrLink(&theNetMgr);
    theNetMgr.setDriverFactory(chooseNetDriver);
    setMPGameLink(&theMPGame);
    setLevelListLink(&theChapterLink);
}
