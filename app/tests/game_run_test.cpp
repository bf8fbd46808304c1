// The game as the program runs it headless on the sample media: level loads from the level
// streams, the quit countdown, the load test, saves that a second run loads back, damaged
// slots and streams, and the stream lists against the order the loader really opens files.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace e2e;

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The "group" sections of a list file or trace, comments dropped: each opening of a group gives
// one section, in the order they come.
std::vector<std::pair<std::string, std::vector<std::string>>> sectionsOf(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("group ", 0) == 0)
            sections.push_back({line.substr(6), {}});
        else if (!sections.empty())
            sections.back().second.push_back(line);
    }
    return sections;
}

// The items of part appear in whole in this order, others perhaps between them.
bool isInOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t at = 0;
    for (const std::string& item : part) {
        while (at < whole.size() && whole[at] != item)
            ++at;
        if (at++ == whole.size())
            return false;
    }
    return true;
}

class GameRun : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                const char* program = PROGRAM_PATH) {
        std::vector<std::string> variables = {"XDG_DATA_HOME=" + _folder.string(),
                                              "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                              "QUILL_UNATTENDED=1", "ASAN_OPTIONS=detect_leaks=0"};
        variables.insert(variables.end(), extra.begin(), extra.end());
        Process process(program, arguments, variables, _folder.path(), "run" + std::to_string(++_runs));
        // The contest's 1,500-frame rides take about half a minute each, several times that under
        // the sanitizers.
        return process.wait(std::chrono::seconds(240));
    }

    fs::path slotFile() const { return _folder / "Quillmere" / "savegames" / "savegame0.VurirIvuzo"; }

    TemporaryFolder _folder{"quill-game"};
    int _runs = 0;
};

TEST_F(GameRun, ALevelLoadsFromItsStreamsInItsPhasesAndTheCountdownEndsTheRun) {
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out,
                        {"starting velk:tembrall\n", "TIMEINFO:                         static:", ".compile.",
                         ".begin.", ".verify.", std::string(79, '#') + "\n", ".launch.", "rider: hello\n",
                         "TIMEINFO:                  levels/test01:", "rider: saved\n", " _quitCounter: 1\n",
                         "theGame.endSession()\n", "the End.\n"}));
    EXPECT_TRUE(
        inOrder(outcome.err, {"       Loading level 'levels/test01':\n",
                              "    * loading 'levels/test01\\_build\\_output.ar'...\n",
                              "           - character  'characters/horseRiding/VudivErudevur'...\n",
                              "  -------------------------------.restart.-----------------------------\n"}));
    EXPECT_EQ(unexpectedWarnings(outcome.out), "") << outcome.out;
    // A machine without a sound card plays silence without a word about it.
    EXPECT_EQ(outcome.err.find("ALSA"), std::string::npos) << outcome.err;
    // With a level on the command line the save of slot 0 is looked for (and not there yet).
    EXPECT_NE(outcome.out.find("SAVEGAME: failed to load previous game..."), std::string::npos);
}

