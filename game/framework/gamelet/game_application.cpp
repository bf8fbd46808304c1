#include "game/framework/gamelet/game_application.h"

#include "data/global_settings.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/environment.h"
#include "engine/window/pads.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/tracker_helper.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/hero/riding_parent.h"
#include "game/framework/gamelet/actor_source.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr eErrorSite WRONG_PLAYERS{"GameApplication", 250};
constexpr eErrorSite MPC_RANGE{"GameApplication", 263};
constexpr eErrorSite NO_HERO_PARENT{"GameApplication", 631};
constexpr std::uint32_t PAUSE_MEMORY_CARD = 16;

constexpr int TAKEN = 1;
constexpr int NOT_MINE = 0;

// A count behind a switch: text without digits counts 0.
int switchCount(const char* value) {
    int count = 0;
    parseSwitchNumber(value, count);
    return count;
}

// In the order in which they are tested; each only has to begin the argument.
constexpr eSwitch<eGameApplication, int> GAME_SWITCHES[] = {
    {"-start=", eSwitchMatch::BEGINS, [](eGameApplication&, const char*, const char*) { return TAKEN; }},
    {"-usesinglempscript", eSwitchMatch::BEGINS,
     [](eGameApplication&, const char*, const char*) { return TAKEN; }},
    {"-np=", eSwitchMatch::BEGINS,
     [](eGameApplication&, const char*, const char* value) {
         int players = switchCount(value);
         if (players < 1 || players > 4)
             eErrorfAt(WRONG_PLAYERS, "Wrong number of players (%i).", players);
         theMPGame.requestedPlayers = players;
         return TAKEN;
     }},
    {"-mpgame", eSwitchMatch::BEGINS,
     [](eGameApplication&, const char*, const char*) {
         theGame.setMPMode(true);
         return TAKEN;
     }},
    {"-mpc=", eSwitchMatch::BEGINS,
     [](eGameApplication&, const char* argument, const char* value) {
         int count = switchCount(value);
         if (count < 0 || count > 1)
             eErrorfAt(MPC_RANGE, "'%s' out of range (max %i).", argument, 2);
         return TAKEN;
     }},
};

// The player number n of a start point named "zub<n>" (decimal digits only).
bool playerOfStartPoint(const char* name, int& n) {
    if (std::strncmp(name, "zub", 3) != 0)
        return false;
    const char* digits = name + 3;
    const char* end = digits + std::strlen(digits);
    auto [at, error] = std::from_chars(digits, end, n);
    return digits != end && error == std::errc() && at == end;
}

// Start points are the level's checkpoint actors (and its start proxies once those exist).
class StartPointCollector : public eTraverseAction {
public:
    explicit StartPointCollector(eGameApplication& application) : _application(application) {}
    int visit(eNode* node) override {
        if (node->isKindOf(&Actor::typeInfo) && static_cast<Actor*>(node)->isScriptKindOf("Checkpoint"))
            _application.insertStartPoint(node->getName(), node);
        return TRAVERSE_CONTINUE;
    }

private:
    eGameApplication& _application;
};

} // namespace

eGameApplication::eGameApplication() {
    // A net client mirrors the server's enemies: only the server hands out coins.
    theGroupManager.setNetClientTest([] { return theNetMgr.isNetGameOn() && !theNetMgr.isHost(); });
    // Followers pick their leaders by player in the multiplayer modes; trackers watch on the server.
    eFollowLeader::setMultiplayerTest([](Actor* hero) {
        if (!theGame.isMPMode())
            return -1;
        return hero ? std::max(theMPGame.getPlayerIdxByHero(hero), 0) : 0;
    });
    eTrackerHelper::setServerTest([] { return theNetMgr.isNetGameOn() && theNetMgr.isHost(); });
}

eGameApplication::~eGameApplication() {
    child = nullptr;
    hero = nullptr;
    _checkpoint = nullptr;
}

void eGameApplication::setupPlayers(const eString& script) {
    observer = nullptr;
    releaseHero();
    unloadLevel();
    int requested = theMPGame.requestedPlayers;
    eString current = script;
    for (int i = 1; i <= requested; ++i) {
        loadPlayerActors(current, true);
        if (i != 1 || requested <= 1)
            continue;
        // The pad layer has no shared-pad mode yet; the type only chooses the layout.
        int type = scriptConfigInt(theMPGame.player(0).hero, "multiplayerType", 0);
        if (type == 1) {
            theMPGame.setViewMode(-2);
        } else if (type == 2) {
            theMPGame.setViewMode(-1);
            current = script + "2";
        } else if (type == 3) {
            theMPGame.setViewMode(-2);
            theMPGame.addPlayer(eRef<Actor>(new Actor), observer);
            break;
        }
    }
    int entry = theMPGame.viewMode > 0 ? theMPGame.viewMode : 0;
    observer = theMPGame.observer(entry);
}

