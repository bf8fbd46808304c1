// The light and shadow sample level run headless with a fixed frame step: it loads without a
// warning (its runs make warnings fatal) and its scripts report in a reviewed order
// (QUILL_UPDATE_GOLDEN=1 rewrites the golden).
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/light01_console.txt";

// The level is not in the level list (a saved game holds at most 16 levels), so it opens in viewer
// mode without a hero.
TEST(LightLevel, TheScriptsReportInTheReviewedOrder) {
    TemporaryFolder folder("quill-light01");
    DigestedRun run = runWithDigest(PROGRAM_PATH, folder.path(), "light01", 120,
                                    {"-nopcf", "-automatic", "levels\\light01", "-fdt=1"});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    EXPECT_TRUE(matchesGolden(GOLDEN, linesStartingWith(run.outcome.out, {"block: ", "figure: ", "disc: "})))
        << run.outcome.out;
}

} // namespace
