// The renderer's post-process chain over the frame in the colour surface.
#include "engine/app/main_loop.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_post_process.h"
#include "engine/scene/core/scene_draw.h"

#include <utility>

using namespace gfx;

namespace {

// The bloom of the bright parts: its deviation and multiplier.
constexpr float BLOOM_DEVIATION = 0.7f;
constexpr float BLOOM_MULTIPLIER = 1.1f;

void setStage(eGfxDevice* device, int stage, eGfxTexture* texture, int filter) {
    device->setTexture(stage, texture);
    device->setSamplerState(stage, SAMP_MINFILTER, std::uint32_t(filter));
    device->setSamplerState(stage, SAMP_MAGFILTER, std::uint32_t(filter));
    device->setSamplerState(stage, SAMP_MIPFILTER, FILTER_NONE);
    device->setSamplerState(stage, SAMP_ADDRESSU, ADDRESS_CLAMP);
    device->setSamplerState(stage, SAMP_ADDRESSV, ADDRESS_CLAMP);
}

void copyIntoTexture(eGfxDevice* device, eGfxSurface* source, eGfxTexture* dest) {
    eGfxSurface* surface = dest->getSurfaceLevel(0);
    device->stretchRect(source, surface, TEXF_NONE);
    surface->release();
}

} // namespace

void eDXRenderer::drawPostProcess() {
    eFXPostProcess* fx = postEffect;
    // A lost device has no targets until it is reset.
    if (!bloomEnabled() || !fx || !colorBufferTexture || !colorSurface || !postProcessSurface)
        return;
    eGfxDevice* device = context.device;

    std::uint32_t alphaBlend = device->getRenderState(RS_ALPHABLENDENABLE);
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    device->setRenderState(RS_ZENABLE, 0);
    for (int stage = 0; stage < 2; ++stage) {
        device->setSamplerState(stage, SAMP_ADDRESSU, ADDRESS_CLAMP);
        device->setSamplerState(stage, SAMP_ADDRESSV, ADDRESS_CLAMP);
    }
    device->setDepthStencilSurface(nullptr);

    // The colour-buffer texture still holds the previous frame.
    fx->drawMotionBlur(colorBufferTexture);

    // A frame drawn into a texture is read where it lies; one drawn multisampled is resolved into
    // the colour-buffer texture first.
    eGfxTexture* frame = colorSurfaceTexture;
    if (!frame) {
        device->setRenderTarget(0, postProcessSurface);
        copyIntoTexture(device, colorSurface, colorBufferTexture);
        frame = colorBufferTexture;
    }

    bool secondBlur = fx->blurAmount > 0.0f;
    fx->brightPass(frame, nullptr, brightPassTexture);
    fx->gaussBlur5x5(brightPassTexture, bloomTexture);
    // Without the second blur its texture is free: the two bloom passes go through it, so that
    // neither draws aside and copies.
    eGfxTexture* between = secondBlur ? bloomTexture : blurTexture;
    fx->bloom(bloomTexture, true, BLOOM_DEVIATION, BLOOM_MULTIPLIER, between);
    fx->bloom(between, false, BLOOM_DEVIATION, BLOOM_MULTIPLIER, bloomTexture);
    if (secondBlur) {
        fx->gaussBlur5x5(frame, blurTexture);
        // The blur's render surface lies in a texture: its bloom passes go through it rather than
        // drawing aside and copying back (the same pixels, two copies and their waits fewer).
        eGfxTexture* aside = blurRenderSurface ? blurRenderSurface->getContainer() : nullptr;
        fx->bloom(blurTexture, true, fx->blurSize, fx->blurStrength, aside);
        fx->bloom(aside, false, fx->blurSize, fx->blurStrength, blurTexture);
    }

    setStage(device, 0, frame, FILTER_POINT);
    setStage(device, 1, bloomTexture, FILTER_LINEAR);
    if (secondBlur)
        setStage(device, 2, blurTexture, FILTER_LINEAR);
    else
        device->setTexture(2, nullptr);

    int bits = 0;
    if (drawSwitches() & DRAW_SWITCH_BLOOM)
        bits |= eFXPostProcess::COMBINE_BLOOM;
    if (secondBlur)
        bits |= eFXPostProcess::COMBINE_BLUR;
    // A frame drawn into a texture is combined into the colour-buffer texture, whose previous
    // frame the motion blur has used up; the two textures then change places, so that the colour
    // surface holds the result and the colour-buffer texture this frame, as after a copy. A
    // multisampled frame, already resolved, is combined straight into the colour surface: a copy
    // into a multisampled surface is no blit on every OpenGL, and the quad covers every sample.
    eGfxSurface* combineTarget = colorSurfaceTexture ? colorBufferTexture->getSurfaceLevel(0) : nullptr;
    device->setRenderTarget(0, combineTarget ? combineTarget : colorSurface);
    state.markAllDirty();
    fx->setCombineMode(bits);
    setCurrentEffect(fx, false);
    fx->drawEffectQuad();

    if (colorSurfaceTexture) {
        std::swap(colorSurfaceTexture, colorBufferTexture);
        std::swap(colorSurface, combineTarget);
    }
    releaseAndNull(combineTarget);
    device->setRenderTarget(0, colorSurface);
    for (int stage = 0; stage < 3; ++stage)
        device->setTexture(stage, nullptr);
    device->setDepthStencilSurface(depthStencilSurface);
    device->setRenderState(RS_ZENABLE, 1);
    device->setRenderState(RS_ALPHABLENDENABLE, alphaBlend);
    state.markAllDirty();
}
