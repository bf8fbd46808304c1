// The camera sample level run headless: the walker walks the L-shaped corridor on its scripted path,
// the corner's zone sends the game camera its hint and the east leg's zone blends the view to the
// path camera and back, each at the frame the walk reaches it; and a fixed-clock run takes the
// pictures of frames 60, 200 and 360 and reports where the view stands every tenth frame.
#include "app/tests/run_process.h"
#include "lang/math/point.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// levelRunVariables, on the display and sound of displayVariables: in a window under
// scripts/test-windowed, headless otherwise.
std::vector<std::string> cameraRunVariables(const std::string& home, int frames) {
    std::vector<std::string> variables = levelRunVariables(home, frames);
    if (std::getenv("QUILL_E2E_WINDOWED"))
        std::erase_if(variables, [](const std::string& v) { return v.rfind("SDL_", 0) == 0; });
    return variables;
}

TEST(CameraLevel, TheWalkerCrossesTheHintZoneThenThePathCameraZone) {
    TemporaryFolder folder("quill-camera01");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "camera01"},
                    levelRunVariables(folder.string(), 400), folder.path(), "camera01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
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

// One fixed-clock run of the probe, shared by the tests that read it: its pictures and where the view
// stood every tenth frame.
class CameraLevelProbe : public ::testing::Test {
protected:
    struct View {
        ePoint3 eye;
        ePoint3 forward;
    };

    static void SetUpTestSuite() {
        _folder = new TemporaryFolder("quill-camera01-probe");
        // Every frame drawn, as in a window: the loading screen's fade advances only as it is drawn.
        std::vector<std::string> variables = levelRunVariables(_folder->string(), 400);
        variables.push_back("QUILL_FREE_FRAMES=1");
        Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "camera01"}, variables, _folder->path(),
                        "camera01");
        _outcome = new Outcome(process.wait(std::chrono::seconds(120)));
        _views = new std::map<int, View>;
        std::istringstream lines(_outcome->out);
        for (std::string line; std::getline(lines, line);) {
            int frame = 0;
            View view;
            if (std::sscanf(line.c_str(), "camera: frame %d eye (%f, %f, %f) forward (%f, %f, %f)", &frame,
                            &view.eye.x, &view.eye.y, &view.eye.z, &view.forward.x, &view.forward.y,
                            &view.forward.z) == 7)
                (*_views)[frame] = view;
        }
    }
    static void TearDownTestSuite() {
        delete _views;
        delete _outcome;
        delete _folder;
    }

    static TemporaryFolder* _folder;
    static Outcome* _outcome;
    static std::map<int, View>* _views;
};

TemporaryFolder* CameraLevelProbe::_folder = nullptr;
Outcome* CameraLevelProbe::_outcome = nullptr;
std::map<int, CameraLevelProbe::View>* CameraLevelProbe::_views = nullptr;

TEST_F(CameraLevelProbe, TakesThePicturesOfItsThreeFramesAndReportsTheView) {
    ASSERT_EQ(_outcome->exitCode, 0) << _outcome->out << _outcome->err;
    std::vector<fs::path> shots = screenshotsIn(_folder->path());
    ASSERT_EQ(shots.size(), 3u) << _outcome->out;
    // The screenshots are numbered in the order they were taken.
    EXPECT_TRUE(matchesReference("camera01_frame60", readTarga(shots[0].string()))) << shots[0];
    EXPECT_TRUE(matchesReference("camera01_frame200", readTarga(shots[1].string()))) << shots[1];
    EXPECT_TRUE(matchesReference("camera01_frame360", readTarga(shots[2].string()))) << shots[2];
    for (int frame : {10, 60, 200, 360, 390})
        EXPECT_EQ(_views->count(frame), 1u) << frame << "\n" << _outcome->out;
}

