// eZub2Gamelet: the game's application class. The shell constructs it through the start-up
// factory, offers it the command-line switches, calls init, then its frame slots once per frame
// until the program quits. It loads the first level at the first frame, loads and switches
// levels in fixed phases (gamelet_load.cpp), turns menu, script and level-changer requests into
// command codes carried out at the end of the frame (gamelet_commands.cpp), takes the game's
// switches and level arguments (gamelet_options.cpp), and frees a level before the next one.
// A fatal error ends the program. Main thread only.
#pragma once

#include "game/framework/dev/dev_overlay.h"
#include "game/framework/dev/dev_scene_options.h"
#include "game/framework/gamelet/bitmap_fader.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/gamelet/level_name.h"
#include "game/framework/gamelet/menu_listener.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eGroup;
class eNode;

class eBitmap;
class eLoadingScreen;

class eZub2Gamelet : public eGameApplication, public eMenuListener {
    E_CLASS(eZub2Gamelet)

    // Level index of the level named by levelName.
    static constexpr int NAMED_LEVEL = 101;

    // Command codes.
    static constexpr int CMD_JOIN_SESSION = 4097;
    static constexpr int CMD_BLOCK_NET_LEVELS = 4113;
    static constexpr int CMD_UNBLOCK_NET_LEVELS = 4114;
    static constexpr int CMD_NET_LEVEL_FIRST = 8192;
    static constexpr int CMD_NET_LEVEL_LAST = 8291;
    static constexpr int CMD_1488 = 1488;
    static constexpr int CMD_RELOAD = 774;
    static constexpr int CMD_NEXT_LEVEL = 772;
    static constexpr int CMD_RESTART = 768;
    static constexpr int CMD_QUICK_SAVE = 770;
    static constexpr int CMD_MC_NEW_GAME = 775;
    static constexpr int CMD_SAVEGAME_FIRST = 1024;
    static constexpr int CMD_SAVEGAME_LAST = 1029;
    static constexpr int CMD_MP_LIST = 4099;
    static constexpr int CMD_MP_LIST2 = 12289;
    static constexpr int CMD_START_MATCH = 4110;
    static constexpr int CMD_SP_LIST = 12288;
    static constexpr int CMD_LOAD_FIRST = 22530;
    static constexpr int CMD_CHOOSE_LEVEL = 21760;
    static constexpr int CMD_CONTINUE = 22529;
    static constexpr int CMD_FRESH_LEVEL = 20480;
    static constexpr int CMD_FRESH_NAMED_LEVEL = 20581;
    static constexpr int CMD_CHAPTER = 21504;
    static constexpr int CMD_NEW_GAME = 22528;
    static constexpr int CMD_QUIT = 22532;
    static constexpr int CMD_PROFILE_SAVED = -2147482862;

    eZub2Gamelet();
    ~eZub2Gamelet() override;

    // eMenuListener.
    void menuActivated(int mask) override { pause(mask); }
    void menuPassivated(int mask) override { resume(mask); }
    void postCommand(int code) override { pendingCommand = code; }

    // The application's frame.
    bool init() override;
    void frame(float step) override;
    void afterFrame() override;
    void update(float step) override;
    void endFrame() override;
    void animate(float subStep, float time) override;
    void draw() override;
    // The masked forms stand beside the application's plain ones.
    using eApplication::pause;
    using eApplication::resume;
    void pause(int mask);
    void resume(int mask);
    void onKey(int key) override;
    bool parseOption(eString text) override;
    void launch() override;
    void loadLevel(const char* path, bool prepare) override;
    void freeLevelData() override;
    void commit() override;
    Actor* getHero() override;

    virtual void startGame(bool multiplayer);
    virtual eLoadingScreen* createLoadingScreen();
    virtual void regenerateMaps(bool gameLevel, const eString& path);
    virtual void loadStaticResources();
    void loadViewerStaticResources();
    virtual void freeStaticResources();
    virtual void onLevelReady() {}
    virtual void onLevelChosen() {}
    virtual void onNewGameSelected() {}
    virtual void onNewGameStarted() {}
    virtual void onProfileSaved() {}
    virtual void processCommand(int code);
    virtual void loadLayers();
    virtual eString heroScriptFolder() const { return "characters/horseRiding/"; }
    virtual eString defaultHeroScript() const { return "VudivErudevur"; }
    virtual void onCommand1488() {}

