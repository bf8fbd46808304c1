/*
 * Runs the renderer through restarts, a device loss, a state push and pop and a presented frame,
 * and compares what the renderer and its device hold afterwards. The tests work on the global
 * DXRDR, and on displayRecord and bloomEnabled, which steer how targets and present parameters are
 * made. Tests that raise the multisampling or full-screen setting put it back to zero at their
 * end. Recovery from a loss has a fixed order: onLostDevice releases, reset revives the device,
 * onResetDevice makes the resources again.
 */
#include "engine/app/main_loop.h"
#include "engine/render/device/gfx_font.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

using namespace gfx;

namespace {

class DXRendererTest : public RenderFixture {
protected:
    eGfxDevice& device() { return *DXRDR->getDevice(); }
};

// ASSERT_NE leaves only this helper, so a null texture is reported without being dereferenced and
// the calling test goes on to its next target.
void expectSize(const eGfxTexture* texture, int width, int height, const char* name) {
    ASSERT_NE(texture, nullptr) << name;
    EXPECT_EQ(texture->getWidth(), width) << name;
    EXPECT_EQ(texture->getHeight(), height) << name;
}

} // namespace

TEST_F(DXRendererTest, PostProcessTargetsFollowTheBackBuffer) {
    stopRenderer();
    startRenderer(800, 600, true);
    // For 800 by 600 the bright pass is a quarter of each side plus 2 (200 + 2, 150 + 2), while
    // bloom and blur are an eighth (100 by 75).
    expectSize(DXRDR->brightPassTexture, 202, 152, "bright pass");
    expectSize(DXRDR->bloomTexture, 100, 75, "bloom");
    expectSize(DXRDR->blurTexture, 100, 75, "blur");
    expectSize(DXRDR->colorBufferTexture, 800, 600, "colour buffer");
    expectSize(DXRDR->whiteTexture, 2, 2, "white");
    ASSERT_NE(DXRDR->brightPassRenderSurface, nullptr);
    EXPECT_EQ(DXRDR->brightPassRenderSurface->getWidth(), 202);
    ASSERT_NE(DXRDR->blurRenderSurface, nullptr);
    EXPECT_EQ(DXRDR->blurRenderSurface->getHeight(), 75);
    EXPECT_EQ(DXRDR->colorSurface->getWidth(), 800);
    EXPECT_EQ(DXRDR->depthStencilSurface->getHeight(), 600);

    // Without post-processing only the depth-stencil, post-process and colour surfaces and the
    // white texture exist.
    stopRenderer();
    startRenderer(96, 72, false);
    EXPECT_EQ(DXRDR->brightPassTexture, nullptr);
    EXPECT_EQ(DXRDR->bloomTexture, nullptr);
    EXPECT_EQ(DXRDR->blurTexture, nullptr);
    EXPECT_EQ(DXRDR->colorBufferTexture, nullptr);
    EXPECT_EQ(DXRDR->brightPassRenderSurface, nullptr);
    EXPECT_EQ(DXRDR->blurRenderSurface, nullptr);
    EXPECT_NE(DXRDR->depthStencilSurface, nullptr);
    EXPECT_NE(DXRDR->postProcessSurface, nullptr);
    EXPECT_NE(DXRDR->colorSurface, nullptr);
    EXPECT_NE(DXRDR->whiteTexture, nullptr);

    // The colour surface takes the configured multisampling when the device has it, none
    // otherwise (and the setting follows).
    for (int samples : {4, 3}) {
        // The sample count is taken when the targets are made, so each value needs a release and a
        // new creation. 4 stays 4 on the surface and in the record; 3 becomes 0 in both.
        DXRDR->releasePostProcessTargets();
        displayRecord.multiSampleType = samples;
        DXRDR->createPostProcessTargets();
        EXPECT_EQ(DXRDR->colorSurface->getMultiSampleType(), samples == 4 ? 4 : 0);
        EXPECT_EQ(displayRecord.multiSampleType, samples == 4 ? 4 : 0);
    }
    displayRecord.multiSampleType = 0;
}

