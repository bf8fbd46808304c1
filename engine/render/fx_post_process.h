// eFXPostProcess: the effect of "shaders\PostProcess.fx" (its own effect, not shared) that draws
// the post-process chain's screen-aligned passes: a bright pass, Gaussian blurs and a separable
// bloom from one texture into another through the renderer's two small render surfaces, the
// full-screen motion blur over the current target, and the combine. Each pass fills the
// process-wide sample tables that the effect's commit sends. It binds none of the standard
// parameters, only its own. Created and owned by the renderer (its targets are the renderer's);
// main thread only.
#pragma once

#include "engine/render/effects/effect.h"
#include "engine/render/post_process_samples.h"

class eGfxSurface;
class eGfxTexture;
class eGfxVertexDecl;

class eFXPostProcess : public eEffect {
public:
    static constexpr int SAMPLES = postprocess::MAX_SAMPLES;
    // Combine bits.
    static constexpr int COMBINE_BLOOM = 0x1;
    static constexpr int COMBINE_BLUR = 0x4;

    enum eTechnique {
        TQ_SAMPLE_LUMI_INITIAL,
        TQ_SAMPLE_LUMI_FINAL,
        TQ_DOWNSCALE_4X4,
        TQ_DOWNSCALE_2X2,
        TQ_GAUSS_BLUR_5X5,
        TQ_HDR_TONE_MAPPING,
        TQ_COMBINE_NO_BLURR,
        TQ_BRIGHT_PASS_FILTER,
        TQ_FULLSCREEN_TEXTURE,
        TQ_ADAPT_LUMINANCE,
        TQ_HDR_BLOOM,
        TQ_FULLSCREEN_MOTION_BLUR,
        TECHNIQUE_COUNT
    };
    static const char* const TECHNIQUE_NAMES[TECHNIQUE_COUNT];

    eFXPostProcess();
    ~eFXPostProcess() override;

    void bindStandardParameters() override;
    // "g_fBlurrAmount" (the blur amount within 0..1), the two sample tables and the vertex
    // declaration; no standard parameter, no commit (it runs before the effect begins).
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    // "g_bBloom" and "g_bBlurr" from the combine bits, and the combine technique.
    void setCombineMode(int bits);

    // Passes from a source texture into a destination whose width is the back buffer's eighth
    // (the blur render surface) or its quarter plus 2 (the bright-pass render surface); any other
    // destination has no render surface and the pass draws nothing.
    void brightPass(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest);
    void gaussBlur5x5(eGfxTexture* source, eGfxTexture* dest);
    void bloom(eGfxTexture* source, bool horizontal, float deviation, float multiplier, eGfxTexture* dest);
    void downScale4x4(eGfxTexture* source, eGfxTexture* dest);
    void downScale2x2(eGfxTexture* source, eGfxTexture* dest);
    void sampleLuminance(eGfxTexture* source, bool initial, eGfxTexture* dest);
    void adaptLuminance(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest);

    // Blends the source over the current render target, weighted by this frame's motion-blur
    // amount and the current scene's last frame step; nothing while the amount is 1 or more.
    void drawMotionBlur(eGfxTexture* source);
    // While a motion-blur gadget is the strength source, 1 minus its strength (read now, held to
    // 0..1): strength 0 blurs nothing, 1 keeps the old frame whole. Otherwise motionBlurAmount.
    float frameMotionBlurAmount() const;

    // A quad over the whole current render target 0 with the given texture coordinates, depth
    // test and culling off for the draw.
    void drawFullScreenQuad(float uMin, float vMin, float uMax, float vMax);
    // Every pass of the current technique over the full-screen quad.
    void drawEffectQuad();

    // Level 0 of a texture filled with a colour given as floats (each times 255, truncated).
    static void clearTexture(eGfxTexture* texture, float red, float green, float blue, float alpha);
    // A render target of the texture's size and format, not multisampled: level 0 of a render
    // texture, which getContainer gives.
    static void createRenderSurfaceFor(eGfxTexture* texture, eGfxSurface** surface);

    FxHandle getTechniqueHandle(eTechnique technique) const noexcept { return _techniques[technique]; }
    FxHandle getSampleOffset(int i) const noexcept { return _sampleOffsets[i]; }
    FxHandle getSampleWeight(int i) const noexcept { return _sampleWeights[i]; }

    FxHandle timeElapsed = nullptr;
    FxHandle blurrAmount = nullptr;
    FxHandle motionBlurFactor = nullptr;
    FxHandle bloomOn = nullptr;
    FxHandle dofOn = nullptr;
    FxHandle blurrOn = nullptr;

    // The deviation and multiplier of the second blur's bloom.
    float blurSize = 1.5f;
    float blurStrength = 1.0f;
    // 1 or more: no motion blur.
    float motionBlurAmount = 1.0f;
    // Above 0 the chain adds the second blur.
    float blurAmount = 0.0f;

private:
    // The common pattern of the passes: the destination's render surface as target 0, the table
    // filled by the caller, the sources on stages 0 (and 1), the quad, the copy into the
    // destination, and everything put back. A variant, when given, draws in place of the
    // technique.
    template <class Fill>
    void runPass(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest, eTechnique technique,
                 Fill fill, int filter = gfx::FILTER_LINEAR, FxHandle variant = nullptr);

    eGfxVertexDecl* _declaration = nullptr;
    eGfxVertexDecl* _quadDeclaration = nullptr;
    FxHandle _sampleOffsets[SAMPLES] = {};
    FxHandle _sampleWeights[SAMPLES] = {};
    FxHandle _targetSize = nullptr;
    FxHandle _techniques[TECHNIQUE_COUNT] = {};
    // The bloom between textures of one size, across and down: the same taps as "tqHDRBloom"
    // with the table's weights, at fixed texel offsets.
    FxHandle _axisBloom[2] = {};
};
