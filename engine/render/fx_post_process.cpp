/*
 * Draws the full-screen passes of the post-process chain. Most passes go through runPass, which
 * takes a fill callback for the shared sample tables, binds the sources, draws a quad into the
 * destination and puts the render target and textures back. The tables are shared by all passes
 * and reach the shader only through commitStandardParameters, so a pass has to fill them before
 * its effect begins. Motion blur skips runPass and blends straight over whatever target is
 * current. Handles and vertex declarations must have been bound by bindStandardParameters before
 * any draw.
 */
#include "engine/render/fx_post_process.h"

#include "engine/anim/animate.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/render_context.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/scene/core/scene.h"
#include "engine/window/window.h"
#include "lang/math/geometry.h"
#include "script/runtime/gadgets/float_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

using namespace gfx;

// Entry i is the name for enumerator i of eTechnique. bindStandardParameters looks names up by
// position, so the two lists must be changed together and stay in one order.
const char* const eFXPostProcess::TECHNIQUE_NAMES[TECHNIQUE_COUNT] = {
    "tqSampleLumiInitial",
    "tqSampleLumiFinal",
    "tqDownscale4x4",
    "tqDownscale2x2",
    "tqGaussBlur5x5",
    "tqHDRToneMapping",
    "tqPostProcessCombineNoBlurr",
    "tqBrightPassFilter",
    "tqFullscreenTexture",
    "tqAdaptLuminance",
    "tqHDRBloom",
    "tqFullScreenMotionBlur",
};

namespace {

// The tables the passes fill and the commit sends.
postprocess::SampleTable sampleOffsetTable = {};
// A pass that fills only the offsets leaves the weights of an earlier blur or bloom here, and the
// commit sends them all the same.
postprocess::SampleTable sampleWeightTable = {};

// The layout commitStandardParameters sets: a position of three floats and nothing else.
// drawFullScreenQuad replaces it with QUAD_DECL before it draws.
constexpr VertexElement POSITION_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    DECL_END,
};

// The quad's pre-transformed vertices: pixel position, depth and rhw, then one coordinate set.
struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};
// Four floats of position (16 bytes) and two of coordinates (8). The offset 16 in QUAD_DECL and
// the stride of the draw both rest on this packing.
static_assert(sizeof(QuadVertex) == 24);

constexpr VertexElement QUAD_DECL[] = {
    {0, 0, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITION, 0},
    {0, 16, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    DECL_END,
};

// Clamping makes taps that fall past an edge repeat the border texel; wrapping would bleed in the
// opposite side of the screen. The callers put back the stage's texture afterwards but not these
// sampler states.
void samplePlainly(eGfxDevice* device, int stage, int filter) {
    device->setSamplerState(stage, SAMP_MINFILTER, std::uint32_t(filter));
    device->setSamplerState(stage, SAMP_MAGFILTER, std::uint32_t(filter));
    device->setSamplerState(stage, SAMP_MIPFILTER, FILTER_NONE);
    device->setSamplerState(stage, SAMP_ADDRESSU, ADDRESS_CLAMP);
    device->setSamplerState(stage, SAMP_ADDRESSV, ADDRESS_CLAMP);
}

// The render surface a pass into this destination draws in (null: none).
eGfxSurface* renderSurfaceFor(const eGfxTexture* dest) {
    // The divisions are whole-number ones, and only the width is compared. With a back buffer 1280
    // wide, a destination of 160 gets the blur surface, one of 322 the bright-pass surface, and
    // 320 gets null.
    int width = displayRecord().backBufferWidth;
    if (dest->getWidth() == width / 8)
        return DXRDR->blurRenderSurface;
    if (dest->getWidth() == width / 4 + 2)
        return DXRDR->brightPassRenderSurface;
    return nullptr;
}

} // namespace

eFXPostProcess::eFXPostProcess() : eEffect("shaders\\PostProcess.fx") {}

eFXPostProcess::~eFXPostProcess() = default;

