// The gamelet's commands, script messages, switches and argument rule, on one gamelet whose
// level loads are recorded instead of run, over a level list of three levels.
#include "data/misc_ini.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/environment.h"
#include "gadgets/hero/riding_parent.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/level_changer.h"
#include "game/framework/gamelet/static_resources.h"
#include "game/framework/gamelet/vodur_uverero.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/net/tests/net_loopback.h"
#include "game/framework/progress/level_desc.h"
#include "game/framework/progress/level_list.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replaces the five operations that would touch a real level with counters, while commands,
// messages and switches run the inherited code. A test sends a command and then reads what arrived
// here.
class RecordingGamelet : public eVodurUverero {
public:
    void loadLevelByIndex(int n) override { loads.push_back(n); }
    // Counts without freeing. Where start points really have to go, the tests call the
    // eGameApplication version by its qualified name.
    void freeLevelData() override { ++frees; }
    void restartLevel() override { ++restarts; }
    void saveObserver() override { ++quickSaves; }
    void onLevelChosen() override { ++chosen; }
    // Puts a scene into the inherited member. A test that lends its own scene has to pass null
    // before that scene goes.
    void useScene(eScene* level) { scene = level; }

    std::vector<int> loads;
    int frees = 0;
    int restarts = 0;
    int quickSaves = 0;
    int chosen = 0;
};

// One gamelet for the whole run: its construction enters named nodes into the static pool.
RecordingGamelet& gamelet() {
    // Made on first use and never deleted, so members keep their values from one test to the next
    // unless SetUp or the test itself resets them.
    static RecordingGamelet* made = [] {
        registerFrameworkClasses();
        auto* created = new RecordingGamelet;
        // The gamelet makes fatal reports end the program; the tests keep them throwing.
        setErrorfThrows(true);
        return created;
    }();
    return *made;
}

class Gamelet : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingGamelet& g = gamelet();
        stdoutOf([] {
            // Parsing adds to the list, so without this the levels of the previous test would stay
            // and the count would not be three.
            theGame.forgetLevels();
            // The last line describes a chapter and adds no level: theGame.getCount() is 3 in
            // these tests.
            for (const char* line : {"test01", "test02", "test03", "chapter1 1 (0 1)"})
                theGame.parseLevelsLine(line);
            theGame.newGame();
        });
        // Net levels host a game: each test starts with a fresh in-memory transport.
        stdoutOf([] { theNetMgr.endNetGame(); });
        // The hub is cleared only after the net game has ended, so that the old game is not still
        // using it.
        loopbackHub().clear();
        theNetMgr.setDriverFactory(makeLoopbackDriver);
        g.loads.clear();
        g.frees = g.restarts = g.quickSaves = g.chosen = 0;
        // Level numbers in commands and in loadedLevel count from 1, while theGame.level() counts
        // from 0. Level 1 is therefore level(0), test01.
        g.loadedLevel = 1;
        g.pendingCommand = 0;
        g.blockNetLevelCommands = false;
        g.levelName = eString();
        g.actorSources.clear();
        theMPGame.resetToSinglePlayer();
        // The keys an earlier test held are up, and no level's start points are left.
        g.readOverlayKeys(false, false, false);
        // The qualified call passes by the counting override, so the start points are really
        // dropped and frees stays 0.
        g.eGameApplication::freeLevelData();
    }
    void TearDown() override {
        stdoutOf([] {
            theGame.forgetLevels();
            // The transport goes before the process ends: its hub is a static too.
            theNetMgr.endNetGame();
        });
    }

    // Runs one command with the given level loaded and returns the level numbers passed to
    // loadLevelByIndex. Only loads is cleared, so the other counters and pendingCommand add up
    // over several calls within a test.
    std::vector<int> loadsOf(int code, int loaded) {
        RecordingGamelet& g = gamelet();
        g.loads.clear();
        g.loadedLevel = loaded;
        stdoutOf([&] { g.processCommand(code); });
        return g.loads;
    }
};