void eGameApplication::loadPlayerActors(const eString& script, bool makeObserver) {
    int previous = theMPGame.numPlayers;
    int number = previous + 1;
    hero = nullptr;
    bool shareObserver = observer && theMPGame.requestedPlayers > 1 && theMPGame.viewMode == -2;
    if (!shareObserver)
        observer = nullptr;
    hero = instantiateActor(script + ".def");
    hero->setName(number == 1 ? eString("$hero") : eString::format("$hero-%i", number));
    if (theMPGame.viewMode >= 0)
        hero->setFlags(eNode::REMOTE, previous != theNetMgr.localSlot());
    scene->attachChild(hero, -1);
    if (makeObserver && !shareObserver) {
        createObserver();
        if (observer && observer->isKindOf(&eGameCamera::typeInfo))
            static_cast<eGameCamera*>(observer.get())->setPlayerIndex(previous);
        if (number > 1)
            observer->setName(eString::format("$observer-%i", number));
    }
    theMPGame.addPlayer(hero, observer);
    eSRP srp = hero->getLocalSRP();
    srp.position.x = float(number - 1) * 100.0f;
    hero->setSRP(srp);
    child = createChildActor(eString::format("$child-%i", number), hero);
    hero = theMPGame.player(0).hero;
    observer = theMPGame.player(0).observer;
}

eRef<Actor> eGameApplication::createChildActor(const eString& name, Actor* actor) {
    eString childScript = scriptConfigString(actor, "childName");
    if (childScript.isEmpty())
        return nullptr;
    eRef<Actor> made = instantiateActor(childScript);
    made->setName(name);
    if (eNode* environment = findNodeByNameAndType(scene, eString("global_env"), &eEnvironment::typeInfo))
        static_cast<eGroup*>(environment)->attachChild(made, -1);
    auto* parent = static_cast<eHeroParent*>(actor->findGadget(&eHeroParent::typeInfo));
    if (!parent)
        eErrorfAt(NO_HERO_PARENT, "childName = '%s' specified in actor '%s', but eHeroParent not found.",
                  childScript.c_str(), actor->getName().c_str());
    parent->setChild(made.get());
    return made;
}

void eGameApplication::createObserver() {
    if (!hero) {
        eApplication::createObserver();
        return;
    }
    if (observer)
        observer->detach();
    eRef<eGameCamera> camera(new eGameCamera(eString("Observer")));
    camera->setName("$observer");
    camera->resetCamera();
    observer = camera.get();
    if (scene)
        scene->attachChild(observer, -1);
    const float bounds[6] = {-50.0f, -50.0f, -50.0f, 50.0f, 50.0f, 50.0f};
    observer->setALBox(new eALBox(observer.get(), bounds));
    observer->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
}

void eGameApplication::loadLevelByName(const eString& path) {
    _levelFolder = path;
    _checkpoint = nullptr;
    eString file = theGlobalSettings.getBuildOutputName(path);
    loadLevelLogged(file.c_str());
}

void eGameApplication::freeLevelData() {
    _startPoints.clear();
    _startPointNames.clear();
}

void eGameApplication::releaseHero() {
    child = nullptr;
    hero = nullptr;
}

void eGameApplication::insertStartPoint(const eString& name, eNode* node) {
    int index = 0;
    if (name != "zub01") {
        while (index < _startPointNames.count() &&
               (_startPointNames[index] == "zub01" ||
                std::strcmp(_startPointNames[index].c_str(), name.c_str()) <= 0))
            ++index;
    }
    _startPointNames.push(name);
    _startPoints.push(node);
    for (int i = _startPoints.count() - 1; i > index; --i) {
        std::swap(_startPointNames[i], _startPointNames[i - 1]);
        std::swap(_startPoints[i], _startPoints[i - 1]);
    }
}

void eGameApplication::enumStartPoints() {
    StartPointCollector collector(*this);
    if (scene)
        scene->traverse(collector);
    eString line = "startPts: ";
    for (int i = 0; i < _startPointNames.count(); ++i)
        line += "'" + _startPointNames[i] + "' ";
    std::printf("%s\n", line.c_str());
}

void eGameApplication::commit() {
    eString name = _checkpoint ? _checkpoint->getName() : eString();
    eLogf("  --------------------.commit: '%s'.--------------------------\n", name.c_str());
    commitAll();
    theGame.storeCheckPoint(name.c_str(), nullptr);
}

Actor* eGameApplication::getHero() {
    return hero;
}

void eGameApplication::setHero(Actor* node) {
    hero = node;
}

