/*
 * Turns the scene's drawing requests into device render states, changes to the render context's
 * emulation record and calls to the GL-style layer. Writes to the record's matrices and fog are
 * followed by a dirty bit that marks them as changed. A view runs from begin, which resets this
 * state and lets the observer set up, to end, which draws the instances still waiting. In between,
 * addInstance gathers matrices by geometry, material and environment, and flushInstances draws
 * each batch with the instancing technique. Statistics go to whichever record currentStats points
 * at.
 */
#include "engine/render/draw_context.h"

#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/effects/matrix_ops.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/fog_env.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace gfx;

namespace {

eLightTint theLightTint;
eMatrix4 theLastProjection = eMatrix4::identity();

// The context constructed last; its destructor clears the pointer only if no later one has
// replaced it.
eDrawContext* currentContext = nullptr;

// The projection and model-view saved by begin2D.
eMatrix4 saved2DProjection;
eMatrix4 saved2DWorldView;

// Channels should lie in 0 .. 1. The product is truncated, so 0.5 gives 127, and nothing clamps
// it: the mask keeps the low eight bits, so 1.1 gives 280 and then 24.
std::uint32_t packColor(const ePoint4& c) {
    auto channel = [](float v) { return std::uint32_t(std::int32_t(v * 255.0f)) & 0xFF; };
    return packArgb(channel(c.w), channel(c.x), channel(c.y), channel(c.z));
}

eGfxDevice* device() {
    return DXRDR->getDevice();
}

eRenderContext& renderContext() {
    return DXRDR->context;
}

// The emulation state's one owner is the render context.
eRenderState& emulation() {
    return DXRDR->context.state;
}

// Device render states: one way to the device, which shadows them.
void setRenderState(int state, std::uint32_t value) {
    // Without a device the setting is dropped, not kept for later.
    if (eGfxDevice* d = device())
        d->setRenderState(state, value);
}

// The glBegin code of each primitive kind of the scene's draw interface, in the kinds' order.
struct KindRow {
    eSceneDraw::ePrimitive kind;
    int code;
};
constexpr KindRow PRIMITIVE_CODES[] = {
    {eSceneDraw::POINTS, GL_POINTS_CODE},
    {eSceneDraw::LINES, GL_LINES_CODE},
    {eSceneDraw::LINE_STRIP, GL_LINE_STRIP_CODE},
    {eSceneDraw::TRIANGLES, GL_TRIANGLES_CODE},
    {eSceneDraw::TRIANGLE_STRIP, GL_TRIANGLE_STRIP_CODE},
    {eSceneDraw::TRIANGLE_FAN, GL_TRIANGLE_FAN_CODE},
};
// The draw calls index the table by kind without a search, so a row out of order would draw the
// wrong primitive. Comparing the size as well catches a kind added without a row.
constexpr bool rowsInKindOrder() {
    for (std::size_t i = 0; i < std::size(PRIMITIVE_CODES); ++i)
        if (PRIMITIVE_CODES[i].kind != int(i))
            return false;
    return std::size(PRIMITIVE_CODES) == eSceneDraw::PRIMITIVE_KINDS;
}
static_assert(rowsInKindOrder());

} // namespace

const eLightTint& globalLightTint() {
    return theLightTint;
}

void setGlobalLightTint(const eLightTint& tint) {
    theLightTint = tint;
}

const eMatrix4& lastProjection() {
    return theLastProjection;
}

void setLastProjection(const eMatrix4& projection) {
    theLastProjection = projection;
}

eDrawContext::eDrawContext() {
    currentContext = this;
    currentStats = &stats[7];
    eRenderContext& rc = renderContext();
    // The render context now points into this object, which is why the destructor has to take
    // these pointers back.
    rc.view = &matrices.bottom().matrix;
    // This is the address of the currentStats pointer, not of a record, so switching records
    // reaches the render context without another assignment.
    rc.stats = &currentStats;
    rc.materialEffect = nullptr;
    setSamplerFlags(4, 0);
    for (int mode = 0; mode < 3; ++mode) {
        eMaterial* material = new eMaterial();
        // The mode goes into the two flag bits above the lowest: modes 0, 1 and 2 give 0, 2 and 4.
        // setFog reads the same two bits back from the applied flags.
        material->flags = eMaterial::TWO_SIDED | std::uint32_t(mode) * 2;
        builtinMaterials[mode] = material;
        material->prepare();
    }
}