// The follow camera keeps behind the walker up the north leg, swings up to the hint's height over the
// corner while staying inside the corridor, and the path camera rides its rail along the east leg's
// south wall.
TEST_F(CameraLevelProbe, TheViewFollowsTheWalkerSwingsOverTheCornerAndRidesTheRail) {
    ASSERT_EQ(_outcome->exitCode, 0) << _outcome->out << _outcome->err;
    ASSERT_EQ(_views->count(60) + _views->count(390), 2u) << _outcome->out;
    ASSERT_NE((*_views)[60].eye, (*_views)[390].eye) << "the view never moved";
    for (int frame = 60; frame <= 150; frame += 10) {
        SCOPED_TRACE(frame);
        const View& now = (*_views)[frame];
        const float advance = (*_views)[frame + 10].eye.y - now.eye.y;
        EXPECT_NEAR(advance, 117.6f, 10.0f) << "at the walker's pace";
        EXPECT_NEAR(now.eye.x, 0.0f, 1.0f);
        // The height eases up to the follow camera's from where the first cut put it.
        EXPECT_NEAR(now.eye.z, 180.0f, 8.0f);
        EXPECT_GE((*_views)[frame + 10].eye.z, now.eye.z - 0.01f);
        EXPECT_GT(now.forward.y, 0.9f) << "looking up the leg";
    }
    const View& corner = (*_views)[200];
    EXPECT_NEAR(corner.eye.z, 250.0f, 3.0f);
    EXPECT_LT(corner.eye.x, -100.0f) << "swung round to the point's side";
    EXPECT_GT(corner.eye.y, 1800.0f);
    EXPECT_LT(corner.forward.z, -0.5f) << "looking down on the walker";
    // Through the swing over the corner the eye stays inside the corridor, below the walls' tops
    // and farther from the west and north walls than the level's near plane (10).
    for (int frame = 170; frame <= 220; frame += 10) {
        SCOPED_TRACE(frame);
        const ePoint3& eye = (*_views)[frame].eye;
        EXPECT_GT(eye.x, -200.0f + 10.0f);
        EXPECT_LT(eye.y, 2200.0f - 10.0f);
        EXPECT_LT(eye.z, 300.0f);
    }
    for (int frame = 290; frame <= 360; frame += 10) {
        SCOPED_TRACE(frame);
        const View& rail = (*_views)[frame];
        EXPECT_NEAR(rail.eye.y, 1845.0f, 15.0f);
        EXPECT_GT(rail.eye.z, 235.0f);
        EXPECT_LT(rail.eye.z, 265.0f);
        EXPECT_GT(rail.eye.x, (*_views)[frame - 10].eye.x) << "riding east with the walker";
        EXPECT_LT(rail.forward.x, -0.8f) << "looking back at the walker";
    }
}

// The pad's triangle (the left Ctrl key) pressed on the north leg raises the walker's binoculars:
// the view moves into the walker's eyes and the overlay, hung in the UI's 2-D layer when the walker
// began, slides down; the next press lowers them and the view goes back behind the walker.
TEST(CameraLevel, TheTriangleRaisesAndLowersTheWalkersBinoculars) {
    TemporaryFolder folder("quill-camera01-binoculars");
    std::vector<std::string> variables = cameraRunVariables(folder.string(), 200);
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/camera01_binoculars.txt").string());
    Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "camera01"}, variables, folder.path(),
                    "camera01-binoculars");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_EQ(outcome.out.find("WARNING"), std::string::npos) << outcome.out;
    // Up a frame after the press at 30; down once the view has eased back out, 30 frames after the
    // press at 120.
    EXPECT_TRUE(inOrder(outcome.out, {"walker: binoculars up at frame 31\n", "walker: frame 50 at",
                                      "walker: binoculars down at frame 150\n"}))
        << outcome.out;

    std::map<int, ePoint3> eyes;
    std::map<int, float> overlay;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        ePoint3 eye;
        float played = 0.0f;
        if (std::sscanf(line.c_str(), "camera: frame %d eye (%f, %f, %f)", &frame, &eye.x, &eye.y, &eye.z) ==
            4)
            eyes[frame] = eye;
        if (std::sscanf(line.c_str(), "binoculars: frame %d shown at %f", &frame, &played) == 2)
            overlay[frame] = played;
    }
    // The walker stands at y = (frame - 20) * 2000 / 170 on the north leg.
    auto walkerY = [](int frame) { return float(frame - 20) * 2000.0f / 170.0f; };
    // How far the eye stands behind the walker: the follow camera's distance, on the way in, or none.
    struct Case {
        int frame;
        float nearest;
        float farthest;
        bool shown;
        float played;
    };
    const Case cases[] = {
        {20, 150.0f, 400.0f, false, 0.0f}, // before the press: behind the walker, no overlay
        {50, 10.0f, 150.0f, true, 5.0f},   // easing in; the overlay opened halfway and slides down
        {60, -1.0f, 1.0f, true, 10.0f},    // in the eyes, the overlay down
        {110, -1.0f, 1.0f, true, 10.0f},   // and held there while the walker walks on
        {160, 150.0f, 400.0f, false, 0.0f} // lowered: behind the walker again, the overlay gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(eyes.count(c.frame), 1u) << outcome.out;
        const float behind = walkerY(c.frame) - eyes[c.frame].y;
        EXPECT_GE(behind, c.nearest);
        EXPECT_LE(behind, c.farthest);
        EXPECT_EQ(overlay.count(c.frame), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_FLOAT_EQ(overlay[c.frame], c.played);
        }
    }
}

