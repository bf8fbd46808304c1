/*
 * Checks how effects carry render state, shader data and colours into the parameters of an effect
 * container. Several tests change DXRDR->state, set the matching dirty bits, call
 * commitStandardParameters and read the values back with valueOf. The container belongs to the
 * effect behind ffp(), and the static mesh effect works on the same one, so a value set through
 * either is seen through both. Technique switching is tried on BareEffect instead, over a small
 * container with a one-pass and a two-pass technique.
 */
#include "engine/material/shader_data.h"
#include "engine/render/device/dx_report.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// The buffer starts at -99, so a float that getFloats leaves unwritten shows up in the comparison
// instead of passing as a plausible 0.
std::vector<float> valueOf(eFxEffect* fx, FxHandle parameter, int count) {
    std::vector<float> out(std::size_t(count), -99.0f);
    fx->getFloats(parameter, out.data(), count);
    return out;
}

// An effect over a container of its own, without the standard parameters.
class BareEffect : public eEffect {
public:
    // The slot already points at a container when the effect is made. The caller keeps ownership
    // of that container and has to keep it alive for as long as the effect uses it.
    explicit BareEffect(eFxEffect** slot) { create(DXRDR->context, slot); }
    void bindStandardParameters() override {}
    void commitStandardParameters() override { getFx()->commitChanges(); }
    void releaseDeviceObjects() override {}
};

// Both techniques use the same pair of shaders, so the number of passes is the only difference
// between them. The shader text uses value and dxFinish without declaring them; building the
// container has to supply both.
const char* const TWO_PASS_CONTAINER = R"(<effect>
  <parameter name="value" type="float"/>
  <shader name="vs"><![CDATA[
layout(location = 0) in vec3 inPosition;
void main() { gl_Position = vec4(inPosition * value, 1.0); }
]]></shader>
  <shader name="fs"><![CDATA[
out vec4 outColor;
void main() { outColor = dxFinish(vec4(1.0), 1.0); }
]]></shader>
  <technique name="One"><pass name="P0" vertex="vs" fragment="fs"/></technique>
  <technique name="Two"><pass name="P0" vertex="vs" fragment="fs"/><pass name="P1" vertex="vs" fragment="fs"/></technique>
</effect>)";

// fx() asks the effect again on each call instead of keeping the pointer, so a test sees the
// container that the effect holds at that moment.
class EffectTest : public RenderFixture {
protected:
    eFXFFPEmulator& ffp() { return *DXRDR->getFFPEffect(); }
    eFxEffect* fx() { return ffp().getFx(); }
};

} // namespace

