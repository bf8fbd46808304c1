// The motion sample level run headless with a fixed frame step for 600 frames and a scripted player:
// the walker standing at its open spline's begin reports it, the coin flies to the hero, the barrel
// bursts and its first stave comes to lie on the meadow, the crate falls onto the meadow, the walker of
// "path01" reaches its end, the fish's jump stops, the raft sinks under the hero walking over it and rises
// after, and the ring's walker reports each lap. Past the gate the checkpoint before the bridge is
// committed; on the plank the hero's walk is handed the bridge's spline, which holds it though the stick
// turns it off to the side, and at the far end the gate restarts the level at the checkpoint, where the
// spline extension takes its place again. All of it comes in a reviewed order (QUILL_UPDATE_GOLDEN=1
// rewrites the golden). The hero ends where the reviewed run left it, and two runs write the same
// actor-state digest.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/motion01_console.txt";
const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/motion01_walk.txt";
constexpr int FRAMES = 600;

// The bridge's spline runs along x = 85 from y -500 to its far end at y -850.
constexpr float BRIDGE_X = 85.0f;
constexpr float BRIDGE_BEGIN_Y = -500.0f;
constexpr float BRIDGE_END_Y = -850.0f;

// Where the hero is at the run's last report, as reviewed: at the bridge's far end, turned off the
// spline's way by the stick held to the side there (degrees about +z; the hero faces -y at 0).
constexpr int FINAL_FRAME = 390;
constexpr float FINAL_YAW = 17.8752f;

struct HeroReport {
    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
    // Reported after the hero's walk was handed the bridge's spline, before a restart.
    bool onBridge = false;
};

std::vector<HeroReport> heroReports(const std::string& out) {
    std::vector<HeroReport> reports;
    std::istringstream lines(out);
    bool onBridge = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "hero: onto the bridge")
            onBridge = true;
        if (line == "gate: restart at the checkpoint")
            onBridge = false;
        HeroReport r;
        r.onBridge = onBridge;
        if (std::sscanf(line.c_str(), "hero: frame %d at (%f, %f, %f) facing %f", &r.frame, &r.x, &r.y, &r.z,
                        &r.yaw) == 5)
            reports.push_back(r);
    }
    return reports;
}

DigestedRun runMotionLevel(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, FRAMES,
                         {"-nopcf", "-automatic", "levels\\motion01", "-fdt=1"},
                         {"QUILL_INPUT_SCRIPT=" + SCRIPT.string()});
}

TEST(MotionLevel, TheMoversReportInTheReviewedOrderAndRunsRepeat) {
    TemporaryFolder folder("quill-motion01");
    DigestedRun first = runMotionLevel(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_TRUE(matchesGolden(
        GOLDEN, linesStartingWith(first.outcome.out,
                                  {"backWalker: ", "pathWalker: ", "ringWalker: ", "fish: ", "crate: ",
                                   "coin: ", "raft: ", "barrel: ", "hero: ", "gate: ", "eSplineExtension::"},
                                  {"hero: frame "})))
        << first.outcome.out;
    EXPECT_NE(first.outcome.out.find("crate: landed at frame 36 at (-600, 600, 0)"), std::string::npos)
        << "300 above the meadow, falling by half a unit more each frame";
    EXPECT_NE(first.outcome.out.find("gate: restart at the checkpoint\n"), std::string::npos);
    EXPECT_NE(first.outcome.out.find("eSplineExtension::restart () : (85, -440, 0)",
                                     first.outcome.out.find("gate: restart at the checkpoint\n")),
              std::string::npos)
        << "the restart begins at the checkpoint before the bridge";

    // Every report after the hand-over finds the hero on the spline, though the stick turned it off
    // the spline's way.
    const std::vector<HeroReport> reports = heroReports(first.outcome.out);
    int onBridge = 0;
    for (const HeroReport& r : reports) {
        if (!r.onBridge)
            continue;
        ++onBridge;
        EXPECT_NEAR(r.x, BRIDGE_X, 0.01f) << "frame " << r.frame;
        EXPECT_NEAR(r.z, 0.0f, 0.01f) << "frame " << r.frame;
        EXPECT_LE(r.y, BRIDGE_BEGIN_Y + 0.01f) << "frame " << r.frame;
        EXPECT_GE(r.y, BRIDGE_END_Y - 0.01f) << "frame " << r.frame;
    }
    EXPECT_GE(onBridge, 4);
    ASSERT_FALSE(reports.empty()) << first.outcome.out;
    const HeroReport& last = reports.back();
    EXPECT_EQ(last.frame, FINAL_FRAME);
    EXPECT_NEAR(last.x, BRIDGE_X, 0.01f);
    EXPECT_NEAR(last.y, BRIDGE_END_Y, 0.01f) << "standing at the far end";
    EXPECT_NEAR(last.z, 0.0f, 0.01f);
    EXPECT_NEAR(last.yaw, FINAL_YAW, 0.01f);

    DigestedRun second = runMotionLevel(folder, "second");
    ASSERT_TRUE(exitedCleanly(second.outcome));
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

} // namespace