TEST_F(GameRun, ALevelNotInTheListOpensInViewerMode) {
    Outcome outcome = run({"-nopcf", "-automatic", "levels\\viewer01", "-quit"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("TIMEINFO:                levels\\viewer01:"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.err.find("- character"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("rider"), std::string::npos) << outcome.out;
}

// Everything the drawn test level opens after its archive (its proxies' geometry, actors' scripts and
// models, the flames' list and frames) is in its stream, and its actor proxies become actors: the
// swinging model's and the grove's, whose wind gadget plants the forest.
TEST_F(GameRun, TheDrawnTestLevelOpensFromItsStream) {
    Outcome outcome = run({"-nopcf", "-automatic", "levels\\draw01", "-quit"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("TIMEINFO:                  levels\\draw01:"), std::string::npos)
        << outcome.out;
    EXPECT_TRUE(inOrder(outcome.out, {"misc.models: 'swing'", "tree at ("})) << outcome.out;
}

TEST_F(GameRun, WithoutALevelTheLogosComeFirstThenLevelOne) {
    Outcome outcome = run({"-nopcf", "-automatic", "-quit"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.err, {"logo 'ui//legal//publisherLogo.bmp'", "logo 'ui//legal//velkLogo.bmp'",
                                      "Loading level 'levels/test01'"}));
    // No level asked for: a new game, and no save is loaded.
    EXPECT_EQ(outcome.out.find("SAVEGAME:"), std::string::npos) << outcome.out;
}

// A level for two named on the command line starts a multiplayer game, which the game refuses;
// without a name, the multiplayer switch makes the first level of the multiplayer list the level
// to load, and "-np=2" gives it both players' heroes on this machine.
TEST_F(GameRun, TheMultiplayerSwitchPlaysTheFirstLevelForTwoLocallyWhereNamingOneIsRefused) {
    Outcome named = run({"-nopcf", "-automatic", "mpcombat01", "-quit"});
    EXPECT_NE(named.exitCode, 0);
    EXPECT_NE(named.err.find("USE MP NOT ALLOWED !"), std::string::npos) << named.err;

    Outcome local = run({"-nopcf", "-automatic", "-mpgame", "-np=2", "-quit"});
    EXPECT_EQ(local.exitCode, 0) << local.out << local.err;
    EXPECT_TRUE(inOrder(local.err, {"logo 'ui//legal//velkLogo.bmp'", "Loading level 'levels/mptest01'"}))
        << local.err;
    EXPECT_EQ(countOf(local.out, "rider: hello\n"), 2) << local.out;
    EXPECT_TRUE(inOrder(local.out, {"TIMEINFO:                levels/mptest01:", "the End.\n"})) << local.out;
}

TEST_F(GameRun, ACountOfThreeLoadsTheLevelThreeTimes) {
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit=3"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(countOf(outcome.out, "TIMEINFO:                  levels/test01:"), 3) << outcome.out;
    EXPECT_TRUE(inOrder(outcome.out,
                        {" _quitCounter: 3\n", " _quitCounter: 2\n", " _quitCounter: 1\n", "the End.\n"}));
}

TEST_F(GameRun, TheLoadTestVisitsEveryLevelAndQuits) {
    // The multiplayer list holds the net test level, which the game itself refuses to start.
    Outcome outcome = run({"-nopcf", "-automatic", "-loadtest", "-nospvsmp"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::string rule(67, '/');
    EXPECT_TRUE(inOrder(outcome.out, {"TIMEINFO:                  levels/test01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   2 to gamelet.\n\n",
                                      "TIMEINFO:                  levels/test02:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   3 to gamelet.\n\n",
                                      "TIMEINFO:               levels/contest01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   4 to gamelet.\n\n",
                                      "TIMEINFO:                  levels/hero01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   5 to gamelet.\n\n",
                                      "TIMEINFO:                 levels/input01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   6 to gamelet.\n\n",
                                      "TIMEINFO:                levels/course01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   7 to gamelet.\n\n",
                                      "TIMEINFO:                levels/camera01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   8 to gamelet.\n\n",
                                      "TIMEINFO:               levels/collide01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   9 to gamelet.\n\n",
                                      "TIMEINFO:                    levels/ai01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   A to gamelet.\n\n",
                                      "TIMEINFO:                 levels/bones01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   B to gamelet.\n\n",
                                      "TIMEINFO:                levels/stable01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   C to gamelet.\n\n",
                                      "TIMEINFO:               levels/weather01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   D to gamelet.\n\n",
                                      "TIMEINFO:                levels/custom01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   E to gamelet.\n\n",
                                      "TIMEINFO:                   levels/vis01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x   F to gamelet.\n\n",
                                      "TIMEINFO:                 levels/items01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x  10 to gamelet.\n\n",
                                      "TIMEINFO:                    levels/ai02:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x  11 to gamelet.\n\n",
                                      "TIMEINFO:                levels/motion01:",
                                      "\n" + rule + "\nLOADTEST Info: sending message 0x  12 to gamelet.\n\n",
                                      "TIMEINFO:                    levels/fx01:",
                                      "TIMEINFO:                 <end loadtest>:",
                                      "the End.\n"}));
    EXPECT_EQ(countOf(outcome.out, "LOADTEST Info:"), 17) << outcome.out;

    // One FPSINFO line per level through the log, the parts inside their wholes (the shares are
    // rounded to whole per cent, k and c to tenths; a light level's shares round to 0).
    std::vector<std::string> levels;
    std::istringstream err(outcome.err);
    for (std::string line; std::getline(err, line);) {
        const std::size_t at = line.find("FPSINFO:");
        if (at == std::string::npos)
            continue;
        char label[64] = {};
        double load = 0, gpu = 0, fps = 0, desired = 0, draw = 0, update = 0, animation = 0, physics = 0,
               callbacks = 0;
        const int fields =
            std::sscanf(line.c_str() + at,
                        "FPSINFO: %63s load:%lf%% | gpu_bound:%lf%% | average-fps:%lf (desired %lf) | "
                        "d:%lf%% | u(w a+k+c):%lf%%, a(w k):%lf%%, k:%lf%%, c:%lf%%",
                        label, &load, &gpu, &fps, &desired, &draw, &update, &animation, &physics, &callbacks);
        ASSERT_EQ(fields, 10) << line;
        std::string level = label;
        ASSERT_FALSE(level.empty());
        ASSERT_EQ(level.back(), ':') << line;
        level.pop_back();
        levels.push_back(level);
        EXPECT_GT(fps, 0.0) << line;
        EXPECT_GT(desired, 0.0) << line;
        EXPECT_GE(load + 2.0, gpu + update + draw) << line;
        EXPECT_GE(update + 1.0, animation + callbacks) << line;
        EXPECT_GE(animation + 1.0, physics) << line;
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"levels/test01", "levels/test02", "levels/contest01",
                                                "levels/hero01", "levels/input01", "levels/course01",
                                                "levels/camera01", "levels/collide01", "levels/ai01",
                                                "levels/bones01", "levels/stable01", "levels/weather01",
                                                "levels/custom01", "levels/vis01", "levels/items01",
                                                "levels/ai02", "levels/motion01", "levels/fx01"}))
        << outcome.err;
}

// test01 names no hero script, so with the switch the leader among the four characters rides it:
// all four scripts compile inside the level's group, the leader loads from its own group and the
// level goes on in its "pB" group. The load test rides it with each leader its mask names (all four).
TEST_F(GameRun, AFourCharacterLoadRidesTheLeaderFromItsOwnGroup) {
    std::vector<std::string> arguments = {"-nopcf",    "-automatic", "test01",
                                          "-loadtest", "-nospvsmp",  "-loadoneoffourcharacters"};
    Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out,
                        {"Brenmoor: in the saddle\n",
                         "TIMEINFO:                  levels/test01:", "LOADTEST Info: sending message 0x   1",
                         "Dorvak: in the saddle\n", "Ysel: in the saddle\n",
                         "Ysel: settled after 10 frames\n", "Pallamore: in the saddle\n",
                         "TIMEINFO:                  levels/test02:", "keeper: visit 1\n"}));
    // The sample rider rides only where a level names it: custom01, after weather01.
    EXPECT_GT(outcome.out.find("rider:"), outcome.out.find("TIMEINFO:               levels/weather01:"));
    EXPECT_EQ(countOf(outcome.out, "in the saddle"), 4) << outcome.out;
    // Only test02, contest01, hero01, input01, course01, camera01, collide01, ai01, bones01,
    // stable01, weather01, custom01, vis01, items01, ai02, motion01 and fx01, which name their hero
    // scripts, load a hero the ordinary way.
    EXPECT_EQ(countOf(outcome.err, "- character"), 17) << outcome.err;
    EXPECT_EQ(unexpectedWarnings(outcome.out), "") << outcome.out;

    fs::path trace = _folder / "trace.list";
    EXPECT_EQ(run(arguments, {"QUILL_STREAM_TRACE=" + trace.string()}).exitCode, 0);
    std::vector<std::string> groups;
    std::vector<std::string> levelItems;
    for (const auto& [group, items] : sectionsOf(readFile(trace))) {
        groups.push_back(group);
        if (group == "levels\\test01" && levelItems.empty())
            levelItems = items;
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"static",           "levels\\test01",    "Brenmoor",
                                                "levels\\test01pB", "levels\\test01",    "Dorvak",
                                                "levels\\test01pB", "levels\\test01",    "Ysel",
                                                "levels\\test01pB", "levels\\test01",    "Pallamore",
                                                "levels\\test01pB", "levels\\test02",    "levels\\contest01",
                                                "levels\\hero01",   "levels\\input01",   "levels\\course01",
                                                "levels\\camera01", "levels\\collide01", "levels\\ai01",
                                                "levels\\bones01",  "levels\\stable01",  "levels\\weather01",
                                                "levels\\custom01", "levels\\vis01",     "levels\\items01",
                                                "levels\\ai02",     "levels\\motion01",  "levels\\fx01"}));
    EXPECT_TRUE(isInOrderWithin({"item characters\\zub\\scripts\\Brenmoor.def",
                                 "item characters\\zub\\scripts\\Dorvak.def",
                                 "item characters\\zub\\scripts\\Ysel.def",
                                 "item characters\\zub\\scripts\\Pallamore.def", "exists end_of_stream"},
                                levelItems));
}

