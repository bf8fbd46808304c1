// The program with a test scenario around its application factory, chosen by the variable
// QUILL_TEST_SCENARIO: "init-fails" (the application declines to run), "null-factory" (no
// application), "fatal-in-init" (a fatal report while reports still throw), or
// "quit-after-frames" (the program's own application, with the 'q' key injected as SDL events
// once QUILL_TEST_FRAMES frames, 5 by default, have ended; the keys of QUILL_TEST_KEYS, letters
// only, are injected just before it), "engine-frames" (the same with the engine's own
// application and its developer keys), "asset-types" (lists the asset
// types that the start-up registered and three static-pool entries from the UI manager on, then
// declines to run), or "pad-buttons" (the engine's own
// application printing the logical buttons of the merged pad record whenever they change, and
// ending a few frames after the first buttons were seen), or "save-game" (theGame reads the
// media's level list and a new game is saved into slot 0 through the autosaver, then the
// application declines to run), or "net-game" (a plain game application, without the game's
// own guard against net games, playing QUILL_INPUT_SCRIPT as the program does; with "-net" it
// asks the game for "/l <QUILL_TEST_NET_LEVEL>" ("mptest01" by default) before any client can
// join; a server ends once a client that joined has left, a client once it applied
// QUILL_TEST_SERVER_FRAMES server frames or once its server (or the demo it plays) has gone, and
// either ends at the latest QUILL_TEST_FRAMES frames after it began; a joined client asks for the
// avatar of its slot; with QUILL_TEST_HEROES either side traces its players' heroes there, and
// with QUILL_AISTATE and QUILL_ITEMSTATE writes the AI-state and item-state digests once per server
// frame, and with QUILL_ACTORSTATE the program's actor-state digest; a server takes a screenshot
// after each frame of its level (counted from its last restart) listed in QUILL_TEST_PICTURE_FRAMES,
// separated by commas). Without "-net" it plays the named level on this machine alone: a level for
// two with "-np=2" gets both players' heroes here, which the game itself refuses to start.
#include "app/input_script.h"
#include "app/program.h"
#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/scene/core/observer.h"
#include "engine/window/pads.h"
#include "gadgets/ai/ai_state.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/hero/history_state.h"
#include "gadgets/items/item_state.h"
#include "game/framework/gamelet/gamelet.h"
#include "game/framework/gamelet/vodur_uverero.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/static_pool.h"
#include "ui/ui_manager.h"
#include "xml/asset_type_registry.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DecliningApplication : public eApplication {
public:
    bool init() override { return false; }
};

class FailingApplication : public eApplication {
public:
    bool init() override { eErrorf("the test application cannot start."); }
};

// A lower-case letter pressed and released as SDL events.
void injectLetter(char letter) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
    key.key.keysym.sym = SDL_Keycode(letter);
    SDL_PushEvent(&key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = letter;
    SDL_PushEvent(&text);
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    SDL_PushEvent(&key);
}

void injectQuitKey() {
    injectLetter('q');
}

class QuitInjector : public ePostTickCallback {
public:
    QuitInjector(int frames, const char* keys) : _frames(frames), _keys(keys ? keys : "") {}

    void onPostTick() override {
        if (++_ended != _frames)
            return;
        for (const char* key = _keys; *key; ++key)
            if (*key >= 'a' && *key <= 'z')
                injectLetter(*key);
        injectQuitKey();
    }

private:
    int _frames;
    const char* _keys;
    int _ended = 0;
};

class PadButtonWatcher : public ePostTickCallback {
public:
    void onPostTick() override {
        std::string down;
        for (int b = 0; b < KF_COUNT; ++b)
            if (getPad(0)->current.buttons[b])
                down += std::string(" ") + KEY_FUNCTION_NAMES[b];
        if (down != _shown) {
            std::printf("pad 0 buttons:%s\n", down.empty() ? " none" : down.c_str());
            std::fflush(stdout);
            _shown = down;
        }
        if (!down.empty() && _framesLeft < 0)
            _framesLeft = 3;
        if (_framesLeft > 0 && --_framesLeft == 0)
            injectQuitKey();
    }

private:
    // Nothing shown yet: the first frame prints its buttons, even none.
    std::string _shown = "?";
    int _framesLeft = -1;
};

