// The cutscene timeline, a debugging view in screen pixels (y downward): a grey axis at four
// fifths of the screen height covering the cutscene at 50 pixels per second, shifted so that the
// current time lies at the screen centre, with a tick every second (10 pixels above and below at
// every tenth second, 6 at every fifth, 3 otherwise); markers reaching 20 pixels above the axis,
// red at the oldest frame still in the ring, blue at the newest frame received and green at the
// current time; and on the axis a green and a blue marker at the stream's play and delivery
// positions. The lines are computed apart from drawing them, so they can be checked without a
// screen. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <vector>

struct eTimelineLine {
    float x0, y0, x1, y1;
    ePoint3 color;
};

struct eTimelineState {
    int frameCount = 0;
    float time = 0.0f;
    std::uint32_t nextFrameIndex = 0;
    // The stream's positions, in frames.
    float playedFrame = 0.0f;
    float deliveredFrame = 0.0f;
};

std::vector<eTimelineLine> timelineLines(const eTimelineState& state, int width, int height);
// Draws the lines over whatever the frame holds, one unit a pixel.
void drawTimelineLines(const std::vector<eTimelineLine>& lines, int width, int height);
