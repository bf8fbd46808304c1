// The backpack level run headless on a fixed step with a scripted pointer: the backpack opens on its
// stats and the pointer presses the photos, inventory, quest, skills and stats tabs and then the exit
// button. The script prints each action the backpack passes on and its closing, against a reviewed
// console (QUILL_UPDATE_GOLDEN=1 rewrites it); the inventory and stats tabs match reviewed pictures.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/backpack01_tabs.txt";

TEST(BackpackLevel, ThePointerWalksEveryTabAndTheBackpackClosesOnce) {
    TemporaryFolder folder("quill-backpack01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 420);
    variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=170,350",
                                       "QUILL_INPUT_SCRIPT=" + SCRIPT.string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\backpack01"}, variables, folder.path(),
                    "backpack01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;

    std::string console = linesStartingWith(outcome.out, {"backpack: "});
    std::size_t closed = console.find("backpack: backpackClosed");
    ASSERT_NE(closed, std::string::npos) << outcome.out;
    EXPECT_EQ(console.find("backpack: backpackClosed", closed + 1), std::string::npos) << console;
    EXPECT_TRUE(
        matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/backpack01_console.txt", console))
        << outcome.out;

    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    const char* names[] = {"backpack01_inventory", "backpack01_stats"};
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];
}

} // namespace
