// The motion sample level run headless with a fixed frame step for 600 frames and a scripted player:
// the walker standing at its open spline's begin reports it, the coin flies to the hero, the barrel
// bursts and its first stave comes to lie on the meadow, the crate falls onto the meadow, the walker of
// "path01" reaches its end, the fish's jump stops, the raft sinks under the hero walking over it and rises
// after, and the ring's walker reports each lap, in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the
// golden). The hero ends where the reviewed run left it, and two runs write the same actor-state digest.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/motion01_console.txt";
constexpr int FRAMES = 600;

// The level is not in the level list (a saved game holds at most 16 levels), so it opens in viewer
// mode without a hero: the coin flies to the viewer, and the raft stays afloat.
TEST(MotionLevel, TheMoversReportInTheReviewedOrderAndRunsRepeat) {
    TemporaryFolder folder("quill-motion01");
    const std::vector<std::string> arguments = {"-nopcf", "-automatic", "levels\\motion01", "-fdt=1"};
    DigestedRun first = runWithDigest(PROGRAM_PATH, folder.path(), "first", FRAMES, arguments);
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_TRUE(matchesGolden(GOLDEN, linesStartingWith(first.outcome.out,
                                                        {"backWalker: ", "pathWalker: ", "ringWalker: ",
                                                         "fish: ", "crate: ", "coin: ", "raft: ", "barrel: "},
                                                        {})))
        << first.outcome.out;
    EXPECT_NE(first.outcome.out.find("crate: landed at frame 36 at (-600, 600, 0)"), std::string::npos)
        << "300 above the meadow, falling by half a unit more each frame";
    DigestedRun second = runWithDigest(PROGRAM_PATH, folder.path(), "second", FRAMES, arguments);
    ASSERT_TRUE(exitedCleanly(second.outcome));
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

} // namespace