// The engine's own application with its developer keys, taking the placeholder that the
// argument list writes over taken switches.
class EngineApplication : public eApplication {
public:
    bool parseOption(eString text) override { return text == "-fluffy" || eApplication::parseOption(text); }
};

QuitInjector* quitInjector() {
    const char* frames = std::getenv("QUILL_TEST_FRAMES");
    static QuitInjector injector(frames ? std::atoi(frames) : 5, std::getenv("QUILL_TEST_KEYS"));
    return &injector;
}

eApplication* createQuittingEngineApplication() {
    initEngineModules();
    eApplication* application = new EngineApplication;
    application->addPostTickCallback(quitInjector());
    return application;
}

eApplication* createQuittingApplication() {
    eApplication* application = createApplication();
    application->addPostTickCallback(quitInjector());
    return application;
}

eApplication* createWatchingApplication() {
    initEngineModules();
    eApplication* application = new EngineApplication;
    static PadButtonWatcher watcher;
    application->addPostTickCallback(&watcher);
    return application;
}

// Either side of a net test run. The server puts the level into the join packet before it can
// take a connection (the end of the first frame polls the transport) and ends with its client.
// A client ends on what it received, not on a count of its own frames, which depends on how fast
// the machine runs it: once it applied serverFrames server frames (none: no such limit), or once
// its server, or the demo it replays, has gone.
class NetHost : public ePreRestartCallback, public ePostTickCallback {
public:
    NetHost(eApplication* application, int frames, int serverFrames, const char* level,
            std::vector<int> pictureFrames)
        : _application(application), _frames(frames), _serverFrames(serverFrames),
          _level(level && *level ? level : "mptest01"), _pictureFrames(std::move(pictureFrames)) {}

    void onPreRestart() override { _levelFrames = 0; }

    void onPostTick() override {
        ++_levelFrames;
        traceHeroes();
        digestAI();
        digestItems();
        if (_ended++ == 0 && theNetMgr.isNetGameOn() && theNetMgr.isHost())
            theNetMgr.sendText(("/l " + _level).c_str());
        // Asked for at the end of the level's frame, drawn by the next one.
        if (theNetMgr.isNetGameOn() && theNetMgr.isHost() &&
            std::find(_pictureFrames.begin(), _pictureFrames.end(), _levelFrames) != _pictureFrames.end())
            _application->requestScreenshot();
        // A client plays the avatar of its slot, as a lobby would choose it, once the server has
        // its entry (until then the entry it resends would undo the choice); a demo holds the
        // server's answer already.
        if (!_avatarAsked && !theNetMgr.isHost() && theNetMgr.serverInfo().netID != 0 &&
            !theNetMgr.holdsFrame() && !theNetMgr.isPlayingDemo()) {
            _avatarAsked = true;
            theNetMgr.sendText(("/setAvatar " + std::to_string(theNetMgr.localSlot())).c_str());
        }
        if (_ended == _frames || (!_quitting && (theNetMgr.isHost() ? clientLeft() : clientDone()))) {
            _quitting = true;
            injectQuitKey();
        }
    }

private:
    // With QUILL_TEST_HEROES naming a file, each frame of a running net game a line per player's
    // hero: "sv"/"cl", the server frame (a client's last applied one), this side's own frame, the
    // player and the hero's position.
    void traceHeroes() {
        if (!_heroTrace) {
            const char* path = std::getenv("QUILL_TEST_HEROES");
            if (!path || !*path || !(_heroTrace = std::fopen(path, "w")))
                return;
        }
        if (!theNetMgr.isNetGameOn())
            return;
        bool host = theNetMgr.isHost();
        int frame = host ? theNetMgr.frame() : theNetMgr.lastPacketFrame();
        for (int i = 0; i < theMPGame.numPlayers; ++i)
            if (const Actor* hero = theMPGame.player(i).hero.get()) {
                const ePoint3& at = hero->getLocalSRP().position;
                std::fprintf(_heroTrace, "%s %d %d %d %.9g %.9g %.9g\n", host ? "sv" : "cl", frame, _ended, i,
                             double(at.x), double(at.y), double(at.z));
            }
        std::fflush(_heroTrace);
        traceViews(host, frame);
    }

