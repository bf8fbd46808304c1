/*
 * Turns a snapshot of the playback into coloured lines in screen space, then draws them in
 * immediate mode. timelineLines maps frame numbers to pixels around the current time and makes no
 * GL call; drawTimelineLines takes its result, with the same width and height, under a pixel
 * projection and puts both matrices back afterwards. The order of the list is the drawing order.
 */
#include "gadgets/actor/rtc_timeline.h"

#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "gadgets/actor/rtc_header.h"

#include <algorithm>

namespace {

constexpr float PIXELS_PER_SECOND = 50.0f;
constexpr float FRAMES_PER_SECOND = 30.0f;
constexpr float MARKER_HEIGHT = 20.0f;
constexpr float STREAM_MARKER_HALF = 5.0f;
const ePoint3 GREY(0.5f, 0.5f, 0.5f);
const ePoint3 RED(1.0f, 0.0f, 0.0f);
const ePoint3 GREEN(0.0f, 1.0f, 0.0f);
const ePoint3 BLUE(0.0f, 0.0f, 1.0f);

} // namespace

std::vector<eTimelineLine> timelineLines(const eTimelineState& state, int width, int height) {
    const float axis = float(height) * 4.0f / 5.0f;
    const float centre = float(width) / 2.0f;
    auto x = [&](float frame) {
        // With width 800 and time 60, frame 90 lands at 400 + 30 * 50 / 30 = 450.
        return centre + (frame - state.time) * PIXELS_PER_SECOND / FRAMES_PER_SECOND;
    };
    std::vector<eTimelineLine> lines;
    lines.push_back({x(0.0f), axis, x(float(state.frameCount)), axis, GREY});
    for (int frame = 0, second = 0; frame <= state.frameCount; frame += int(FRAMES_PER_SECOND), ++second) {
        // A tenth second also divides by 5, so it is tested first.
        const float reach = second % 10 == 0 ? 10.0f : second % 5 == 0 ? 6.0f : 3.0f;
        lines.push_back({x(float(frame)), axis - reach, x(float(frame)), axis + reach, GREY});
    }
    auto marker = [&](float frame, const ePoint3& color) {
        lines.push_back({x(frame), axis - MARKER_HEIGHT, x(frame), axis, color});
    };
    // Signed 64-bit arithmetic keeps a ring that is not yet full from wrapping below zero: a next
    // frame of 50 gives 0, 200 gives 72.
    const std::int64_t oldest =
        std::max<std::int64_t>(std::int64_t(state.nextFrameIndex) - eRtcHeader::RING_FRAMES, 0);
    marker(float(oldest), RED);
    if (state.nextFrameIndex > 0)
        marker(float(state.nextFrameIndex - 1), BLUE);
    marker(state.time, GREEN);
    for (const auto& [frame, color] :
         {std::pair{state.playedFrame, GREEN}, std::pair{state.deliveredFrame, BLUE}})
        lines.push_back({x(frame), axis - STREAM_MARKER_HALF, x(frame), axis + STREAM_MARKER_HALF, color});
    return lines;
}

void drawTimelineLines(const std::vector<eTimelineLine>& lines, int width, int height) {
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->setMaterial(nullptr, 0);
    glPushAttrib(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The half-pixel shift puts whole coordinates on pixel centres; passing the larger value as
    // bottom makes y run downward.
    glOrtho(-0.5f, float(width) - 0.5f, float(height) - 0.5f, -0.5f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_LINES_CODE);
    for (const eTimelineLine& line : lines) {
        glColor3f(line.color.x, line.color.y, line.color.z);
        glVertex2f(line.x0, line.y0);
        glVertex2f(line.x1, line.y1);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
