// The UI test level run headless with a scripted player: the program prints the menu's actions
// and effect ends as the pointer, the keys and the pad drive it (against a reviewed console,
// QUILL_UPDATE_GOLDEN=1 rewrites it), and a fixed-clock run's frame matches a reviewed picture.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/ui01_menu.txt";

std::vector<std::string> runVariables(const TemporaryFolder& folder, const fs::path& script) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    // Every frame drawn, as in a window, so that the fades the drawer runs move.
    variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "QUILL_INPUT_SCRIPT=" + script.string()});
    return variables;
}

// The lines the menu's actor prints.
std::string menuLines(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("action ", 0) == 0 || line.rfind("endPlayEffect ", 0) == 0)
            kept += line + "\n";
    return kept;
}

TEST(UILevel, ScriptedInputDrivesTheMenu) {
    TemporaryFolder folder("quill-ui01");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\ui01"}, runVariables(folder, SCRIPT),
                    folder.path(), "ui01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/ui01_console.txt",
                              menuLines(outcome.out)))
        << outcome.out;
}

TEST(UILevel, TheMenuFrameIsAsReviewed) {
    TemporaryFolder folder("quill-ui01-picture");
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\ui01"}, runVariables(folder, SCRIPT),
                    folder.path(), "ui01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 1u) << outcome.out;
    EXPECT_TRUE(matchesReference("ui01_frame240", readTarga(shots[0])));
}

// The widget screen the actor swaps in after the menu's run, as it opens (the fade starting, the
// title not yet typed), 20 frames later (typed, the pointer's button grown with the sparkle moved
// to it) and 60 frames later (settled); its gauges show 25, 50 and 100 %.
TEST(UILevel, TheWidgetScreenFramesAreAsReviewed) {
    TemporaryFolder folder("quill-ui01-widgets");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 480);
    variables.insert(
        variables.end(),
        {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=401,421,461",
         "QUILL_INPUT_SCRIPT=" + (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/ui01_widgets.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\ui01"}, variables, folder.path(),
                    "widgets");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("widgets action select_trot"), std::string::npos) << outcome.out;
    // The script reads back the dial's angle it has just set: 25, 50 and 100 % of the gauges.
    std::size_t at = 0;
    for (const char* line : {"widgets gauge -45\n", "widgets gauge 0\n", "widgets gauge 90\n"}) {
        at = outcome.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << outcome.out;
    }
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 3u) << outcome.out;
    // The screenshots are numbered in the order they were taken.
    const char* names[] = {"ui01_widgets_open", "ui01_widgets_open20", "ui01_widgets_open60"};
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];
}

// A bad line of the input script stops the run before the level, naming the file and the line.
TEST(UILevel, ABadInputScriptStopsTheRunNamingTheLine) {
    TemporaryFolder folder("quill-ui01-bad");
    const fs::path script = folder.path() / "bad.txt";
    std::ofstream(script) << "# fine\n10 key Down down\n12 key Down sideways\n";
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\ui01"}, runVariables(folder, script),
                    folder.path(), "bad");
    Outcome outcome = process.wait(std::chrono::seconds(60));
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_NE((outcome.out + outcome.err).find(script.string() + "(3): 'sideways' is not down or up"),
              std::string::npos)
        << outcome.out << outcome.err;
}

} // namespace
