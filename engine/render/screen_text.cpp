/*
 * Puts text on the screen and maps world points to screen positions. drawScreenText sets up a
 * projection of one unit a pixel, draws an optional black box and calls drawString, which projects
 * the position itself and hands the text to the renderer's font in viewport pixels. Colour,
 * alignment and background are file-level settings that last until changed, so altering them
 * affects later text too.
 */
#include "engine/render/screen_text.h"

#include "engine/app/main_loop.h"
#include "engine/render/device/gfx_font.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int CHARACTER_WIDTH = 8;

bool theOrtho2DDepthSwitch = false;

// With 1 the text ends at the point, with 2 it is centred there, and with other values it starts
// there.
int theTextAlign = 0;
bool theBackground = true;
ePoint3 theTextColor(1.0f, 1.0f, 0.0f);

} // namespace

void setOrtho2DDepthSwitch(bool on) {
    theOrtho2DDepthSwitch = on;
}

int setTextAlign(int mode) {
    // The return value is the new mode, not the previous one, so it cannot be used to restore the
    // old alignment.
    theTextAlign = mode;
    return mode;
}

void drawString(int x, int y, const char* text) {
    eGfxDevice* device = DXRDR->getDevice();
    eGfxFont* font = DXRDR->getFont();
    if (!device || !font)
        return;
    gfx::Viewport viewport = device->getViewport();
    const eMatrix4& modelView = DXRDR->state.worldView;
    ePoint3 point(float(x), float(y), 0.0f);
    if (modelView.transformPoint(point).z > 0.0f)
        return;
    // Projected as world through the model-view, no view, then the projection.
    ePoint4 clip =
        DXRDR->state.projection.transform(modelView.transform(ePoint4(point.x, point.y, 0.0f, 1.0f)));
    float nx = clip.x / clip.w;
    float ny = clip.y / clip.w;
    // In an 800 by 600 viewport at 0, 0, an nx of 0.25 and an ny of 0.5 give px 500 and py 150; y
    // is flipped because pixels count downwards.
    int px = int(std::ceil(float(viewport.x) + (1.0f + nx) * float(viewport.width) / 2.0f));
    int py = int(std::ceil(float(viewport.y) + (1.0f - ny) * float(viewport.height) / 2.0f));

    const float* c = getCurrentColor();
    // Components are read on a scale of 0 to 255: 127.9 is cut to 127, and 300 is held at 255.
    auto channel = [](float v) {
        float unit = float(int(v)) / 255.0f;
        int byte = int(std::lround(unit * 255.0f));
        return std::uint32_t(byte < 0 ? 0 : byte > 255 ? 255 : byte);
    };
    std::uint32_t color = gfx::packArgb(channel(c[3]), channel(c[0]), channel(c[1]), channel(c[2]));

    eRect rect{px, py, px + 1, py + 1};
    // DT_CALCRECT only sizes rect and draws nothing. The shift that follows puts the lower edge on
    // the point: with py 100 and a height of 16, the text spans 84 to 100.
    font->drawText(text, -1, &rect, eGfxFont::DT_CALCRECT, color);
    int height = rect.bottom - rect.top;
    int width = rect.right - rect.left;
    rect.top -= height;
    rect.bottom -= height;
    if (theTextAlign == 1) {
        rect.left -= width;
        rect.right -= width;
    } else if (theTextAlign == 2) {
        rect.left -= width / 2;
        rect.right -= width / 2;
    }
    font->drawText(text, -1, &rect, eGfxFont::DT_NOCLIP, color);
}

