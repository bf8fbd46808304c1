// The contest of the main road with its heads-up display, run headless at a fixed step: mid-ride
// the clock, the faults counter and the place stand over the course, and at the round's end the
// result board shows the time, the place, the grade, the skill increase and the unlock. Both
// frames match reviewed pictures (QUILL_UPDATE_REFERENCES=1 rewrites them). The frames are paced to
// real time, since the loading screen fades out on the wall clock.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;

TEST(ContestHud, TheRideAndTheResultBoardAreAsReviewed) {
    TemporaryFolder folder("quill-contest-hud");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 500);
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=200,480", "QUILL_PROBE_PACED=1"});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "contest01"}, variables, folder.path(),
                    "contest01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out, {"hud: the clock runs\n", "hud: the clock stops at 265\n",
                                      "hud: the board shows grade 80\n"}))
        << outcome.out;
    std::vector<fs::path> shots;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    std::sort(shots.begin(), shots.end());
    const char* names[] = {"contest01_hud_frame200", "contest01_board"};
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];
}

} // namespace
