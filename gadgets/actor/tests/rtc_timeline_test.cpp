#include "gadgets/actor/rtc_timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const ePoint3 GREY(0.5f, 0.5f, 0.5f), RED(1, 0, 0), GREEN(0, 1, 0), BLUE(0, 0, 1);

// A 640 x 480 screen: the axis at y 384, 5/3 pixels a frame, the current time at x 320.
TEST(RtcTimeline, PlacesTheAxisTicksAndMarkersAroundTheCurrentTime) {
    const eTimelineState state{300, 150.0f, 200, 140.0f, 153.6f};
    const std::vector<eTimelineLine> lines = timelineLines(state, 640, 480);
    ASSERT_EQ(lines.size(), 1u + 11u + 3u + 2u);
    auto expectLine = [](const eTimelineLine& line, float x0, float y0, float x1, float y1,
                         const ePoint3& color) {
        EXPECT_NEAR(line.x0, x0, 1e-3f);
        EXPECT_NEAR(line.y0, y0, 1e-3f);
        EXPECT_NEAR(line.x1, x1, 1e-3f);
        EXPECT_NEAR(line.y1, y1, 1e-3f);
        EXPECT_EQ(line.color, color);
    };
    expectLine(lines[0], 70, 384, 570, 384, GREY);
    // Every second a tick: 10 pixels each way at every tenth second, 6 at every fifth, else 3.
    const float reaches[11] = {10, 3, 3, 3, 3, 6, 3, 3, 3, 3, 10};
    for (int second = 0; second <= 10; ++second) {
        const float x = 70.0f + 50.0f * float(second);
        expectLine(lines[1 + std::size_t(second)], x, 384 - reaches[second], x, 384 + reaches[second], GREY);
    }
    // The oldest frame in the ring (200 - 128), the newest received (199), the current time.
    expectLine(lines[12], 190, 364, 190, 384, RED);
    expectLine(lines[13], 320 + 49 * 5.0f / 3, 364, 320 + 49 * 5.0f / 3, 384, BLUE);
    expectLine(lines[14], 320, 364, 320, 384, GREEN);
    // The stream's play and delivery positions, across the axis.
    expectLine(lines[15], 320 - 10 * 5.0f / 3, 379, 320 - 10 * 5.0f / 3, 389, GREEN);
    expectLine(lines[16], 326, 379, 326, 389, BLUE);
}

TEST(RtcTimeline, TheOldestMarkerStopsAtFrameZeroAndNoFrameMeansNoNewestMarker) {
    std::vector<eTimelineLine> lines = timelineLines(eTimelineState{60, 0.0f, 50, 0.0f, 0.0f}, 640, 480);
    ASSERT_EQ(lines.size(), 1u + 3u + 3u + 2u);
    EXPECT_EQ(lines[4].color, RED);
    EXPECT_FLOAT_EQ(lines[4].x0, 320.0f);
    lines = timelineLines(eTimelineState{60, 0.0f, 0, 0.0f, 0.0f}, 640, 480);
    ASSERT_EQ(lines.size(), 1u + 3u + 2u + 2u);
    EXPECT_EQ(lines[4].color, RED);
    EXPECT_EQ(lines[5].color, GREEN);
}

} // namespace