void drawScreenText(int x, int y, const char* text) {
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->setMaterial(nullptr, 0);
    glPushAttrib(0);
    int w = getViewportWidth();
    int h = getViewportHeight();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit a pixel, y downward, pixel centres on whole numbers.
    glOrtho(-0.5f, float(w) - 0.5f, float(h) - 0.5f, -0.5f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    // The y argument counts up from the bottom of the window, while the projection counts down:
    // with a height of 600, y 8 becomes 592.
    int top = h - y;
    if (theBackground) {
        int length = int(std::strlen(text));
        // The box assumes 8 pixels a character: 5 characters at x 8 give a box from -4 to 52.
        int left = x - CHARACTER_WIDTH - 4;
        int right = x + CHARACTER_WIDTH * length + 4;
        glColor3f(0.0f, 0.0f, 0.0f);
        glBegin(GL_TRIANGLES_CODE);
        glVertex2i(left, top + 7);
        glVertex2i(right, top + 7);
        glVertex2i(right, top - 17);
        glVertex2i(right, top - 17);
        glVertex2i(left, top - 17);
        glVertex2i(left, top + 7);
        glEnd();
    }
    glColor3fv(theTextColor);
    drawString(x, top - 1, text);
    // The model-view matrix is popped first because its stack is still the selected one.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void drawScreenTextf(int x, int y, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, and the buffer is still terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    drawScreenText(x, y, buffer);
}

void setScreenTextBackground(bool on) {
    theBackground = on;
}

void setScreenTextColor(const ePoint3& color) {
    theTextColor = color;
}

void setScreenTextColor3f(float r, float g, float b) {
    theTextColor = ePoint3(r, g, b);
}

void resetScreenTextColor() {
    theTextColor = ePoint3(1.0f, 1.0f, 0.0f);
}

int exchangeDepthFunc(int func) {
    glDepthFunc(func);
    // The answer depends on the switch alone, not on func or on the depth function in force
    // before.
    return theOrtho2DDepthSwitch ? 8 : 4;
}

void clearDepthBuffer() {
    glPushAttrib(0);
    // glClear leaves the depth buffer alone while depth writes are masked off, so the mask has to
    // be opened first.
    glDepthMask(true);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glPopAttrib();
}

bool projectToScreen(ePoint3& point, float limit) {
    eDrawContext* context = eDrawContext::getCurrent();
    const eMatrix4 view = context ? context->matrices.bottom().matrix : eMatrix4::identity();
    ePoint4 v = view.transform(ePoint4(point.x, point.y, point.z, 1.0f));
    ePoint4 c = lastProjection().transform(v);
    // Rejects points behind the camera or very near it before the division; on either failure
    // point keeps its world position.
    if (c.w < 1.0f)
        return false;
    float nx = c.x / c.w;
    float ny = c.y / c.w;
    if (std::fabs(nx) > limit || std::fabs(ny) > limit)
        return false;
    point =
        ePoint3((nx + 1.0f) / 2.0f * virtualScreenWidth(), (1.0f - ny) / 2.0f * virtualScreenHeight(), 0.0f);
    return true;
}

bool projectToScreenEased(ePoint3& point, float limit) {
    eDrawContext* context = eDrawContext::getCurrent();
    const eMatrix4 view = context ? context->matrices.bottom().matrix : eMatrix4::identity();
    ePoint4 v = view.transform(ePoint4(point.x, point.y, point.z, 1.0f));
    ePoint4 c = lastProjection().transform(v);
    // Nearer than depth 100 the marker slides towards the bottom edge, so it never flies off the
    // screen as the point passes the camera.
    float f = (std::clamp(c.w, 1.0f, 100.0f) - 1.0f) / 99.0f;
    // At c.w of 1 or less f is 0, so x is c.x / 100 and y is -1, the bottom edge. At 50.5 f is
    // 0.5, halfway, and from 100 on the result is the plain perspective division.
    float w = c.w > 1.0f ? c.w : 1.0f;
    float x = c.x / 100.0f + (c.x / w - c.x / 100.0f) * f;
    float y = -1.0f + (c.y / w + 1.0f) * f;
    bool inside = std::fabs(x) <= limit && std::fabs(y) <= limit;
    // Unlike in projectToScreen, point is overwritten even when the result is false.
    point =
        ePoint3((x + 1.0f) / 2.0f * virtualScreenWidth(), (1.0f - y) / 2.0f * virtualScreenHeight(), c.z / w);
    return inside;
}
