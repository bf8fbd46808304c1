/*
 * Checks how the draw context turns materials, fades, lights, fog, transforms and sampler flags
 * into render states, how it classifies bounds against the view, and how it batches instances.
 * Most tests make one call on the context and then read the result from the device, from the
 * renderer's state record or from the context's own counters. Because the context remembers what
 * it set last, several tests depend on the order of their calls: a state is often only touched
 * when it differs from the one before.
 */
#include "engine/anim/ctrl.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/tex_transform_link.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/fog_env.h"
#include "lang/exception.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace gfx;

namespace {

class DrawContextTest : public RenderFixture {
protected:
    eGfxDevice& device() { return *DXRDR->getDevice(); }
    std::uint32_t rs(int state) { return device().getRenderState(state); }
    int stat(int counter) { return context->currentStats->counters[counter]; }

    // Builds a material with the given number of 2x2 textured layers. The blend mode sits in the
    // flags from bit 1 up, so callers pass 1 << 1 for alpha blending and 2 << 1 for additive; 0 is
    // opaque.
    eRef<eMaterial> material(std::uint32_t flags, int layers = 1, float alphaRef = 0.0f) {
        eRef<eMaterial> m(new eMaterial());
        for (int i = 0; i < layers; ++i)
            m->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
        m->flags = flags;
        m->alphaRef = alphaRef;
        return m;
    }
};

// A view of the cube [-10, 10] with a guard band out to 20 on every side.
void cubeView(eDrawContext& context) {
    ePlane frustum[6];
    ePlane outer[4];
    // The first four normals, along y and x, serve both the frustum and the guard band. The last
    // two, along z, get a frustum plane only, so the guard band does not widen the view in depth.
    const ePoint3 normals[6] = {ePoint3(0, -1, 0), ePoint3(0, 1, 0), ePoint3(-1, 0, 0),
                                ePoint3(1, 0, 0),  ePoint3(0, 0, 1), ePoint3(0, 0, -1)};
    for (int i = 0; i < 6; ++i)
        frustum[i] = ePlane(normals[i], 10.0f);
    for (int i = 0; i < 4; ++i)
        outer[i] = ePlane(normals[i], 20.0f);
    context.setViewPlanes(frustum, outer);
}

} // namespace

TEST_F(DrawContextTest, TheSameMaterialAndPassCostNothingTheSecondTime) {
    eRef<eMaterial> m = material(2 << 1);
    // Starts the counters afresh, so the 2 calls and 1 change expected below come from this test's
    // own two calls.
    context->resetStatistics();
    context->setMaterial(m, 0);
    std::int64_t changes = device().getCounters().stateChanges;
    eRenderState before = DXRDR->state;
    context->setMaterial(m, 0);
    EXPECT_EQ(stat(DrawStats::SET_MATERIAL_CALLS), 2);
    EXPECT_EQ(stat(DrawStats::MATERIAL_CHANGES), 1);
    EXPECT_EQ(device().getCounters().stateChanges, changes);
    // The renderer's record must stay as untouched as the device: a new dirty bit would mean the
    // repeated call had written state that a later draw has to send again.
    EXPECT_EQ(DXRDR->state.dirty, before.dirty);
}