// Besides looking up handles, this sets blurSize, blurStrength and motionBlurAmount back to their
// defaults, so values assigned before a bind are lost. blurAmount keeps its value.
void eFXPostProcess::bindStandardParameters() {
    for (int i = 0; i < TECHNIQUE_COUNT; ++i)
        _techniques[i] = getTechnique(TECHNIQUE_NAMES[i]);
    // These two stand outside eTechnique and reach runPass as the variant argument from bloom.
    _axisBloom[0] = getTechnique("tqHDRBloomAcross");
    _axisBloom[1] = getTechnique("tqHDRBloomDown");
    FxHandle offsets = getParameter(nullptr, "g_av4SampleOffset");
    FxHandle weights = getParameter(nullptr, "g_av4SampleWeight");
    for (int i = 0; i < SAMPLES; ++i) {
        // Each array element gets a handle of its own, which lets the commit set the entries one
        // by one.
        _sampleOffsets[i] = getElement(offsets, i);
        _sampleWeights[i] = getElement(weights, i);
    }
    timeElapsed = getParameter(nullptr, "g_fTimeElapsed");
    blurrAmount = getParameter(nullptr, "g_fBlurrAmount");
    motionBlurFactor = getParameter(nullptr, "g_fFullScreenMotionBlurrFactor");
    bloomOn = getParameter(nullptr, "g_bBloom");
    dofOn = getParameter(nullptr, "g_bDOF");
    blurrOn = getParameter(nullptr, "g_bBlurr");
    _targetSize = getParameter(nullptr, "g_v2TargetSize");
    blurSize = 1.5f;
    blurStrength = 1.0f;
    motionBlurAmount = 1.0f;
    eGfxDevice* device = _context->device;
    // Drops the declarations of an earlier bind, whose pointers the two creations below would
    // otherwise overwrite without a release.
    releaseDeviceObjects();
    device->createVertexDeclaration(POSITION_DECL, &_declaration);
    device->createVertexDeclaration(QUAD_DECL, &_quadDeclaration);
}

void eFXPostProcess::commitStandardParameters() {
    // Testing for above 0 first sends a value that is not a number to 0 as well: 1.7 becomes 1,
    // -0.2 becomes 0 and NaN becomes 0.
    setFloat(blurrAmount, blurAmount > 0.0f ? std::min(blurAmount, 1.0f) : 0.0f);
    // The whole of both tables is sent whatever the pass filled, since the commit does not know
    // which technique is about to draw.
    for (int i = 0; i < SAMPLES; ++i) {
        setVector(_sampleOffsets[i], sampleOffsetTable[i]);
        setVector(_sampleWeights[i], sampleWeightTable[i]);
    }
    _context->device->setVertexDeclaration(_declaration);
}

void eFXPostProcess::releaseDeviceObjects() {
    releaseAndNull(_declaration);
    releaseAndNull(_quadDeclaration);
}

void eFXPostProcess::setCombineMode(int bits) {
    needInvWorld = 0;
    needWorld = 0;
    needInvWorldView = 0;
    needView = 0;
    // The switches are sent as floats, 1 or 0. Bits 0x5 turn both on and pick the tone mapping
    // technique; 0x1 turns on bloom alone and picks the one without blur. Only the blur bit
    // decides the technique.
    setFloat(bloomOn, (bits & COMBINE_BLOOM) ? 1.0f : 0.0f);
    setFloat(blurrOn, (bits & COMBINE_BLUR) ? 1.0f : 0.0f);
    setTechnique(_techniques[(bits & COMBINE_BLUR) ? TQ_HDR_TONE_MAPPING : TQ_COMBINE_NO_BLURR]);
}

// A null source or destination, or a destination without a render surface, ends the pass before
// any device state is touched. source2 may be null, and then stage 1 is left alone. The order
// matters: tables and technique are set before drawEffectQuad begins the effect, and the copy
// follows the draw.
template <class Fill>
void eFXPostProcess::runPass(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest,
                             eTechnique technique, Fill fill, int filter, FxHandle variant) {
    if (!source || !dest)
        return;
    eGfxSurface* surface = renderSurfaceFor(dest);
    if (!surface)
        return;
    eGfxDevice* device = _context->device;
    // The fill gets the size of the source, not of the destination, because the taps step across
    // the texture being read.
    int w = source->getLevelWidth(0);
    int h = source->getLevelHeight(0);
    eGfxSurface* savedTarget = nullptr;
    device->getRenderTarget(0, &savedTarget);
    // A pass that reads its destination draws aside and is copied over; any other draws straight
    // into it (the same pixels, one copy and one wait of the rasteriser fewer).
    const bool aside = dest == source || dest == source2;
    eGfxSurface* destSurface = dest->getSurfaceLevel(0);
    // The surface is looked up even for a pass that draws straight into its destination: there it
    // serves only as the check that the destination has a supported width.
    device->setRenderTarget(0, aside ? surface : destSurface);

    fill(w, h);
    setTechnique(variant ? variant : _techniques[technique]);

    int stages = source2 ? 2 : 1;
    eGfxTexture* savedTextures[2] = {};
    eGfxTexture* sources[2] = {source, source2};
    for (int stage = 0; stage < stages; ++stage) {
        // The extra reference keeps the earlier texture alive while another one is bound in its
        // place; releaseAndNull drops it after the texture is back on its stage.
        savedTextures[stage] = device->getTexture(stage);
        if (savedTextures[stage])
            savedTextures[stage]->addRef();
        device->setTexture(stage, sources[stage]);
        samplePlainly(device, stage, filter);
    }

    drawEffectQuad();

    if (aside)
        device->stretchRect(surface, destSurface, TEXF_NONE);
    destSurface->release();

    if (savedTarget) {
        // The target goes back before the reference that getRenderTarget gave is released, so the
        // surface cannot disappear in between.
        device->setRenderTarget(0, savedTarget);
        savedTarget->release();
    }
    for (int stage = 0; stage < stages; ++stage) {
        device->setTexture(stage, savedTextures[stage]);
        releaseAndNull(savedTextures[stage]);
    }
}

