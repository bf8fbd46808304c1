// The cutscene test level as the program runs it headless for 600 frames at a fixed step: the
// director's script plays the cutscene, the dancer (a figure built from a base skin and clips,
// whose script plays them through its Anim gadget) and the cutscene camera follow the recording to
// its last frame while the bones the cutscene leaves alone go on with the clips, and stopping puts
// the dancer back. The poses at the cutscene's first, middle and last frames and after it are
// checked against reviewed values (QUILL_UPDATE_GOLDEN=1 rewrites them).
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace e2e;

TEST(CutsceneLevel, PlaysTheCutsceneAndRestoresTheLevel) {
    TemporaryFolder folder("quill-rtc01");
    Process process(RTC_PROBE_PATH, {"-nopcf", "-automatic", "levels\\rtc01"},
                    levelRunVariables(folder.string(), 600), folder.path(), "rtc01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const std::size_t played = outcome.out.find("INFO: eRtcFile::play(): rtc01\n");
    ASSERT_NE(played, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("WARNING: rtc:"), std::string::npos) << outcome.out;
    const std::size_t probed = outcome.out.find("first: ");
    ASSERT_NE(probed, std::string::npos) << outcome.out;
    std::istringstream lines(outcome.out.substr(probed, outcome.out.find("the End.") - probed));
    std::string values;
    for (std::string line; std::getline(lines, line);) {
        // The stream keeps a block ahead of the clock: it runs dry only once every frame is in,
        // while the director holds the last one.
        if (line.rfind("WARNING: RTC playback", 0) == 0)
            EXPECT_NE(line.find("_nextAnimFrameIdx=300,"), std::string::npos) << line;
        else if (line.rfind("waver: ", 0) != 0) // the figure's own script, checked in its own level
            values += line + "\n";
    }
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/rtc01_frames.txt", values));
}

} // namespace
