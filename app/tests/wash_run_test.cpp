// The washing sample level run headless with a fixed frame step: the hose's water flies from its
// nozzle, meets the horse's flank (its collision mesh) on its left half and washes the mud off
// there, the right half losing only what the brush's rim reaches over the middle; the flank's
// registered region counts its hits.
// The lines come in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the golden).
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/wash01_console.txt";

struct Measure {
    float left = 0.0f, right = 0.0f;
    int frame = 0;
};

// The level is not in the level list, so it opens in viewer mode without a hero.
TEST(WashLevel, TheHoseWashesTheLeftHalfOfTheFlankAsReviewed) {
    TemporaryFolder folder("quill-wash01");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\wash01", "-fdt=1"},
                    levelRunVariables(folder.string(), 400), folder.path(), "wash01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    const std::string lines = linesStartingWith(outcome.out, {"wash: "}, {});
    EXPECT_TRUE(matchesGolden(GOLDEN, lines)) << outcome.out;

    std::vector<Measure> measures;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        Measure m;
        if (std::sscanf(line.c_str(), "wash: mud left %f right %f at frame %d", &m.left, &m.right,
                        &m.frame) == 3)
            measures.push_back(m);
    }
    ASSERT_GE(measures.size(), 5u) << lines;
    // Water only takes mud away, and the left half, where it lands, loses most of it.
    for (std::size_t i = 1; i < measures.size(); ++i) {
        SCOPED_TRACE(measures[i].frame);
        EXPECT_LE(measures[i].left, measures[i - 1].left);
        EXPECT_LE(measures[i].right, measures[i - 1].right);
    }
    EXPECT_LT(measures.back().left, 0.5f * 961.0f) << lines;
    EXPECT_GT(measures.back().right, 0.9f * 961.0f) << lines;
    int hitFrames = 0;
    const std::size_t stopped = lines.find("wash: the water stops at frame 330, the region hit in ");
    ASSERT_NE(stopped, std::string::npos) << lines;
    std::sscanf(lines.c_str() + stopped, "wash: the water stops at frame 330, the region hit in %d",
                &hitFrames);
    EXPECT_GT(hitFrames, 100) << "the stream hits the flank's middle while it flows";
}

} // namespace