// A rebuild compiles the level's source scene, found in the per-user folder, saves the compiled
// scene there and plays the level; a level without a source is an error naming the file.
TEST_F(GameRun, ALevelRebuildCompilesItsSourceThenTheLevelPlays) {
    Outcome missing = run({"-nopcf", "-automatic", "test01", "-quit", "-rebuildlevel"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE((missing.out + missing.err)
                  .find("rebuildLevel: the level has no source scene 'levels/test01/_build/_source.ar'."),
              std::string::npos)
        << missing.out << missing.err;

    const fs::path build = _folder / "Quillmere" / "levels" / "test01" / "_build";
    fs::create_directories(build);
    fs::copy_file(fs::path(PROGRAM_PATH).parent_path() / "media" / "levels" / "test01" / "_build" /
                      "_output.ar",
                  build / "_source.ar");
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit", "-rebuildlevel"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(
        outcome.out, {"snappingVertices: ", "INFO: building eWSGroup(s)...", "rider: hello\n", "the End.\n"}))
        << outcome.out;
    EXPECT_TRUE(fs::exists(build / "_output.ar"));
}

TEST_F(GameRun, ASecondRunLoadsTheSaveOfTheFirstWithTheLevelsField) {
    Outcome first = run({"-nopcf", "-automatic", "test02", "-quit"});
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_TRUE(inOrder(
        first.out, {"SAVEGAME: failed to load previous game...", "keeper: visit 1\n", "keeper: saved\n"}));
    ASSERT_EQ(fs::file_size(slotFile()), 819200u);

    Outcome second = run({"-nopcf", "-automatic", "test02", "-quit"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(inOrder(second.out, {"SAVEGAME: game loaded successfully...", "keeper: visit 2\n"}));
}

// The contest's lines and the ride's, in order: the horse's events but not its position reports,
// the rider's, the bars' (a bar's report of the ground shares the line its script's line ends), the
// results' and the hall of fame's.
std::string contestLines(const std::string& out) {
    std::string kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t bar = line.find("bar: ");
        if (bar != std::string::npos)
            kept += line.substr(bar) + "\n";
        else if (!line.starts_with("horse: at "))
            kept += linesStartingWith(line, {"contest01: ", "horse: ", "the course rider",
                                             "theHOF: ", "successTimeSeconds", "SAVEGAME: "});
    }
    return kept;
}

// The contest of the main road on the jumping course: after the start countdown's "go" the
// contestant's horse, its rider seated and asking for some of the jumps (the scripted ride), rides
// the course (knocking the bar of the first obstacle, set across the course, which falls to the
// ground); at the course's "koniec" the round, timed from "go" to "timeStop" (41.5 s) with the
// penalty points as faults, is recorded by the results (a medal place) and the hall of fame (its own
// file), then saved; a second run restores the result and loads the record. The countdown counts
// game frames, at one frame a step. Both runs' lines come in a reviewed order (QUILL_UPDATE_GOLDEN=1
// rewrites the golden).
TEST_F(GameRun, TheContestRidesTheCourseAndKeepsItsResultInTheSaveAndItsRecordInTheHallOfFame) {
    const std::vector<std::string> arguments = {"-nopcf", "-automatic", "contest01", "-fdt=1"};
    const std::vector<std::string> frames = {
        "QUILL_QUIT_AFTER_FRAMES=1500",
        "QUILL_INPUT_SCRIPT=" + (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/contest01_ride.txt").string()};
    Outcome first = run(arguments, frames);
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_TRUE(inOrder(first.out, {"contest01: go\n", "horse: koniec", "contest01: round of ",
                                    "theMC->saveFile(Hall Of Fame.HorseHighScores): 819200 bytes",
                                    "contest01: saved\n", "the End.\n"}));
    EXPECT_EQ(first.out.find("theHOF: loaded"), std::string::npos) << first.out;
    fs::path hallOfFame = slotFile().parent_path() / "Hall Of Fame.HorseHighScores";
    ASSERT_EQ(fs::file_size(hallOfFame), 819200u);

    Outcome second = run(arguments, frames);
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(inOrder(second.out, {"unlocking level #1\n", "contest01: saved\n", "the End.\n"}));
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/contest01_console.txt",
                              contestLines(first.out) + "-- the second run\n" + contestLines(second.out)))
        << first.out << second.out;
}

TEST_F(GameRun, ASlotOfTheWrongSizeFailsToLoadAndTheRunGoesOn) {
    fs::create_directories(slotFile().parent_path());
    std::ofstream(slotFile(), std::ios::binary) << std::string(819201, '\0');
    Outcome outcome = run({"-nopcf", "-automatic", "test02", "-quit"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out,
                        {"SAVEGAME: failed to load previous game...", "keeper: visit 1\n", "the End.\n"}));
}

// The program copied beside a media folder whose test01 stream lists its files in another order.
TEST_F(GameRun, AStreamInTheWrongOrderEndsTheRunNamingTheFileAndTheStream) {
    fs::path copy = _folder / "program";
    fs::create_directories(copy);
    fs::copy(fs::path(PROGRAM_PATH).parent_path() / "media", copy / "media",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy_file(PROGRAM_PATH, copy / "tembrall2");
    // The real list up to the level's archive, which is moved to the front.
    std::string listed = readFile(fs::path(QUILL_SOURCE_DIR) / "media" / "streams" / "test01.list");
    const std::string archiveItem = "item levels\\test01\\_build\\_output.ar\n";
    listed = listed.substr(0, listed.find(archiveItem)) + "exists end_of_stream\n";
    listed.insert(listed.find("item "), archiveItem);
    std::ofstream(copy / "reordered.list") << listed;
    Process packer(PACKER_PATH,
                   {"pak", (copy / "media" / "levels" / "test01.PAK").string(),
                    (copy / "reordered.list").string(), "--folder", (copy / "media").string()},
                   {}, _folder.path(), "packer");
    ASSERT_EQ(packer.wait().exitCode, 0);

    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit"}, {}, (copy / "tembrall2").c_str());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
    // misc.ini is found by passing over the archive, which is then missing.
    EXPECT_NE(
        outcome.out.find("levels/test01\\_build\\_output.ar: file not found in stream - end of stream. (in "
                         "'levels/test01.PAK')"),
        std::string::npos)
        << outcome.out;
}

TEST_F(GameRun, TheSampleMediaBuildsTheSameBytesAgain) {
    fs::path media = fs::path(PROGRAM_PATH).parent_path() / "media";
    fs::path archive = _folder / "test01.ar";
    Process archiver(ARCHIVER_PATH,
                     {(fs::path(QUILL_SOURCE_DIR) / "media" / "levels" / "test01" / "scene.xml").string(),
                      archive.string()},
                     {}, _folder.path(), "archiver");
    ASSERT_EQ(archiver.wait().exitCode, 0);
    EXPECT_EQ(readFile(archive), readFile(media / "levels" / "test01" / "_build" / "_output.ar"));
    fs::path stream = _folder / "test01.PAK";
    Process packer(PACKER_PATH,
                   {"pak", stream.string(),
                    (fs::path(QUILL_SOURCE_DIR) / "media" / "streams" / "test01.list").string(), "--folder",
                    media.string()},
                   {}, _folder.path(), "packer");
    ASSERT_EQ(packer.wait().exitCode, 0);
    EXPECT_EQ(readFile(stream), readFile(media / "levels" / "test01.PAK"));
}

TEST_F(GameRun, AnArchiverInputWithAnUnknownElementIsRefusedByName) {
    fs::path scene = _folder / "scene.xml";
    std::ofstream(scene) << "<scene><environment name=\"global_env\"><teapot/></environment></scene>";
    Process archiver(ARCHIVER_PATH, {scene.string(), (_folder / "out.ar").string()}, {}, _folder.path(),
                     "archiver");
    Outcome outcome = archiver.wait();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("scene.xml: unknown element 'teapot'"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(_folder / "out.ar"));
}

// Each bad element or attribute is refused by name, and nothing is written.
TEST_F(GameRun, BadArchiverContentIsRefusedNamingTheElement) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {"<quad color=\"1,0\"/>", "scene.xml: element 'quad': bad color '1,0'"},
        {"<quad corner=\"1,2,x\"/>", "scene.xml: element 'quad': bad corner '1,2,x'"},
        {"<quad alphas=\"0,1,1\"/>", "scene.xml: element 'quad': bad alphas '0,1,1'"},
        {"<box min=\"0,0,0\" max=\"1,0,1\"/>", "scene.xml: element 'box': min is not below max"},
        {"<box solid=\"no\"/>", "scene.xml: element 'box': solid must be 0 or 1, not 'no'"},
        {"<quad color=\"1,1,1\" texture=\"a.tga\"/>", "scene.xml: element 'quad' has a colour and a texture"},
        {"<quad texture=\"missing.tga\"/>", "missing.tga"},
        {"<light direction=\"0,0,0\"/>", "scene.xml: element 'light': zero direction"},
        {"<light multiplier=\"0:1 x\"/>",
         "scene.xml: element 'light': attribute 'multiplier': a key is not time:value in '0:1 x'"},
        {"<light multiplier=\"0:1 0:2\"/>",
         "scene.xml: element 'light': attribute 'multiplier': times do not rise in '0:1 0:2'"},
        {"<light multiplier=\" \"/>", "scene.xml: element 'light': attribute 'multiplier': no key in ' '"},
        {"<light name=\"sun\" target=\"nowhere\"/>",
         "scene.xml: element 'light sun': no transform 'nowhere' to aim at"},
        {"<geoproxy/>", "scene.xml: element 'geoproxy' names no target"},
        {"<camera distance=\"x\"/>", "scene.xml: element 'camera': bad distance 'x'"},
        {"<camera name=\"look\" target=\"nowhere\"/>",
         "scene.xml: element 'camera look': no transform 'nowhere' to look at"},
        {"<camera target=\"\"/>", "scene.xml: element 'camera': empty target"},
        {"<quad water=\"1\"/>", "scene.xml: element 'quad' is water without a normalmap"},
        {"<observer position=\"1,2,3\" target=\"1,2,3\"/>",
         "scene.xml: element 'observer': the target is its position"},
        {"<transform rotate=\"30,1\"/>", "scene.xml: element 'transform': bad rotate '30,1'"},
        {"<transform scale=\"2,2\"/>", "scene.xml: element 'transform': bad scale '2,2'"},
        {"<transform scale=\"0\"/>", "scene.xml: element 'transform': the scale must be above 0"},
        {"<transform scale=\"-1\"/>", "scene.xml: element 'transform': the scale must be above 0"},
        {"<actor name=\"a\"/>", "scene.xml: actor 'a': no script"},
        {"<actor name=\"a\" script=\"A.def\" position=\"1,2\"/>", "scene.xml: actor 'a': bad position '1,2'"},
        {"<actor name=\"a\" script=\"A.def\" rotation=\"0,0,0,1x\"/>",
         "scene.xml: actor 'a': bad rotation '0,0,0,1x'"},
        {"<actor name=\"a\" script=\"A.def\"><group/></actor>",
         "scene.xml: actor 'a': element 'group' is not a reference"},
        {"<actor name=\"a\" script=\"A.def\"><ref node=\"gate\"/></actor>",
         "scene.xml: actor 'a': no node 'gate' to refer to"},
        {"<cylinder radius=\"10\" height=\"0\"/>",
         "scene.xml: element 'cylinder': radius and height must be above 0"},
        {"<sphere radius=\"-1\"/>", "scene.xml: element 'sphere': radius must be above 0"},
        {"<skin name=\"s\"/>", "scene.xml: element 'skin s': bones must name 1 to 128 transforms"},
        {"<skin name=\"s\" bones=\"b\"/>", "scene.xml: element 'skin s': no transform 'b' for a bone"},
        {"<skin name=\"s\" bones=\"b\" segments=\"2.5\"/>",
         "scene.xml: element 'skin s': segments must be a whole number from 1 to 200"},
        {"<skin name=\"s\" bones=\"b\" width=\"0\"/>",
         "scene.xml: element 'skin s': length and width must be above 0"},
        {"<actorproxy/>", "scene.xml: element 'actorproxy' names no target"},
        {"<transform name=\"t\"><track name=\"walk\"/></transform>",
         "scene.xml: element 'track' of 't': only a pivot has tracks"},
        {"<pivot name=\"p\"><track name=\"walk\" loop=\"3\"/></pivot>",
         "scene.xml: element 'track' of 'p': loop must be a whole number from 0 to 2"},
        {"<pivot name=\"p\"><keys/></pivot>", "scene.xml: element 'keys' of 'p': no key"},
        {"<pivot name=\"p\"><keys after=\"6\"><key time=\"0\"/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': after must be a whole number from 0 to 5"},
        {"<pivot name=\"p\"><keys><key time=\"5\"/><key time=\"5\"/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': key times must rise"},
        {"<pivot name=\"p\"><keys><key rotate=\"5\"/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': a key has no time"},
        {"<pivot name=\"p\"><keys><key time=\"0\" rotate=\"5\" axis=\"0,0,0\"/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': a key's axis has no length"},
        {"<pivot name=\"p\"><keys><group/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': element 'group' is not a key"},
        {"<pivot name=\"p\"><track name=\"walk\"/><keys track=\"run\"><key time=\"0\"/></keys></pivot>",
         "scene.xml: element 'keys' of 'p': no track 'run' in the pivot above"},
        {"<pivot name=\"p\"><transform name=\"t\"><keys track=\"walk\"><key time=\"0\"/></keys></transform>"
         "</pivot>",
         "scene.xml: element 'keys' of 't': no track 'walk' in the pivot above"},
        {"<grass count=\"0\"/>", "scene.xml: element 'grass': count must be a whole number from 1 to 200000"},
        {"<grass count=\"2.5\"/>",
         "scene.xml: element 'grass': count must be a whole number from 1 to 200000"},
        {"<grass blade=\"4,0\"/>", "scene.xml: element 'grass': the blade has no size"},
        {"<grass fade=\"100\"/>", "scene.xml: element 'grass': bad fade '100'"},
        {"<facing kind=\"sideways\"/>",
         "scene.xml: element 'facing': kind 'sideways' is not 'upright' or 'screen'"},
        {"<quad surface=\"2.5\"/>", "scene.xml: element 'quad' has no surface kind 2.5"},
        {"<quad step=\"mud\"/>",
         "scene.xml: element 'quad' has no step surface 'mud' (grass, sand, wood, metal, "
         "stone or snow)"},
        {"<edge/>", "scene.xml: element 'edge' has no points"},
        {"<edge points=\"0,0,0 1,2\"/>", "scene.xml: element 'edge': bad points '0,0,0 1,2'"},
        {"<edge points=\"0,0,0 1,0,0 2,0,0\"/>",
         "scene.xml: element 'edge': points must come in pairs, one pair a segment (3 given)"},
        {"<emitter range=\"10,5\"/>",
         "scene.xml: element 'emitter': the range's outer value must be above its inner one"},
        {"<emitter kind=\"cone\"/>",
         "scene.xml: element 'emitter': unknown emitter kind 'cone' (omni, box or ambient)"},
        {"<emitter kind=\"box\" inner=\"100,100,100\" outer=\"300,50,300\"/>",
         "scene.xml: element 'emitter': every outer half-extent must be above the inner one"},
        {"<emitter><soundtrack track=\"1.5\" range=\"0,30\"/></emitter>",
         "scene.xml: element 'emitter': soundtrack: track must be a whole number from 0 to 63"},
        {"<emitter><soundtrack range=\"30,0\"/></emitter>",
         "scene.xml: element 'emitter': soundtrack: range must be start,end with the end not before the "
         "start"},
        {"<emitter><soundtrack range=\"0,30\" mode=\"twice\"/></emitter>",
         "scene.xml: element 'emitter': soundtrack: mode 'twice' is not none, loop or pingpong"},
        {"<emitter><soundtrack range=\"0,30\"><key time=\"0\"/></soundtrack></emitter>",
         "scene.xml: element 'emitter': soundtrack: a key has no sample"},
        {"<emitter><soundtrack range=\"0,30\"/></emitter>",
         "scene.xml: element 'emitter': soundtrack: no key"},
        {"<zone name=\"z\" min=\"0,0,0\"/>", "scene.xml: zone 'z': min and max must both be given"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,0,1\"/>",
         "scene.xml: zone 'z': min is not below max on every axis"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\" actorClass=\"\"/>",
         "scene.xml: zone 'z': an empty actorClass"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><group/></zone>",
         "scene.xml: zone 'z': element 'group' is not an action (enter or leave)"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter message=\"open\"/></zone>",
         "scene.xml: zone 'z': element 'enter': no target"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><leave target=\"$hero\"/></zone>",
         "scene.xml: zone 'z': element 'leave': no message"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter target=\"$hero\" message=\"m\" delay=\"-1\"/>"
         "</zone>",
         "scene.xml: zone 'z': element 'enter': a negative delay"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter target=\"gate\" message=\"open\"/></zone>",
         "scene.xml: zone 'z': no node 'gate' to send 'open' to"},
        {"<touchsensor name=\"t\"><enter target=\"$hero\" message=\"m\"/></touchsensor>",
         "scene.xml: touch sensor 't': element 'enter' is not an action (touch, untouch, merek_stepped_onto "
         "or merek_stepped_out)"},
        {"<touchsensor name=\"t\"><merek_stepped_out target=\"gate\" message=\"shut\"/></touchsensor>",
         "scene.xml: touch sensor 't': no node 'gate' to send 'shut' to"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter target=\"$observer\" message=\"m\">"
         "<hint mode=\"4\"/></enter></zone>",
         "scene.xml: zone 'z': element 'enter': element 'hint': mode must be 0, 1, 2 or 3"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter target=\"$observer\" message=\"m\">"
         "<hint mode=\"1\"/></enter></zone>",
         "scene.xml: zone 'z': element 'enter': element 'hint': a point mode without a point"},
        {"<zone name=\"z\" min=\"0,0,0\" max=\"1,1,1\"><enter target=\"$observer\" message=\"m\">"
         "<hint/><hint/></enter></zone>",
         "scene.xml: zone 'z': element 'enter': element 'hint' is not its one parameter (hint)"},
        {"<terrain/>", "scene.xml: element 'terrain': layers must name 4 pictures (layers 1 to 4), 0 given"},
        {"<terrain layers=\"a.tga b.tga c.tga\"/>",
         "scene.xml: element 'terrain': layers must name 4 pictures (layers 1 to 4), 3 given"},
        {"<terrain layers=\"a.tga b.tga c.tga d.tga\" edge1=\"1,0,0\" edge2=\"2,0,0\"/>",
         "scene.xml: element 'terrain': edge1 and edge2 span no area"},
        {"<terrain layers=\"a.tga b.tga c.tga d.tga\" tile=\"0\"/>",
         "scene.xml: element 'terrain': tile must be above 0"},
        {"<terrain layers=\"a.tga b.tga c.tga d.tga\" tile=\"x\"/>",
         "scene.xml: element 'terrain': bad tile 'x'"},
        {"<terrain layers=\"a.tga b.tga c.tga d.tga\" water=\"1\"/>",
         "scene.xml: element 'terrain': a terrain cannot be water"},
        {"<terrain layers=\"missing.tga b.tga c.tga d.tga\"/>", "missing.tga"},
        {"<terrain layers=\"odd.tga b.tga c.tga d.tga\"/>",
         "scene.xml: element 'terrain': layer picture 'odd.tga' is 3x2: its sides must be powers of 2"},
        {"<terrain layers=\"a.tga b.tga c.tga d.tga\" step=\"mud\"/>",
         "scene.xml: element 'terrain' has no step surface 'mud'"},
    };
    fs::path scene = _folder / "scene.xml";
    // A 3 x 2 picture of 24 bits a pixel, which no device takes.
    std::string odd = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
    odd.append(3 * 2 * 3, '\x40');
    std::ofstream(_folder / "odd.tga", std::ios::binary) << odd;
    for (const Case& c : cases) {
        std::ofstream(scene) << "<scene><environment name=\"global_env\" fog=\"0.5,0.5,0.5,10,100\">"
                             << c.content << "</environment></scene>";
        Process archiver(ARCHIVER_PATH, {scene.string(), (_folder / "out.ar").string()}, {}, _folder.path(),
                         "archiver");
        Outcome outcome = archiver.wait();
        EXPECT_EQ(outcome.exitCode, 1) << c.content;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.content << outcome.err;
        EXPECT_FALSE(fs::exists(_folder / "out.ar")) << c.content;
    }
}