TEST_F(DrawContextTest, APassBeyondTheLayersDrawsUntexturedAndBlended) {
    // Texturing is switched off by the change from a textured material.
    eRef<eMaterial> textured = material(0);
    context->setMaterial(textured, 0);
    EXPECT_EQ(DXRDR->state.texturingOn, 1);
    // The material has one layer, so pass 1 has no texture. Its alpha test is dropped as well, and
    // the blend and depth states come from the pass being surplus, not from the flags, which ask
    // for no blending.
    eRef<eMaterial> m = material(eMaterial::ALPHA_TEST, 1, 0.5f);
    context->setMaterial(m, 1);
    EXPECT_EQ(DXRDR->state.texturingOn, 0);
    EXPECT_EQ(device().getTexture(0), DXRDR->getWhiteTexture());
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(rs(RS_SRCBLEND), std::uint32_t(BLEND_SRCALPHA));
    EXPECT_EQ(rs(RS_DESTBLEND), std::uint32_t(BLEND_INVSRCALPHA));
    EXPECT_EQ(rs(RS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(rs(RS_ZWRITEENABLE), 0u);
}

TEST_F(DrawContextTest, AlphaBlendingWithTheAlphaTestDrawsAsTheTestAlone) {
    // With both flags set the test wins: pixels are kept or rejected whole and blending stays off.
    eRef<eMaterial> m = material((1 << 1) | eMaterial::ALPHA_TEST, 1, 0.5f);
    context->setMaterial(m, 0);
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(rs(RS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(rs(RS_ALPHAFUNC), std::uint32_t(CMP_GREATER));
    // The reference is scaled to a byte and cut, not rounded: 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(rs(RS_ALPHAREF), 127u);
    EXPECT_EQ(DXRDR->state.texturingOn, 1);
    EXPECT_NE(device().getTexture(0), nullptr);
    EXPECT_NE(device().getTexture(0), DXRDR->getWhiteTexture());
}

TEST_F(DrawContextTest, LeavingAdditiveBlendingRestoresTheFogColourAndDepthWrites) {
    eRef<eFogEnv> fog(new eFogEnv(ePoint4(1.0f, 0.0f, 0.0f, 1.0f), 10.0f, 20.0f));
    context->setFog(fog);
    // The colour is packed as alpha, red, green, blue, so opaque red is 0xFFFF0000.
    EXPECT_EQ(DXRDR->state.fogColor, 0xFFFF0000u);
    eRef<eMaterial> additive = material(2 << 1);
    eRef<eMaterial> opaque = material(0);
    // Both settings of the depth mask are tried, because leaving the additive material has to
    // bring back the value the caller chose and not simply switch depth writes on.
    for (bool depthWrites : {true, false}) {
        glDepthMask(depthWrites);
        context->setMaterial(additive, 0);
        // Additive blending adds the surface to what is already there. Fog in its own colour would
        // add that colour with every surface, so it turns black for as long as the material is
        // current.
        EXPECT_EQ(DXRDR->state.fogColor, 0u);
        EXPECT_EQ(rs(RS_ZWRITEENABLE), 0u);
        EXPECT_EQ(rs(RS_DESTBLEND), std::uint32_t(BLEND_ONE));
        context->setMaterial(opaque, 0);
        EXPECT_EQ(DXRDR->state.fogColor, 0xFFFF0000u);
        EXPECT_EQ(rs(RS_ZWRITEENABLE), depthWrites ? 1u : 0u);
        EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 0u);
    }
}

TEST_F(DrawContextTest, AFadeBlendsUnblendedMaterialsUntilItEnds) {
    eRef<eMaterial> m = material(0);
    context->setMaterial(m, 0);
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 0u);
    // The fade acts on the material already current, without another setMaterial. The call returns
    // the fade it replaced, 1.0 here, and the caller has to hand that to setFade to end the fade.
    float old = context->multiplyFade(0.5f);
    EXPECT_EQ(old, 1.0f);
    EXPECT_TRUE(context->isForcingBlend());
    EXPECT_EQ(DXRDR->state.material.diffuse.a, 0.5f);
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 1u);
    context->setFade(old);
    EXPECT_FALSE(context->isForcingBlend());
    EXPECT_EQ(DXRDR->state.material.diffuse.a, 1.0f);
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 0u);
}

TEST_F(DrawContextTest, MaterialStatesSwitchTheSceneLights) {
    // Marks slots 0 and 1 as taken by directional lights. A lit material state enables just those,
    // so light 2 must stay off.
    context->nextDirectionalLightSlot = 2;
    context->setAmbientColor(ePoint4(0.2f, 0.4f, 0.6f, 1.0f));
    eRef<eMaterialState> lit(new eMaterialState());
    lit->specular = ePoint4(0.1f, 0.2f, 0.3f, 1.0f);
    lit->shininess = 8.0f;
    context->setMaterialState(lit);
    EXPECT_TRUE(DXRDR->state.lights[0].enabled && DXRDR->state.lights[1].enabled);
    EXPECT_FALSE(DXRDR->state.lights[2].enabled);
    // Each component becomes a byte: 0.2 * 255 = 51 = 0x33, 0.4 gives 0x66 and 0.6 gives 0x99.
    EXPECT_EQ(DXRDR->state.globalAmbient, 0xFF336699u);
    EXPECT_EQ(DXRDR->state.material.power, 8.0f);
    EXPECT_EQ(DXRDR->state.material.specular.g, 0.2f);
    // No material state counts as unlit: lights and ambient go off, and the specular power returns
    // to 1.
    context->setMaterialState(nullptr);
    EXPECT_FALSE(DXRDR->state.lights[0].enabled);
    EXPECT_EQ(DXRDR->state.globalAmbient, 0u);
    EXPECT_EQ(DXRDR->state.material.power, 1.0f);
    eRef<eMaterialState> unlit(new eMaterialState());
    // A zero here makes the state unlit even though a state is present.
    unlit->a3d = 0;
    context->setMaterialState(unlit);
    EXPECT_FALSE(context->isLit());
    EXPECT_FALSE(DXRDR->state.lights[0].enabled);
    // The slots were claimed by hand, so they are given back by hand.
    context->nextDirectionalLightSlot = 0;
}

