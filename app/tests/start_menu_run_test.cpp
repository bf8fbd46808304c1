// The game screens' level run headless with a scripted press on the start menu's first entry: the
// menu reports the entry's action, and the screen-text aid holds the entries as shown, on
// the PC and with the console layout of "-ps2" (a "-wii" run reads the levels' Wii archives, which
// the build does not make); and the opened menu's frame at 4:3 and 16:9 matches a reviewed picture.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using namespace e2e;

const fs::path PRESS = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/screens01_start.txt";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MenuRun {
    Outcome outcome;
    std::string texts;
};

MenuRun runMenu(const TemporaryFolder& folder, const std::vector<std::string>& switches) {
    const fs::path texts = folder.path() / "uitext.txt";
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_HOLD=1", "QUILL_INPUT_SCRIPT=" + PRESS.string(),
                      "QUILL_UITEXT=" + texts.string()});
    std::vector<std::string> arguments = {"-nopcf", "-automatic"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back("levels\\screens01");
    // The probe host's fixed step, held after the launch: the menu has opened by the frame of the
    // press however fast frames go. Without the hold the steps after the launch are the machine's,
    // and on a fast one the menu is still opening (taking no input) at the press.
    Process process(UI_PROBE_PATH, arguments, variables, folder.path(), "screens01");
    MenuRun run;
    run.outcome = process.wait(std::chrono::seconds(120));
    run.texts = readAll(texts);
    return run;
}

TEST(StartMenuLevel, TheScriptedPressChoosesTheFirstEntryAndTheTextsHoldTheEntriesAsShown) {
    TemporaryFolder folder("quill-screens01");
    const MenuRun run = runMenu(folder, {});
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.out << run.outcome.err;
    EXPECT_NE(run.outcome.out.find("getOptionSelected: newGame\n"), std::string::npos) << run.outcome.out;
    EXPECT_TRUE(
        inOrder(run.texts, {"eUIStartMenu/0/1/1/0=  New game\n", "eUIStartMenu/0/1/2/0=  Load game\n",
                            "eUIStartMenu/0/1/3/0=  Multiplayer\n", "eUIStartMenu/0/1/4/0=  Options\n",
                            "eUIStartMenu/0/1/5/0=  Credits\n", "eUIStartMenu/0/1/6/0=  Exit\n"}))
        << run.texts;
}

// The program itself, given the level's bare name, with its frames paced as in a window: the press
// reaches the opened menu.
TEST(StartMenuLevel, TheProgramTakesTheBareLevelNameAndThePress) {
    TemporaryFolder folder("quill-screens01-program");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    variables.push_back("QUILL_INPUT_SCRIPT=" + PRESS.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "screens01"}, variables, folder.path(),
                    "screens01");
    const Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(inOrder(outcome.out, {"levels\\screens01:", "getOptionSelected: newGame\n"})) << outcome.out;
}

TEST(StartMenuLevel, TheConsoleLayoutHasNoExitEntry) {
    TemporaryFolder folder("quill-screens01-ps2");
    const MenuRun run = runMenu(folder, {"-ps2"});
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.out << run.outcome.err;
    EXPECT_NE(run.texts.find("eUIStartMenu/0/1/5/0=  Credits\n"), std::string::npos) << run.texts;
    EXPECT_EQ(run.texts.find("eUIStartMenu/0/1/6/0="), std::string::npos) << run.texts;
}

// The menu opened and settled, before the press.
TEST(StartMenuLevel, TheOpenedStartMenuIsAsReviewed) {
    const struct {
        const char* aspect;
        const char* reference;
    } cases[] = {{"-aspect=4:3", "screens01_start_menu_4x3"}, {"-aspect=16:9", "screens01_start_menu_16x9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        TemporaryFolder folder("quill-screens01-picture");
        std::vector<std::string> variables = levelRunVariables(folder.string(), 160);
        variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=110"});
        Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", c.aspect, "levels\\screens01"}, variables,
                        folder.path(), "screens01");
        Outcome outcome = process.wait(std::chrono::seconds(120));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
        std::vector<fs::path> shots = screenshotsIn(folder.path());
        ASSERT_EQ(shots.size(), 1u) << outcome.out;
        EXPECT_TRUE(matchesReference(c.reference, readTarga(shots[0])));
    }
}

} // namespace
