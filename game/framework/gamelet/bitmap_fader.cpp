#include "game/framework/gamelet/bitmap_fader.h"

#include "engine/app/main_loop.h"
#include "engine/app/pad_frame.h"
#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/window/pads.h"
#include "engine/window/timer.h"
#include "lang/ref.h"

#include <algorithm>

float fadeCover(float t, float fadeIn, float hold, float fadeOut) {
    if (t < fadeIn)
        return 1.0f - t / fadeIn;
    if (t < fadeIn + hold)
        return 0.0f;
    return fadeOut > 0.0f ? std::min(1.0f, (t - fadeIn - hold) / fadeOut) : 1.0f;
}

float easeFade(float f) {
    f = std::clamp(f, 0.0f, 1.0f);
    return f * f * (3.0f - 2.0f * f);
}

namespace {

// Channels the clear and a drawn cover turn into the same bytes.
bool isPlainLevel(const ePoint3& color) {
    for (float channel : {color.x, color.y, color.z})
        if (channel != 0.0f && channel != 1.0f)
            return false;
    return true;
}

void drawStep(eMaterial* picture, const eBitmap* bitmap, bool keepAspect, const ePoint3& color, float cover) {
    if (!isDisplayUp()) {
        sleepMilliseconds(16);
        return;
    }
    // Steps come as the main loop's frames do; one nobody can see is not drawn.
    paceFrame();
    if (isFrameHidden())
        return;
    eDrawContext* context = renderLink().drawContext();
    if (!context)
        return;
    // A whole cover of black or white (the fades' colours) over the whole window is the cleared
    // frame itself, alpha included: a fade's first step presents without building a program.
    const bool plainCover =
        cover >= 1.0f && isPlainLevel(color) && getLetterboxBarX() == 0 && getLetterboxBarY() == 0;
    if (plainCover)
        clearScreen(color.x, color.y, color.z, 1.0f);
    else
        clearScreen(0.0f, 0.0f, 0.0f);
    float width = float(getViewportWidth());
    float height = float(getViewportHeight());
    context->begin(nullptr);
    context->begin2D(0.0f, width, height, 0.0f);
    glDisable(GL_CULL_FACE);
    // Under a whole cover the picture cannot show: not drawing it keeps the first step (a fade
    // starts covered) from building the textured drawing program before anything is presented.
    if (picture && cover < 1.0f) {
        float w = width;
        float h = height;
        if (keepAspect && bitmap->getHeight() > 0) {
            float aspect = float(bitmap->getWidth()) / float(bitmap->getHeight());
            w = std::min(width, height * aspect);
            h = w / aspect;
        }
        context->setMaterial(picture, 0);
        drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, (width - w) / 2, (height - h) / 2, w, h);
    }
    if (!plainCover) {
        eRef<eMaterial> veil(new eMaterial());
        veil->flags = eMaterial::TWO_SIDED | eMaterial::TM_BLEND << 1;
        context->setMaterial(veil.get(), 0);
        drawColoredRect(color, cover, 0.0f, 0.0f, width, height);
    }
    context->end2D();
    context->end();
    endOfFrame();
}

} // namespace

void eBitmapFader::reset() {
    colorFrom = ePoint3(0.0f, 0.0f, 0.0f);
    colorTo = ePoint3(1.0f, 1.0f, 1.0f);
    keepColor = false;
}

bool eBitmapFader::run(eBitmap* bitmap, float fadeIn, float hold, float fadeOut, float minTime,
                       bool keepAspect) {
    eRef<eMaterial> picture = bitmap ? new eMaterial(bitmap) : nullptr;
    if (picture) {
        picture->flags = eMaterial::TWO_SIDED;
        // Shown at about its own size: no mip levels to build before the first picture.
        picture->layers[0]->flags |= eTexture::NO_MIPMAPS;
    }
    bool released = false;
    bool skipped = false;
    ePoint3 color = colorFrom;
    for (float t = 0.0f;;) {
        std::int64_t start = getTimeStamp();
        if (t >= fadeIn)
            color = colorTo;
        float cover = easeFade(fadeCover(t, fadeIn, hold, fadeOut));
        drawStep(picture.get(), bitmap, keepAspect, color, cover);
        updatePads();
        if (!isPadButtonDown(SKIP_BUTTON)) {
            released = true;
        } else if (t > minTime && released) {
            skipped = true;
            break;
        }
        if (t > 0.0f && cover >= 1.0f)
            break;
        // A step too short for the clock still moves the run on.
        t += std::max(getSecondsSince(start), 0.001f);
    }
    if (keepColor)
        colorFrom = colorTo;
    return skipped;
}