eDrawContext::~eDrawContext() {
    for (eRef<eMaterial>& material : builtinMaterials)
        material = nullptr;
    // If a newer context has taken over, the render context's pointers belong to it and must stay.
    if (currentContext == this) {
        currentContext = nullptr;
        // A context held to the process's end may outlive the renderer.
        if (DXRDR) {
            eRenderContext& rc = renderContext();
            rc.view = nullptr;
            rc.stats = nullptr;
            rc.materialEffect = nullptr;
        }
    }
}

eDrawContext* eDrawContext::getCurrent() noexcept {
    return currentContext;
}

// Brings a view to a known state. The null texture transform and material come first, then the
// lights go off, then the observer sets up its view, and only after that are the transform,
// culling, counters and fade reset.
void eDrawContext::begin(eObserver* newObserver) {
    matrices.identity();
    ++viewsBegun;
    cullState = CROSSING_GUARD;
    drawPassMask = 0x30000000;
    setTextureTransform(nullptr, 0);
    setMaterial(nullptr, 0);
    // Without a material state the view counts as unlit, so an unlit surface changes no lights:
    // whatever ran before (a fresh or restored state record, another scene) must not leave light on.
    eRenderState& record = emulation();
    for (int i = 0; i < E_MAX_LIGHT_SLOTS; ++i)
        record.enableLight(i, false);
    record.setGlobalAmbient(0);
    observer = newObserver;
    glDisable(GL_LIGHTING);
    if (observer)
        observer->setupView(this);
    // Two null pointers count as in step, so syncWorldMatrix uploads nothing until a transform is
    // set.
    currentTransform = nullptr;
    uploadedTransform = nullptr;
    setCullMode(CULL_CW);
    // Anything counted during the setup above is dropped here and does not appear in the view's
    // figures.
    resetStatistics();
    materials.beginView();
    fade = 1.0f;
}

void eDrawContext::end() {
    // A null environment stands for all of them, so no batch is left for the next view.
    flushInstances(nullptr);
    observer = nullptr;
}

void eDrawContext::resetStatistics() {
    for (std::int32_t& c : counters)
        c = 0;
    for (DrawStats& record : stats)
        for (std::int32_t& c : record.counters)
            c = 0;
    // Record 7 is the one used unless selectStatistics or an instanced draw chooses another.
    currentStats = &stats[7];
}

void eDrawContext::resetStateCache() {
    materials.resetStageCache();
}

void eDrawContext::setMaterial(eMaterial* material, int pass) {
    materials.setMaterial(material, pass, *this);
}

void eDrawContext::countMaterialCall(bool changed) {
    count(DrawStats::SET_MATERIAL_CALLS);
    if (changed)
        count(DrawStats::MATERIAL_CHANGES);
}

void eDrawContext::applyLayer(int stage, eTexture& layer) {
    layer.apply(this, stage);
}

void eDrawContext::bindWhiteTexture() {
    if (eGfxDevice* dev = device())
        dev->setTexture(0, DXRDR->getWhiteTexture());
}

// Clears stages 1 to 4 only; stage 0 is left as it is, and bindWhiteTexture covers it.
void eDrawContext::clearStages() {
    if (eGfxDevice* dev = device())
        for (int stage = 1; stage < 5; ++stage)
            dev->setTexture(stage, nullptr);
}

void eDrawContext::applyShaderData(eShaderData& data) {
    if (eEffect* effect = effectOfShaderData(data))
        effect->applyShaderData(data);
}