// Every parameter and technique the drawing code names is in "shaders\Common.fx" and every
// pass of it compiles and links (the container is built whole when the renderer starts).
TEST_F(EffectTest, TheCommonEffectHoldsEveryNamedParameterAndTechnique) {
    const char* matrices[] = {"g_mWorld",    "g_mWorldView",    "g_mEnvWorld", "g_mProj",
                              "g_mInvWorld", "g_mInvWorldView", "g_mView"};
    const char* plain[] = {"g_fLightingEnabled",
                           "g_fDiffuseClamp",
                           "g_v4GlobalAmbient",
                           "g_v4MaterialEmission",
                           "g_v4MaterialAmbient",
                           "g_v4MaterialDiffuse",
                           "g_v4MaterialSpecular",
                           "g_fShininness",
                           "g_fFogStart",
                           "g_fFogEnd",
                           "g_v4FogColor",
                           "g_fFogEnabled",
                           "g_v4InstancesColors",
                           "g_bIsSelected",
                           "g_bIsP",
                           "g_bIsI",
                           "g_v3SelectionColor",
                           "g_bIsBlendFogEnabled"};
    for (const char* name : matrices)
        EXPECT_NE(fx()->getParameterByName(nullptr, name), nullptr) << name;
    for (const char* name : plain)
        EXPECT_NE(fx()->getParameterByName(nullptr, name), nullptr) << name;
    // The element counts are exact, not minimums: the last index must resolve and the one after it
    // must give null. For g_mBoneSpacesRows that means 59 is found and 60 is not.
    struct ArrayOfMembers {
        const char* name;
        int elements;
    } arrays[] = {{"g_av4UVTransform", 5}, {"g_mBoneSpacesRows", 60}};
    for (const ArrayOfMembers& a : arrays) {
        FxHandle array = fx()->getParameterByName(nullptr, a.name);
        ASSERT_NE(array, nullptr) << a.name;
        // Member 0 is asked for as well, because the elements of these arrays are structures and
        // the drawing code needs what is inside them.
        EXPECT_NE(fx()->getParameter(fx()->getParameterElement(array, a.elements - 1), 0), nullptr) << a.name;
        EXPECT_EQ(fx()->getParameterElement(array, a.elements), nullptr) << a.name;
    }
    FxHandle lights = fx()->getParameterByName(nullptr, "g_Light");
    for (int i = 0; i < 4; ++i)
        for (const char* member :
             {"v4Position", "v4Ambient", "v4Diffuse", "v4Specular", "v4Mask", "fIntensity"})
            EXPECT_NE(fx()->getParameterByName(fx()->getParameterElement(lights, i), member), nullptr)
                << member;
    for (const char* technique : eFXFFPEmulator::TECHNIQUE_NAMES) {
        FxHandle handle = fx()->getTechniqueByName(technique);
        ASSERT_NE(handle, nullptr) << technique;
        // One pass each is a requirement, as auto begin keeps a pass open only for techniques with
        // a single pass.
        EXPECT_EQ(fx()->getPassCount(handle), 1) << technique;
    }
    for (const char* technique : {"StaticMesh", "StaticMesh_NoLighting", "StaticMeshInstanced"})
        EXPECT_NE(fx()->getTechniqueByName(technique), nullptr) << technique;
}

TEST_F(EffectTest, ACommitWithoutDirtyBitsSendsNothingButStillCommits) {
    DXRDR->state.fogStart = 5.0f;
    DXRDR->state.clearDirty();
    // The container is given 123 directly while the state says 5, so the two disagree. If 123 is
    // still there after the commit, nothing was sent; the commit count must go up by one all the
    // same.
    fx()->setFloat(ffp().fogStart, 123.0f);
    std::int64_t commits = fx()->getCommitCount();
    ffp().commitStandardParameters();
    EXPECT_EQ(fx()->getCommitCount(), commits + 1);
    EXPECT_EQ(valueOf(fx(), ffp().fogStart, 1)[0], 123.0f);
    // With the fog bit set, the 5 from the state replaces the 123, and the commit clears the mask
    // so that the next one does not send it again.
    DXRDR->state.dirty = eRenderState::DIRTY_FOG;
    ffp().commitStandardParameters();
    EXPECT_EQ(valueOf(fx(), ffp().fogStart, 1)[0], 5.0f);
    EXPECT_EQ(DXRDR->state.dirty, 0u);
}

TEST_F(EffectTest, EffectsOfOneFileShareTheirValuesAndOnlyTheOwnerReleases) {
    eFXStaticMesh& staticMesh = *DXRDR->getStaticEffect();
    EXPECT_TRUE(ffp().ownsEffect());
    EXPECT_FALSE(staticMesh.ownsEffect());
    EXPECT_EQ(staticMesh.getFx(), fx());
    // The value is set with the static mesh effect's own handle and read with the other effect's
    // handle, which works only if both belong to one container.
    staticMesh.setFloat(staticMesh.fogEnd, 77.0f);
    EXPECT_EQ(valueOf(fx(), ffp().fogEnd, 1)[0], 77.0f);
    eFxEffect* shared = fx();
    // An effect that does not own the container just lets go of its pointer here. The owner must
    // still have the same container, and the technique lookup shows that it still answers.
    staticMesh.destroyDeviceObjects();
    EXPECT_EQ(staticMesh.getFx(), nullptr);
    EXPECT_EQ(fx(), shared);
    EXPECT_NE(fx()->getTechniqueByName("FFPStaticMesh"), nullptr);
}