void eFXPostProcess::brightPass(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest) {
    runPass(source, source2, dest, TQ_BRIGHT_PASS_FILTER,
            [](int w, int h) { postprocess::fill2x2Offsets(w, h, sampleOffsetTable); });
}

void eFXPostProcess::gaussBlur5x5(eGfxTexture* source, eGfxTexture* dest) {
    runPass(source, nullptr, dest, TQ_GAUSS_BLUR_5X5, [](int w, int h) {
        postprocess::fillGaussian5x5(w, h, 1.0f, 1.0f, sampleOffsetTable, sampleWeightTable);
    });
}

// One call blurs along one axis: angle 0 runs across, half of pi runs down. A blur in both
// directions takes two calls, the second reading what the first wrote.
void eFXPostProcess::bloom(eGfxTexture* source, bool horizontal, float deviation, float multiplier,
                           eGfxTexture* dest) {
    float angle = horizontal ? 0.0f : std::numbers::pi_v<float> / 2.0f;
    // Between textures of one size every tap of the axis-aligned bloom falls on a texel centre,
    // where the nearest texel is what the linear filter gives, at a fraction of its cost; and
    // the taps can be read at whole texel offsets instead of the table's (the same texels).
    const bool sameSize = dest && source && source->getLevelWidth(0) == dest->getLevelWidth(0) &&
                          source->getLevelHeight(0) == dest->getLevelHeight(0);
    FxHandle axis = _axisBloom[horizontal ? 0 : 1];
    // The tables are filled in both cases, as the axis techniques still read the weights. From
    // 160x90 to 160x90 the pass uses point sampling and an axis technique; from 322 wide to 160
    // wide the variant is null, so tqHDRBloom draws with linear sampling and the table's offsets.
    runPass(
        source, nullptr, dest, TQ_HDR_BLOOM,
        [=](int w, int h) {
            postprocess::fillBloom(w, h, angle, deviation, multiplier, sampleOffsetTable, sampleWeightTable);
        },
        sameSize ? FILTER_POINT : FILTER_LINEAR, sameSize ? axis : nullptr);
}

void eFXPostProcess::downScale4x4(eGfxTexture* source, eGfxTexture* dest) {
    runPass(source, nullptr, dest, TQ_DOWNSCALE_4X4,
            [](int w, int h) { postprocess::fill4x4Offsets(w, h, sampleOffsetTable); });
}

void eFXPostProcess::downScale2x2(eGfxTexture* source, eGfxTexture* dest) {
    runPass(source, nullptr, dest, TQ_DOWNSCALE_2X2,
            [](int w, int h) { postprocess::fill4x4Offsets(w, h, sampleOffsetTable); });
}

void eFXPostProcess::sampleLuminance(eGfxTexture* source, bool initial, eGfxTexture* dest) {
    runPass(source, nullptr, dest, initial ? TQ_SAMPLE_LUMI_INITIAL : TQ_SAMPLE_LUMI_FINAL,
            [=](int w, int h) {
                if (initial)
                    postprocess::fill3x3Offsets(w, h, sampleOffsetTable);
                else
                    postprocess::fill4x4Offsets(w, h, sampleOffsetTable);
            });
}

// Nothing is filled here, so the tables still hold what the last pass left in them. The sources
// sit on stages 0 and 1 in argument order.
void eFXPostProcess::adaptLuminance(eGfxTexture* source, eGfxTexture* source2, eGfxTexture* dest) {
    runPass(source, source2, dest, TQ_ADAPT_LUMINANCE, [](int, int) {});
}

float eFXPostProcess::frameMotionBlurAmount() const {
    FloatValue* source = gleGetFSMotionBlurCtrl();
    if (!source)
        return motionBlurAmount;
    const float strength = source->get();
    // A strength that is not a number blurs nothing.
    if (!(strength > 0.0f))
        return 1.0f;
    // The scale is turned round: strength 0.25 gives an amount of 0.75, and strength 3 is cut to 1
    // and gives 0, the strongest blur.
    return 1.0f - std::min(strength, 1.0f);
}