TEST_F(DXRendererTest, PresentParametersFollowTheDisplayRecord) {
    // The first four fields are the settings, the last four the parameters expected from them.
    // Bloom rules out multisampling: 4 samples with bloom give 0, the same 4 without it stay 4.
    struct Case {
        bool fullScreen;
        bool bloom;
        bool vsync;
        int multiSample;
        int format;
        std::uint32_t refresh;
        int samples;
        std::uint32_t interval;
    } cases[] = {
        {false, true, false, 4, FMT_X8R8G8B8, 0, 0, PRESENT_INTERVAL_IMMEDIATE},
        {false, false, true, 4, FMT_X8R8G8B8, 0, 4, PRESENT_INTERVAL_ONE},
        {true, true, false, 2, FMT_A8R8G8B8, 75, 0, PRESENT_INTERVAL_IMMEDIATE},
    };
    for (const Case& c : cases) {
        displayRecord.fullScreen = c.fullScreen;
        // The record asks for 75 Hz in every case, but only the full-screen case passes it on; a
        // windowed one must give 0.
        displayRecord.refreshRate = 75;
        displayRecord.verticalSync = c.vsync;
        displayRecord.multiSampleType = c.multiSample;
        bloomEnabled = c.bloom;
        DXRDR->fillPresentParameters();
        const PresentParameters& p = DXRDR->presentParameters;
        EXPECT_EQ(p.backBufferFormat, c.format);
        EXPECT_EQ(p.fullScreenRefreshRate, c.refresh);
        EXPECT_EQ(p.multiSampleType, c.samples);
        EXPECT_EQ(p.presentationInterval, c.interval);
        EXPECT_EQ(p.windowed, !c.fullScreen);
        EXPECT_EQ(p.backBufferCount, 3u);
        EXPECT_TRUE(p.enableAutoDepthStencil);
        EXPECT_EQ(p.autoDepthStencilFormat, FMT_D24S8);
    }
    displayRecord.fullScreen = 0;
    displayRecord.multiSampleType = 0;
}

TEST_F(DXRendererTest, ALostDeviceResetsOnlyAfterItsResourcesAreReleased) {
    DXRDR->simulateDeviceLoss();
    // The same call answers differently the second time: the first answer after the loss is
    // ERR_DEVICE_LOST, the next ERR_DEVICE_NOT_RESET. Another query placed before these two would
    // shift both expectations.
    EXPECT_EQ(device().testCooperativeLevel(), ERR_DEVICE_LOST);
    EXPECT_EQ(device().testCooperativeLevel(), ERR_DEVICE_NOT_RESET);
    EXPECT_TRUE(DXRDR->isDeviceLost());
    // A reset while the default-pool targets are alive fails and leaves the device lost.
    EXPECT_EQ(DXRDR->reset(), ERR_INVALID_CALL);
    EXPECT_EQ(device().testCooperativeLevel(), ERR_DEVICE_NOT_RESET);
    DXRDR->onLostDevice();
    EXPECT_EQ(DXRDR->whiteTexture, nullptr);
    EXPECT_EQ(DXRDR->eventQuery, nullptr);
    // The count of resources that depend on the device has to reach 0 here, otherwise the reset
    // below fails as the one above did.
    EXPECT_EQ(device().getDeviceDependentCount(), 0);
    EXPECT_EQ(DXRDR->reset(), OK);
    DXRDR->onResetDevice();
    EXPECT_EQ(device().testCooperativeLevel(), OK);
    EXPECT_NE(DXRDR->whiteTexture, nullptr);
    EXPECT_NE(DXRDR->eventQuery, nullptr);
    EXPECT_NE(DXRDR->colorSurface, nullptr);
    // The font has its glyphs again: text measures and draws.
    eRect rect{0, 0, 1, 1};
    // DT_CALCRECT measures the text and writes its extent into rect, so the right edge grows from
    // 1 to 16.
    EXPECT_EQ(DXRDR->getFont()->drawText("ab", -1, &rect, eGfxFont::DT_CALCRECT, 0xFFFFFFFF), 14);
    EXPECT_EQ(rect.right, 16);
}