TEST_F(EffectTest, LightsAreSentByTheirKind) {
    eRenderState& state = DXRDR->state;
    state.lights[0].enabled = 1;
    // A light of type 3 sends its direction in the position parameter with 0 as fourth component,
    // here (0, 0, -1, 0). A light of type 1 sends its position with 1 there, here (1, 2, 3, 1).
    state.lights[0].light.type = 3;
    state.lights[0].light.direction = Vector3{0.0f, 0.0f, -1.0f};
    state.lights[0].light.diffuse = ColorValue{0.5f, 0.25f, 1.0f, 1.0f};
    state.lights[1].enabled = 1;
    state.lights[1].light.type = 1;
    state.lights[1].light.position = Vector3{1.0f, 2.0f, 3.0f};
    state.lights[2].enabled = 0;
    // Lights are the only group marked, so this commit has no reason to touch the other
    // parameters.
    state.dirty = eRenderState::DIRTY_LIGHTS;
    ffp().commitStandardParameters();
    using V = std::vector<float>;
    // The parentheses around V are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(valueOf(fx(), ffp().lights[0][eEffect::LIGHT_POSITION], 4), (V{0, 0, -1, 0}));
    EXPECT_EQ(valueOf(fx(), ffp().lights[0][eEffect::LIGHT_DIFFUSE], 4), (V{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(valueOf(fx(), ffp().lights[0][eEffect::LIGHT_MASK], 4), (V{1, 1, 1, 1}));
    EXPECT_EQ(valueOf(fx(), ffp().lights[1][eEffect::LIGHT_POSITION], 4), (V{1, 2, 3, 1}));
    // A disabled light is not skipped but overwritten with neutral values: position and intensity
    // 1, mask and colours 0. Otherwise the values of a light that was on earlier would stay in the
    // container.
    EXPECT_EQ(valueOf(fx(), ffp().lights[2][eEffect::LIGHT_POSITION], 4), (V{1, 1, 1, 1}));
    for (int k :
         {eEffect::LIGHT_MASK, eEffect::LIGHT_AMBIENT, eEffect::LIGHT_DIFFUSE, eEffect::LIGHT_SPECULAR})
        EXPECT_EQ(valueOf(fx(), ffp().lights[2][k], 4), (V{0, 0, 0, 0}));
    EXPECT_EQ(valueOf(fx(), ffp().lights[2][eEffect::LIGHT_INTENSITY], 1), (V{1}));
}

TEST_F(EffectTest, TextureStagesSendTheirFirstTwoColumnsOrTheIdentity) {
    eRenderState& state = DXRDR->state;
    eMatrix4 m = eMatrix4::identity();
    m.m[0] = 2.0f;
    m.m[8] = 0.5f;
    m.m[9] = 0.25f;
    state.textureTransforms[0] = m;
    state.textureTransformOn[0] = 1;
    state.textureTransforms[1] = m;
    state.textureTransformOn[1] = 0;
    state.dirty = eRenderState::DIRTY_TEXTURE_TRANSFORMS;
    ffp().commitStandardParameters();
    using V = std::vector<float>;
    // Each vector takes every fourth element of the matrix: m[0], m[4], m[8], m[12] give 2, 0,
    // 0.5, 0 and m[1], m[5], m[9], m[13] give 0, 1, 0.25, 0.
    EXPECT_EQ(valueOf(fx(), ffp().uvTransform[0], 8), (V{2, 0, 0.5f, 0, 0, 1, 0.25f, 0}));
    // Stage 1 holds the same matrix but is switched off, so the identity must be sent and not the
    // stored values.
    EXPECT_EQ(valueOf(fx(), ffp().uvTransform[1], 8), (V{1, 0, 0, 0, 0, 1, 0, 0}));
}

TEST_F(EffectTest, WorldMatricesComeFromTheModelViewAndTheView) {
    context->matrices.identity();
    context->matrices.lookAt(ePoint3(0, -10, 0), ePoint3(0, 0, 0), ePoint3(0, 0, 1));
    // The bottom of the matrix stack serves as the view, so it is read before the push. Everything
    // multiplied in above it counts as the world part.
    eMatrix4 view = context->matrices.bottom().matrix;
    context->matrices.push();
    context->matrices.translate(ePoint3(3, 4, 5));
    DXRDR->state.worldView = context->matrices.getTopMatrix();
    DXRDR->state.dirty = eRenderState::DIRTY_WORLDVIEW;
    ffp().commitStandardParameters();
    std::vector<float> world = valueOf(fx(), ffp().world, 16);
    // The state holds only the combined world and view matrix, so the world matrix has to be
    // worked out by taking the view back out. That costs some rounding, hence the tolerances; the
    // view itself is passed on unchanged and compared exactly.
    EXPECT_NEAR(world[12], 3.0f, 1e-4f);
    EXPECT_NEAR(world[13], 4.0f, 1e-4f);
    EXPECT_NEAR(world[14], 5.0f, 1e-4f);
    EXPECT_NEAR(world[0], 1.0f, 1e-5f);
    EXPECT_EQ(valueOf(fx(), ffp().view, 16), std::vector<float>(view.m, view.m + 16));
    std::vector<float> inverseWorld = valueOf(fx(), ffp().invWorld, 16);
    EXPECT_NEAR(inverseWorld[12], -3.0f, 1e-4f);
    // The push above is undone so that the shared context keeps its stack depth.
    context->matrices.pop();
}

TEST_F(EffectTest, AutoBeginHoldsOnlySinglePassTechniques) {
    std::string error;
    std::unique_ptr<eFxEffect> container =
        eFxEffect::create(DXRDR->getDevice(), "two_pass.fxobj", TWO_PASS_CONTAINER,
                          int(std::strlen(TWO_PASS_CONTAINER)), nullptr, &error);
    // Everything below dereferences the container, so a failed build has to end the test here,
    // with the build's error text.
    ASSERT_TRUE(container) << error;
    eFxEffect* slot = container.get();
    eRef<BareEffect> effect(new BareEffect(&slot));
    DXRDR->setCurrentEffect(effect, true);
    // Auto begin is on, yet a technique with two passes leaves the pass closed, since the caller
    // has to step through the passes itself. Choosing the one-pass technique next opens its pass
    // at once.
    effect->setTechnique(effect->getTechnique("Two"));
    EXPECT_FALSE(DXRDR->state.passOpen);
    EXPECT_FALSE(container->isPassOpen());
    effect->setTechnique(effect->getTechnique("One"));
    EXPECT_TRUE(DXRDR->state.passOpen);
    EXPECT_TRUE(container->isPassOpen());
    // Setting the technique that is already current counts as redundant but still adds to the
    // total: Two, One and One again make 1 of 3.
    effect->setTechnique(effect->getTechnique("One"));
    EXPECT_EQ(effect->getRedundantTechniqueCount(), 1);
    EXPECT_EQ(effect->getTotalTechniqueCount(), 3);
    // Taking the effect away must close the pass that auto begin left open, both in the container
    // and in the state record.
    DXRDR->setCurrentEffect(nullptr, false);
    EXPECT_FALSE(container->isPassOpen());
    EXPECT_FALSE(DXRDR->state.passOpen);
    testing::internal::CaptureStdout();
    effect->printTechniqueStats();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "eEffect::setTechnique: 1 redundant from 3 total.\n");
    effect = nullptr;
}

// Each report of an effect that cannot be made: its text, and no "because:" line of an errno
// that some earlier call left behind (the file layer's lookups, the driver's cache).
TEST_F(EffectTest, MissingNamesAreFatal) {
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { ffp().getParameter(nullptr, "g_mNothing"); },
         "File 'shaders\\Common.fx' - invalid 'g_mNothing' parameter handle."},
        {[&] { ffp().getElement(ffp().getParameter(nullptr, "g_Light"), 4); },
         "File 'shaders\\Common.fx' - invalid parameter element handle. Ckeck type and parameter range."},
        {[&] { ffp().getTechnique("NoSuchTechnique"); },
         "Technique 'NoSuchTechnique' not found in file 'shaders\\Common.fx'."},
        {[&] {
             // The line number 7 goes in brackets after the name, the error code is printed as a
             // number and by name, and the last argument follows in parentheses.
             dxFatal("Effect", 7, ERR_INVALID_CALL, "Could not create FX Effect.", "x.fxobj: no technique");
         },
         "Effect(7): 0x8876086C: Could not create FX Effect.  Error: D3DERR_INVALIDCALL (x.fxobj: no "
         "technique)"},
    };
    // The reports print on the console, whatever quietness an earlier test of the run left.
    bool quiet = getErrorfQuiet();
    // Quiet mode would keep the text off the console and fail the search below, so it is switched
    // off for the loop and put back afterwards.
    setErrorfQuiet(false);
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        try {
            // An error number is planted before each call, so a report that looked at errno would
            // print its "because:" line and be caught below.
            errno = ENOENT;
            c.call();
            // This is reached only when the call returns, which a fatal report must not do: here
            // it arrives as an exception.
            ADD_FAILURE() << "no fatal error for " << c.message;
        } catch (const eErrorfException& e) {
            EXPECT_STREQ(e.getMessage().c_str(), c.message);
        }
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        EXPECT_EQ(console.find("because:"), std::string::npos) << console;
    }
    setErrorfQuiet(quiet);
    // Unlike the lookups above, getMember reports nothing when there is no such member and simply
    // gives null; a matrix has none.
    EXPECT_EQ(ffp().getMember(ffp().getParameter(nullptr, "g_mWorld"), 0), nullptr);
}