void eDrawContext::setTwoSided(bool twoSided) {
    // Culling belongs to the GL-style layer, which remembers the cull mode it restores.
    if (twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
}

// Texels pass when their alpha is greater than the reference. The reference is written only when
// the caller says it changed, so the first use must pass true; switching the test off leaves the
// old value in the device.
void eDrawContext::setAlphaTest(bool on, int reference, bool referenceChanged) {
    if (on) {
        setRenderState(RS_ALPHATESTENABLE, 1);
        setRenderState(RS_ALPHAFUNC, CMP_GREATER);
        if (referenceChanged)
            setRenderState(RS_ALPHAREF, std::uint32_t(reference));
    } else {
        setRenderState(RS_ALPHATESTENABLE, 0);
        setRenderState(RS_ALPHAFUNC, CMP_ALWAYS);
    }
}

void eDrawContext::setTexturing(bool on) {
    emulation().setTexturing(on);
}

// Mode 0 is opaque, 1 blends by source alpha, 2 adds the source scaled by its alpha, and any other
// mode multiplies source and target.
void eDrawContext::setBlendMode(int mode, bool wasOpaque) {
    if (mode != 0) {
        // Going from one blended mode to another keeps blending on and depth writes off, so only
        // the step out of opaque sets them. A wrong wasOpaque would leave the new factors without
        // effect.
        if (wasOpaque) {
            setRenderState(RS_ALPHABLENDENABLE, 1);
            setRenderState(RS_ZWRITEENABLE, 0);
        }
        if (mode == 1) {
            setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        } else if (mode == 2) {
            setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            setRenderState(RS_DESTBLEND, BLEND_ONE);
        } else {
            // The result is source x target + target x 0, so 0.5 drawn over 0.8 leaves 0.4.
            setRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
            setRenderState(RS_DESTBLEND, BLEND_ZERO);
        }
    } else {
        setRenderState(RS_ALPHABLENDENABLE, 0);
        // The depth-write setting is the GL-style layer's (glDepthMask); blending only suspends it.
        setRenderState(RS_ZWRITEENABLE, getDepthWriteSetting() ? 1 : 0);
        setRenderState(RS_SRCBLEND, BLEND_ONE);
        setRenderState(RS_DESTBLEND, BLEND_ZERO);
    }
    // Additive and multiplicative blending fog towards black: fog must add nothing.
    if (fog)
        applyFogColor(mode >= 2 ? 0 : fogColor);
}

void eDrawContext::setSpecular(const ePoint4& colour, float shininess) {
    emulation().setSpecular(ColorValue{colour.x, colour.y, colour.z, colour.w}, shininess);
}

void eDrawContext::setSceneLights(bool on) {
    eRenderState& record = emulation();
    // The next free slot may have run past the table, so the loop is held to the slots that exist.
    int n = std::min(nextDirectionalLightSlot, E_MAX_LIGHT_SLOTS);
    for (int i = 0; i < n; ++i)
        record.enableLight(i, on);
    // Switching off clears only the record's ambient. ambientColor keeps the scene's value, and
    // switching on packs it again.
    record.setGlobalAmbient(on ? packColor(ambientColor) : 0);
}

bool eDrawContext::isDeviceReady() const {
    return device() != nullptr;
}

void eDrawContext::materialMadeCurrent(eMaterial* material) {
    renderContext().materialEffect = effectOfMaterial(material);
}

// Fog has two routes: the device's render states when renderStateFog is set, the emulation record
// otherwise. The colour goes only to the one in use.
void eDrawContext::applyFogColor(std::uint32_t color) {
    if (renderStateFog)
        setRenderState(RS_FOGCOLOR, color);
    else
        emulation().setFogColor(color);
}

void eDrawContext::setDefaultMaterial(int index) {
    setMaterial(builtinMaterials[index], 0);
}

void eDrawContext::beginImmediate() {
    setMaterial(nullptr, 0);
}

void eDrawContext::onMaterialDestroyed(eMaterial* material) {
    materials.forget(material, *this);
}

void eDrawContext::setForceBlend(bool flag) {
    materials.setForceBlend(flag, *this);
}

// Sets the fade outright. A full fade ends the forced blending that multiplyFade starts; a lower
// one leaves that setting as it is.
void eDrawContext::setFade(float f) {
    fade = f;
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    if (f >= 1.0f)
        setForceBlend(false);
}

// Scales the fade for something nested and returns the old value, to be given back to setFade
// afterwards. From 1, a factor of 0.5 forces blending and gives 0.5; a second 0.5 gives 0.25 and
// returns 0.5. setFade(0.5) and then setFade(1) unwind both, and the last ends the blending.
float eDrawContext::multiplyFade(float f) {
    float old = fade;
    if (old >= 1.0f)
        setForceBlend(true);
    fade = old * f;
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, fade};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    return old;
}

void eDrawContext::setMaterialState(eMaterialState* state) {
    materials.setMaterialState(state, *this);
}

void eDrawContext::setAmbientColor(const ePoint4& color) {
    ambientColor = color;
    // While unlit the record's ambient must stay 0, so the colour is only remembered and
    // setSceneLights applies it later.
    if (isLit())
        emulation().setGlobalAmbient(packColor(color));
}

