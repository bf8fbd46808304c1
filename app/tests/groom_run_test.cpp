// The care level run headless on a fixed step with a scripted pointer: the brush is dragged onto
// each of the horse's four dirt spots and an apple onto its head, then the pointer strokes the foal,
// whose hearts the keeper's script counts; the level's scripts print both (against a reviewed
// console, QUILL_UPDATE_GOLDEN=1 rewrites it). Two frames match reviewed pictures: the brush held
// over the horse with the brushing menu open, and the foal care as the pointer strokes the foal with
// hearts in flight, beside the calm-down panel and the catcher's gauge at 50.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/groom01_care.txt";
const fs::path MOUSE_DRAG = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/groom01_window_drag.txt";

std::vector<std::string> runVariables(const TemporaryFolder& folder, int frames,
                                      const std::string& probeFrames = {}, const fs::path& script = SCRIPT) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), frames);
    // In a window under scripts/test-windowed, headless otherwise.
    if (std::getenv("QUILL_E2E_WINDOWED"))
        std::erase_if(variables, [](const std::string& v) { return v.rfind("SDL_", 0) == 0; });
    // Every frame drawn on the fixed step, so that the drawer's fades move as the frames go.
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_HOLD=1", "QUILL_INPUT_SCRIPT=" + script.string()});
    if (!probeFrames.empty())
        variables.push_back("QUILL_PROBE_FRAMES=" + probeFrames);
    return variables;
}

// The strokes of the foal end with its state at 0 after twenty hearts: the keeper's extra box
// gathers the foal once the level's box requests are carried out.
TEST(GroomLevel, TheScriptedPointerBrushesEverySpotFeedsOneAppleAndSoothesTheFoal) {
    TemporaryFolder folder("quill-groom01");
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\groom01"}, runVariables(folder, 1400),
                    folder.path(), "groom01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::string groom = linesStartingWith(outcome.out, {"groom: ", "foal: "});
    EXPECT_NE(groom.find("groom: feedingTime"), std::string::npos) << outcome.out;
    EXPECT_NE(groom.find("groom: needs 80 40 0, apples 1\n"), std::string::npos) << outcome.out;
    EXPECT_NE(groom.find("foal: heartBonus 20, "), std::string::npos) << outcome.out;
    EXPECT_NE(groom.find("foal: 20 hearts, state 0\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/groom01_console.txt", groom))
        << outcome.out;
}

// The first drag of the scripted run made with the mouse as the window system reports it (SDL's
// queue and the window's loop; in a window on an X server the mouse is taken and moves by its
// relative motion): the brush reaches the first dirt spot, which is brushed as in the scripted run.
TEST(GroomLevel, InAWindowTheMouseDragBrushesADirtSpot) {
    TemporaryFolder folder("quill-groom01-mouse");
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\groom01"},
                    runVariables(folder, 120, {}, MOUSE_DRAG), folder.path(), "groom01-mouse");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::string groom = linesStartingWith(outcome.out, {"groom: "});
    EXPECT_TRUE(inOrder(groom, {"groom: action accept\n", "groom: action brush1Pressed\n",
                                "groom: action brush1_target_dirt1_selected\n",
                                "groom: dirt1, brushing need 75\n", "groom: action brush1Released\n"}))
        << outcome.out;
    EXPECT_EQ(groom.find("groom: dirt2"), std::string::npos) << outcome.out;
}

TEST(GroomLevel, TheCareFramesAreAsReviewed) {
    TemporaryFolder folder("quill-groom01-pictures");
    // The hearts take their paths from the 15-bit generator, which every frame of the loading screen
    // also draws from.
    std::vector<std::string> variables = runVariables(folder, 820, "180,800");
    variables.push_back("QUILL_PROBE_RESEED=1");
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\groom01"}, variables, folder.path(),
                    "groom01-pictures");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    const char* names[] = {"groom01_brushing", "groom01_foal"};
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];
}

} // namespace
