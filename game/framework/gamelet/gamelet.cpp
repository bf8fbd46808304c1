#include "game/framework/gamelet/gamelet.h"

#include "data/global_settings.h"
#include "data/lang.h"
#include "data/misc_ini.h"

#include "engine/app/main_loop.h"
#include "engine/app/pad_frame.h"
#include "engine/material/bitmap.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/model_set.h"
#include "engine/render/draw_context.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/window/pads.h"
#include "engine/window/timer.h"
#include "gadgets/camera/game_camera.h"
#include "game/framework/gamelet/internal/tracker_scope.h"
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/static_resources.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/object_table.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/memory_tracker.h"
#include "script/compiler/compile_driver.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/static_pool.h"
#include "sound/gadgets/music_manager.h"
#include "sound/sample_cache.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

constexpr int KEY_LEFT_ALT = 0x38;
constexpr int KEY_F4 = 0x3E;
constexpr int KEY_F9 = 0x43;
constexpr int PAD_BUTTON_SINGLE_STEP = 21;
constexpr std::uint32_t PAUSE_QUIET_BITS = 1 | 4;
constexpr int QUIT_COUNTDOWN_FRAMES = 100;
constexpr int CHEAT_SHOW_HERO_POS = 3;

bool firstFrameDone = false;
bool f9Latch = false;
bool f4Latch = false;

eObject* createGamelet() {
    return new eZub2Gamelet;
}

// A key whose press is seen once: true on the frame it goes down.
bool pressed(int scanCode, bool& latch) {
    bool down = isDeviceKeyDown(scanCode);
    bool edge = down && !latch;
    latch = down;
    return edge;
}

} // namespace

E_TABLE_CLASS_RECORD(eZub2Gamelet, eObject, createGamelet, gameletMsgHandler);

eZub2Gamelet::eZub2Gamelet() {
    setErrorfThrows(false);
    theStaticPool.addNode("a_leader", &Actor::typeInfo, "characters/zub/scripts/Hero", &theMPGame.leader);
    theStaticPool.addNode("a_menu", &Actor::typeInfo, "ui/menu/_scripts/Menu", &menuActor);
    theStaticPool.addNode("a_popup", &Actor::typeInfo, "ui/menu/_scripts/Popup", &popupActor);
}

eZub2Gamelet::~eZub2Gamelet() {
    if (theNetMgr.isNetGameOn())
        theNetMgr.endNetGame();
    freeStaticResources();
    freeLevelData();
    loadingScreen = nullptr;
    hudGroup = nullptr;
    menuGroup = nullptr;
    menuOrtho = nullptr;
    extraActors.clear();
    actorSources.clear();
}

bool eZub2Gamelet::init() {
    if (stream) {
        eFS::setStreamedGroups(true);
        // Chosen once, before the first group opens: every stream then comes from its ".PAKz" twin.
        if (theGlobalSettings.useCompressedFiles)
            setStreamCompression(true);
        if (theGlobalSettings.usePackedArchive)
            openPackedArchive();
    }
    {
        TRACKER_SCOPE("eGameApplication::init");
        eGameApplication::init();
    }
    {
        TRACKER_SCOPE("createLoadingScreen");
        if (!viewerMode)
            loadingScreen = createLoadingScreen();
    }
    {
        TRACKER_SCOPE("theGame.initialize");
        theGame.initialize();
        selectLevelByName();
    }
    showLogos = startLevel == -1;
    {
        TRACKER_SCOPE("theMC->init()");
        if (theMC)
            theMC->init();
    }
    devScenes.application = this;
    devOverlay.fontChart.chart = debugFont;
    theGame.localizeLevelNames();
    theGame.newGame();
    isMultiplayer = theGame.isMPMode();
    if (startLevel == -1) {
        theGame.newGame();
        if (!loadTest)
            theGame.setSaveGameDisabled(false);
        startLevel = 1;
        startGame(false);
    } else {
        startGame(isMultiplayer);
        if (!theGame.isSaveGameDisabled() && theMC) {
            theMC->beginSearch();
            if (theMC->loadSlotAndDeserialize(0))
                std::cout << colorGreen << "SAVEGAME: game loaded successfully..." << colorDefault << "\n";
            else
                std::cout << colorRed << "SAVEGAME: failed to load previous game..." << colorDefault << "\n";
            std::cout.flush();
        }
    }
    if (skipNewGame && theGame.getCurrentLevel() == 0) {
        theGame.setCurrentLevel(1);
        theGame.setLastVisitedLevel(1);
        theGame.setCurrentLevel(0);
        skipNewGame = false;
    }
    eLogf(" -----------------------------------------------------\n");
    return true;
}

