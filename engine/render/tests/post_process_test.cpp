#include "engine/app/render_link.h"
#include "engine/render/device/gfx_device.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/render/fx_post_process.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/post_process_samples.h"
#include "engine/render/quads.h"
#include "engine/render/tests/gl_texels.h"
#include "engine/render/tests/strict_blits.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/window/window.h"
#include "script/runtime/gadgets/float_value.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// How far a value is from the nearest multiple of a step, in steps.
float offMultiple(float value, float step) {
    float n = value / step;
    return std::fabs(n - std::round(n));
}

class PostProcessTest : public RenderFixture {
protected:
    // The renderer starts in each test, with or without post-processing; the application reaches
    // the chain through the installed renderer link.
    void SetUp() override { installDXRenderer(); }
    void TearDown() override {
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    eFXPostProcess& fx() { return *DXRDR->getPostEffect(); }
    eGfxDevice& device() { return *DXRDR->getDevice(); }

    float value(FxHandle parameter) {
        float v[4] = {};
        fx().getFx()->getFloats(parameter, v, 4);
        return v[0];
    }

    // A frame (the one before presented) of a bright square on dark, drawn in 2D.
    void drawSquareFrame(float x, float y, float size) {
        if (isSceneBegun())
            DXRDR->presentFrame(false);
        beginFrame(0.05f, 0.05f, 0.1f);
        context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawTexturedRect(x, y, size, size);
        context->end2D();
    }

    // The chain as the application runs it after the scene.
    void postProcess() { renderLink().drawPostProcess(); }
};

} // namespace

