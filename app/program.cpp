/*
 * Wires the program together before the engine runs. noteCommandLine records whether a tool was
 * asked for, and installCoreHooks and installProgramHooks hand functions and link objects to the
 * modules. The engine calls back through these later: startCoreModules fills the static pool and
 * reads the recorded flag, so the command line has to be noted first. createApplication builds the
 * application and attaches the input script and the other observers to it.
 */
#include "app/program.h"

#include "data/geoproxy_degradation.h"
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/material_settings_source.h"

#include "app/input_script.h"
#include "app/runtime_links.h"
#include "customisation/customisation_module.h"
#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/app/memory_card_link.h"
#include "engine/app/render_link.h"
#include "engine/build/scene_dumper.h"
#include "engine/material/bitmap.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/navi/navi_world.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/node_actions.h"
#include "gadgets/actor/accelerometer.h"
#include "gadgets/ai/ai_state.h"
#include "gadgets/camera/camera_listener.h"
#include "gadgets/camera/camera_target.h"
#include "gadgets/hero/history_state.h"
#include "gadgets/items/item_services_install.h"
#include "gadgets/items/item_state.h"
#include "gadgets/items/thrower_chooser.h"
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/pad_player_link.h"
#include "game/framework/gamelet/vodur_uverero.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/multiplayer/net_game_world.h"
#include "game/framework/multiplayer/net_hero_replica.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/progress/progress_links.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/rules/game_singletons.h"
#include "game/rules/hall_of_fame.h"
#include "game/rules/ng_object.h"
#include "game/screens/customizator_media.h"
#include "io/file_system.h"
#include "io/folders.h"
#include "lang/exception.h"
#include "particle/effects_module.h"
#include "particle/particle_emiter.h"
#include "particle/water_stream.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor_state_walk.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/gadgets/math_helpers.h"
#include "script/runtime/gadgets/value_gadgets.h"
#include "sound/gadgets/music_manager.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_manager.h"
#include "ui/ui_module.h"
#include "ui/ui_text_dump.h"

#include <cstdlib>
#include <strings.h>

namespace {

// The memory card exists only between these two calls; theMC is null outside them.
class PcMemoryCard : public eMemoryCardLink {
public:
    void createMemoryCard() override { theMC = new eMemoryCardWin32; }
    void releaseMemoryCard() override { theMC = nullptr; }
};

// A redraw of the loading screen while the main loop waits for the load: the screen on white.
class LoadingScreenPresenter : public eLoadingScreenPresenter {
public:
    void present(eLoadingScreen& screen) override {
        // Without a display there is nothing to draw on, so the request is dropped.
        if (!isDisplayUp())
            return;
        clearScreen(1.0f, 1.0f, 1.0f);
        screen.drawFrame(renderLink().drawContext());
        endOfFrame();
    }
};

LoadingScreenPresenter theLoadingScreenPresenter;

// Written by noteCommandLine and read in startCoreModules, where it decides whether the fonts are
// loaded.
bool theCommandLineRunsATool = false;

// The first two options carry a value and are matched by their four leading characters, the other
// two must match whole; case is ignored. "-PS=x" counts, "-gdx" does not.
bool runsATool(const char* argument) {
    return strncasecmp(argument, "-ps=", 4) == 0 || strncasecmp(argument, "-pp=", 4) == 0 ||
           strcasecmp(argument, "-gd") == 0 || strcasecmp(argument, "-gx") == 0;
}

class ProgramAssetTypes : public eGameAssetTypesLink {
public:
    void registerGameAssetTypes() override { registerInteractionAssetType(); }
};

// The singletons of the core modules that exist so far enter the static pool, in the order
// of the full set: the multiplayer game, the mesh instances, the global settings, the node
// actions, the localisation, the memory card, the autosaver, the level list, the math helpers, the
// music manager, the navigation world. The UI's singletons follow with the UI module, once the image types
// exist. Then the asset types of the core.
class ProgramCoreModules : public eCoreModulesLink {
public:
    void startCoreModules() override;
};

void ProgramCoreModules::startCoreModules() {
    theStaticPool.addGadget(&theMPGame);
    theStaticPool.addGadget(&theMeshInstanceMgr);
    theStaticPool.addGadget(&theGlobalSettings);
    theStaticPool.addGadget(&theNodeActions);
    theStaticPool.addGadget(&theLang);
    // The card is optional: without one the pool simply has no entry for it, and the order of the
    // others is unchanged.
    if (theMC)
        theStaticPool.addGadget(theMC);
    theStaticPool.addGadget(&theAutosaver);
    theStaticPool.addGadget(&theGame);
    theStaticPool.addGadget(&mathHelpers());
    initMusicManagerModule();
    initNaviWorldModule();
    registerBitmapAssetType();
    registerRuntimeModule();
    // A tool run still gets the pool and the asset types above; only the fonts are left out.
    if (theCommandLineRunsATool)
        return;
    // The archive files with "-f", else the built-in font; released before the statics go.
    loadFonts(theApplication && theApplication->isFontArchive() ? 0 : 1);
    // The initialiser of a static local runs once, so releaseFonts is registered a single time
    // even if the modules are started again.
    static const bool releasedAtExit = std::atexit(releaseFonts) == 0;
    (void)releasedAtExit;
}

} // namespace