void eGameApplication::update(float step) {
    int request = _pendingRequest;
    _pendingRequest = REQUEST_NONE;
    if (request == REQUEST_RESTART)
        launch();
    else if (request == REQUEST_COMMIT)
        commit();
    if (theMC && theMC->requestsPause()) {
        if (!(getPauseFlags() & PAUSE_MEMORY_CARD))
            setPauseBits(PAUSE_MEMORY_CARD, true);
    } else if (getPauseFlags() & PAUSE_MEMORY_CARD) {
        setPauseBits(PAUSE_MEMORY_CARD, false);
    }
    eApplication::update(step);
}

void eGameApplication::animate(float subStep, float time) {
    // The enemies' coins and groups are settled before the world moves.
    theGroupManager.prepareStep();
    eApplication::animate(subStep, time);
}

void eGameApplication::loadProxyObjects(void* first, int second) {
    eApplication::loadProxyObjects(first, second);
    enumStartPoints();
    _startPointIndex = 0;
    moveToStartPoint();
}

void eGameApplication::placeAt(eNode* node, eNode* startPoint) {
    if (!node || !startPoint || !node->isKindOf(&eTransform::typeInfo) ||
        !startPoint->isKindOf(&eTransform::typeInfo))
        return;
    auto* target = static_cast<eTransform*>(node);
    auto* point = static_cast<eTransform*>(startPoint);
    // At a launch before the first update the point's world transform is not composed yet.
    point->updateWorldSRP();
    eSRP srp = point->getWorldSRP();
    srp.scale = target->getLocalSRP().scale;
    target->setSRP(srp);
    target->saveInitialState();
    // An actor goes back to its own initial transform when the level launches.
    if (target->isKindOf(&Actor::typeInfo))
        static_cast<Actor*>(target)->setInitialSRP(srp);
}

void eGameApplication::moveToStartPoint() {
    Actor* current = getHero();
    if (!current)
        return;
    // Several players: the start point "zub<n>" is player n's, whoever plays the others.
    if (theMPGame.requestedPlayers > 1 || theMPGame.viewMode != -1) {
        for (int i = 0; i < _startPointNames.count(); ++i) {
            const eString& name = _startPointNames[i];
            int n = 0;
            if (!playerOfStartPoint(name.c_str(), n))
                continue;
            if (n >= 1 && n <= theMPGame.numPlayers)
                placeAt(theMPGame.player(n - 1).hero, _startPoints[i]);
        }
        return;
    }
    if (_startPointIndex < _startPoints.count())
        placeAt(current, _startPoints[_startPointIndex]);
    else
        eLogf("playerStart not found...\n");
}

void eGameApplication::activateSavepoint() {
    const char* name = theGame.checkPointName();
    _startPointIndex = 0;
    if (name[0] != 0) {
        int index = _startPointNames.find(eString(name));
        if (index < 0) {
            eWarningf("savepoint '%s' not found.", name);
        } else {
            _startPointIndex = index;
            eNode* point = _startPoints[index];
            if (point->isKindOf(&Actor::typeInfo) && static_cast<Actor*>(point)->isScriptKindOf("Checkpoint"))
                _checkpoint = point;
        }
    }
    for (int i = 0; i < 32; ++i)
        theGame.setCommitableFloat(i, 0.0f);
}

void eGameApplication::setCheckpoint(eNode* node) {
    if (node == _checkpoint.get())
        return;
    if (_checkpoint)
        sendMsg(_checkpoint, "reactivate", nullptr);
    _checkpoint = node;
    if (_checkpoint)
        sendMsg(_checkpoint, "deactivate", nullptr);
}

eString eGameApplication::quickSavePath() const {
    return _levelFolder + "\\_build\\_quicksave.qs";
}

bool eGameApplication::parseOption(eString text) {
    if (eApplication::parseOption(text))
        return true;
    return dispatchSwitch(GAME_SWITCHES, *this, text.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN;
}

void eGameApplication::launch() {
    eLogf("  -------------------------------.restart.-----------------------------\n");
    // Start points are actors whose script is a Checkpoint: the level's actors have their scripts
    // only once compiled, after the proxies' pass looked for them.
    if (_startPoints.count() == 0) {
        enumStartPoints();
        _startPointIndex = 0;
    }
    if (_checkpoint)
        placeAt(getHero(), _checkpoint);
    else
        moveToStartPoint();
    // Every view's game camera forgets its controllers, hints and shakes before the scene
    // restarts; the controllers register again as their gadgets begin.
    for (int i = 0; i < theMPGame.numPlayers; ++i)
        if (eObserver* view = theMPGame.player(i).observer.get();
            view && view->isKindOf(&eGameCamera::typeInfo))
            static_cast<eGameCamera*>(view)->resetCamera();
    eApplication::launch();
    theGame.copySaveGameToFields();
    // The scripts' launch function; a copy, since a script may change the actor list.
    eArray<Actor*> actors = theActors;
    for (Actor* actor : actors)
        if (actor->script())
            actor->callFunctionSlot(1);
}