TEST(PostProcessSamples, OffsetTablesStepInTexels) {
    postprocess::SampleTable offsets = {};
    postprocess::fill2x2Offsets(100, 50, offsets);
    const float expected2x2[4][2] = {{-0.015f, -0.03f}, {-0.015f, 0.01f}, {0.005f, -0.03f}, {0.005f, 0.01f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(offsets[i][0], expected2x2[i][0]) << i;
        EXPECT_FLOAT_EQ(offsets[i][1], expected2x2[i][1]) << i;
    }
    postprocess::fill3x3Offsets(10, 20, offsets);
    EXPECT_FLOAT_EQ(offsets[0][0], -0.1f);
    EXPECT_FLOAT_EQ(offsets[0][1], -0.05f);
    EXPECT_FLOAT_EQ(offsets[5][0], 0.0f);
    EXPECT_FLOAT_EQ(offsets[5][1], 0.05f);
    postprocess::fill4x4Offsets(10, 20, offsets);
    EXPECT_FLOAT_EQ(offsets[0][0], -0.15f);
    EXPECT_FLOAT_EQ(offsets[7][0], -0.05f);
    EXPECT_FLOAT_EQ(offsets[7][1], 0.075f);
    EXPECT_FLOAT_EQ(offsets[15][1], 0.075f);
}

TEST(PostProcessSamples, GaussianWeightsOfTheDiamondAddUpToTheMultiplier) {
    postprocess::SampleTable offsets = {};
    postprocess::SampleTable weights = {};
    // A marker past the 13 entries stays as it was.
    weights[13][0] = 7.0f;
    postprocess::fillGaussian5x5(100, 75, 2.0f, 1.0f, offsets, weights);
    float sum = 0.0f;
    for (int i = 0; i < 13; ++i) {
        float x = offsets[i][0] * 100.0f;
        float y = offsets[i][1] * 75.0f;
        EXPECT_LE(std::fabs(x) + std::fabs(y), 2.0f + 1e-4f) << i;
        EXPECT_FLOAT_EQ(weights[i][0], weights[i][3]) << i;
        sum += weights[i][0];
    }
    EXPECT_NEAR(sum, 2.0f, 1e-5f);
    // The centre (entry 6) weighs most; the first entry is (-2, 0).
    EXPECT_FLOAT_EQ(offsets[6][0], 0.0f);
    EXPECT_FLOAT_EQ(offsets[0][0], -0.02f);
    EXPECT_GT(weights[6][0], weights[5][0]);
    EXPECT_EQ(weights[13][0], 7.0f);
}

TEST(PostProcessSamples, BloomTableIsSymmetricWithOpaqueWeights) {
    postprocess::SampleTable offsets = {};
    postprocess::SampleTable weights = {};
    postprocess::fillBloom(100, 75, 0.0f, 0.7f, 1.1f, offsets, weights);
    EXPECT_FLOAT_EQ(weights[0][0], 1.1f * postprocess::gaussian(0.0f, 0.0f, 0.7f));
    for (int i = 1; i < 8; ++i) {
        EXPECT_FLOAT_EQ(offsets[i][0], float(i) / 100.0f) << i;
        EXPECT_FLOAT_EQ(offsets[i + 7][0], -offsets[i][0]) << i;
        EXPECT_EQ(weights[i + 7][1], weights[i][1]) << i;
        EXPECT_EQ(weights[i][3], 1.0f) << i;
        EXPECT_LT(weights[i][0], weights[i - 1][0]) << i;
    }
    postprocess::fillBloom(100, 75, std::acos(-1.0f) / 2.0f, 0.7f, 1.1f, offsets, weights);
    EXPECT_NEAR(offsets[3][0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(offsets[3][1], 3.0f / 75.0f);
}

TEST_F(PostProcessTest, EveryTechniqueLinks) {
    startRenderer(WIDTH, HEIGHT, true);
    for (int i = 0; i < eFXPostProcess::TECHNIQUE_COUNT; ++i) {
        FxHandle technique = fx().getTechniqueHandle(eFXPostProcess::eTechnique(i));
        ASSERT_NE(technique, nullptr) << eFXPostProcess::TECHNIQUE_NAMES[i];
        EXPECT_NE(fx().getFx()->getPassProgram(technique, 0), nullptr) << eFXPostProcess::TECHNIQUE_NAMES[i];
    }
    // Binding resets the tuning values.
    EXPECT_EQ(fx().blurSize, 1.5f);
    EXPECT_EQ(fx().blurStrength, 1.0f);
    EXPECT_EQ(fx().motionBlurAmount, 1.0f);
}

TEST_F(PostProcessTest, BloomOffsetsAt800x600AreWholeTexelsOfTheBloomTexture) {
    startRenderer(800, 600, true);
    beginFrame(0.0f, 0.0f, 0.0f);
    // The first bloom step (horizontal) as the chain runs it: whole hundredths across.
    fx().bloom(DXRDR->bloomTexture, true, 0.7f, 1.1f, DXRDR->bloomTexture);
    float horizontal[4] = {};
    for (int i = 1; i < 15; ++i) {
        fx().getFx()->getFloats(fx().getSampleOffset(i), horizontal, 4);
        EXPECT_LT(offMultiple(horizontal[0], 1.0f / 100.0f), 1e-4f) << i;
        EXPECT_NE(horizontal[0], 0.0f) << i;
        EXPECT_EQ(horizontal[1], 0.0f) << i;
    }
    // After the whole chain the tables hold its last step, the vertical bloom: whole 75ths down.
    postProcess();
    float vertical[4] = {};
    for (int i = 1; i < 15; ++i) {
        fx().getFx()->getFloats(fx().getSampleOffset(i), vertical, 4);
        EXPECT_LT(offMultiple(vertical[1], 1.0f / 75.0f), 1e-4f) << i;
        EXPECT_NE(vertical[1], 0.0f) << i;
    }
}

// Between textures of one size the bloom reads its taps at whole texel offsets; it must give the
// bytes of the table-driven technique over noise, both ways, edges (where taps clamp) included, at
// the fixture's tiny bloom texture and at 800 x 600's.
TEST_F(PostProcessTest, TheBloomBetweenTexturesOfOneSizeGivesTheBytesOfTheTableDrivenOne) {
    for (auto [width, height] : {std::pair{WIDTH, HEIGHT}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        startRenderer(width, height, true);
        eGfxTexture* axis = DXRDR->blurTexture;
        eGfxTexture* table = DXRDR->bloomTexture;
        const int w = table->getLevelWidth(0);
        const int h = table->getLevelHeight(0);
        eGfxTexture* noise = nullptr;
        ASSERT_EQ(device().createTexture(w, h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &noise), OK);
        std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
        std::mt19937 random{std::uint32_t(width)};
        for (std::uint8_t& byte : pixels)
            byte = std::uint8_t(random());
        noise->uploadLevel(0, pixels.data());
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "across" : "down");
            fx().bloom(noise, horizontal, 0.7f, 1.1f, axis);
            EXPECT_STREQ(fx().getFx()->getTechniqueName(fx().getCurrentTechnique()),
                         horizontal ? "tqHDRBloomAcross" : "tqHDRBloomDown");
            // The general technique with the table that pass left, into the other texture.
            eGfxSurface* saved = nullptr;
            device().getRenderTarget(0, &saved);
            eGfxSurface* surface = table->getSurfaceLevel(0);
            device().setRenderTarget(0, surface);
            device().setTexture(0, noise);
            device().setSamplerState(0, SAMP_MINFILTER, FILTER_POINT);
            device().setSamplerState(0, SAMP_MAGFILTER, FILTER_POINT);
            fx().setTechnique(fx().getTechniqueHandle(eFXPostProcess::TQ_HDR_BLOOM));
            fx().drawEffectQuad();
            device().setTexture(0, nullptr);
            device().setRenderTarget(0, saved);
            releaseAndNull(saved);
            surface->release();
            std::vector<std::uint8_t> expected = glTexels(table->getGLName(), 0, w, h);
            EXPECT_NE(expected, glTexels(noise->getGLName(), 0, w, h));
            EXPECT_EQ(glTexels(axis->getGLName(), 0, w, h), expected);
        }
        noise->release();
        stopRenderer();
    }
}

TEST_F(PostProcessTest, CombineFollowsBlurAmountAndTheBloomSwitch) {
    startRenderer(WIDTH, HEIGHT, true);
    struct Case {
        float blurAmount;
        bool bloomSwitch;
        const char* technique;
        float sentAmount;
        float blurr;
        float bloom;
        int passes;
    } cases[] = {
        {0.0f, true, "tqPostProcessCombineNoBlurr", 0.0f, 0.0f, 1.0f, 5},
        {-0.5f, true, "tqPostProcessCombineNoBlurr", 0.0f, 0.0f, 1.0f, 5},
        {0.25f, true, "tqHDRToneMapping", 0.25f, 1.0f, 1.0f, 8},
        {3.0f, true, "tqHDRToneMapping", 1.0f, 1.0f, 1.0f, 8},
        // The bloom textures are still worked out without the switch.
        {0.0f, false, "tqPostProcessCombineNoBlurr", 0.0f, 0.0f, 0.0f, 5},
    };
    std::uint32_t savedSwitches = drawSwitches();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blurAmount) + (c.bloomSwitch ? " bloom" : " no bloom"));
        fx().blurAmount = c.blurAmount;
        setDrawSwitch(DRAW_SWITCH_BLOOM, c.bloomSwitch);
        drawSquareFrame(30.0f, 20.0f, 30.0f);
        device().resetCounters();
        postProcess();
        EXPECT_EQ(device().getCounters().draws, c.passes);
        EXPECT_STREQ(fx().getFx()->getTechniqueName(fx().getCurrentTechnique()), c.technique);
        EXPECT_FLOAT_EQ(value(fx().blurrAmount), c.sentAmount);
        EXPECT_EQ(value(fx().blurrOn), c.blurr);
        EXPECT_EQ(value(fx().bloomOn), c.bloom);
        // Everything is put back for the overlay: the colour surface with its depth buffer, no
        // textures, depth test on.
        eGfxSurface* target = nullptr;
        device().getRenderTarget(0, &target);
        EXPECT_EQ(target, DXRDR->colorSurface);
        releaseAndNull(target);
        eGfxSurface* depth = nullptr;
        device().getDepthStencilSurface(&depth);
        EXPECT_EQ(depth, DXRDR->depthStencilSurface);
        releaseAndNull(depth);
        for (int stage = 0; stage < 3; ++stage)
            EXPECT_EQ(device().getTexture(stage), nullptr) << stage;
        EXPECT_EQ(device().getRenderState(RS_ZENABLE), 1u);
    }
    setDrawSwitches(savedSwitches);
    fx().blurAmount = 0.0f;
}

