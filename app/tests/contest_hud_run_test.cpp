// The contest of the main road with its heads-up display and the scripted ride
// (app/tests/input/contest01_ride.txt), which stops the clock at 1245 frames: run headless at a
// fixed step, mid-ride the clock, the faults counter, the place and the radar stand over the course,
// and at the round's end the result board shows the time, the place, the grade, the skill increase
// and the unlock; the screens' texts at the run's end (QUILL_UITEXT) hold the same.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace e2e;

const fs::path RIDE = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/contest01_ride.txt";

// Whether some pixel of the picture is of the colour test picks (the text's glyphs, drawn in
// their font colour).
bool hasPixel(const Picture& picture, const std::function<bool(int r, int g, int b)>& test) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (test(p[0], p[1], p[2]))
                return true;
        }
    return false;
}

// Both frames match reviewed pictures (QUILL_UPDATE_REFERENCES=1 rewrites them). The frames up to
// the first picture are paced to real time, since the loading screen fades out on the wall clock.
// The place shows in its colour: green for the lead on the ride, gold on the board.
TEST(ContestHud, TheRideAndTheResultBoardAreAsReviewed) {
    TemporaryFolder folder("quill-contest-hud");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 1480);
    variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=200,1460",
                                       "QUILL_PROBE_PACED=201", "QUILL_INPUT_SCRIPT=" + RIDE.string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "contest01"}, variables, folder.path(),
                    "contest01");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out, {"hud: the clock runs\n", "hud: the clock stops at 1245\n",
                                      "hud: the board shows grade 80\n"}))
        << outcome.out;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    const char* names[] = {"contest01_hud_frame200", "contest01_board"};
    std::vector<Picture> pictures;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        pictures.push_back(readTarga(shots[i]));
        EXPECT_TRUE(matchesReference(names[i], pictures.back())) << names[i];
    }
    EXPECT_TRUE(hasPixel(pictures[0], [](int r, int g, int b) { return r < 40 && g > 230 && b < 40; }));
    EXPECT_TRUE(hasPixel(pictures[1], [](int r, int g, int b) { return r > 215 && g > 205 && b < 30; }));
}

// The round as the player sees it to the end: the run rides the course with the HUD and ends on
// the board, whose texts are the round's.
TEST(ContestHud, TheScriptedRideEndsOnTheBoardWithTheRoundsTime) {
    TemporaryFolder folder("quill-contest-texts");
    const fs::path texts = folder.path() / "uitext.txt";
    std::vector<std::string> variables = levelRunVariables(folder.string(), 2400);
    variables.insert(variables.end(),
                     {"QUILL_INPUT_SCRIPT=" + RIDE.string(), "QUILL_UITEXT=" + texts.string()});
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "contest01", "-fdt=1"}, variables, folder.path(),
                    "contest01");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(
        inOrder(outcome.out, {"radar: 11 obstacles on the map", "hud: the clock runs\n",
                              "hud: the clock stops at 1245\n", "contest01: round of 41.5 s with 1 faults",
                              "hud: the board shows grade 80\n", "the End.\n"}))
        << outcome.out;
    const std::string lines = readFile(texts);
    for (const char* line :
         {"eUITimer/timer/time=00:41.50\n", "eUIPosition/position/position.txt=1st\n",
          "eUIScoreboard/board/scores/scores.content/row0/cells/value=00:41.50\n",
          "eUIScoreboard/board/scores/scores.content/row1/cells/value=1st\n",
          "eUIScoreboard/board/scores/scores.content/row2/cells/grade=B+\n",
          "eUIScoreboard/board/bottomPane/bottomPane.content/note0=Jumping increased\n",
          "eUIScoreboard/board/bottomPane/bottomPane.content/note1=The cross-country course "
          "unlocked\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
}

} // namespace