TEST_F(EffectTest, ShaderDataGoesToTheUserParametersInTableOrder) {
    eRef<eShaderDesc> description(new eShaderDesc());
    description->addFloat("g_fFogStart", 2.5f);
    description->addBool("g_bIsSelected", true);
    description->addColor4f("g_v4FogColor", 0.1f, 0.2f, 0.3f, 0.4f);
    description->addInt("g_fDiffuseClamp", 3);
    // valueSize counts values: one float, one bool, four for the colour and one int make 7. The
    // offset checked next is in bytes: the float and the bool before the colour take 4 each,
    // giving 8.
    EXPECT_EQ(description->valueSize, 7);
    EXPECT_EQ(description->findParam("g_v4FogColor", eShaderDesc::PARAM_COLOR4F)->offset, 8);
    // The name alone is not enough for a match. The colour also consists of four floats, but
    // asking for it under another type finds nothing.
    EXPECT_EQ(description->findParam("g_v4FogColor", eShaderDesc::PARAM_FLOAT4), nullptr);
    eRef<eShaderData> data(new eShaderData(description));
    eFXStaticMesh& user = *DXRDR->getProxyEffect();
    user.bindShaderParameters(*description);
    // The values go in through the proxy effect and are read through ffp(), so this also relies on
    // both using one container. The bool arrives as the float 1.
    user.applyShaderData(*data);
    using V = std::vector<float>;
    EXPECT_EQ(valueOf(fx(), ffp().fogStart, 1), (V{2.5f}));
    EXPECT_EQ(valueOf(fx(), ffp().selected, 1), (V{1}));
    EXPECT_EQ(valueOf(fx(), ffp().fogColor, 4), (V{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(EffectTest, RowsAndInstanceColoursAreSentAsVectors) {
    eMatrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i);
    // Every element equals its index, which makes the order visible: the first row sent is 0, 4,
    // 8, 12, so the matrix is transposed on the way. Three rows of four give the 12 floats.
    ffp().setTransposedRows(ffp().boneRows[7], m, 3);
    EXPECT_EQ(valueOf(fx(), ffp().boneRows[7], 12),
              (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14}));
    // The lowest byte becomes the first component and the highest the fourth. 0xFF000080 gives
    // 128/255 first and 1 last; 0x00FF0000 gives 1 as its third component, which is index 6 of the
    // eight floats.
    const std::uint32_t colors[2] = {0xFF000080, 0x00FF0000};
    ffp().setInstanceColors(colors, 2);
    std::vector<float> sent = valueOf(fx(), ffp().instanceColors, 8);
    EXPECT_NEAR(sent[0], 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(sent[3], 1.0f);
    EXPECT_EQ(sent[6], 1.0f);
}