TEST_F(PostProcessTest, MotionBlurDrawsOnlyBelowOne) {
    startRenderer(WIDTH, HEIGHT, true);
    for (float amount : {1.0f, 1.5f, 0.5f}) {
        fx().motionBlurAmount = amount;
        drawSquareFrame(30.0f, 20.0f, 30.0f);
        device().resetCounters();
        postProcess();
        EXPECT_EQ(device().getCounters().draws, amount < 1.0f ? 6 : 5) << amount;
    }
    // With no scene the frame step is one: the old frame keeps half.
    EXPECT_FLOAT_EQ(value(fx().motionBlurFactor), 0.5f);
    EXPECT_EQ(device().getRenderState(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(device().getRenderState(RS_DESTBLEND), std::uint32_t(BLEND_ZERO));
}

TEST_F(PostProcessTest, OffTouchesNothing) {
    startRenderer(WIDTH, HEIGHT, false);
    fx().motionBlurAmount = 0.5f;
    drawSquareFrame(30.0f, 20.0f, 30.0f);
    device().setRenderState(RS_ALPHABLENDENABLE, 1);
    eGfxDeviceState before = device().shadowState();
    Picture picture = readPicture();
    device().resetCounters();
    DXRDR->drawPostProcess();
    EXPECT_EQ(device().getCounters().draws, 0);
    EXPECT_EQ(device().getCounters().stateChanges, 0);
    const eGfxDeviceState& after = device().shadowState();
    EXPECT_EQ(std::memcmp(before.renderStates, after.renderStates, sizeof before.renderStates), 0);
    EXPECT_EQ(std::memcmp(before.samplerStates, after.samplerStates, sizeof before.samplerStates), 0);
    EXPECT_EQ(readPicture().rgba, picture.rgba);
}

TEST_F(PostProcessTest, BloomGlowsAroundABrightSquare) {
    for (bool bloom : {true, false}) {
        SCOPED_TRACE(bloom ? "bloom" : "-bloom");
        startRenderer(WIDTH, HEIGHT, bloom);
        drawSquareFrame(33.0f, 21.0f, 30.0f);
        Picture plain = readPicture();
        postProcess();
        Picture picture = readPicture();
        // Just left of the square: lit by the glow only with post-processing on.
        const std::uint8_t* beside = picture.at(30, 36);
        if (bloom)
            EXPECT_GT(beside[0], plain.at(30, 36)[0] + 10);
        else
            EXPECT_EQ(picture.rgba, plain.rgba);
        EXPECT_TRUE(matchesReference(bloom ? "post_bloom_on" : "post_bloom_off", picture));
        stopRenderer();
    }
}

TEST_F(PostProcessTest, SecondBlurSoftensEdges) {
    startRenderer(WIDTH, HEIGHT, true);
    setDrawSwitch(DRAW_SWITCH_BLOOM, false);
    drawSquareFrame(33.0f, 21.0f, 30.0f);
    postProcess();
    Picture sharp = readPicture();
    fx().blurAmount = 1.0f;
    drawSquareFrame(33.0f, 21.0f, 30.0f);
    postProcess();
    Picture soft = readPicture();
    setDrawSwitch(DRAW_SWITCH_BLOOM, true);
    fx().blurAmount = 0.0f;
    // Inside the square's edge the blurred scene takes over: darker than the sharp one.
    EXPECT_LT(soft.at(33, 36)[0] + 20, sharp.at(33, 36)[0]);
    EXPECT_GT(soft.at(31, 36)[0], sharp.at(31, 36)[0] + 10);
    EXPECT_TRUE(matchesReference("post_second_blur", soft));
}

TEST_F(PostProcessTest, MotionBlurLeavesATrail) {
    startRenderer(WIDTH, HEIGHT, true);
    setDrawSwitch(DRAW_SWITCH_BLOOM, false);
    drawSquareFrame(10.0f, 21.0f, 20.0f);
    postProcess();
    fx().motionBlurAmount = 0.5f;
    drawSquareFrame(60.0f, 21.0f, 20.0f);
    postProcess();
    Picture picture = readPicture();
    fx().motionBlurAmount = 1.0f;
    setDrawSwitch(DRAW_SWITCH_BLOOM, true);
    // The old frame and the new one weigh half each.
    EXPECT_NEAR(picture.at(20, 30)[0], (255 + 12) / 2, 3);
    EXPECT_NEAR(picture.at(70, 30)[0], (255 + 12) / 2, 3);
    EXPECT_EQ(picture.at(45, 30)[0], 12);
    EXPECT_TRUE(matchesReference("post_motion_blur", picture));
}

// A motion-blur gadget's strength replaces the amount while it is the source, read each frame:
// strength 0 blurs nothing, 0.5 keeps half of the old frame; once the source is gone the amount
// set on the effect holds again.
TEST_F(PostProcessTest, TheMotionBlurSourcesStrengthDecidesTheBlurEachFrame) {
    startRenderer(WIDTH, HEIGHT, true);
    FloatValue strength;
    struct Case {
        const char* what;
        bool source;
        float strength;
        float amount;
        float used;
    } cases[] = {
        {"no source", false, 0.0f, 1.0f, 1.0f},
        {"no source, amount set", false, 0.0f, 0.25f, 0.25f},
        {"strength 0 over an amount", true, 0.0f, 0.25f, 1.0f},
        {"strength 0.5", true, 0.5f, 1.0f, 0.5f},
        {"strength past 1", true, 3.0f, 1.0f, 0.0f},
        {"negative strength", true, -1.0f, 0.25f, 1.0f},
        {"not a number", true, std::nanf(""), 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strength.set(c.strength);
        gleSetFSMotionBlurCtrl(c.source ? &strength : nullptr);
        fx().motionBlurAmount = c.amount;
        EXPECT_EQ(fx().frameMotionBlurAmount(), c.used);
        drawSquareFrame(30.0f, 20.0f, 30.0f);
        device().resetCounters();
        postProcess();
        EXPECT_EQ(device().getCounters().draws, c.used < 1.0f ? 6 : 5);
        EXPECT_EQ(fx().motionBlurAmount, c.amount) << "the set amount is left as it was";
    }
    gleSetFSMotionBlurCtrl(nullptr);
    fx().motionBlurAmount = 1.0f;

    // Half the strength leaves the same trail as half the amount.
    setDrawSwitch(DRAW_SWITCH_BLOOM, false);
    drawSquareFrame(10.0f, 21.0f, 20.0f);
    postProcess();
    strength.set(0.5f);
    gleSetFSMotionBlurCtrl(&strength);
    drawSquareFrame(60.0f, 21.0f, 20.0f);
    postProcess();
    gleSetFSMotionBlurCtrl(nullptr);
    setDrawSwitch(DRAW_SWITCH_BLOOM, true);
    EXPECT_TRUE(matchesReference("post_motion_blur", readPicture()));
}

TEST_F(PostProcessTest, FramesDrawnIntoATextureGiveThePicturesOfResolvedFrames) {
    // Without multisampling the chain reads the frame where it was drawn and swaps its two
    // full-size textures each frame; a multisampled frame is resolved into a copy. A square on
    // whole pixels covers every sample alike, so both ways must give the same bytes, frame after
    // frame (either parity of the swap) and through the motion blur's previous frame.
    std::vector<std::vector<std::uint8_t>> firstRun;
    for (int samples : {0, 4}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        startRenderer(WIDTH, HEIGHT, true);
        if (samples) {
            DXRDR->releasePostProcessTargets();
            displayRecord().multiSampleType = samples;
            DXRDR->createPostProcessTargets();
            ASSERT_EQ(DXRDR->colorSurface->getMultiSampleType(), samples);
        }
        EXPECT_EQ(DXRDR->colorSurfaceTexture != nullptr, samples == 0);
        // Copies a strict OpenGL refuses would leave the frame as it was on such a driver.
        std::optional<StrictBlits> strict(std::in_place);
        std::vector<std::vector<std::uint8_t>> run;
        for (int frame = 0; frame < 3; ++frame) {
            drawSquareFrame(33.0f, 21.0f, 30.0f);
            postProcess();
            run.push_back(readPicture().rgba);
        }
        EXPECT_EQ(run[1], run[0]);
        EXPECT_EQ(run[2], run[0]);
        fx().motionBlurAmount = 0.5f;
        for (float x : {10.0f, 60.0f}) {
            drawSquareFrame(x, 21.0f, 20.0f);
            postProcess();
        }
        fx().motionBlurAmount = 1.0f;
        run.push_back(readPicture().rgba);
        if (firstRun.empty())
            firstRun = run;
        else
            for (std::size_t i = 0; i < run.size(); ++i)
                EXPECT_EQ(run[i], firstRun[i]) << "picture " << i;
        for (const std::string& refused : strict->takeRefused())
            ADD_FAILURE() << refused;
        strict.reset();
        displayRecord().multiSampleType = 0;
        stopRenderer();
    }
}
