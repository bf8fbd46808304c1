// The two-player throwing level drawn by a host that plays it alone, on a fixed step, at the
// level's frame 150: its player's view, the first, looks over its hero at the cannon while the
// cannon shows its power arrow (orange, at its feet), its sight (the red ring over the pond target)
// and the markers (yellow frames) of the two targets its cursor listed, with the eggs glowing in the
// muzzle (QUILL_UPDATE_REFERENCES=1 rewrites the picture).
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(ThrowingLevelForTwo, TheFirstPlayersViewAtFrameOneFiftyIsAsReviewed) {
    TemporaryFolder folder("quill-mpitems01-picture");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 400);
    variables.insert(variables.end(),
                     {"QUILL_TEST_SCENARIO=net-game", "QUILL_TEST_NET_LEVEL=mpitems01",
                      "QUILL_TEST_FRAMES=200", "QUILL_TEST_PICTURE_FRAMES=150", "QUILL_NET_PORT=0"});
    Process process(TEST_HOST_PATH, {"-nopcf", "-automatic", "-net", "mpitems01", "-fdt=1", "-nolog"},
                    variables, folder.path(), "mpitems01-picture");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // The fixed step also photographs the first frames; the asked-for picture is the last.
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_FALSE(shots.empty()) << outcome.out;
    EXPECT_TRUE(matchesReference("mpitems01_view0_frame150", readTarga(shots.back().string())));
}

// The close-combat level for two drawn by a host that plays it alone, at the level's frame 300: its
// player's view, the first, looks past its fighter, whose electric weapon crackles in bright
// green-white bolts from its fists to the ground, past the mine at its left, at the brawler it will walk
// into, the electric arc (a pale flickering line between the two dark posts) and, right of it, the guard
// drawn at twice its size with the helmet (a grey cap with a red crest) on its head bone; the forest's trees
// line the horizon.
TEST(CombatLevelForTwo, TheFirstPlayersViewAtFrameThreeHundredIsAsReviewed) {
    TemporaryFolder folder("quill-mpcombat01-picture");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 400);
    variables.insert(variables.end(),
                     {"QUILL_TEST_SCENARIO=net-game", "QUILL_TEST_NET_LEVEL=mpcombat01",
                      "QUILL_TEST_FRAMES=320", "QUILL_TEST_PICTURE_FRAMES=300", "QUILL_NET_PORT=0"});
    Process process(TEST_HOST_PATH, {"-nopcf", "-automatic", "-net", "mpcombat01", "-fdt=1", "-nolog"},
                    variables, folder.path(), "mpcombat01-picture");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_FALSE(shots.empty()) << outcome.out;
    EXPECT_TRUE(matchesReference("mpcombat01_view0_frame300", readTarga(shots.back().string())));
}

} // namespace
