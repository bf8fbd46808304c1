// The light and shadow sample level drawn at frames 30 and 90: the figure and the disc caster with
// their shadow pass, the sky's clouds and sun disc behind everything, the pond and the sliding block
// with its ghost copies. Without stencil shadows ("-nosv") only pixels round the casters change;
// with the day fixed at mid-day ("-day") nothing changes, since nothing moves the day clock off
// mid-day (QUILL_UPDATE_REFERENCES=1 rewrites the pictures).
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The pictures at frames 30 and 90 of a run with the extra arguments.
std::vector<Picture> picturesOf(const std::string& tag, const std::vector<std::string>& extra) {
    TemporaryFolder folder("quill-light01-" + tag);
    std::vector<std::string> variables = levelRunVariables(folder.string(), 110);
    variables.insert(variables.end(),
                     {"QUILL_PROBE_FRAMES=30,90", "QUILL_PROBE_PACED=1", "QUILL_FREE_FRAMES=1"});
    std::vector<std::string> arguments = {"-nopcf", "-automatic", "levels\\light01"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Process process(UI_PROBE_PATH, arguments, variables, folder.path(), "light01-" + tag);
    Outcome outcome = process.wait(std::chrono::seconds(180));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<Picture> pictures;
    for (const fs::path& shot : screenshotsIn(folder.path()))
        pictures.push_back(readTarga(shot.string()));
    EXPECT_EQ(pictures.size(), 2u) << outcome.out;
    return pictures;
}

// Where the casters and the ground beside them are drawn, in picture rows from the top.
constexpr int CASTERS_LEFT = 200, CASTERS_RIGHT = 470, CASTERS_TOP = 240, CASTERS_BOTTOM = 340;

struct Difference {
    int inside = 0;  // changed pixels round the casters
    int outside = 0; // changed pixels elsewhere
};

// Pixels that differ by more than the references' tolerance in some channel.
Difference compare(const Picture& first, const Picture& second) {
    Difference difference;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            const std::size_t i = 4 * (std::size_t(y) * std::size_t(first.width) + std::size_t(x));
            int most = 0;
            for (std::size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(first.rgba[i + c]) - int(second.rgba[i + c])));
            if (most <= 2)
                continue;
            const bool near =
                x >= CASTERS_LEFT && x < CASTERS_RIGHT && y >= CASTERS_TOP && y < CASTERS_BOTTOM;
            ++(near ? difference.inside : difference.outside);
        }
    return difference;
}

TEST(LightLevel, FramesThirtyAndNinetyAreAsReviewedAndTheSwitchesChangeOnlyTheirPart) {
    const std::vector<Picture> shadows = picturesOf("shadows", {});
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_TRUE(matchesReference("light01_frame30", shadows[0]));
    EXPECT_TRUE(matchesReference("light01_frame90", shadows[1]));

    const std::vector<Picture> flat = picturesOf("nosv", {"-nosv"});
    ASSERT_EQ(flat.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(flat[k].width, shadows[k].width);
        const Difference d = compare(shadows[k], flat[k]);
        EXPECT_GT(d.inside, 100) << "picture " << k << ": the shadow pass is gone";
        EXPECT_EQ(d.outside, 0) << "picture " << k << ": nothing away from the casters changes";
    }

    const std::vector<Picture> day = picturesOf("day", {"-day"});
    ASSERT_EQ(day.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(shadows[k].rgba == day[k].rgba)
            << "picture " << k << ": the day already stands at mid-day";
    }
}

} // namespace