// Every opening of a group reads its list's items in the list's order (a load may skip some),
// and every item of a list is read by some load.
TEST_F(GameRun, TheStreamListsKeepTheOrderInWhichTheLoaderOpensFiles) {
    fs::path trace = _folder / "trace.list";
    std::vector<std::vector<std::string>> runs = {
        {"test01", "-quit"},
        {"test02", "-quit"},
        {"contest01", "-quit"},
        {"levels\\viewer01", "-quit"},
        {"test01", "-loadtest", "-nospvsmp", "-loadoneoffourcharacters"},
        // The console target reads the low customisation banks the static list carries.
        {"custom01", "-wii", "-quit"}};
    for (std::vector<std::string> arguments : runs) {
        arguments.insert(arguments.begin(), {"-nopcf", "-automatic"});
        Outcome outcome = run(arguments, {"QUILL_STREAM_TRACE=" + trace.string()});
        EXPECT_EQ(outcome.exitCode, 0) << arguments[2] << outcome.out;
    }
    auto traced = sectionsOf(readFile(trace));
    for (const char* name : {"static", "test01", "test02", "contest01", "viewer01", "Brenmoor", "Dorvak",
                             "Ysel", "Pallamore", "test01pB"}) {
        std::string list =
            readFile(fs::path(QUILL_SOURCE_DIR) / "media" / "streams" / (std::string(name) + ".list"));
        for (const auto& [group, items] : sectionsOf(list)) {
            std::set<std::string> read;
            for (const auto& [tracedGroup, tracedItems] : traced) {
                if (tracedGroup != group)
                    continue;
                EXPECT_TRUE(isInOrderWithin(tracedItems, items)) << group << ": " << tracedItems.size();
                read.insert(tracedItems.begin(), tracedItems.end());
            }
            for (const std::string& item : items)
                EXPECT_TRUE(read.count(item)) << group << " lists '" << item << "' that no load read";
        }
    }
}