TEST_F(Gamelet, CommandsLoadTheLevelsTheyName) {
    // The codes with a base carry the level number less one: 21760 + 2 chooses level 3, and 21760
    // + 3 would be level 4, which a list of three does not have. The level by name is the
    // exception, as 20480 + 101 loads 101 and not 102. An empty list of loads means the command
    // was dropped without a load.
    struct Case {
        const char* what;
        int code;
        int loaded;
        std::vector<int> loads;
    } cases[] = {
        {"a level of the list", 2, 1, {2}},
        {"a level beyond the list", 4, 1, {}},
        {"none", 0, 1, {}},
        {"the level by name", 101, 1, {101}},
        {"next level", 772, 1, {2}},
        {"next level on the last level", 772, 3, {}},
        {"next level on a level by name", 772, 101, {}},
        {"load the first level at once", 22530, 2, {1}},
        {"choose level 3", 21760 + 2, 1, {3}},
        {"choose a level beyond the list", 21760 + 3, 1, {}},
        {"fresh level 2", 20480 + 1, 1, {2}},
        {"fresh level by name", 20581, 1, {101}},
        {"chapter 1, starting at level id 1", 21504, 1, {3}},
        {"new game", 22528, 2, {1}},
        {"a net level", 8192 + 2, 1, {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadsOf(c.code, c.loaded), c.loads) << c.what;
}

// At namespace scope so that the steps' lambdas can write to it without capturing anything.
std::vector<std::string> theStaticSteps;

TEST_F(Gamelet, StaticResourcesOfTheLayersAboveLoadInOrderAndFreeInReverse) {
    // The registered steps are shared by the whole run, so each test that adds some starts with
    // none and removes its own at the end.
    removeAllStaticResourceSteps();
    theStaticSteps.clear();
    addStaticResourceStep({"banks", [] { theStaticSteps.push_back("load banks"); },
                           [] { theStaticSteps.push_back("free banks"); }});
    addStaticResourceStep({"media", [] { theStaticSteps.push_back("load media"); },
                           [] { theStaticSteps.push_back("free media"); }});
    RecordingGamelet& g = gamelet();
    stdoutOf([&] { g.loadStaticResources(); });
    EXPECT_EQ(theStaticSteps, (std::vector<std::string>{"load banks", "load media"}));
    // Cleared between loading and freeing, so that the second comparison sees the free steps
    // alone.
    theStaticSteps.clear();
    g.freeStaticResources();
    EXPECT_EQ(theStaticSteps, (std::vector<std::string>{"free media", "free banks"}));
    removeAllStaticResourceSteps();
}

// A level outside the list runs in viewer mode without the static resources, unless its misc.ini
// asks for them; they load once per run, and a listed level never loads them here.
TEST_F(Gamelet, AViewerModeLevelLoadsTheStaticResourcesOnlyWhenItsMiscIniAsksOnce) {
    removeAllStaticResourceSteps();
    addStaticResourceStep({"banks", [] { theStaticSteps.push_back("load banks"); },
                           [] { theStaticSteps.push_back("free banks"); }});
    MediaFolder media;
    media.put("levels/asks/misc.ini", "loadStaticResources = 1\n");
    media.put("levels/plain/misc.ini", "");
    // The order matters: the last row expects nothing because the row before it has already loaded
    // the steps. The listed level comes before both, while nothing is loaded yet, so its empty
    // result is due to the viewer switch alone.
    const struct {
        const char* what;
        const char* level;
        bool viewer;
        std::vector<std::string> loads;
    } cases[] = {
        {"a viewer-mode level without the key", "levels/plain", true, {}},
        {"a listed level with the key", "levels/asks", false, {}},
        {"a viewer-mode level with the key", "levels/asks", true, {"load banks"}},
        {"the same level loaded again", "levels/asks", true, {}},
    };
    RecordingGamelet& g = gamelet();
    for (const auto& c : cases) {
        theStaticSteps.clear();
        theMiscINI.load(c.level);
        g.viewerMode = c.viewer;
        stdoutOf([&] { g.loadViewerStaticResources(); });
        EXPECT_EQ(theStaticSteps, c.loads) << c.what;
    }
    removeAllStaticResourceSteps();
}

TEST_F(Gamelet, ContinueStartsAtTheLevelAfterTheLastVisited) {
    // The last visited level counts from 1. Zero leads to level 2 just as 1 does, so continuing
    // never starts at the first level.
    theGame.setLastVisitedLevel(0);
    EXPECT_EQ(loadsOf(22529, 1), std::vector<int>{2});
    theGame.setLastVisitedLevel(1);
    EXPECT_EQ(loadsOf(22529, 1), std::vector<int>{2});
    theGame.setLastVisitedLevel(2);
    EXPECT_EQ(loadsOf(22529, 1), std::vector<int>{3});
}

TEST_F(Gamelet, BlockedNetLevelCodesAreOnlyPlainCodes) {
    RecordingGamelet& g = gamelet();
    // 4113 sets the block and 4114 lifts it. Neither loads anything.
    EXPECT_TRUE(loadsOf(4113, 1).empty());
    EXPECT_TRUE(g.blockNetLevelCommands);
    EXPECT_TRUE(loadsOf(8192, 1).empty());
    // Still the single-player value, so the blocked code was dropped before it could set up a net
    // game.
    EXPECT_EQ(theMPGame.viewMode, -1);
    EXPECT_TRUE(loadsOf(4114, 1).empty());
    // The same code as before now loads level 1 and sets up a game for two players.
    EXPECT_EQ(loadsOf(8192, 1), std::vector<int>{1});
    EXPECT_EQ(theMPGame.viewMode, 0);
    EXPECT_EQ(theMPGame.requestedPlayers, 2);
}

TEST_F(Gamelet, OtherCommandsReachTheirOperations) {
    RecordingGamelet& g = gamelet();
    loadsOf(768, 1);
    loadsOf(770, 1);
    loadsOf(21760, 1);
    EXPECT_EQ(g.restarts, 1);
    EXPECT_EQ(g.quickSaves, 1);
    EXPECT_EQ(g.chosen, 1);
    // 774 posts the loaded level as the pending command instead of loading it at once, so the
    // number turns up in pendingCommand and not in loads.
    loadsOf(774, 2);
    EXPECT_EQ(g.pendingCommand, 2);
    g.pendingCommand = 0;
    loadsOf(22532, 2);
    EXPECT_EQ(g.frees, 1);
}

TEST_F(Gamelet, OnlyTheLastPostOfAFrameIsCarriedOut) {
    RecordingGamelet& g = gamelet();
    // Posts through the menu interface, the way a menu would. The second post replaces the first,
    // and no queue is kept.
    eMenuListener& listener = g;
    listener.postCommand(3);
    listener.postCommand(2);
    EXPECT_EQ(g.pendingCommand, 2);
}

TEST_F(Gamelet, ScriptMessagesPostCommandsAndAnswerQuestions) {
    RecordingGamelet& g = gamelet();
    // A number from a script arrives as a boxed float and is cut to an integer: 3.7 gives level 3,
    // not 4.
    eRefMsg fromScript("loadLevel", new eFloat(3.7f));
    EXPECT_EQ(g.handleMsg(&fromScript), 1);
    EXPECT_EQ(g.pendingCommand, 3);
    eIntMsg direct("loadLevel", 2);
    EXPECT_EQ(g.handleMsg(&direct), 1);
    EXPECT_EQ(g.pendingCommand, 2);
    eMsg bare("loadLevel");
    // A message without a number is answered with -1, the same answer an unknown message gets.
    EXPECT_EQ(g.handleMsg(&bare), -1);

    g.loadedLevel = 2;
    // The message serves as both question and answer: its 0 is overwritten with the loaded level.
    // A bare message has no room for the number and gets -1.
    eIntMsg current("getCurrentLevel", 0);
    EXPECT_EQ(g.handleMsg(&current), 1);
    EXPECT_EQ(current.value(), 2);
    eMsg currentBare("getCurrentLevel");
    EXPECT_EQ(g.handleMsg(&currentBare), -1);

    eMsg quit("quitToOS");
    EXPECT_EQ(g.handleMsg(&quit), 1);
    EXPECT_EQ(g.pendingCommand, eZub2Gamelet::CMD_QUIT);

    eMsg steer("enableSteering");
    EXPECT_EQ(g.handleMsg(&steer), 1);
    EXPECT_TRUE(g.steeringEnabled);
    eMsg unsteer("disableSteering");
    g.handleMsg(&unsteer);
    EXPECT_FALSE(g.steeringEnabled);

    eMsg other("noSuchMessage");
    EXPECT_EQ(g.handleMsg(&other), -1);
}

TEST_F(Gamelet, ARebuildIsGrantedOncePerLevel) {
    RecordingGamelet& g = gamelet();
    g.loadedLevel = 2;
    // -1 matches no level, so the first request is granted. It stores level 2, and the second
    // request for that level is refused with 0.
    g.rebuildLevel = -1;
    eMsg rebuild("activateCurrentLevelRebuild");
    EXPECT_EQ(g.handleMsg(&rebuild), 1);
    EXPECT_EQ(g.rebuildLevel, 2);
    EXPECT_EQ(g.handleMsg(&rebuild), 0);
}

// The leader index picks one of four characters; any other index is fatal before anything is
// opened, unless the level has no hero at all.
TEST_F(Gamelet, ALeaderIndexOutsideTheFourCharactersIsFatal) {
    RecordingGamelet& g = gamelet();
    // The index is the persistent float cut to an integer, so 7.9 is reported as 7. The values lie
    // on both sides of the valid range 0 to 3.
    for (float leader : {-1.0f, 4.0f, 7.9f}) {
        theGame.setPersistentFloat(10, leader);
        std::string expected = "leaderId=" + std::to_string(int(leader)) + " out of range.";
        EXPECT_NE(fatalMessage([&] { g.loadLeaderCharacter(); }).find(expected), std::string::npos) << leader;
        EXPECT_FALSE(eFS::isStreamOpen());
    }
    // The index is still the 7.9 of the last round, so returning without a fatal report shows that
    // noHero is looked at before the range.
    g.noHero = true;
    g.loadLeaderCharacter();
    // The gamelet is shared, so the switch is put back, and the float below returns to a valid
    // leader.
    g.noHero = false;
    EXPECT_FALSE(eFS::isStreamOpen());
    theGame.setPersistentFloat(10, 0.0f);
}

// Remembers the cache mode the hero's script is asked for in; no script is found.
class CacheModeWitness : public eRuntimeLink {
public:
    Script* obtainScript(const char*) override {
        modes.push_back(theFactory.generation());
        // Null ends the load after the request, so the test needs no character files.
        return nullptr;
    }
    std::vector<int> modes;
};

// What the hero's group caches is kept apart for the time of its load alone.
TEST_F(Gamelet, TheHeroLoadsInItsOwnCacheMode) {
    RecordingGamelet& g = gamelet();
    eRuntimeLink* previous = &runtimeLink();
    CacheModeWitness witness;
    setRuntimeLink(&witness);
    stdoutOf([&] { g.loadHeroScript("Brenmoor"); });
    // The witness is a local object and must not stay installed as the link when the test ends.
    setRuntimeLink(previous);
    // Without this, a load that never asked for a script would pass, since the loop below would
    // have nothing to compare.
    ASSERT_FALSE(witness.modes.empty());
    for (int mode : witness.modes)
        EXPECT_EQ(mode, 2);
    // Mode 2 applies only during the hero's load. If it stayed, whatever is loaded next would be
    // cached together with the hero.
    EXPECT_EQ(theFactory.generation(), 1);
    EXPECT_FALSE(eFS::isStreamOpen());
    theMPGame.clearPlayers();
}

TEST_F(Gamelet, ActivateLevelByIdxOpensTheEntryAfterIt) {
    RecordingGamelet& g = gamelet();
    // Closes every level, sends the message and returns one digit for each level, 1 for open.
    // Anything opened by an earlier call is closed again first.
    auto activate = [&](int n) {
        for (int i = 0; i < theGame.getCount(); ++i)
            theGame.level(i)->available = 0;
        eIntMsg msg("activateLevelByIdx", n);
        EXPECT_EQ(g.handleMsg(&msg), 1);
        std::string open;
        for (int i = 0; i < theGame.getCount(); ++i)
            open += theGame.level(i)->available ? '1' : '0';
        return open;
    };
    // The number sent counts from 0 and the entry after it is opened, so -1 is the way to open the
    // first level.
    EXPECT_EQ(activate(-1), "100");
    EXPECT_EQ(activate(0), "010");
    EXPECT_EQ(activate(1), "001");
    // Entry n + 1 does not exist for n = count - 1 and beyond, nor below -1.
    EXPECT_EQ(activate(2), "000");
    EXPECT_EQ(activate(3), "000");
    EXPECT_EQ(activate(-2), "000");
    eMsg bare("activateLevelByIdx");
    EXPECT_EQ(fatalMessage([&] { g.handleMsg(&bare); }), "activateLevelByIdx requires int msg !");
}

TEST_F(Gamelet, ArgumentsThatAreNoSwitch) {
    RecordingGamelet& g = gamelet();
    // An argument that starts with a dash and is unknown is refused, not taken for a level name.
    EXPECT_FALSE(g.parseArgument("-nosuchswitch"));
    EXPECT_TRUE(g.parseArgument("actors/extra.def@1,2,3,90"));
    // A bare class name is turned into the source text of an actor of that name with one gadget of
    // that class. A path with a position is stored as it is.
    EXPECT_TRUE(g.parseArgument("eAutosaver"));
    ASSERT_EQ(g.actorSources.count(), 2);
    EXPECT_STREQ(g.actorSources[0].c_str(), "actors/extra.def@1,2,3,90");
    EXPECT_STREQ(g.actorSources[1].c_str(), "?actor eAutosaver\n{\n    gadget eAutosaver g\n}");

    // Slashes become backslashes in each name. A built archive leaves its level folder with a
    // trailing backslash, any other .ar file loses only its ending, in either case, and a .MAX
    // file gives its folder without the trailing backslash.
    struct Case {
        const char* argument;
        const char* levelName;
    } levels[] = {
        {"test01", "test01"},
        {"levels/test02", "levels\\test02"},
        {"levels\\test02\\_build\\_output.ar", "levels\\test02\\"},
        {"other.ar", "other"},
        {"OTHER.AR", "OTHER"},
        // A source file maps to the folder that holds it.
        {"levels/test02/test02.MAX", "levels\\test02"},
        {"levels/test02/max/test02.MAX", "levels\\test02\\max"},
    };
    for (const Case& c : levels) {
        EXPECT_TRUE(g.parseArgument(c.argument)) << c.argument;
        EXPECT_STREQ(g.levelName.c_str(), c.levelName) << c.argument;
    }
}

TEST_F(Gamelet, ADevelopmentRootArgumentMovesTheFileRoot) {
    RecordingGamelet& g = gamelet();
    EXPECT_TRUE(g.parseArgument("c:\\game\\levels\\test01\\_build\\_output.ar"));
    // What comes before the levels folder is dropped, so an absolute path gives the same form of
    // name as the relative one in the test above.
    EXPECT_STREQ(g.levelName.c_str(), "levels\\test01\\");
}

TEST_F(Gamelet, SwitchesOfTheChain) {
    RecordingGamelet& g = gamelet();
    EXPECT_TRUE(g.parseOption("-quit=3"));
    EXPECT_EQ(g.quitCounter, 3);
    // Without a number the switch means 1. It replaces the earlier 3 instead of leaving it.
    EXPECT_TRUE(g.parseOption("-quit"));
    EXPECT_EQ(g.quitCounter, 1);
    EXPECT_TRUE(g.parseOption("-ldd=characters/other"));
    EXPECT_STREQ(g.heroScriptOverride.c_str(), "characters/other");
    EXPECT_TRUE(g.parseOption("-np=3"));
    EXPECT_EQ(theMPGame.requestedPlayers, 3);
    EXPECT_TRUE(g.parseOption("-nohero"));
    EXPECT_TRUE(g.noHero);
    EXPECT_TRUE(g.parseOption("-mpseq=2"));
    EXPECT_EQ(g.players(), 2);
    EXPECT_TRUE(g.parseOption("-drawframe"));
    EXPECT_TRUE(g.isFrameOverlay());
    EXPECT_TRUE(g.parseOption("-esg"));
    // Five is one more than the four players allowed. A bad number in either switch is fatal and
    // not quietly limited.
    EXPECT_EQ(fatalMessage([&] { g.parseOption("-np=5"); }), "Wrong number of players (5).");
    EXPECT_EQ(fatalMessage([&] { g.parseOption("-mpseq=9"); }),
              "invalid numPlayers for '-mpseq=numPlayers'. (numPlayers=9); allowed: 1,2,3,4.");
    // The gamelet is shared, and a switch left on would make later tests skip their hero.
    g.noHero = false;
}

TEST_F(Gamelet, AnOverlayKeyHeldDownTogglesOnce) {
    RecordingGamelet& g = gamelet();
    // Compared with the value before, because an earlier test may have left the overlay on or off.
    bool before = g.isFrameOverlay();
    // The first call sees the press and toggles. The two repeats find the keys already down and
    // change nothing, since an even number of toggles would bring the old value back.
    g.readOverlayKeys(true, true, false);
    g.readOverlayKeys(true, true, false);
    g.readOverlayKeys(true, true, false);
    EXPECT_NE(g.isFrameOverlay(), before);
    // Either key on its own does not toggle, so the overlay keeps the state the first press gave
    // it.
    g.readOverlayKeys(true, false, false);
    g.readOverlayKeys(false, true, false);
    EXPECT_NE(g.isFrameOverlay(), before);
}

TEST_F(Gamelet, StartPointsSortWithTheFirstRiderStartInFront) {
    RecordingGamelet& g = gamelet();
    // Inserted out of order on purpose. The names sort alphabetically, but zub01 goes to the front
    // although z would put it last.
    for (const char* name : {"b", "zub01", "a", "c"})
        g.insertStartPoint(name, nullptr);
    std::string order;
    for (const eString& name : g.startPointNames())
        order += std::string(name.c_str()) + " ";
    EXPECT_EQ(order, "zub01 a b c ");
}

// With several players, "zub<n>" is player n's start point whatever the sort order; other start
// points, and numbers without a player, place no one.
TEST_F(Gamelet, EachPlayersHeroStartsAtItsOwnRiderStart) {
    RecordingGamelet& g = gamelet();
    eRef<Actor> first = new Actor, second = new Actor;
    theMPGame.addPlayer(first, nullptr);
    theMPGame.addPlayer(second, nullptr);
    theMPGame.leader = first;
    theMPGame.requestedPlayers = 2;
    // Holds the references to the transforms, because the gamelet is handed plain pointers to
    // them.
    std::vector<eRef<eTransform>> points;
    // zub02 comes first to show that the number in the name decides and not the order of
    // insertion. zub03 has no third player, and zubA has no number.
    for (const char* name : {"zub02", "zub01", "zub03", "zubA", "a"}) {
        points.push_back(new eTransform(eString(name)));
        eSRP srp = eSRP::identity();
        // The size is taken after the push, so the points lie at x = 100, 200, 300, 400 and 500,
        // and a position tells which point was used.
        srp.position = ePoint3(float(points.size()) * 100.0f, 0.0f, 0.0f);
        points.back()->setSRP(srp);
        g.insertStartPoint(name, points.back().get());
    }
    g.moveToStartPoint();
    EXPECT_EQ(first->getLocalSRP().position.x, 200.0f) << "zub01";
    EXPECT_EQ(second->getLocalSRP().position.x, 100.0f) << "zub02";
    theMPGame.clearPlayers();
    // Drops the gamelet's start points before the vector releases the transforms they point to.
    g.eGameApplication::freeLevelData();
}

TEST_F(Gamelet, OnlyTheFirstRequestOfAFrameIsKept) {
    RecordingGamelet& g = gamelet();
    // The opposite of commands, where the last post wins: the restart is ignored because a commit
    // is already waiting.
    g.requestCommit();
    g.requestRestart();
    EXPECT_EQ(g.pendingRequest(), eGameApplication::REQUEST_COMMIT);
}

TEST_F(Gamelet, ALevelNameSelectsItsIndexOrViewerMode) {
    RecordingGamelet& g = gamelet();
    // -1 means that no level is loaded, so the selection sets startLevel instead of posting a
    // command.
    g.loadedLevel = -1;
    g.levelName = "test02";
    g.selectLevelByName();
    EXPECT_EQ(g.startLevel, 2);
    EXPECT_FALSE(g.viewerMode);
    // The name of a listed level is given its folder, so a later lookup must cope with the long
    // form as well.
    EXPECT_STREQ(g.levelName.c_str(), "levels\\test02");

    // This name is not in the list, so the level runs under NAMED_LEVEL in viewer mode.
    g.levelName = "levels\\viewer01";
    g.selectLevelByName();
    EXPECT_EQ(g.startLevel, eZub2Gamelet::NAMED_LEVEL);
    EXPECT_TRUE(g.viewerMode);
    EXPECT_EQ(g.levelIndexFromName(), eZub2Gamelet::NAMED_LEVEL);

    // With a level loaded the selection becomes the pending command.
    g.loadedLevel = 1;
    g.levelName = "test03";
    g.selectLevelByName();
    // test03 is the third entry, and commands count from 1.
    EXPECT_EQ(g.pendingCommand, 3);
}

} // namespace

namespace {

// theLevelChanger talks to the one gamelet of the run.
class LevelChanger : public Gamelet {};

TEST_F(LevelChanger, LoadsAreSentAsOneBasedLevelNumbers) {
    RecordingGamelet& g = gamelet();
    // The level changer's own calls count from 0 and one is added before posting: 0 becomes
    // command 1.
    theLevelChanger.loadLevel(0);
    EXPECT_EQ(g.pendingCommand, 1);
    theLevelChanger.loadLevelByName("test02");
    EXPECT_EQ(g.pendingCommand, 2);
    g.pendingCommand = 0;
    // The error goes to stderr, so stdout is captured inside and discarded. Nothing may be posted
    // for an unknown name, hence the pending command cleared above.
    std::string said = stderrOf([] { stdoutOf([] { theLevelChanger.loadLevelByName("nowhere"); }); });
    EXPECT_NE(said.find("Level 'nowhere' not found."), std::string::npos) << said;
    EXPECT_EQ(g.pendingCommand, 0);

    // The printed index is the 0 based argument, while the command is one more. Number 5 is posted
    // although the list has three levels, so the list is not consulted at this point.
    std::string line = stdoutOf([] { theLevelChanger.loadLevelWithMode(4, true); });
    EXPECT_EQ(line, "loadLevelWithMode( levelIdx=4, useMPMode=1)\n");
    EXPECT_EQ(g.pendingCommand, 5);
    EXPECT_EQ(theMPGame.requestedPlayers, 2);
    EXPECT_TRUE(theGame.isMPMode());
    // Multiplayer mode belongs to theGame, which later tests use too.
    theGame.setMPMode(false);
}

TEST_F(LevelChanger, ScriptMessagesReachTheApplication) {
    RecordingGamelet& g = gamelet();
    g.loadedLevel = 3;
    eMsg next("nextLevel");
    std::string said = stdoutOf([&] { EXPECT_EQ(theLevelChanger.handleMsg(&next), 1); });
    EXPECT_EQ(said, "Curent level3\n");
    // Posted as loaded level plus one without a look at the list, which ends at 3.
    EXPECT_EQ(g.pendingCommand, 4);

    struct Case {
        float carried;
        const char* open;
    } cases[] = {{0.9f, "010"}, {-1.5f, "100"}, {1.2f, "001"}};
    // The carried number is cut towards zero and the entry after it is opened: 0.9 gives 0 and
    // opens level(1), -1.5 gives -1 and opens level(0), 1.2 gives 1 and opens level(2).
    for (const Case& c : cases) {
        for (int i = 0; i < theGame.getCount(); ++i)
            theGame.level(i)->available = 0;
        eRefMsg activate("activateLevelByIdx", new eFloat(c.carried));
        stdoutOf([&] { EXPECT_EQ(theLevelChanger.handleMsg(&activate), 1); });
        std::string open;
        for (int i = 0; i < theGame.getCount(); ++i)
            open += theGame.level(i)->available ? '1' : '0';
        EXPECT_EQ(open, c.open) << c.carried;
    }

    eMsg panel("showSaveGamePanel");
    EXPECT_EQ(theLevelChanger.handleMsg(&panel), -1);
}

TEST_F(LevelChanger, TheNextLevelIsAccessibleOnlyWithinTheList) {
    RecordingGamelet& g = gamelet();
    for (int i = 0; i < theGame.getCount(); ++i)
        theGame.level(i)->available = 1;
    g.loadedLevel = 3;
    // All levels are open, so the only reason for refusing is that nothing follows level 3.
    EXPECT_FALSE(theLevelChanger.status("isNextLevelAccessible", nullptr));
    g.loadedLevel = 2;
    EXPECT_TRUE(theLevelChanger.status("isNextLevelAccessible", nullptr));
    // With level 2 loaded the next one is level 3, which is level(2) in the list. Closing it
    // changes the answer even though the level exists.
    theGame.level(2)->available = 0;
    EXPECT_FALSE(theLevelChanger.status("isNextLevelAccessible", nullptr));
    EXPECT_TRUE(theLevelChanger.isPadConnected());
    EXPECT_TRUE(theLevelChanger.isNunchukConnected());
}

TEST_F(LevelChanger, MenusAndPopupsPauseWithTheirOwnBits) {
    RecordingGamelet& g = gamelet();
    // The flags survive from test to test, and the comparisons below are exact, so they start from
    // zero.
    g.setPauseFlags(0);
    theLevelChanger.menuActivated();
    theLevelChanger.popupActivated();
    // The menu holds bit 2 and the popup bit 8. Closing the menu clears only its own bit, so the
    // game stays paused until the popup closes too.
    EXPECT_EQ(g.getPauseFlags(), 2u | 8u);
    theLevelChanger.menuPassivated();
    EXPECT_EQ(g.getPauseFlags(), 8u);
    theLevelChanger.popupPassivated();
    theLevelChanger.setFreeze(true);
    // Freezing uses a third bit, 4, and the popup's 8 is gone by now.
    EXPECT_EQ(g.getPauseFlags(), 4u);
    theLevelChanger.setFreeze(false);
    EXPECT_EQ(g.getPauseFlags(), 0u);
}

// Each hero's carried actor is put right after it, so that the carrier begins first.
TEST_F(Gamelet, EveryCarriedActorFollowsItsCarrier) {
    RecordingGamelet& g = gamelet();
    eRef<eScene> level(new eScene);
    auto* environment = new eEnvironment(eString("global_env"), level.get());
    eRef<Script> riderScript(new Script(eString("rider")));
    // Both heroes share this script, so one slot number finds the link gadget in either of them.
    const int slot = riderScript->declareGadget(riderScript, eString("link"), &eHeroParent::typeInfo);
    std::vector<eRef<Actor>> made;
    // The carried actors are entered before both heroes, so the expected order can only come from
    // attachPlayerActors moving them.
    for (const char* name : {"$child-1", "$child-2", "$hero", "$hero-2"}) {
        made.push_back(eRef<Actor>(new Actor));
        made.back()->setName(eString(name));
        environment->attachChild(made.back(), -1);
    }
    // Pairs the entries by position: made[2] carries made[0], and made[3] carries made[1].
    for (int i = 0; i < 2; ++i) {
        made[2 + i]->setScript(riderScript);
        static_cast<eHeroParent*>(made[2 + i]->gadget(slot))->setChild(made[i]);
        theMPGame.addPlayer(made[2 + i], nullptr);
    }
    theMPGame.leader = made[2];
    g.useScene(level);
    g.attachPlayerActors();
    // The scene is local to this test, so the shared gamelet must let go of it before the test
    // ends.
    g.useScene(nullptr);
    std::vector<std::string> order;
    for (int i = 0; i < environment->childCount(); ++i)
        order.push_back(environment->child(i)->getName().c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"$hero", "$child-1", "$hero-2", "$child-2"}));
    // The players and the leader are global and would otherwise carry these actors over into later
    // tests.
    theMPGame.clearPlayers();
    theMPGame.leader = nullptr;
}

} // namespace