// Bits 0x1 and 0x2 clamp U and V, 0x4 magnifies linearly and 0x8 turns mipmaps off. The
// constructor's value of 4 therefore wraps both ways, magnifies linearly and uses mipmaps.
void eDrawContext::setSamplerFlags(std::int32_t flags, int stage) {
    if (eGfxDevice* dev = device()) {
        dev->setSamplerState(stage, SAMP_ADDRESSU, (flags & 0x1) ? ADDRESS_CLAMP : ADDRESS_WRAP);
        dev->setSamplerState(stage, SAMP_ADDRESSV, (flags & 0x2) ? ADDRESS_CLAMP : ADDRESS_WRAP);
        dev->setSamplerState(stage, SAMP_MAGFILTER, (flags & 0x4) ? FILTER_LINEAR : FILTER_POINT);
        dev->setSamplerState(stage, SAMP_MINFILTER, FILTER_LINEAR);
        // The debug key M switches mipmaps off whatever the flags say, but it takes effect only
        // when a stage's flags are next set.
        bool noMips = (flags & 0x8) || isDebugKeyToggled('M');
        dev->setSamplerState(stage, SAMP_MIPFILTER, noMips ? FILTER_NONE : FILTER_LINEAR);
    }
    // One value serves all stages: it holds the flags of the last call, whichever stage that was
    // for.
    samplerFlags = flags;
}

namespace {

// One controller on any channel is enough to make the transform depend on time.
bool isControlled(const eTexTransform& transform) {
    for (int channel = 0; channel < eTexTransform::CHANNELS; ++channel)
        if (transform.getController(eTexTransform::Channel(channel)))
            return true;
    return false;
}

} // namespace

void eDrawContext::setTextureTransform(eTexTransform* transform, int stage) {
    // A transform with controllers is read again each time: they may scroll it as time goes on.
    if (transform == stageTexTransform[stage] && !(transform && isControlled(*transform)))
        return;
    stageTexTransform[stage] = transform;
    eRenderState& record = emulation();
    if (transform) {
        float scaleU = transform->getScaleU(time);
        float scaleV = transform->getScaleV(time);
        float offsetU = transform->getOffsetU(time);
        float offsetV = transform->getOffsetV(time);
        // Whole repeats of a wrapped texture look the same, so only the fraction of an offset is
        // used: 3.25 gives 0.25, and -0.25 gives 0.75 because floor rounds down. In the product
        // U's offset is negated and V's is not.
        auto frac = [](float x) { return x - std::floor(x); };
        eMatrix4 m = product(product(product(translation(-frac(offsetU), frac(offsetV), 0.0f),
                                             translation(-0.5f, -0.5f, -0.5f)),
                                     scaling(scaleU, scaleV, 1.0f)),
                             translation(0.5f, 0.5f, 0.5f));
        // Two-component coordinates take their translation from the third row.
        m.m[8] = m.m[12];
        m.m[9] = m.m[13];
        record.textureTransforms[stage] = m;
        record.textureTransformOn[stage] = 1;
    } else {
        record.textureTransforms[stage] = eMatrix4::identity();
        record.textureTransformOn[stage] = 0;
    }
    record.dirty |= eRenderState::DIRTY_TEXTURE_TRANSFORMS;
}

// cullMode mirrors what the GL-style layer was last told, and an equal mode costs no call. A
// glCullFace made elsewhere would put the two out of step.
void eDrawContext::setCullMode(int mode) {
    if (mode == cullMode)
        return;
    glCullFace(mode);
    cullMode = mode;
}

void eDrawContext::setInvertCulling(bool flag) {
    invertCulling = flag;
    updateCullMode();
}

void eDrawContext::updateCullMode() {
    int mode = CULL_CW;
    if (currentTransform) {
        // A negative scale mirrors the geometry and reverses the winding of its triangles. The
        // comparison acts as an exclusive or: a mirrored transform or inverted culling alone
        // selects the mode after CULL_CW, and both together cancel out. The constant that follows
        // CULL_CW must therefore be the opposite winding.
        bool mirrored = currentTransform->getWorldSRP().scale < 0.0f;
        mode = CULL_CW + ((invertCulling != 0) != mirrored ? 1 : 0);
    }
    setCullMode(mode);
}

void eDrawContext::setPerspectiveProjection(float fovDegrees, float aspect, float zNear, float zFar) {
    // The leading :: on the next call picks the free function that fills the matrix; without it
    // the name would find this method.
    eMatrix4 projection;
    ::setPerspectiveProjection(projection, fovDegrees, aspect, zNear, zFar);
    setLastProjection(projection);
}

void eDrawContext::setOrthographicProjection(float left, float right, float bottom, float top, float zNear,
                                             float zFar) {
    eMatrix4 projection;
    setOrthoProjection(projection, left, right, bottom, top, zNear, zFar);
    setLastProjection(projection);
}

void eDrawContext::lookAt(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) {
    matrices.lookAt(eye, centre, up);
}

