// The motion sample level drawn on a fixed step at the barrel's explosion frames 5 and 40 (level
// frames 25 and 60; the barrel bursts at 20), through the follow camera behind the hero, which stands
// at its start until then: at the first the four staves fly apart from the hero, opaque, with the
// electric strips crackling between them; at the second they lie on the meadow, half faded
// (QUILL_UPDATE_REFERENCES=1 rewrites the pictures).
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;

TEST(MotionLevel, TheExplosionsFramesFiveAndFortyAreAsReviewed) {
    TemporaryFolder folder("quill-motion01-pictures");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 80);
    variables.insert(variables.end(),
                     {"QUILL_PROBE_FRAMES=25,60", "QUILL_PROBE_PACED=1", "QUILL_FREE_FRAMES=1"});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\motion01"}, variables, folder.path(),
                    "motion01-pictures");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    EXPECT_TRUE(matchesReference("motion01_explosion_frame5", readTarga(shots[0].string())));
    EXPECT_TRUE(matchesReference("motion01_explosion_frame40", readTarga(shots[1].string())));
}

} // namespace
