// The story sample level run headless at a fixed step: the curtains come in, the teller and the
// listener speak their voiced lines, a long page and a line with a number are typed out, the
// subtitled cutscene plays with the figures told of its start and end, the curtains go out and a
// tip opens and closes. What the storyteller and its gadgets print is the
// reviewed console (QUILL_UPDATE_GOLDEN=1 rewrites it); without sound the lines keep their own
// pace, and the console is the same.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The lines of the story's own voice, in order.
std::string storyLines(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("story: ", 0) == 0 || line.rfind(" enableCinemaMode", 0) == 0 ||
            line.rfind(" disableCinemaMode", 0) == 0 || line.rfind("  _textToDisplay", 0) == 0)
            kept += line + "\n";
    return kept;
}

TEST(StoryLevel, TellsItsScenesInOrderWithAndWithoutSound) {
    TemporaryFolder folder("quill-story01");
    std::vector<std::string> consoles;
    for (const char* sound : {"", "-nosound"}) {
        std::vector<std::string> arguments{"-nopcf", "-automatic", "levels\\story01", "-fdt=1"};
        if (*sound)
            arguments.push_back(sound);
        Process process(PROGRAM_PATH, arguments, levelRunVariables(folder.string(), 900), folder.path(),
                        std::string("story01") + sound);
        Outcome outcome = process.wait(std::chrono::seconds(240));
        ASSERT_EQ(outcome.exitCode, 0) << sound << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("the End."), std::string::npos) << sound;
        consoles.push_back(storyLines(outcome.out));
    }
    EXPECT_TRUE(
        matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/story01_console.txt", consoles[0]));
    EXPECT_EQ(consoles[1], consoles[0]);
}

} // namespace
