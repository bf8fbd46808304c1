// The camera sample level run headless: the walker walks the L-shaped corridor on its scripted path,
// the corner's zone sends the game camera its hint and the east leg's zone blends the view to the
// path camera and back, each at the frame the walk reaches it; and a fixed-clock run takes the
// pictures of frames 60, 200 and 360.
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;

// The parts appear in this order; names the first that does not.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "'" << part << "' missing after offset " << at << " in:\n"
                                                 << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(CameraLevel, TheWalkerCrossesTheHintZoneThenThePathCameraZone) {
    TemporaryFolder folder("quill-camera01");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "camera01"},
                    levelRunVariables(folder.string(), 400), folder.path(), "camera01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err.find("Error["), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("WARNING"), std::string::npos) << outcome.out;
    // The walk is counted in frames: each zone is met where the walk reaches it, and the camera's
    // messages carry the hint and the placed camera.
    EXPECT_TRUE(inOrder(
        outcome.out,
        {"walker: walking\n", "TIMEINFO:                levels/camera01:",
         "walker: frame 50 at (0, 352.941, 0)\n", "walker: frame 150 at (0, 1529.41, 0)\n",
         "EventSys: sending 'enterCameraZone' to $observer (param: eCameraZonePacket)\n",
         "walker: entered the corner zone at frame 165\n", "walker: frame 200 at (0, 2000, 0)\n",
         "EventSys: sending 'leaveCameraZone' to $observer\n", "walker: left the corner zone at frame 217\n",
         "walker: frame 250 at (600, 2000, 0)\n",
         "EventSys: sending 'blend_to_camera_bidir_search' to $observer (param: eCamera)\n",
         "walker: entered the path camera zone at frame 250\n", "walker: frame 300 at (1200, 2000, 0)\n",
         "EventSys: sending 'blend_to_game_camera' to $observer (param: eCamera)\n",
         "walker: left the path camera zone at frame 351\n", "the End.\n"}));
    // Each zone is entered and left once.
    for (const char* line : {"walker: entered the corner zone", "walker: left the corner zone",
                             "walker: entered the path camera zone", "walker: left the path camera zone"}) {
        const std::size_t first = outcome.out.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(outcome.out.find(line, first + 1), std::string::npos) << line << "\n" << outcome.out;
    }
}

TEST(CameraLevel, AFixedClockRunTakesThePicturesOfItsThreeFrames) {
    TemporaryFolder folder("quill-camera01-pictures");
    Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "camera01"},
                    levelRunVariables(folder.string(), 400), folder.path(), "camera01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 3u) << outcome.out;
    std::sort(shots.begin(), shots.end());
    for (const fs::path& shot : shots) {
        Picture picture = readTarga(shot.string());
        EXPECT_GT(picture.width, 0) << shot;
        EXPECT_GT(picture.height, 0) << shot;
    }
}

} // namespace