void eZub2Gamelet::frame(float step) {
    eGameApplication::frame(step);
}

void eZub2Gamelet::afterFrame() {
    eGameApplication::afterFrame();
    if (!singleStep)
        devOverlay.resetFrameCounters();
}

void eZub2Gamelet::update(float step) {
    if (!firstFrameDone) {
        firstFrameDone = true;
        if (showLogos)
            showLegalScreens();
        firstFrameReset();
        loadLevelByIndex(startLevel);
        resetPadLatches();
        return;
    }
    if (singleStep)
        setPauseBits(PAUSE_BIT4, isPadButtonDown(PAD_BUTTON_SINGLE_STEP));
    eGameApplication::update(step);
    if (pressed(KEY_F9, f9Latch))
        requestScreenshot();
    bool alt = isDeviceKeyDown(KEY_LEFT_ALT);
    if (pressed(KEY_F4, f4Latch) && alt)
        postCommand(CMD_QUIT);
    theGame.cheats().update();
    if (getPauseFlags() == 0)
        theGame.addPlayTime(step * getTimeScale());
    else
        theMusicManager.postUpdate(); // fades go on while the game is paused
    applyCheatRequests();
}

void eZub2Gamelet::endFrame() {
    eGameApplication::endFrame();
    if (loadTest)
        runLoadTest();
    if (quitCounter > 0 && !loadTest) {
        if (++_quitFrames > QUIT_COUNTDOWN_FRAMES) {
            _quitFrames = 0;
            std::printf(" ------------------------------------------------------------------ \n\n\n");
            std::printf(" _quitCounter: %i\n\n", quitCounter);
            std::fflush(stdout);
            if (quitCounter-- == 1)
                requestQuit();
            else
                pendingCommand = loadedLevel;
        }
    }
    theNetMgr.pollConnections();
    if (theMPGame.viewMode >= 0 && loadedLevel != 1) {
        bool disconnected = !theMPGame.isServer && !theNetMgr.isNetGameOn();
        if (!theNetMgr.hasDriver() || disconnected) {
            theNetMgr.endNetGame();
            loadLevelByIndex(1);
        }
    }
    if (pendingCommand != 0) {
        int code = pendingCommand;
        pendingCommand = 0;
        processCommand(code);
    }
}

void eZub2Gamelet::animate(float subStep, float time) {
    theMPGame.updateLeader();
    eGameApplication::animate(subStep, time);
}

// The menus draw once the UI exists to make them.
void eZub2Gamelet::draw() {
    eGameApplication::draw();
    drawDevOverlays();
}

void eZub2Gamelet::drawDevOverlays() {
    eDrawContext* context = eDrawContext::getCurrent();
    if (!context)
        return;
    int width = context->viewportWidth();
    int height = context->viewportHeight();
    // Virtual-screen places become viewport pixels (the screen text counts y from the bottom);
    // the debug font has one size, so the scale is not applied.
    eOverlayTextSink sink = [width, height](const eOverlayText& text) {
        int x = int(text.x * float(width) / text.screenWidth);
        int y = height - int(text.y * float(height) / text.screenHeight);
        drawScreenText(x, y, text.text.c_str());
    };
    if (theGame.cheats().isEnabled(CHEAT_SHOW_HERO_POS))
        devOverlay.drawHeroPosition(getHero(), currentLevelPath().text(), sink);
    if (devOverlay.fontChart.chart)
        devOverlay.fontChart.drawFontChart(debugFontGlyphs(), theLang.convert("text_debug_string").toNarrow(),
                                           sink);
}

void eZub2Gamelet::pause(int mask) {
    bool quietBefore = (getPauseFlags() & ~PAUSE_QUIET_BITS) == 0;
    if (theMPGame.viewMode < 0)
        setPauseBits(std::uint32_t(mask), true);
    if (quietBefore) {
        setPadsPaused(true);
        mutedMusicState = theMusicManager.mute();
    }
}

void eZub2Gamelet::resume(int mask) {
    if (theMPGame.viewMode < 0)
        setPauseBits(std::uint32_t(mask), false);
    if ((getPauseFlags() & ~PAUSE_QUIET_BITS) == 0) {
        resetPads();
        setPadsPaused(false);
        theMusicManager.turnOn(mutedMusicState);
    }
}

// The engine's developer keys are off in the game; 'q' still ends the run (through the quit
// command, so the level is freed first), as it does for the engine's own application.
void eZub2Gamelet::onKey(int key) {
    if (key == 'q')
        postCommand(CMD_QUIT);
}

