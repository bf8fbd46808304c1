// The effect sample level drawn on a fixed step with its hero walked by the input script: frames
// 150 and 450 match reviewed pictures (at 150 the horse in its lane, its prints on the sand and on
// the snow behind it and its fore hooves in the pond, the red flag beside its pole, the stone with
// its five-frame-old trail and the sky dome tinted dark green; at 450 the hero standing in the
// puddle in its ripples, the stone's new trail and the flag close by), and the flag's cloth stands
// differently in the two, as the wind moves it (QUILL_UPDATE_REFERENCES=1 rewrites the pictures).
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace e2e;

// Where the flag's cloth is drawn, in picture rows from the top.
constexpr int CLOTH_LEFT = 250, CLOTH_RIGHT = 320, CLOTH_TOP = 150, CLOTH_BOTTOM = 200;

int clothPixelsMoved(const Picture& a, const Picture& b) {
    int moved = 0;
    for (int y = CLOTH_TOP; y < CLOTH_BOTTOM; ++y)
        for (int x = CLOTH_LEFT; x < CLOTH_RIGHT; ++x) {
            const std::size_t i = 4 * (std::size_t(y) * std::size_t(a.width) + std::size_t(x));
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most,
                                std::abs(int(a.rgba[i + std::size_t(c)]) - int(b.rgba[i + std::size_t(c)])));
            moved += most > 8 ? 1 : 0;
        }
    return moved;
}

TEST(EffectLevel, FramesOneFiftyAndFourFiftyAreAsReviewed) {
    TemporaryFolder folder("quill-fx01-pictures");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 470);
    // Paced until the last picture so the loading screen is gone; every frame drawn.
    const fs::path walk = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/fx01_walk.txt";
    variables.insert(variables.end(), {"QUILL_PROBE_FRAMES=150,450", "QUILL_PROBE_PACED=1",
                                       "QUILL_FREE_FRAMES=1", "QUILL_INPUT_SCRIPT=" + walk.string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\fx01"}, variables, folder.path(),
                    "fx01-pictures");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    const Picture first = readTarga(shots[0].string());
    const Picture second = readTarga(shots[1].string());
    EXPECT_TRUE(matchesReference("fx01_frame150", first));
    EXPECT_TRUE(matchesReference("fx01_frame450", second));
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 480);
    EXPECT_GT(clothPixelsMoved(first, second), 20);
}

} // namespace
