// The story level's picture, taken by its probe at a fixed step: at frame 45 the curtains are fully
// in, across the whole width, and the teller's line is half typed; it is the reviewed one
// (QUILL_UPDATE_REFERENCES=1 writes it anew). The cutscene is pictured while its page of three
// subtitle lines is up, and later the tip box once it is fully open, frame and portrait around its
// text.
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace e2e;

TEST(StoryLevelPictures, CurtainsInWithALineHalfTypedThenThreeSubtitleLinesThenTheTipOpens) {
    TemporaryFolder folder("quill-story01-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 900);
    // Every frame drawn, as in a window: the loading screen's fade advances only as it is drawn.
    variables.push_back("QUILL_FREE_FRAMES=1");
    Process process(STORY_PROBE_PATH, {"-nopcf", "-automatic", "levels\\story01"}, variables, folder.path(),
                    "story01");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    ASSERT_NE(outcome.out.find("probe: subtitles at frame "), std::string::npos) << outcome.out;
    ASSERT_NE(outcome.out.find("probe: tip open at frame "), std::string::npos) << outcome.out;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    // Named in the order they were taken.
    ASSERT_EQ(shots.size(), 3u) << outcome.out;
    EXPECT_TRUE(matchesReference("story01_curtains_line", readTarga(shots[0].string()))) << shots[0];
    EXPECT_TRUE(matchesReference("story01_subtitles", readTarga(shots[1].string()))) << shots[1];
    EXPECT_TRUE(matchesReference("story01_tip_open", readTarga(shots[2].string()))) << shots[2];
}

} // namespace