// A view begins unlit, so its first unlit surface changes no lights: whatever the record held before
// (its reset ambient, lights a restored state left on) must be off by then.
TEST_F(DrawContextTest, AViewBeginsWithTheLightsAndAmbientItsUnlitSurfacesAssume) {
    eRef<eMaterial> unlit = material(0);
    unlit->materialState = new eMaterialState();
    unlit->materialState->a3d = 0;
    for (std::uint32_t ambient : {0xFF333333u, 0u}) {
        DXRDR->state.setGlobalAmbient(ambient);
        for (int i = 0; i < 4; ++i)
            DXRDR->state.enableLight(i, true);
        context->begin(nullptr);
        context->setMaterial(unlit, 0);
        // The mask leaves out the alpha byte, so black counts as off whatever its alpha.
        EXPECT_EQ(DXRDR->state.globalAmbient & 0xFFFFFFu, 0u) << std::hex << ambient;
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(DXRDR->state.lights[i].enabled) << "light " << i;
        context->end();
    }
}

TEST_F(DrawContextTest, SpheresAndBoxesAreClassifiedAgainstTheView) {
    // With limits at 10 and a guard band to 20, a sphere at x = 9 with radius 5 reaches 14 and is
    // CROSSING; with radius 15 it reaches 24, past the guard, and is CROSSING_GUARD. A negative
    // radius marks an empty sphere, which is OUTSIDE.
    cubeView(*context);
    struct SphereCase {
        ePoint3 centre;
        float radius;
        int code;
    } spheres[] = {
        {ePoint3(0, 0, 0), -1.0f, eDrawContext::OUTSIDE},
        {ePoint3(0, 0, 0), 5.0f, eDrawContext::INSIDE},
        {ePoint3(9, 0, 0), 5.0f, eDrawContext::CROSSING},
        {ePoint3(9, 0, 0), 15.0f, eDrawContext::CROSSING_GUARD},
        {ePoint3(30, 0, 0), 5.0f, eDrawContext::OUTSIDE},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(context->testSphere(eSphere(c.centre, c.radius)), c.code)
            << c.centre.x << " r " << c.radius;
    // A marker value. A box that crosses a side but stays within the guard band gets the current
    // cullState back, so x 8 to 12 returns 77. The box from z 8 to 12 crosses a plane that has no
    // guard and is CROSSING_GUARD. A box whose minimum exceeds its maximum is empty and OUTSIDE.
    context->cullState = 77;
    struct BoxCase {
        eBox3 box;
        int code;
    } boxes[] = {
        {eBox3(ePoint3(1, 0, 0), ePoint3(-1, 0, 0)), eDrawContext::OUTSIDE},
        {eBox3(ePoint3(-1, -1, -1), ePoint3(1, 1, 1)), eDrawContext::INSIDE},
        {eBox3(ePoint3(8, -1, -1), ePoint3(12, 1, 1)), 77},
        {eBox3(ePoint3(-1, -1, 8), ePoint3(1, 1, 12)), eDrawContext::CROSSING_GUARD},
        {eBox3(ePoint3(11, 11, 11), ePoint3(12, 12, 12)), eDrawContext::OUTSIDE},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(context->testBox(c.box), c.code) << c.box.minimum.x << " " << c.box.minimum.z;
    // The radius follows the stack's uniform scale.
    context->matrices.scaleUniform(3.0f);
    // The radius becomes 5 * 3 = 15, past the planes at 10 but short of the guard at 20.
    EXPECT_EQ(context->testSphere(eSphere(ePoint3(0, 0, 0), 5.0f)), eDrawContext::CROSSING);
}

TEST_F(DrawContextTest, AMirroringTransformFlipsTheCullMode) {
    eRef<eTransform> mirrored(new eTransform());
    eSRP srp = eSRP::identity();
    // A scale of -1 mirrors all three axes, which reverses the winding of every triangle, so the
    // opposite side has to be culled.
    srp.scale = -1.0f;
    mirrored->setSRP(srp);
    // The world placement has to be refreshed after setSRP, since the world matrix is made from
    // it.
    mirrored->updateWorldSRP();
    context->currentTransform = mirrored;
    context->syncWorldMatrix();
    EXPECT_EQ(rs(RS_CULLMODE), std::uint32_t(CULL_CCW));
    EXPECT_EQ(context->counters[eDrawContext::WORLD_UPLOADS], 1);
    // Inverting a mirrored transform cancels out, which brings the mode back to CW.
    context->setInvertCulling(true);
    EXPECT_EQ(rs(RS_CULLMODE), std::uint32_t(CULL_CW));
    context->currentTransform = nullptr;
    context->setInvertCulling(true);
    EXPECT_EQ(rs(RS_CULLMODE), std::uint32_t(CULL_CW));
}

TEST_F(DrawContextTest, TextureTransformsScaleAboutTheCentreAndScroll) {
    eRef<eTexTransform> transform(new eTexTransform());
    transform->setValue(eTexTransform::SCALE_U, 2.0f);
    // Only the fraction of an offset counts: 1.25 acts as 0.25. For u = 0.5 that gives (0.5 - 0.25
    // - 0.5) * 2 + 0.5 = 0, where the full 1.25 would give -2.
    transform->setValue(eTexTransform::OFFSET_U, 1.25f);
    transform->setValue(eTexTransform::OFFSET_V, 0.5f);
    context->setTextureTransform(transform, 1);
    const eMatrix4& m = DXRDR->state.textureTransforms[1];
    EXPECT_EQ(DXRDR->state.textureTransformOn[1], 1);
    // u' = (u - 0.25 - 0.5) * 2 + 0.5, v' = v + 0.5: the translation also in the third row.
    ePoint4 uv = m.transform(ePoint4(0.5f, 0.25f, 1.0f, 0.0f));
    EXPECT_NEAR(uv.x, -0.0f, 1e-6f);
    EXPECT_NEAR(uv.y, 0.75f, 1e-6f);
    // Clears the dirty bits so that they show only what the repeated call does, which must be
    // nothing.
    DXRDR->state.clearDirty();
    context->setTextureTransform(transform, 1);
    EXPECT_EQ(DXRDR->state.dirty, 0u);
    // A null transform has to reset the matrix as well as the switch, or the old scroll would
    // remain in the record.
    context->setTextureTransform(nullptr, 1);
    EXPECT_EQ(DXRDR->state.textureTransformOn[1], 0);
    EXPECT_TRUE(DXRDR->state.textureTransforms[1] == eMatrix4::identity());
}

// A scroll that moves a tenth of the texture a frame.
class ScrollCtrl : public eFloatCtrl {
public:
    float evaluate(float frame) override { return frame * 0.1f; }
};

TEST_F(DrawContextTest, AControlledTransformScrollsAsTheTimeMovesOn) {
    // Lets the transform read its channels through controllers. The hook is static and shared by
    // all transforms, so the test removes it at the end.
    installTexTransformControllers();
    eRef<eTexTransform> transform(new eTexTransform());
    transform->setController(eTexTransform::OFFSET_V, new ScrollCtrl);
    // Not a float controller: the channel keeps its default.
    transform->setController(eTexTransform::SCALE_U, new eTexTransform);
    // Follows the point (0.5, 0) through the stage's matrix. The 1 in the third place picks up the
    // translation, so y is the scroll alone.
    const auto v = [&] {
        return DXRDR->state.textureTransforms[0].transform(ePoint4(0.5f, 0.0f, 1.0f, 0.0f));
    };
    context->time = 2.0f;
    context->setTextureTransform(transform, 0);
    EXPECT_NEAR(v().y, 0.2f, 1e-5f);
    EXPECT_NEAR(v().x, 0.5f, 1e-5f) << "scale 1 about the centre";
    context->time = 3.0f;
    // The same transform is set again, but it cannot be skipped as unchanged: its controller gives
    // 3 * 0.1 = 0.3 at the new time.
    context->setTextureTransform(transform, 0);
    EXPECT_NEAR(v().y, 0.3f, 1e-5f) << "the bound transform is read again a frame later";
    eTexTransform::setControllerValue(nullptr);
}

TEST_F(DrawContextTest, SamplerFlagsBecomeSamplerStates) {
    // Flag 0x1 clamps u and leaves v wrapping; 0x8 selects point sampling without mipmaps.
    context->setSamplerFlags(0x1 | 0x8, 2);
    EXPECT_EQ(device().getSamplerState(2, SAMP_ADDRESSU), std::uint32_t(ADDRESS_CLAMP));
    EXPECT_EQ(device().getSamplerState(2, SAMP_ADDRESSV), std::uint32_t(ADDRESS_WRAP));
    EXPECT_EQ(device().getSamplerState(2, SAMP_MAGFILTER), std::uint32_t(FILTER_POINT));
    EXPECT_EQ(device().getSamplerState(2, SAMP_MIPFILTER), std::uint32_t(FILTER_NONE));
    // The stage keeps nothing of the point sampling set just before: both filters become linear.
    context->setSamplerFlags(0x4, 2);
    EXPECT_EQ(device().getSamplerState(2, SAMP_MAGFILTER), std::uint32_t(FILTER_LINEAR));
    EXPECT_EQ(device().getSamplerState(2, SAMP_MIPFILTER), std::uint32_t(FILTER_LINEAR));
}

TEST_F(DrawContextTest, TheMxBufferHoldsOneBatchPerEnvironment) {
    // Turns a reported error into an exception, so the overflow below can be caught and its
    // message compared.
    installErrorfThrower();
    eRef<eGeoSet> sets[2];
    for (eRef<eGeoSet>& set : sets) {
        set = new eGeoSet();
        set->numVertices = 3;
        set->points[0] = new e3fXArray(3);
        for (int i = 0; i < 3; ++i)
            (*set->points[0])[i] = ePoint4(float(i), float(i == 2), 0.0f, 1.0f);
        set->staticBuffer = createGeoSetBuffers(set, false);
    }
    eRef<eMaterial> m = material(0);
    beginFrame(0.0f, 0.0f, 0.0f);
    device().resetCounters();
    // An instance is held back rather than drawn. Adding another geometry set draws the one
    // waiting, and end() draws the last, which gives the counts 0, 1 and 2.
    context->addInstance(sets[0], m);
    EXPECT_EQ(device().getCounters().draws, 0);
    context->addInstance(sets[1], m);
    EXPECT_EQ(device().getCounters().draws, 1);
    context->end();
    EXPECT_EQ(device().getCounters().draws, 2);
    EXPECT_EQ(context->mxCount, 0);

    eRef<eEnvironment> other(new eEnvironment(eString("other")));
    context->addInstance(sets[0], m);
    // The waiting instance was added under no environment. The next one belongs to another
    // environment and cannot share the buffer, so adding it raises the error instead of flushing.
    context->setEnvironment(other);
    testing::internal::CaptureStdout();
    try {
        context->addInstance(sets[1], m);
        ADD_FAILURE() << "a second environment found room";
    } catch (const eErrorfException& e) {
        EXPECT_STREQ(e.getMessage().c_str(), "MX buffer overflow.");
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("MX buffer overflow.\nBGN: MX dump.\nenv changed: "), 0u) << out;
    EXPECT_NE(out.find(": no env\n  0: [gs:0x"), std::string::npos) << out;
    EXPECT_NE(out.find("END: MX dump.\n"), std::string::npos);
    // One instance is still waiting after the error. The environment is put back and the buffer
    // flushed while the geometry and the material still exist.
    context->setEnvironment(nullptr);
    context->flushInstances(nullptr);
}

TEST_F(DrawContextTest, TheBuiltInMaterialsAreTwoSidedPerBlendMode) {
    for (int mode = 0; mode < 3; ++mode) {
        ASSERT_TRUE(context->builtinMaterials[mode]);
        // The mode times 2 puts it into the same bits as a shift by one, so the index in
        // builtinMaterials is also the blend mode.
        EXPECT_EQ(context->builtinMaterials[mode]->flags, eMaterial::TWO_SIDED | std::uint32_t(mode) * 2);
        EXPECT_EQ(context->builtinMaterials[mode]->layers.count(), 0);
    }
    context->setDefaultMaterial(1);
    EXPECT_EQ(rs(RS_CULLMODE), std::uint32_t(CULL_NONE));
    EXPECT_EQ(rs(RS_ALPHABLENDENABLE), 1u);
}

TEST_F(DrawContextTest, DestroyingTheCurrentMaterialLeavesNoneCurrent) {
    eMaterial* raw = new eMaterial();
    eRef<eMaterial> m(raw);
    context->setMaterial(m, 0);
    // Drops the test's reference. The context must not keep the material alive with one of its
    // own; the destruction itself has to clear the current material, or a dangling pointer would
    // remain.
    m = nullptr;
    EXPECT_EQ(context->currentMaterial(), nullptr);
}
