// The contest choice's level run by the program with pad buttons ("-usebuttons") and a scripted
// push of the left stick: the carousel turns from the first contest round to the eighth, and the
// level's script prints the level the choice then names.
#include "app/tests/run_process.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(ContestChoiceLevel, TheStickTurnsTheCarouselRoundToTheFinal) {
    TemporaryFolder folder("quill-contestchoice01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/contestchoice01_left.txt").string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "-usebuttons", "levels\\contestchoice01"},
                    variables, folder.path(), "contestchoice01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(linesStartingWith(outcome.out, {"contestchoice: ", "getContestLevelName: "}),
              "contestchoice: action left\n"
              "contestchoice: action showCurrentBG\n"
              "getContestLevelName: J8\n")
        << outcome.out;
    EXPECT_NE(outcome.out.find("  eContestChoice::processAction left"), std::string::npos) << outcome.out;
}

} // namespace