    // With QUILL_TEST_VIEWS naming a file, the same for each player's view: where its observer stands.
    void traceViews(bool host, int frame) {
        if (!_viewTrace) {
            const char* path = std::getenv("QUILL_TEST_VIEWS");
            if (!path || !*path || !(_viewTrace = std::fopen(path, "w")))
                return;
        }
        for (int i = 0; i < theMPGame.numPlayers; ++i)
            if (const eObserver* observer = theMPGame.player(i).observer.get()) {
                const ePoint3& at = observer->getWorldSRP().position;
                std::fprintf(_viewTrace, "%s %d %d %d %.9g %.9g %.9g\n", host ? "sv" : "cl", frame, _ended, i,
                             double(at.x), double(at.y), double(at.z));
            }
        std::fflush(_viewTrace);
    }

    // With QUILL_AISTATE naming a file, a line "<server frame> <crc32>" of the AI state for each
    // server frame this side has newly run or applied, so that a recording and its replay, whose own
    // frames need not match, compare line by line.
    void digestAI() {
        if (!_aiTrace) {
            const char* path = std::getenv("QUILL_AISTATE");
            if (!path || !*path || !(_aiTrace = std::fopen(path, "w")))
                return;
        }
        if (!theNetMgr.isNetGameOn())
            return;
        int frame = theNetMgr.isHost() ? theNetMgr.frame() : theNetMgr.lastPacketFrame();
        if (frame < 0 || frame == _aiFrame)
            return;
        _aiFrame = frame;
        std::fprintf(_aiTrace, "%d %08X\n", frame, unsigned(aiStateCrc(theGroupManager)));
        std::fflush(_aiTrace);
    }

    // The same for the eggs and thrown objects (QUILL_ITEMSTATE).
    void digestItems() {
        if (!_itemTrace) {
            const char* path = std::getenv("QUILL_ITEMSTATE");
            if (!path || !*path || !(_itemTrace = std::fopen(path, "w")))
                return;
        }
        if (!theNetMgr.isNetGameOn())
            return;
        int frame = theNetMgr.isHost() ? theNetMgr.frame() : theNetMgr.lastPacketFrame();
        if (frame < 0 || frame == _itemFrame)
            return;
        _itemFrame = frame;
        std::fprintf(_itemTrace, "%d %08X\n", frame, unsigned(itemStateCrc()));
        std::fflush(_itemTrace);
    }

    bool clientLeft() {
        bool host = theNetMgr.isNetGameOn() && theNetMgr.isHost();
        int clients = host ? theNetMgr.joinPacket().numPlayers - (theNetMgr.isLocalDisplay() ? 1 : 0) : 0;
        _joined |= clients > 0;
        return _joined && clients == 0;
    }

    bool clientDone() {
        if (!theNetMgr.isNetGameOn())
            return false;
        bool served = theNetMgr.serverInfo().netID != 0;
        _joined |= served;
        int frame = theNetMgr.lastPacketFrame();
        if (_firstFrame < 0 && frame >= 0)
            _firstFrame = frame;
        bool enough = _serverFrames > 0 && _firstFrame >= 0 && frame - _firstFrame + 1 >= _serverFrames;
        return enough || (_joined && !served);
    }