// The developer switches on a real load: the test plane is in the scene when "-d" dumps it at the
// compile, and "-dic" prints the live-instance table after the load.
TEST_F(GameRun, ThePlaneIsInTheSceneTheCompileDumpsAndTheInstanceTableFollowsTheLoad) {
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit", "-plane", "-d", "-dic"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.err.find("Plane01"), std::string::npos) << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out, {".compile.", ".verify.", "               Actor: instanceCount=",
                                      "               eZone: instanceCount=",
                                      "TIMEINFO:                  levels/test01:", "the End.\n"}));
    EXPECT_NE(outcome.out.find("rider: hello\n"), std::string::npos) << "the level runs as ever";
}

// "-savetex" writes every texture of the loaded level into the per-user folder's "tmp/tex", and
// nowhere else.
TEST_F(GameRun, TheTextureDumpLandsInThePerUserFolder) {
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit", "-plane", "-savetex"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    fs::path user = _folder / "Quillmere";
    // Each name ends in the device texture's handle ("_H<n>"), which the driver gives out.
    std::set<std::string> written;
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(user / "tmp")) {
        std::string name = fs::relative(entry.path(), user / "tmp").string();
        std::size_t handle = name.rfind("_H");
        if (handle != std::string::npos && name.size() >= handle + 9 && name.ends_with(".tga") &&
            std::all_of(name.begin() + long(handle) + 2, name.end() - 4,
                        [](unsigned char c) { return std::isdigit(c) != 0; }))
            name = name.substr(0, handle) + ".tga";
        written.insert(name);
        files[name] = entry.path();
    }
    // test01's six coloured surfaces (a 2 x 2 colour texture each), then the plane, whose board has
    // no name either; and the game camera's steering icon, which it hangs in the UI's 2-D layer.
    std::set<std::string> expected = {"tex", "tex/misc_camera_tga.tga"};
    for (int i = 1; i <= 7; ++i)
        expected.insert("tex/noname_" + std::to_string(i) + ".tga");
    EXPECT_EQ(written, expected) << outcome.err;
    std::string board = readFile(files["tex/noname_7.tga"]);
    ASSERT_GT(board.size(), 18u);
    EXPECT_EQ(board[12] | board[13] << 8, 32) << "the 32 x 32 board";
    EXPECT_EQ(board[14] | board[15] << 8, 32);
}

// A script reaches the loading screen through theUIDrawer: the screen's fade-in length (the sample
// asset's blend of 30 plus 2) comes back, and the end hides it. The script is a loose file, which
// the stream trace lets the file layer serve inside the level's group.
TEST_F(GameRun, AScriptStartsAndEndsTheLoadingScreenThroughTheDrawer) {
    fs::path script = _folder / "loadingcaller.def";
    std::ofstream(script)
        << "actor LoadingCaller {\n"
           "    default state Start {\n"
           "        enter {\n"
           "            println(\"caller: fade in takes \", theUIDrawer.startLoadingScreen())\n"
           "            theUIDrawer.endLoadingScreen()\n"
           "            println(\"caller: ended\")\n"
           "        }\n"
           "    }\n"
           "}\n";
    Outcome outcome = run({"-nopcf", "-automatic", "test01", "-quit", script.string()},
                          {"QUILL_STREAM_TRACE=" + (_folder / "trace.list").string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out, {"caller: fade in takes 32\n", "caller: ended\n", "the End.\n"}));
}

} // namespace