TEST_F(DXRendererTest, PushAndPopRestoreTheEmulationStateExactly) {
    eRenderState& state = DXRDR->state;
    DXRDR->setCurrentEffect(DXRDR->getFFPEffect(), true);
    state.fogStart = 3.0f;
    state.dirty = 0x123;
    // This goes straight to the device and not into the state record, so only the saved state
    // block can bring it back after the pop.
    device().setRenderState(RS_ZFUNC, CMP_GREATER);
    eRenderState saved = state;
    // Even with a mask of 0 the push saves the fog, dirty bits, lights, effect and device state
    // that are checked below.
    glPushAttrib(0);
    state.fogStart = 9.0f;
    state.dirty = 0x7FF;
    state.lights[2].enabled = 1;
    DXRDR->setCurrentEffect(nullptr, false);
    device().setRenderState(RS_ZFUNC, CMP_NEVER);
    glPopAttrib();
    EXPECT_EQ(state.fogStart, 3.0f);
    // The dirty mask must return as exactly 0x123. A pop that marked everything dirty, or nothing,
    // would lose track of which values still have to be sent.
    EXPECT_EQ(state.dirty, 0x123u);
    EXPECT_EQ(state.lights[2].enabled, 0);
    EXPECT_EQ(state.effect.get(), saved.effect.get());
    EXPECT_EQ(state.autoBegin, 1);
    EXPECT_EQ(device().getRenderState(RS_ZFUNC), std::uint32_t(CMP_GREATER));
    EXPECT_TRUE(DXRDR->context.savedStateBlocks().empty());
    EXPECT_EQ(DXRDR->context.savedStateCount(), 0);
}

TEST_F(DXRendererTest, APopAfterDeviceLossRestoresTheRecordWithoutItsBlock) {
    device().setRenderState(RS_ZFUNC, CMP_GREATER);
    DXRDR->state.fogEnd = 4.0f;
    glPushAttrib(0);
    DXRDR->state.fogEnd = 8.0f;
    DXRDR->onLostDevice();
    // The loss drops the saved state block but keeps its entry on the stack, so the pop still
    // finds the record and brings fogEnd back from 8 to 4.
    EXPECT_EQ(DXRDR->context.savedStateBlocks().back(), nullptr);
    glPopAttrib();
    EXPECT_EQ(DXRDR->state.fogEnd, 4.0f);
    // The resources released by onLostDevice are made again so that the renderer is whole when the
    // test ends.
    DXRDR->reset();
    DXRDR->onResetDevice();
}

TEST_F(DXRendererTest, WithPostProcessingFramesDrawIntoTheColourBufferUntilPresented) {
    stopRenderer();
    startRenderer(96, 72, true);
    beginFrame(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(DXRDR->isDrawingToColorBuffer());
    eGfxSurface* target = nullptr;
    device().getRenderTarget(0, &target);
    EXPECT_EQ(target, DXRDR->getColorSurface());
    // getRenderTarget hands out a counted reference, which has to be given back or the surface
    // would outlive its release.
    target->release();
    DXRDR->presentFrame();
    EXPECT_FALSE(DXRDR->isDrawingToColorBuffer());
    EXPECT_FALSE(isSceneBegun());
    EXPECT_EQ(device().getCounters().presents, 1);
    // The colour buffer was copied onto the back buffer.
    Picture picture = readPicture();
    // The frame was cleared to red and nothing else was drawn, so a red pixel on the back buffer
    // can only have come from the colour buffer.
    EXPECT_EQ(picture.at(10, 10)[0], 255);
    EXPECT_EQ(picture.at(10, 10)[1], 0);
}