void noteCommandLine(int argc, char** argv) {
    theCommandLineRunsATool = false;
    // Starts at 1 to pass over the program's name. One matching argument is enough.
    for (int i = 1; i < argc; ++i)
        theCommandLineRunsATool = theCommandLineRunsATool || runsATool(argv[i]);
    // Done as the first step of main, so the setting is in place before the hooks and modules
    // allocate.
    if (theCommandLineRunsATool)
        growHeapInHugePages(32 * 1024 * 1024);
}

void installCoreHooks() {
    installErrorfThrower();
    installArchiveFileAccess();
}

// Mostly stores links and functions for later use; the modules named here as init functions are
// passed on, not started.
void installProgramHooks() {
    installMaterialSettingsSource();
    installProxyLoadHooks();
    installDXRenderer();
    installRuntimeLinks();
    installFrameworkLinks();
    installPadPlayerLink();
    installGameNetWorld();
    installGameHeroLink();
    installItemServices();
    // The level is read from theGame at each call, so the chooser gets the level current at that
    // moment.
    eThrowerChooser::setLevelIndexSource([] { return theGame.getCurrentLevel(); });
    installParticleLinks();
    installWaterStream();
    setUIHallOfFameHook(startHallOfFame);
    setUIModuleInit(initUIModule);
    setEffectsModuleInit(initEffectsModule);
    installCameraTargetFinder();
    installCameraListener();
    installHorseTiltFinder();
    installActorStateWalk();
    installProgressLinks();
    installGameSingletons();
    installCustomisation();
    installCustomizatorMedia();
    installSceneDumper();
    setLoadingScreenPresenter(&theLoadingScreenPresenter);
    // The setters receive bare addresses, so this object and the two below are static and outlive
    // the function.
    static PcMemoryCard memoryCard;
    setMemoryCardLink(&memoryCard);
    static ProgramCoreModules coreModules;
    setCoreModulesLink(&coreModules);
    static ProgramAssetTypes assetTypes;
    setGameAssetTypesLink(&assetTypes);
}

// Passed to appMain as a function, so the application is not built before appMain asks for it. The
// caller receives the bare pointer.
eApplication* createApplication() {
    initEngineModules();
    // Calling a function of a unit makes the linker keep that unit even where nothing else refers
    // to it.
    forceLinkLevelChangerUnit();
    forceLinkGameApplicationUnit();
    forceLinkVodurUvereroUnit();
    auto* application = new eVodurUverero;
    // Attached before the application is returned, so that the script's restart callback is
    // registered ahead of the first launch.
    installInputScript(*application);
    installActorStateDigest(*application);
    installAIStateDigest(*application);
    installItemStateDigest(*application);
    installScreenTextDump();
    return application;
}