int eDrawContext::viewportWidth() const {
    return getViewportWidth();
}

int eDrawContext::viewportHeight() const {
    return getViewportHeight();
}

float eDrawContext::viewportAspect() const {
    return getViewportAspect();
}

float eDrawContext::viewAspectScale() const {
    return mpGame().viewAspectScale();
}

// Writes the three colours and, if a position is given, places the light. A null position leaves
// the light where it was.
void eDrawContext::loadLight(int slot, const ePoint4& diffuse, const ePoint4& ambient,
                             const ePoint4& specular, const ePoint4* position, const eMatrix4& frame) {
    unsigned light = GL_LIGHT0 + unsigned(slot);
    glLightfv(light, GL_DIFFUSE, &diffuse.x);
    glLightfv(light, GL_AMBIENT, &ambient.x);
    glLightfv(light, GL_SPECULAR, &specular.x);
    if (!position)
        return;
    // glLightfv transforms a position by the model-view matrix current at the call. The frame is
    // loaded for that one call, and the pop gives the caller's matrix back.
    glPushMatrix();
    glLoadMatrixf(frame.m);
    glLightfv(light, GL_POSITION, &position->x);
    glPopMatrix();
}

void eDrawContext::setLightAttenuation(int slot, float constant, float linear, float quadratic) {
    unsigned light = GL_LIGHT0 + unsigned(slot);
    glLightf(light, GL_CONSTANT_ATTENUATION, constant);
    glLightf(light, GL_LINEAR_ATTENUATION, linear);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
}

void eDrawContext::enableLight(int slot, bool on) {
    if (on)
        glEnable(GL_LIGHT0 + unsigned(slot));
    else
        glDisable(GL_LIGHT0 + unsigned(slot));
}

