// The hero collision sample level run headless with a scripted player: from "zub01" the hero walks
// into the ledge's wall, jumps up onto the ledge (its jump, an attack, destroys the drum in its way), steps
// down onto the plateau, steps up onto the collision cylinder and down again, slides along the far wall into
// the corner, turns over the plateau into the crate beside the cliff edge, takes hold of it and pushes it
// over the edge, where it falls down the cliff's face and rests on the low ground, and lets go at the edge;
// then it walks on across the plateau, brushes past the collision pillar and presses into a hurting wall. Its
// surface and contact events, the crate's push events and what the watcher, the prober and the sleeper it
// wakes report come in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the golden), it ends where
// it ended when the golden was reviewed, and two runs write the same actor-state digest
// (QUILL_ACTORSTATE).
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/collide01_walk.txt";
const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/collide01_console.txt";
// Where the hero is at the run's last report, as reviewed: on the plateau (height 20), past the
// pillar and on its way to the hurting wall.
constexpr int FINAL_FRAME = 570;
constexpr float FINAL_X = -305.315f;
constexpr float FINAL_Y = -1232.73f;
constexpr float FINAL_Z = 20.0f;

// The hero's surface, hurt and push events, the contact notifier's side events and what the level's
// gadget actors report, in the order they came.
std::string events(const std::string& out) {
    return linesStartingWith(out,
                             {"hero: ", "crate: ", "post: ", "pillar: ", "watcher: ", "vase: ", "prober: ",
                              "drum: ", "sleeper: ", "leftContact", "rightContact", "frontContact",
                              "precipice at"},
                             {"hero: frame "});
}

DigestedRun runCollideLevel(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, 600,
                         {"-nopcf", "-automatic", "collide01", "-fdt=1", "-md=CollideZub"},
                         {"QUILL_INPUT_SCRIPT=" + SCRIPT.string()});
}

TEST(CollideLevel, ScriptedWalkIsAsReviewedAndRepeatsExactly) {
    TemporaryFolder folder("quill-collide01");
    DigestedRun first = runCollideLevel(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_TRUE(matchesGolden(GOLDEN, events(first.outcome.out))) << first.outcome.out;
    // The hurting wall's notice reaches the hero (its energy manager takes it before the script) after
    // the prober destroyed the vase.
    const std::size_t destroyed = first.outcome.out.find("vase: destroyed");
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_EQ(first.outcome.out.find(".decrease_energy_position("),
              first.outcome.out.find(".decrease_energy_position(", destroyed))
        << first.outcome.out;
    EXPECT_NE(first.outcome.out.find(".decrease_energy_position(", destroyed), std::string::npos);

    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_TRUE(lastHeroPosition(first.outcome.out, frame, x, y, z)) << first.outcome.out;
    EXPECT_EQ(frame, FINAL_FRAME);
    EXPECT_NEAR(x, FINAL_X, 0.01f);
    EXPECT_NEAR(y, FINAL_Y, 0.01f);
    EXPECT_NEAR(z, FINAL_Z, 0.01f);

    DigestedRun second = runCollideLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

// The bridge behind the start: the hero turns round and walks onto it, where its walk is handed the
// spline extension, and on along the spline with the stick held off to the side; past the gate the
// checkpoint before the bridge was committed, and at the far end the gate restarts the level there.
// The scripted player starts again at the checkpoint: the hero is handed the spline where the
// checkpoint left it and walks the bridge to its end, where it stands.
const fs::path BRIDGE_SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/collide01_bridge.txt";
const fs::path BRIDGE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/collide01_bridge_console.txt";
// The bridge's spline runs along x = 0 from y 700 to its far end at y 1300.
constexpr float BRIDGE_START_Y = 700.0f;
constexpr float BRIDGE_END_Y = 1300.0f;

DigestedRun runBridge(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, 420,
                         {"-nopcf", "-automatic", "collide01", "-fdt=1"},
                         {"QUILL_INPUT_SCRIPT=" + BRIDGE_SCRIPT.string()});
}

TEST(CollideLevel, TheHeroStaysOnTheBridgeSplineAcrossACheckpointRestart) {
    TemporaryFolder folder("quill-collide01-bridge");
    DigestedRun first = runBridge(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_TRUE(matchesGolden(
        BRIDGE_GOLDEN,
        linesStartingWith(first.outcome.out, {"hero: ", "gate: ", "eSplineExtension::"}, {"hero: frame "})))
        << first.outcome.out;

    // Every report on the bridge finds the hero on the spline, though the stick points off it.
    std::istringstream lines(first.outcome.out);
    int onBridge = 0;
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (std::sscanf(line.c_str(), "hero: frame %d at (%f, %f, %f)", &frame, &x, &y, &z) != 4 ||
            y < BRIDGE_START_Y + 1.0f)
            continue;
        ++onBridge;
        EXPECT_NEAR(x, 0.0f, 0.01f) << line;
        EXPECT_NEAR(z, 0.0f, 0.01f) << line;
        EXPECT_LE(y, BRIDGE_END_Y + 0.01f) << line;
    }
    EXPECT_GE(onBridge, 4);
    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_TRUE(lastHeroPosition(first.outcome.out, frame, x, y, z)) << first.outcome.out;
    EXPECT_NEAR(x, 0.0f, 0.01f);
    EXPECT_NEAR(y, BRIDGE_END_Y, 0.01f) << "standing at the far end";
    EXPECT_NEAR(z, 0.0f, 0.01f);

    DigestedRun second = runBridge(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

// The cliff: the hero walks round the plateau and onto its left edge, the rim above the low ground
// 420 below, with the stick still pushing over it. It is stopped on the rim each time and never
// falls: every report from the plateau on finds it at the plateau's height, inside the rim.
const fs::path RIM_SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/collide01_rim.txt";
constexpr float PLATEAU_Z = 20.0f;
constexpr float CLIFF_X = -600.0f;
constexpr int ON_PLATEAU_FRAME = 240;

TEST(CollideLevel, TheHeroStopsAtTheCliffsPrecipiceInsteadOfWalkingOffIt) {
    TemporaryFolder folder("quill-collide01-rim");
    DigestedRun run = runWithDigest(PROGRAM_PATH, folder.path(), "rim", 480,
                                    {"-nopcf", "-automatic", "collide01", "-fdt=1"},
                                    {"QUILL_INPUT_SCRIPT=" + RIM_SCRIPT.string()});
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.out << run.outcome.err;
    const std::string& out = run.outcome.out;
    const std::size_t stop = out.find("hero: stops at the precipice");
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_EQ(out.find("hero: falling", stop), std::string::npos) << out;

    std::istringstream lines(out);
    int reports = 0;
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (std::sscanf(line.c_str(), "hero: frame %d at (%f, %f, %f)", &frame, &x, &y, &z) != 4 ||
            frame < ON_PLATEAU_FRAME)
            continue;
        ++reports;
        EXPECT_NEAR(z, PLATEAU_Z, 0.01f) << line;
        EXPECT_GE(x, CLIFF_X) << line;
    }
    EXPECT_GE(reports, 7);
    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_TRUE(lastHeroPosition(out, frame, x, y, z)) << out;
    EXPECT_GE(frame, 450);
    EXPECT_LT(x, CLIFF_X + 30.0f) << "standing at the rim";
}

} // namespace