void eZub2Gamelet::launch() {
    std::printf("%s\n", eString('#', 79).c_str());
    theGame.setPersistentFloat(32, 999.0f);
    if (!loadOneOfFourCharacters)
        theGame.setPersistentFloat(10, 0.0f);
    theMPGame.updateLeader();
    for (Actor* actor : {menuActor, popupActor})
        if (actor) {
            actor->restoreInitialState(scene ? scene->animation() : nullptr);
            launchScene(actor);
        }
    eGameApplication::launch();
    if (quickLoadOnLaunch)
        loadObserver();
}

void eZub2Gamelet::loadLevel(const char* path, bool prepare) {
    releaseHero();
    if (hudGroup)
        hudGroup->detach();
    eGameApplication::loadLevel(path, prepare);
    if (hudGroup && scene)
        scene->attachChild(hudGroup, -1);
}

void eZub2Gamelet::freeLevelData() {
    theMusicManager.mute();
    theFactory.clear();
    if (loadedLevel != -1) {
        if (loadedLevel != NAMED_LEVEL && !theGame.isMPMode())
            theGame.endSession();
        theStaticPool.endAll();
    }
    if (scene)
        endScene(scene);
    clearAnimBillboardTargets();
    clearModelSets();
    theMeshInstanceMgr.clear();
    theMiscINI.clear();
    theNetMgr.releaseNetGame();
    _levelFolder = eString();
    releaseHero();
    observer = nullptr;
    theMPGame.clearPlayers();
    extraActors.clear();
    eGameApplication::freeLevelData();
    releaseMenus();
    _checkpoint = nullptr;
    scene = nullptr;
    clearSampleCache();
    releaseCompiledScripts();
    theGlobalSettings.setLevelPathA(eString());
    theGlobalSettings.setLevelPathB(eString());
    loadedLevel = -1;
    // The net game names objects by their slots: a level loaded after another takes the slots a
    // first load would, so a client that joins later agrees with its server.
    compactTheObjects();
}

void eZub2Gamelet::releaseMenus() {
    for (Actor** actor : {&menuActor, &popupActor})
        if (*actor) {
            endScene(*actor);
            (*actor)->release();
            *actor = nullptr;
        }
    menuOrtho = nullptr;
    menuGroup = nullptr;
}

void eZub2Gamelet::commit() {
    eGameApplication::commit();
}

Actor* eZub2Gamelet::getHero() {
    return theMPGame.leader;
}

void eZub2Gamelet::startGame(bool) {}

eLoadingScreen* eZub2Gamelet::createLoadingScreen() {
    return new eLoadingScreen;
}

void eZub2Gamelet::regenerateMaps(bool, const eString&) {}

// The layers above add their own steps (the customisation's banks, then its media list).
void eZub2Gamelet::loadStaticResources() {
    loadStaticResourceSteps();
    eGameCamera::loadSharedMedia();
}

void eZub2Gamelet::freeStaticResources() {
    unloadStaticResourceSteps();
}

void eZub2Gamelet::firstFrameReset() {}

void eZub2Gamelet::sendNewGameMessage() {
    theGame.newGame();
    if (Actor* current = getHero())
        sendMsg(current, "newGame");
}

void eZub2Gamelet::reportCurrentLevel() {
    if (loadedLevel == NAMED_LEVEL || (theGame.isMPMode() && !noNetMultiplayerMenu))
        theGame.setCurrentLevel(-1);
    else
        theGame.setCurrentLevel(loadedLevel - 1);
}

bool eZub2Gamelet::showBitmap(eBitmap* bitmap, float fadeIn, float hold, float fadeOut, float minTime,
                              bool keepAspect) {
    return fader.run(bitmap, fadeIn, hold, fadeOut, minTime, keepAspect);
}

bool eZub2Gamelet::showFullscreenLogo(eBitmap* bitmap) {
    return showBitmap(bitmap, 0.5f, 3.0f, 1.0f, 0.8f, true);
}

void eZub2Gamelet::showLegalScreens() {
    fader.reset();
    fader.keepColor = true;
    eRef<eBitmap> logos[2];
    const char* names[2] = {"ui//legal//publisherLogo.bmp", "ui//legal//velkLogo.bmp"};
    for (int i = 0; i < 2; ++i) {
        eLogf("logo '%s'\n", names[i]);
        logos[i] = eBitmap::load(names[i]);
    }
    for (const eRef<eBitmap>& logo : logos)
        showBitmap(logo.get(), 0.5f, 2.1f, 0.5f, 2.1f, false);
}