void eFXPostProcess::drawMotionBlur(eGfxTexture* source) {
    const float amount = frameMotionBlurAmount();
    if (amount >= 1.0f || !source)
        return;
    eGfxDevice* device = _context->device;
    setTechnique(_techniques[TQ_FULLSCREEN_MOTION_BLUR]);
    eGfxTexture* saved = device->getTexture(0);
    if (saved)
        saved->addRef();
    device->setTexture(0, source);
    device->setRenderState(RS_ALPHABLENDENABLE, 1);
    // The target becomes source times alpha plus target times (1 - alpha), so the alpha that the
    // technique outputs decides how much of the source shows.
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    samplePlainly(device, 0, FILTER_LINEAR);
    // The previous frame keeps (1 - amount) to the power of the frame step.
    eScene* scene = eScene::current();
    // Without a scene or an animation the frame counts as one whole step.
    float step = scene && scene->animation() ? scene->animation()->frameStep() : 1.0f;
    // With amount 0.75, a step of 1 gives a weight of 0.25 and a step of 2 gives 0.0625, so the
    // trail fades at the same pace whatever the frame rate.
    setFloat(motionBlurFactor, 1.0f - easeOutPow(amount, step));
    drawEffectQuad();
    // Blending returns to fixed values, not to those found on entry, so a caller that had its own
    // blend states must set them again.
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    device->setRenderState(RS_SRCBLEND, BLEND_ONE);
    device->setRenderState(RS_DESTBLEND, BLEND_ZERO);
    device->setTexture(0, saved);
    releaseAndNull(saved);
}

// Meant to run inside an open effect pass. The quad takes its size from the current target, so the
// same call covers a small blur surface or the whole back buffer.
void eFXPostProcess::drawFullScreenQuad(float uMin, float vMin, float uMax, float vMax) {
    eGfxDevice* device = _context->device;
    eGfxSurface* target = nullptr;
    if (failed(device->getRenderTarget(0, &target)) || !target)
        return;
    float w = float(target->getWidth());
    float h = float(target->getHeight());
    target->release();
    // Pixel corners map onto texel corners: no half-pixel offset.
    const QuadVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, uMin, vMin},
        {w, 0.0f, 0.0f, 1.0f, uMax, vMin},
        {0.0f, h, 0.0f, 1.0f, uMin, vMax},
        {w, h, 0.0f, 1.0f, uMax, vMax},
    };
    const float size[4] = {w, h, 0.0f, 0.0f};
    setVector(_targetSize, size);
    // A parameter changed after beginPass does not reach the device by itself, so the target size
    // has to be committed before the draw.
    getFx()->commitChanges();
    std::uint32_t zEnable = device->getRenderState(RS_ZENABLE);
    std::uint32_t cullMode = device->getRenderState(RS_CULLMODE);
    device->setRenderState(RS_ZENABLE, 0);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setVertexDeclaration(_quadDeclaration);
    // Four vertices in a strip make two triangles, 0-1-2 and 1-2-3. With culling off their winding
    // does not matter.
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    device->setRenderState(RS_ZENABLE, zEnable);
    device->setRenderState(RS_CULLMODE, cullMode);
}

// The technique must be chosen and the tables filled by now.
void eFXPostProcess::drawEffectQuad() {
    int passes = 0;
    begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        beginPass(pass);
        drawFullScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
        endPass();
    }
    end();
}

void eFXPostProcess::clearTexture(eGfxTexture* texture, float red, float green, float blue, float alpha) {
    if (!texture)
        return;
    eGfxSurface* surface = texture->getSurfaceLevel(0);
    // Truncates and keeps the low byte, so inputs belong within 0..1: 0.5 gives 127 and 1.0 gives
    // 255, but 2.0 gives 510, which wraps to 254.
    auto channel = [](float v) { return std::uint32_t(std::int32_t(v * 255.0f)) & 0xFF; };
    texture->getDevice()->colorFill(surface,
                                    packArgb(channel(alpha), channel(red), channel(green), channel(blue)));
    surface->release();
}

void eFXPostProcess::createRenderSurfaceFor(eGfxTexture* texture, eGfxSurface** surface) {
    // Level 0 of a texture of its own, which the surface keeps alive: a pass drawn there can be
    // read by the next one instead of being copied back.
    eGfxTexture* aside = nullptr;
    *surface = nullptr;
    if (failed(texture->getDevice()->createTexture(texture->getLevelWidth(0), texture->getLevelHeight(0), 1,
                                                   USAGE_RENDERTARGET, texture->getFormat(), POOL_DEFAULT,
                                                   &aside)))
        return;
    *surface = aside->getSurfaceLevel(0);
    // The caller receives one reference, to the surface, and must release it. If creation failed,
    // the surface stays null, which runPass treats as nothing to draw in.
    aside->release();
}