void eDrawContext::enableLighting(bool on) {
    if (on)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

void eDrawContext::enableDepthTest() {
    glEnable(GL_DEPTH_TEST);
    depthTest = 1;
}

void eDrawContext::disableDepthTest() {
    glDisable(GL_DEPTH_TEST);
    depthTest = 0;
}

// Compares the transform pointers, not the matrices. A transform that moves while it stays current
// is not uploaded again here; loadWorldMatrix uploads without asking.
void eDrawContext::syncWorldMatrix() {
    if (currentTransform == uploadedTransform)
        return;
    // The new transform may be mirrored, which changes the side to cull.
    updateCullMode();
    emulation().worldView = matrices.getTopMatrix();
    emulation().dirty |= eRenderState::DIRTY_WORLDVIEW;
    ++counters[WORLD_UPLOADS];
    uploadedTransform = currentTransform;
}

// Uploads the top of the stack whichever transform is current, and leaves the cull mode, the
// upload counter and uploadedTransform alone.
void eDrawContext::loadWorldMatrix() {
    emulation().worldView = matrices.getTopMatrix();
    emulation().dirty |= eRenderState::DIRTY_WORLDVIEW;
}

// Replaces projection and model-view until end2D. There is only one place to save them, so pairs
// must not nest: a second begin2D would overwrite the scene's matrices with the first one's.
void eDrawContext::begin2D(float left, float right, float bottom, float top) {
    eRenderState& record = emulation();
    saved2DProjection = record.projection;
    saved2DWorldView = record.worldView;
    // The depth range is this wide so that the z of flat drawing is not clipped.
    record.projection = orthoOffCenterRH(left, right, bottom, top, -1000000.0f, 1000000.0f);
    record.worldView = eMatrix4::identity();
    record.dirty |= eRenderState::DIRTY_PROJECTION | eRenderState::DIRTY_WORLDVIEW;
}

void eDrawContext::end2D() {
    eRenderState& record = emulation();
    record.projection = saved2DProjection;
    record.worldView = saved2DWorldView;
    record.dirty |= eRenderState::DIRTY_PROJECTION | eRenderState::DIRTY_WORLDVIEW;
}

// Builds two planes in camera space whose values serve as texture coordinates: each is 0 at the
// origin and 1 at its own point. Both points must differ from the origin, because the squared
// distance is a divisor.
void eDrawContext::setTexGenPlanes(const ePoint3& origin, const ePoint3& pointU, const ePoint3& pointV) {
    const eMatrix4& top = matrices.getTopMatrix();
    ePoint4 o = top.transform(ePoint4(origin.x, origin.y, origin.z, 1.0f));
    float planes[2][4];
    const ePoint3* points[2] = {&pointU, &pointV};
    for (int k = 0; k < 2; ++k) {
        ePoint4 p = top.transform(ePoint4(points[k]->x, points[k]->y, points[k]->z, 1.0f));
        float d[4] = {p.x - o.x, p.y - o.y, p.z - o.z, p.w - o.w};
        float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
        // Dividing by the squared length makes the plane rise by exactly 1 from origin to point.
        // With the origin at x = 2 and the point at x = 6, the difference 4 over 16 gives 0.25.
        for (float& e : d)
            e /= squared;
        // Moves the plane so that the origin yields 0. In the same example the constant is -0.5,
        // so x = 2 gives 0 and x = 6 gives 1.
        d[3] = d[3] - (o.x * d[0] + o.y * d[1] + o.z * d[2]);
        std::copy(d, d + 4, planes[k]);
    }
    emulation().setTexGenPlanes(planes[0], planes[1], 0);
    // Generated coordinates share stage 0's transform switch, which disableTexGen turns off again.
    emulation().textureTransformOn[0] = 1;
}

void eDrawContext::disableTexGen() {
    emulation().textureTransformOn[0] = 0;
    emulation().dirty |= eRenderState::DIRTY_TEXTURE_TRANSFORMS;
}

// The rows go to the effect whose instancing technique draws them (beginInstancedDraw).
void eDrawContext::setInstanceMatrix(int index, const eMatrix4& matrix) {
    if (eFXStaticMesh* effect = DXRDR->getStaticEffect())
        effect->setInstanceMatrix(index, matrix);
}

// Directs the counts to record 5 and makes the instancing technique current. The caller keeps the
// returned record and puts it back once its batches are drawn. The static effect must exist by
// now, as it is used without a test.
DrawStats* eDrawContext::beginInstancedDraw() {
    DrawStats* saved = currentStats;
    currentStats = &stats[5];
    eFXStaticMesh* effect = DXRDR->getStaticEffect();
    renderContext().setCurrentEffect(effect, true);
    effect->selectInstancedTechnique();
    return saved;
}

void eDrawContext::setFog(eFogEnv* newFog) {
    // Only the pointer is compared, so a new colour or range in the fog already set is not picked
    // up.
    if (newFog == fog)
        return;
    eRenderState& record = emulation();
    // With the fog switch off the new fog is only remembered, and no state changes.
    if (drawSwitches() & DRAW_SWITCH_FOG) {
        if (newFog) {
            if (fogColorOverride) {
                fogColor = overrideFogColor;
            } else {
                const ePoint4& c = newFog->color;
                const ePoint4& tint = theLightTint.color;
                float t = theLightTint.factor;
                // Moves each channel from the fog's colour towards the tint: 0.2 with a tint of
                // 0.6 and a factor of 0.5 becomes 0.4. A factor of 0 keeps the fog's own colour,
                // and 1 gives the tint.
                ePoint4 mixed(c.x + (tint.x - c.x) * t, c.y + (tint.y - c.y) * t, c.z + (tint.z - c.z) * t,
                              c.w + (tint.w - c.w) * t);
                fogColor = packColor(mixed);
            }
            // The material in use may already blend additively, and then fog must be black, as
            // setBlendMode would make it. fogColor itself keeps the true colour for later
            // materials.
            std::uint32_t color = ((materials.appliedFlags() & 0x6) >> 1) == 2 ? 0 : fogColor;
            // The range goes through the record on both routes; only the switch and the colour
            // differ between them.
            record.fogStart = newFog->start;
            record.fogEnd = newFog->end;
            record.fogOn = 1;
            record.dirty |= eRenderState::DIRTY_FOG;
            if (renderStateFog)
                setRenderState(RS_FOGENABLE, 1);
            applyFogColor(color);
        } else if (renderStateFog) {
            setRenderState(RS_FOGENABLE, 0);
        } else {
            record.fogOn = 0;
            record.dirty |= eRenderState::DIRTY_FOG;
        }
    }
    fog = newFog;
}

void eDrawContext::setRenderStateFog(bool flag) {
    renderStateFog = flag;
    // Both routes are switched off, so that the one being left does not go on fogging. The fog
    // pointer stays, and the next setFog with a different fog turns on the chosen route.
    setRenderState(RS_FOGENABLE, 0);
    emulation().fogOn = 0;
    emulation().dirty |= eRenderState::DIRTY_FOG;
    if (eFXStaticMesh* staticEffect = DXRDR->getStaticEffect())
        if (staticEffect->getFx())
            staticEffect->setBool(staticEffect->blendFogEnabled, flag);
}

// Adds the current matrix to a batch with the same geometry, material and environment, or starts a
// new one. A full batch no longer matches, so further instances open another entry with the same
// keys.
void eDrawContext::addInstance(eGeoSet* geoSet, eMaterial* material) {
    eEnvironment* env = environment;
    for (int i = 0; i < mxCount; ++i) {
        MxEntry& entry = mxBuffer[i];
        if (entry.geoSet == geoSet && entry.material == material && entry.environment == env &&
            entry.count < E_MAX_MX_INSTANCES) {
            entry.matrices[entry.count++] = matrices.getTopMatrix();
            return;
        }
    }
    MxEntry* chosen = nullptr;
    if (mxCount < E_MAX_MX_BUFFER_SIZE) {
        chosen = &mxBuffer[mxCount++];
    } else {
        // With the buffer full, the search starts at the victim index and goes round once. It
        // takes an entry that is already empty, or empties one of the same environment by drawing
        // it now; entries of other environments are passed over.
        for (int k = 0; k < mxCount && !chosen; ++k) {
            MxEntry& entry = mxBuffer[(_victimIndex + k) % mxCount];
            if (!entry.geoSet) {
                chosen = &entry;
            } else if (entry.environment == env) {
                // Drawn as a flush draws it: with the instancing technique, not whatever
                // effect happens to be current.
                DrawStats* saved = beginInstancedDraw();
                drawInstanceBatch(entry);
                currentStats = saved;
                chosen = &entry;
            }
        }
        if (!chosen) {
            // The contents are printed before the error is raised, so that the log shows what
            // filled the buffer.
            std::printf("MX buffer overflow.\n");
            dumpInstances();
            eErrorf("MX buffer overflow.");
        }
        // The next search starts one entry further on, so that the same batch is not cut short
        // each time.
        _victimIndex = (_victimIndex + 1) % E_MAX_MX_BUFFER_SIZE;
    }
    chosen->geoSet = geoSet;
    chosen->material = material;
    chosen->environment = env;
    // The matrix is stored now, because the stack will have moved on by the time the batch is
    // drawn.
    chosen->matrices[0] = matrices.getTopMatrix();
    chosen->count = 1;
}

// Draws the waiting batches of one environment, or of every environment when env is null, and
// frees their entries.
void eDrawContext::flushInstances(eEnvironment* env) {
    if (mxCount == 0)
        return;
    std::vector<MxEntry*> batch;
    for (int i = 0; i < mxCount; ++i)
        if (mxBuffer[i].geoSet && (!env || mxBuffer[i].environment == env))
            batch.push_back(&mxBuffer[i]);
    if (batch.empty())
        return;
    // By material address, so that batches of one material follow each other.
    std::stable_sort(batch.begin(), batch.end(), [](const MxEntry* a, const MxEntry* b) {
        // The sort is stable, so batches of one material keep the order in which their entries lie
        // in the buffer.
        return std::uintptr_t(a->material) < std::uintptr_t(b->material);
    });
    DrawStats* saved = beginInstancedDraw();
    for (MxEntry* entry : batch)
        drawInstanceBatch(*entry);
    if (!env) {
        mxCount = 0;
    } else {
        // Only free entries at the end can be given up, since the others must keep their places.
        // If the entries belong to A, B and A and A is flushed, the count drops from 3 to 2; entry
        // 0 stays as a hole that addInstance reuses once the buffer is full.
        while (mxCount > 0 && (!mxBuffer[mxCount - 1].geoSet || mxBuffer[mxCount - 1].environment == env))
            --mxCount;
    }
    currentStats = saved;
}

// Draws one entry and frees it. beginInstancedDraw must come first, because the matrices go to the
// static effect.
void eDrawContext::drawInstanceBatch(MxEntry& entry) {
    if (!entry.geoSet)
        return;
    setMaterial(entry.material, 0);
    // The effect takes a limited number of matrices per draw, so a large batch goes out in pieces,
    // each refilling the rows from 0. If the limit were 20, 50 instances would be drawn as 20, 20
    // and 10.
    for (int start = 0; start < entry.count; start += E_MAX_GEOSET_INSTANCES) {
        int chunk = std::min(entry.count - start, E_MAX_GEOSET_INSTANCES);
        for (int k = 0; k < chunk; ++k)
            setInstanceMatrix(k, entry.matrices[start + k]);
        if (entry.geoSet->staticBuffer)
            drawGeoSetBuffers(entry.geoSet->staticBuffer, chunk);
    }
    entry.count = 0;
    // A null geometry set is the mark of a free entry, for which the searches above look. The
    // entry is freed even when its geometry has no static buffer and nothing was drawn.
    entry.geoSet = nullptr;
}

void eDrawContext::dumpInstances() const {
    std::printf("BGN: MX dump.\n");
    const eEnvironment* printed = nullptr;
    // printed starts as null, which is also a valid environment. Without this flag a dump that
    // begins with entries of no environment would lack their heading.
    bool first = true;
    for (int i = 0; i < mxCount; ++i) {
        const MxEntry& entry = mxBuffer[i];
        if (!entry.geoSet) {
            std::printf("%3i: empty.\n", i);
            continue;
        }
        if (first || entry.environment != printed) {
            eString name = entry.environment ? entry.environment->getName() : eString("no env");
            std::printf("env changed: 0x%08lX: %s\n",
                        static_cast<unsigned long>(std::uintptr_t(entry.environment)), name.c_str());
            printed = entry.environment;
            first = false;
        }
        std::printf("%3i: [gs:0x%08lX][mtl:0x%08lX]/%3i tris, mtx#: %i, rc: %i \n", i,
                    static_cast<unsigned long>(std::uintptr_t(entry.geoSet)),
                    static_cast<unsigned long>(std::uintptr_t(entry.material)),
                    entry.geoSet->getNumTriangles(), entry.count, entry.geoSet->refCount());
    }
    std::printf("END: MX dump.\n");
}

void eDrawContext::setDrawBounds(const eBox3* localBox) {
    eGfxDevice* dev = device();
    if (!dev)
        return;
    // Without a usable box, or while alternativeProjections is above zero, the device is told that
    // the bounds are unknown, so that an earlier draw's box does not linger.
    if (!localBox || localBox->isEmpty() || alternativeProjections > 0) {
        dev->setDrawBounds(nullptr);
        return;
    }
    // The top of the stack takes the box into the camera's space; the view's inverse brings it to
    // the world, where level geometry lies square to the axes.
    eMatrix4 inverseView;
    getViewMatrix().inverse(inverseView);
    const eBox3 world = (inverseView * matrices.getTopMatrix()).transformBox(*localBox);
    // The order is minimum x, y, z and then maximum x, y, z; depthContentBounds unpacks its six
    // values in the same order.
    const float box[6] = {world.minimum.x, world.minimum.y, world.minimum.z,
                          world.maximum.x, world.maximum.y, world.maximum.z};
    dev->setDrawBounds(box);
}

// worldBox is written only when the result is true; otherwise the caller's value stays.
bool eDrawContext::depthContentBounds(eBox3& worldBox) const {
    eGfxDevice* dev = device();
    float box[6];
    if (!dev || !dev->depthContentBounds(box))
        return false;
    worldBox = eBox3(ePoint3(box[0], box[1], box[2]), ePoint3(box[3], box[4], box[5]));
    return true;
}

void eDrawContext::drawGeoSet(eGeoSet* geoSet, int instances) {
    drawGeoSetBuffers(staticBuffersOf(geoSet), instances);
}

void eDrawContext::drawPrimitives(ePrimitive kind, const ePoint3* positions, int count,
                                  const ePoint4& color) {
    // The colour is set once, before glBegin, and holds for each vertex that follows.
    glColor4f(color.x, color.y, color.z, color.w);
    glBegin(PRIMITIVE_CODES[kind].code);
    for (int i = 0; i < count; ++i)
        glVertex3fv(positions[i]);
    glEnd();
}

void eDrawContext::drawTexturedPrimitives(ePrimitive kind, const ePoint3* positions, const float* texCoords,
                                          int count, const ePoint4& color) {
    glColor4f(color.x, color.y, color.z, color.w);
    glBegin(PRIMITIVE_CODES[kind].code);
    for (int i = 0; i < count; ++i) {
        // Coordinates lie in pairs, so vertex 3 reads elements 6 and 7. They must be set before
        // the position, since glVertex3fv completes the vertex with the values current at that
        // moment.
        glTexCoord2fv(texCoords + 2 * i);
        glVertex3fv(positions[i]);
    }
    glEnd();
}

// Returns the index of the record in use so that the caller can select it again later. An index
// out of range changes nothing, so passing -1 only asks which one is selected.
int eDrawContext::selectStatistics(int record) {
    int previous = int(currentStats - stats);
    if (record >= 0 && record < int(std::size(stats)))
        currentStats = &stats[record];
    return previous;
}
