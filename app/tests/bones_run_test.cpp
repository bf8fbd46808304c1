// The bones sample level run headless at a fixed step for 300 frames: the posts' requests, the face's
// notifier frames, ticks and blink, the rider's link and the bug finder's lines come in a reviewed
// order (QUILL_UPDATE_GOLDEN=1 rewrites the golden), two runs write the same actor-state digest
// (QUILL_ACTORSTATE, which covers the world place of every node a gadget turns or moves), and the
// probe's pictures of frames 60 and 240 match the reviewed ones.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/bones01_console.txt";
const fs::path TURRET_INPUT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/bones01_turret.txt";

// The scripts' lines, the bug finder's lines with the poses they print (indented by nine blanks) and
// the converter's lines about the surface kinds it meets and the nodes it marks.
std::string events(const std::string& out) {
    return linesStartingWith(
        out, {"looker: ", "front post: ", "side post: ", "face: ", "passenger: ", "[BF]",
              "         P: ", "turret: ", "carrier: ", "converting material: ", "my: ", "node: "});
}

DigestedRun runBonesLevel(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, 300,
                         {"-nopcf", "-automatic", "levels\\bones01", "-fdt=1"});
}

TEST(BonesLevel, EventsComeInTheReviewedOrderAndRepeatExactly) {
    TemporaryFolder folder("quill-bones01");
    DigestedRun first = runBonesLevel(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_TRUE(matchesGolden(GOLDEN, events(first.outcome.out))) << first.outcome.out;

    DigestedRun second = runBonesLevel(folder, "second");
    ASSERT_TRUE(exitedCleanly(second.outcome));
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

// The probe's "<name>: frame <n> <what> <value>" lines for one what, by name and frame.
std::map<std::string, std::map<int, float>> probed(const std::string& out, const std::string& what) {
    std::map<std::string, std::map<int, float>> found;
    const std::string format = "%31[a-z_]: frame %d " + what + " %f";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char name[32] = {};
        int frame = 0;
        float value = 0.0f;
        if (std::sscanf(line.c_str(), format.c_str(), name, &frame, &value) == 3)
            found[name][frame] = value;
    }
    return found;
}

// The hero's head turns to the front post (20.6 degrees to its right) when it asks, stays straight
// when the side post asks from 80 degrees, and turns to the 70-degree limit when the side post
// insists; the tall figure's neck turns its head onto the hero; the face's lids are open until its
// eyes close from frame 220, the rider keeps to the rolling cart's seat once linked and the ball to
// the swinging arm's tip. The stick held right turns the turret's gun 30 degrees to the right; the cup sits
// in the carrier's hand once picked up and, put down, where the carrier stands. The pictures of frames 60 and
// 240 are the reviewed ones.
TEST(BonesLevel, HeadsEyesAndRiderAreWhereTheyShouldBeAndThePicturesAsReviewed) {
    TemporaryFolder folder("quill-bones01-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 250);
    // Every frame drawn, as in a window: the loading screen's fade advances only as it is drawn.
    variables.push_back("QUILL_FREE_FRAMES=1");
    variables.push_back("QUILL_INPUT_SCRIPT=" + TURRET_INPUT.string());
    Process process(BONES_PROBE_PATH, {"-nopcf", "-automatic", "levels\\bones01"}, variables, folder.path(),
                    "bones01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const struct {
        const char* what;
        const char* name;
        int frame;
        float value;
        float tolerance;
    } expected[] = {
        {"nose heading", "head", 60, -20.6f, 1.0f},       {"nose heading", "head", 90, -20.6f, 1.0f},
        {"nose heading", "head", 150, 0.0f, 1.0f},        {"nose heading", "head", 240, -70.0f, 1.0f},
        {"nose heading", "tall_head", 60, -151.0f, 1.0f}, {"nose heading", "tall_head", 240, -151.0f, 1.0f},
        {"above the eyes", "lids", 210, 18.0f, 0.5f},     {"above the eyes", "lids", 240, 0.0f, 0.5f},
        {"from the seat", "passenger", 60, 0.0f, 10.0f},  {"from the seat", "passenger", 240, 0.0f, 10.0f},
        {"from the tip", "copy", 60, 0.0f, 0.5f},         {"from the tip", "copy", 240, 0.0f, 0.5f},
        {"gun heading", "turret", 60, -30.0f, 1.0f},      {"gun heading", "turret", 240, -30.0f, 1.0f},
        {"from the hand", "cup", 60, 0.0f, 0.5f},         {"from the carrier's feet", "cup", 240, 0.0f, 0.5f},
    };
    for (const auto& e : expected) {
        auto values = probed(outcome.out, e.what);
        ASSERT_EQ(values[e.name].count(e.frame), 1u) << e.name << " " << e.frame << "\n" << outcome.out;
        EXPECT_NEAR(values[e.name][e.frame], e.value, e.tolerance)
            << e.name << " " << e.what << " at " << e.frame;
    }
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    EXPECT_TRUE(matchesReference("bones01_frame60", readTarga(shots[0].string()))) << shots[0];
    EXPECT_TRUE(matchesReference("bones01_frame240", readTarga(shots[1].string()))) << shots[1];
}

} // namespace