// The right stick swings the follow camera round the walker: held right, the eye leaves the
// corridor's middle line for its east side and looks back across it at the walker; let go, it eases
// back behind the walker.
TEST(CameraLevel, TheRightStickSwingsTheViewRoundTheWalker) {
    TemporaryFolder folder("quill-camera01-steering");
    std::vector<std::string> variables = cameraRunVariables(folder.string(), 140);
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/camera01_steering.txt").string());
    Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "camera01"}, variables, folder.path(),
                    "camera01-steering");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));

    std::map<int, std::pair<ePoint3, ePoint3>> views;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        ePoint3 eye, forward;
        if (std::sscanf(line.c_str(), "camera: frame %d eye (%f, %f, %f) forward (%f, %f, %f)", &frame,
                        &eye.x, &eye.y, &eye.z, &forward.x, &forward.y, &forward.z) == 7)
            views[frame] = {eye, forward};
    }
    // The walker walks up the middle line x = 0 of the north leg.
    struct Case {
        int frame;
        float eyeXFrom, eyeXTo;
        float forwardXFrom, forwardXTo;
    };
    const Case cases[] = {
        {40, -5.0f, 5.0f, -0.05f, 0.05f},   // before the stick: straight behind
        {70, 100.0f, 250.0f, -1.0f, -0.4f}, // held: out to the east side, looking back west
        {120, -5.0f, 80.0f, -0.3f, 0.0f},   // let go: easing back behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(views.count(c.frame), 1u) << outcome.out;
        const auto& [eye, forward] = views[c.frame];
        EXPECT_GE(eye.x, c.eyeXFrom);
        EXPECT_LE(eye.x, c.eyeXTo);
        EXPECT_GE(forward.x, c.forwardXFrom);
        EXPECT_LE(forward.x, c.forwardXTo);
    }
}

// Every load of the level has its one 2-D layer, the UI's of that load: a reload does not bring the
// previous level's along, and the walker's binoculars begin in it each time.
TEST(CameraLevel, AReloadedLevelHasOneUILayer) {
    TemporaryFolder folder("quill-camera01-reload");
    Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "camera01", "-quit=2"},
                    levelRunVariables(folder.string(), 260), folder.path(), "camera01-reload");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_TRUE(inOrder(outcome.out, {"TIMEINFO:                levels/camera01:", "ui layers: 1\n",
                                      "TIMEINFO:                levels/camera01:", "ui layers: 1\n"}))
        << outcome.out;
    EXPECT_EQ(outcome.out.find("ui layers: 2"), std::string::npos) << outcome.out;
}

} // namespace