    eApplication* _application;
    int _frames;
    int _serverFrames;
    std::string _level;
    std::vector<int> _pictureFrames;
    int _levelFrames = 0;
    int _ended = 0;
    bool _joined = false;
    bool _quitting = false;
    bool _avatarAsked = false;
    std::FILE* _heroTrace = nullptr;
    std::FILE* _viewTrace = nullptr;
    std::FILE* _aiTrace = nullptr;
    int _aiFrame = -1;
    std::FILE* _itemTrace = nullptr;
    int _itemFrame = -1;
    int _firstFrame = -1;
};

eApplication* createNetGame() {
    initEngineModules();
    forceLinkLevelChangerUnit();
    forceLinkGameApplicationUnit();
    auto* application = static_cast<eApplication*>(eZub2Gamelet::typeInfo.create());
    const char* frames = std::getenv("QUILL_TEST_FRAMES");
    const char* serverFrames = std::getenv("QUILL_TEST_SERVER_FRAMES");
    std::vector<int> pictures;
    if (const char* listed = std::getenv("QUILL_TEST_PICTURE_FRAMES")) {
        std::istringstream in(listed);
        for (std::string frame; std::getline(in, frame, ',');)
            pictures.push_back(std::atoi(frame.c_str()));
    }
    static NetHost host(application, frames ? std::atoi(frames) : 300,
                        serverFrames ? std::atoi(serverFrames) : 0, std::getenv("QUILL_TEST_NET_LEVEL"),
                        std::move(pictures));
    application->addPreRestartCallback(&host);
    application->addPostTickCallback(&host);
    installInputScript(*application);
    installActorStateDigest(*application);
    return application;
}

eApplication* listAssetTypes() {
    // As the program's factory does; a second time registers nothing more.
    initEngineModules();
    initEngineModules();
    for (int i = 0; i < theAssetTypeRegistry.count(); ++i) {
        const eAssetType& type = theAssetTypeRegistry.type(i);
        std::printf("asset type %s \"%s\" %s\n", type.typeInfo->name(), type.description.c_str(),
                    type.filePattern.c_str());
    }
    // The UI manager and the two singletons after it, in the order the pool begins them.
    const int manager = theStaticPool.indexOfGadget(&theUIManager);
    for (int i = manager; i >= 0 && i < manager + 3 && i < theStaticPool.gadgetCount(); ++i)
        std::printf("pool %s\n", theStaticPool.gadget(i)->getTypeInfo()->name());
    return new DecliningApplication;
}

eApplication* saveNewGame() {
    theGame.initialize();
    theGame.newGame();
    theMC->setActiveProfile(0);
    theAutosaver.beginAutosave(true);
    std::printf("save result %i, %i levels\n", theAutosaver.lastResult(), theGame.getCount());
    return new DecliningApplication;
}

eApplicationFactory factoryOf(const char* scenario) {
    if (std::strcmp(scenario, "init-fails") == 0)
        return [] { return static_cast<eApplication*>(new DecliningApplication); };
    if (std::strcmp(scenario, "null-factory") == 0)
        return [] { return static_cast<eApplication*>(nullptr); };
    if (std::strcmp(scenario, "fatal-in-init") == 0)
        return [] { return static_cast<eApplication*>(new FailingApplication); };
    if (std::strcmp(scenario, "asset-types") == 0)
        return listAssetTypes;
    if (std::strcmp(scenario, "pad-buttons") == 0)
        return createWatchingApplication;
    if (std::strcmp(scenario, "save-game") == 0)
        return saveNewGame;
    if (std::strcmp(scenario, "net-game") == 0)
        return createNetGame;
    if (std::strcmp(scenario, "engine-frames") == 0)
        return createQuittingEngineApplication;
    return createQuittingApplication;
}

} // namespace

int main(int argc, char** argv) {
    const char* scenario = std::getenv("QUILL_TEST_SCENARIO");
    installCoreHooks();
    registerProgramClasses();
    installProgramHooks();
    appMain(argc, argv, factoryOf(scenario ? scenario : "quit-after-frames"));
}