    // Level loading (gamelet_load.cpp).
    // Virtual so that tests can record the loads that commands ask for.
    virtual void loadLevelByIndex(int n);
    void selectLevelByName();
    int levelIndexFromName() const;
    eLevelName levelPath(int index) const;
    eLevelName currentLevelPath() const { return levelPath(loadedLevel); }
    // The level's own file for key ("base", "navimesh") when its description names one, else path.
    eLevelName levelFileFor(const eLevelName& path, const char* key) const;
    // The streamed group index of level n (1-based, or NAMED_LEVEL).
    int groupIndexOf(int n) const;
    eString heroScriptPath() const;
    void loadHero();
    // The four characters a level without its own hero script offers ("-loadoneoffourcharacters").
    void loadFourCharacters(const eString& group, int groupIndex);
    void loadLeaderCharacter();
    void loadHeroScript(const char* name);
    void loadLayerFile(const eString& key, const eString& file, int index);
    void createExtraActors();
    void attachPlayerActors();
    void reloadCurrentLevel();
    void applyCheatRequests();
    void runLoadTest();
    // The developer overlays of the frame: the hero position (SHOW_HERO_POS) and the font chart.
    void drawDevOverlays();
    void rebuildLevelBuild(const eString& base);

    // Commands (gamelet_commands.cpp).
    void requestQuit() { pendingCommand = CMD_QUIT; }
    void sendNewGameMessage();
    void reportCurrentLevel();

    // Switches and arguments (gamelet_options.cpp): the game's switch table, then the rule for
    // arguments that are no switch. True when taken.
    bool parseGameletOption(const eString& text);
    bool parseArgument(const eString& text);

    std::int32_t loadedLevel = -1;
    std::int32_t startLevel = -1;
    std::int32_t rebuildLevel = -1;
    bool showLogos = true;
    bool loadTest = false;
    std::int32_t testLevel = 0;
    std::int32_t mpHostRequest = -1;
    bool noSpVsMp = false;
    std::int32_t quitCounter = -1;
    eLevelName levelName;
    eString characterModel;
    eString heroScriptOverride;
    eRef<eGroup> menuGroup;
    eRef<eGroup> menuOrtho;
    Actor* menuActor = nullptr;
    Actor* popupActor = nullptr;
    bool staticLoaded = false;
    std::int32_t pendingCommand = 0;
    bool blockNetLevelCommands = false;
    bool noHero = false;
    bool loadOneOfFourCharacters = false;
    bool dumpSceneAfterLoad = false;
    bool freeCamera = false;
    bool quickLoadOnLaunch = false;
    bool noNetMultiplayerMenu = false;
    bool warningsFatal = false;
    bool printDevInfo = false;
    bool useSplitScreenOnly = false;
    bool singleStep = false;
    bool skipNewGame = false;
    bool rebuildLevelSwitch = false;
    bool stream = true;
    bool debugFont = false;
    eRef<eGroup> hudGroup;
    bool isMultiplayer = false;
    eRef<eLoadingScreen> loadingScreen;
    eBitmapFader fader;
    eArray<eString> actorSources;
    eArray<eRef<Actor>> extraActors;
    bool viewerMode = false;
    // The static resources were loaded for a viewer-mode level whose misc.ini asked for them.
    bool viewerStaticLoaded = false;
    std::int32_t mutedMusicState = 0;
    bool steeringEnabled = false;
    eDevOverlay devOverlay;
    DevSceneOptions devScenes;

    // True when skipped.
    bool showBitmap(eBitmap* bitmap, float fadeIn, float hold, float fadeOut, float minTime, bool keepAspect);
    bool showFullscreenLogo(eBitmap* bitmap);

protected:
    // A level load under way, settled by its first phase: the path it was asked for, the folder
    // its files come from, and its streamed group.
    struct LevelLoad {
        eLevelName path;
        eLevelName base;
        eString group;
        int groupIndex = 0;
        // False for a folder loaded by name outside "levels".
        bool gameLevel = true;
        std::int64_t startTime = 0;
    };

    // The phases of loadLevelByIndex, in their order (gamelet_load.cpp).
    void loadStaticPhase();
    void applyHostRequest();
    LevelLoad openLevel(int n, const eLevelName& path);
    void loadLevelContent(const LevelLoad& level);
    // hudGroup becomes the UI's 2-D layer.
    void takeHudGroup();
    void compileLevel(const LevelLoad& level);
    void beginLevel(const LevelLoad& level);
    void verifyLevel();
    void finishLevel();

    void showLegalScreens();
    void firstFrameReset();
    void releaseMenus();

    // Frames counted by the quit countdown and the load test.
    int _quitFrames = 0;
    int _loadTestFrames = 0;
    bool _loadTestEnded = false;
};

// The class handler of eZub2Gamelet and eVodurUverero: the script and engine messages
// addressed to the application.
int gameletMsgHandler(eObject* object, eMsg* msg);
