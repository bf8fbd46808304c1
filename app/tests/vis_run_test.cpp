// The visibility sample level run headless for 200 frames with a fixed frame step. The level load
// gives the instances their cells and prints how long that took and the track optimiser's line; the
// walker's parts switch cells as it walks from room 0 through room 1 into room 2, as its script
// prints them; the developer key 'j' at frame 100 writes the scene dump, equal to its reviewed golden
// but for its "created:" line. With "-low" the proxy conversion prints its reviewed report, and the
// barrel it kills is gone from the dump. A fixed-clock probe run's pictures of frames 40 and 150 match their
// reviewed references: room 2 behind the closed doorway is never drawn, so the doorway shows the
// sky, and once the walker is in room 2 its parts are not drawn either (QUILL_UPDATE_GOLDEN=1 and
// QUILL_UPDATE_REFERENCES=1 rewrite the goldens and pictures). With "-rebuildlevel" the level's source
// is compiled first, and the compiled level plays.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path GOLDENS = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens";
const fs::path DUMP_KEY = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/vis01_dump.txt";

struct VisRun {
    Outcome outcome;
    // The scene dump without its "created:" line; empty when none was written.
    std::string dump;
};

std::string withoutCreatedLine(const std::string& dump) {
    std::istringstream lines(dump);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("created: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

VisRun runVis(const TemporaryFolder& folder, const std::vector<std::string>& extra,
              const char* level = "levels\\vis01") {
    std::vector<std::string> variables = levelRunVariables(folder.string(), 200);
    variables.push_back("QUILL_INPUT_SCRIPT=" + DUMP_KEY.string());
    std::vector<std::string> arguments = {"-nopcf", "-automatic", level, "-fdt=1"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Process process(PROGRAM_PATH, arguments, variables, folder.path(), "vis01");
    VisRun run;
    run.outcome = process.wait(std::chrono::seconds(240));
    const fs::path dump = folder.path() / "Quillmere" / "scene_dump.esd";
    if (fs::exists(dump))
        run.dump = withoutCreatedLine(readFile(dump));
    return run;
}

// A seconds figure with one decimal after the text: "buildVis3_computeVisMasksForInstances: 0.0s".
bool printsSeconds(const std::string& out, const std::string& text) {
    const std::size_t at = out.find(text);
    if (at == std::string::npos)
        return false;
    const std::string rest = out.substr(at + text.size(), out.find('\n', at) - at - text.size());
    const std::size_t point = rest.find('.');
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    return point != std::string::npos && point > 0 && rest.size() == point + 3 && rest.back() == 's' &&
           std::all_of(rest.begin(), rest.begin() + long(point), digit) && digit(rest[point + 1]);
}

TEST(VisLevel, TheWalkersPartsFollowItsCell) {
    TemporaryFolder folder("quill-vis01");
    const VisRun run = runVis(folder, {});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    const std::string& out = run.outcome.out;
    EXPECT_TRUE(printsSeconds(out, "buildVis3_computeVisMasksForInstances: ")) << out;
    EXPECT_NE(out.find("trackOptimizer: 0 tracks, 0 ctrls, 0 nodes, 0 ctrls unplugged.\n"), std::string::npos)
        << out;
    // Without "-low" or "-ps2" there is no conversion to report.
    EXPECT_EQ(out.find("removeProxiesFromList: "), std::string::npos) << out;
    EXPECT_TRUE(matchesGolden(GOLDENS / "vis01_console.txt", linesStartingWith(out, {"walker: "}))) << out;
}

TEST(VisLevel, TheJKeysSceneDumpIsAsReviewed) {
    TemporaryFolder folder("quill-vis01-dump");
    const VisRun run = runVis(folder, {});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    ASSERT_FALSE(run.dump.empty()) << run.outcome.out;
    EXPECT_TRUE(matchesGolden(GOLDENS / "vis01_scene_dump.esd", run.dump));
}

TEST(VisLevel, TheLowDetailRunReportsItsProxies) {
    TemporaryFolder folder("quill-vis01-low");
    const VisRun run = runVis(folder, {"-low"});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    const std::string& out = run.outcome.out;
    EXPECT_TRUE(matchesGolden(
        GOLDENS / "vis01_low_proxies.txt",
        linesStartingWith(out, {"removeProxiesFromList: ", "list of all proxies: ", "           - "})))
        << out;
}

TEST(VisLevel, TheLowDetailDumpHasNoKilledProxy) {
    TemporaryFolder folder("quill-vis01-low-dump");
    const VisRun run = runVis(folder, {"-low"});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    ASSERT_FALSE(run.dump.empty()) << run.outcome.out;
    EXPECT_EQ(run.dump.find("barrel"), std::string::npos) << run.dump;
    EXPECT_NE(run.dump.find("pillar_low"), std::string::npos) << run.dump;
    EXPECT_NE(run.dump.find("crate_low"), std::string::npos) << run.dump;
}

// "-rebuildlevel" compiles the level's source first: the passes' lines, then the navigation world
// built from its walk, both written to the per-user folder; the level that plays is the compiled one
// (its world-space pieces and build history are in the 'j' key's dump), and the walker crosses its
// rooms' cells as in the packed level.
TEST(VisLevel, ARebuildCompilesTheSourceThenPlaysTheCompiledLevel) {
    TemporaryFolder folder("quill-vis01-rebuild");
    const VisRun run = runVis(folder, {"-rebuildlevel"});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    const std::string& out = run.outcome.out;
    EXPECT_TRUE(
        inOrder(out, {"snappingVertices: ", "makeWorldspaceXformed: ",
                      "buildVis3: cell-portal-graph: 3 cells, 3 portals (", "INFO: building eWSGroup(s)...",
                      "theNaviWorld_genData:", ".compile.", "walker: frame 1 "}))
        << out;
    const fs::path build = folder.path() / "Quillmere" / "levels" / "vis01" / "_build";
    EXPECT_TRUE(fs::exists(build / "_output.ar"));
    EXPECT_TRUE(fs::exists(build / "_output.NaviWorld"));
    EXPECT_NE(run.dump.find(".[zub].psp.vis3.wsg"), std::string::npos) << run.dump;
    EXPECT_NE(run.dump.find("eTriMesh \"floor_west\", vis=0x00000004"), std::string::npos) << run.dump;
    // The tree lighting merged the first tree's three sprites into one mesh; the "KEEP_" one kept them.
    EXPECT_NE(
        run.dump.find(
            "target: \"drzewo\\oak\", updatable\n            eTriMesh \"leaves\", 12 vert(s), 6 tri(s)"),
        std::string::npos)
        << run.dump;
    EXPECT_NE(run.dump.find("eProxy \"KEEP_drzewo0\""), std::string::npos) << run.dump;
    EXPECT_NE(run.dump.find("                eBillboard \"sprite2\""), std::string::npos) << run.dump;
    // The grove's painted shadow is laid over its tree through a coordinate-generating switcher.
    EXPECT_NE(run.dump.find("script: \"scripts\\trees\\ShadowedTrees.def\"\n            eTexGenSwitcher"),
              std::string::npos)
        << run.dump;
    EXPECT_TRUE(matchesGolden(GOLDENS / "vis01_console.txt", linesStartingWith(out, {"walker: "}))) << out;
}

// vis02 is rebuilt from its stored graph: no graph is built, its meshes are cut into the graph's
// cells, and the compiled level plays.
TEST(VisLevel, TheImportedGraphLevelIsRebuiltFromItsGraphThenPlays) {
    TemporaryFolder folder("quill-vis02-rebuild");
    const VisRun run = runVis(folder, {"-rebuildlevel"}, "levels\\vis02");
    ASSERT_TRUE(exitedCleanly(run.outcome));
    const std::string& out = run.outcome.out;
    EXPECT_TRUE(inOrder(out, {"buildVis3_divideMeshesIntoCells:", "INFO: building eWSGroup(s)...",
                              ".compile.", "TIMEINFO:                   levels\\vis02:"}))
        << out;
    EXPECT_EQ(out.find("buildVis3: cell-portal-graph"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(folder.path() / "Quillmere" / "levels" / "vis02" / "_build" / "_output.ar"));
    EXPECT_NE(run.dump.find("eTriMesh \"ground\", vis=0x00000004"), std::string::npos) << run.dump;
}

TEST(VisLevelProbe, RoomTwoIsCulledBehindTheClosedDoorway) {
    TemporaryFolder folder("quill-vis01-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 160);
    variables.push_back("QUILL_FREE_FRAMES=1");
    Process process(VIS_PROBE_PATH, {"-nopcf", "-automatic", "levels\\vis01"}, variables, folder.path(),
                    "vis01-probe");
    const Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    // Rooms 0, 1 and 3 are seen through their open doorways; room 2 never.
    EXPECT_NE(outcome.out.find("cells: frame 40 0x0000000B\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("cells: frame 150 0x0000000B\n"), std::string::npos) << outcome.out;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    EXPECT_TRUE(matchesReference("vis01_frame40", readTarga(shots[0].string()))) << shots[0];
    EXPECT_TRUE(matchesReference("vis01_frame150", readTarga(shots[1].string()))) << shots[1];
}

// In the rebuilt level every doorway is open, but the ant wall keeps room 2 out of sight from room 0.
TEST(VisLevelProbe, TheRebuiltLevelsAntWallHidesRoomTwo) {
    TemporaryFolder folder("quill-vis01-rebuild-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 160);
    variables.push_back("QUILL_FREE_FRAMES=1");
    Process process(VIS_PROBE_PATH, {"-nopcf", "-automatic", "levels\\vis01", "-rebuildlevel"}, variables,
                    folder.path(), "vis01-rebuild-probe");
    const Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_NE(outcome.out.find("cells: frame 40 0x00000003\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("cells: frame 150 0x00000003\n"), std::string::npos) << outcome.out;
}

} // namespace
