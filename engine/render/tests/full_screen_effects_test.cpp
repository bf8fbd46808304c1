// The full-screen tuning gadget against a running renderer, and the older full-screen buffer layer
// with its registration slots.
#include "engine/app/application.h"
#include "engine/material/material_classes.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/dx_shader_factory.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/render/fx_post_process.h"
#include "engine/render/render_classes.h"
#include "engine/render/tests/drawn_level_fixture.h"
#include "engine/render/tune_fx_post_process.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/light.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/gadgets/float_value.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "testing/render_fixture.h"
#include "xml/object_xml.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Zero is not a power of two and stays 0 when rounded up. A value that is already a power is kept,
// up to 0x80000000, the highest one that fits 32 bits; 0x40000001 still rounds up to it.
TEST(FullScreenBuffer, PowersOfTwoRoundUpAndTheBufferNeverExists) {
    struct Case {
        std::uint32_t value;
        bool power;
        std::uint32_t next;
    } cases[] = {
        {0, false, 0},
        {1, true, 1},
        {2, true, 2},
        {3, false, 4},
        {5, false, 8},
        {64, true, 64},
        {65, false, 128},
        {600, false, 1024},
        {800, false, 1024},
        {0x80000000u, true, 0x80000000u},
        {0x40000001u, false, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPowerOfTwo(c.value), c.power) << c.value;
        EXPECT_EQ(nextPowerOfTwo(c.value), c.next) << c.value;
    }
    // Creation always reports failure by a null pointer and resizing by false, so callers have to
    // manage without this buffer.
    EXPECT_EQ(createFSPBuffer(800, 600), nullptr);
    EXPECT_FALSE(resizePBuffer(800, 600));
    EXPECT_EQ(getFSPBuffer(), nullptr);
}

TEST(FullScreenBuffer, SlotsKeepWhatWasSetAndWarnWhenAMeshEffectReplacesAnother) {
    // These addresses do not belong to objects. That works only while the setter and getter store
    // and compare the pointer without ever following it.
    auto* first = reinterpret_cast<eFSMeshFX*>(0x10);
    auto* second = reinterpret_cast<eFSMeshFX*>(0x20);
    const std::string warning =
        "Warning: gleSetCurrentFSMeshFX function call with new mesh, when CurrentFSMeshFX was not released\n";
    EXPECT_EQ(stdoutOf([&] { gleSetCurrentFSMeshFX(first); }), "");
    // The warning does not refuse the change: the second effect is in the slot afterwards. Setting
    // null counts as the release, so after it the first effect goes in silently.
    EXPECT_EQ(stdoutOf([&] { gleSetCurrentFSMeshFX(second); }), warning);
    EXPECT_EQ(gleGetCurrentFSMeshFX(), second);
    EXPECT_EQ(stdoutOf([&] { gleSetCurrentFSMeshFX(nullptr); }), "");
    EXPECT_EQ(stdoutOf([&] { gleSetCurrentFSMeshFX(first); }), "") << "released first";
    // The slot is global and would otherwise hand the made-up address to whoever asks for it next.
    gleSetCurrentFSMeshFX(nullptr);

    FloatValue* glow = reinterpret_cast<FloatValue*>(0x30);
    // This setter prints its own name when it is called, unlike the mesh effect slot, which speaks
    // up only on a replacement.
    EXPECT_EQ(stdoutOf([&] { gleSetFSGlowFilterCtrl(glow); }), "gleSetFSGlowFilterCtrl\n");
    EXPECT_EQ(gleGetFSGlowFilterCtrl(), glow);
    gleSetFSGlowFilterCtrl(nullptr);
    FloatValue control;
    gleSetFSMotionBlurCtrl(&control);
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), &control);
    // control is a local variable, so the slot has to be emptied before it goes out of scope.
    gleSetFSMotionBlurCtrl(nullptr);
}

// An application whose viewer looks where the test turns it.
class ViewerApplication : public eApplication {
public:
    // The pointer is lent, not handed over: the viewer member keeps the observer alive for as long
    // as the application exists.
    eObserver* getObserver() override { return viewer.get(); }
    eRef<eObserver> viewer{new eObserver(ePoint3(0, 0, 0), 0.0f, 0.0f)};
};

// Gives each test an empty scene of its own as the current one. The scene that was current before
// is remembered as a plain pointer and put back before the renderer fixture is torn down.
class TuneFXPostProcessTest : public RenderFixture {
protected:
    static void SetUpTestSuite() { registerRenderTestClasses(); }
    void SetUp() override {
        RenderFixture::SetUp();
        previousScene = eScene::current();
        eScene::setCurrent(scene);
    }
    void TearDown() override {
        eScene::setCurrent(previousScene);
        RenderFixture::TearDown();
    }

    // Four floats are asked for even when the parameter is a single one; the array starts at zero
    // and only the first value is returned.
    float staticValue(const char* name) {
        eFXStaticMesh* effect = DXRDR->getStaticEffect();
        float v[4] = {};
        effect->getFx()->getFloats(effect->getParameter(nullptr, name), v, 4);
        return v[0];
    }

    eRef<eScene> scene{new eScene()};
    eScene* previousScene = nullptr;
};

TEST_F(TuneFXPostProcessTest, BeginAndApplyHandTheEffectsTheirSettings) {
    eRef<eTuneFXPostProcess> tune(new eTuneFXPostProcess());
    tune->blurSize = 2.5f;
    tune->blurStrength = 0.5f;
    tune->begin(nullptr, nullptr);
    // begin switches the front specular on and fills in the fog colour, so a test that wants other
    // values has to set them after it.
    EXPECT_EQ(tune->_useFrontSpecular, 1);
    // The two components are 68/255 and 125/255.
    EXPECT_FLOAT_EQ(tune->_fogColorOverride.x, 0.26666668f);
    EXPECT_FLOAT_EQ(tune->_fogColorOverride.z, 0.49019608f);

    // Draw switches and debug key counts are global, so the old switches are kept here and
    // restored further down.
    std::uint32_t savedSwitches = drawSwitches();
    setDrawSwitch(0x40000, true);
    countDebugKey('I');
    tune->update(nullptr);
    eFXPostProcess* post = DXRDR->getPostEffect();
    EXPECT_EQ(post->motionBlurAmount, 1.0f) << "no motion blur while the gadget runs";
    EXPECT_EQ(post->blurSize, 2.5f);
    EXPECT_EQ(post->blurStrength, 0.5f);
    EXPECT_EQ(staticValue("g_scatterIsEnabledInGame"), 1.0f);
    EXPECT_EQ(staticValue("g_bIsI"), 1.0f);
    EXPECT_EQ(staticValue("g_bIsP"), 0.0f);

    setDrawSwitches(savedSwitches);
    clearDebugKeyCounts();
    // The switch and the key count are gone by now. Without another update, both parameters must
    // be back at 0 once queryFalse has returned its false.
    EXPECT_FALSE(tune->queryFalse());
    EXPECT_EQ(staticValue("g_scatterIsEnabledInGame"), 0.0f);
    EXPECT_EQ(staticValue("g_bIsI"), 0.0f);
    tune->end(nullptr, nullptr);
}

TEST_F(TuneFXPostProcessTest, TheLightTargetFollowsTheCameraHeadingAtTheElevation) {
    ViewerApplication application;
    // The application starts without a scene of its own.
    eScene::setCurrent(scene);
    auto* holder = new eTransform(eString("holder"), scene);
    // The light hangs on the holder without a transform of its own, so it stands at (100, 200,
    // 50), the point from which the distances below are measured.
    holder->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100, 200, 50)));
    auto* light = new eDirectionalLight(eString("Direct02spec"), holder);
    auto* target = new eTransform(eString("target"), scene);
    light->setTarget(target);
    // This is the place the target has to return to at the end, chosen so that it cannot be
    // mistaken for the origin.
    target->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(7, 8, 9)));

    eRef<eTuneFXPostProcess> tune(new eTuneFXPostProcess());
    tune->begin(nullptr, nullptr);
    // begin finds the light by its name and keeps it. Without it the update would move nothing, so
    // the test stops here if it is missing.
    ASSERT_EQ(tune->light, light);
    for (float heading : {0.0f, 90.0f, 225.0f}) {
        application.viewer->setViewAngles(0.0f, heading);
        ePoint3 forward = application.viewer->getForward();
        tune->update(nullptr);
        // The target sits directly under the scene, so its local position is also its world
        // position.
        ePoint3 toLight = ePoint3(100, 200, 50) - target->getLocalSRP().position;
        EXPECT_NEAR(toLight.length(), 300.0f, 1e-2f) << heading;
        // At 20 degrees of elevation a distance of 300 splits into about 102.6 in height and 281.9
        // on the ground, which puts the target near z = -52.6.
        EXPECT_NEAR(toLight.z, 300.0f * std::sin(20.0f * float(M_PI) / 180.0f), 1e-2f) << heading;
        // Along the camera's heading.
        float horizontal = std::hypot(forward.x, forward.y);
        // A cross product of zero means that both directions lie on one line. That would also hold
        // for opposite directions, so the positive dot product after it settles which way they
        // point.
        EXPECT_NEAR(toLight.x * forward.y - toLight.y * forward.x, 0.0f, 1e-2f) << heading;
        EXPECT_GT(toLight.x * forward.x + toLight.y * forward.y, 0.0f) << heading;
        // A view direction close to vertical has hardly any heading and would make the comparison
        // above say little.
        EXPECT_GT(horizontal, 0.5f);
    }
    // With the option off, the update does not just stop steering the target but puts it back to
    // its position from begin.
    tune->_useFrontSpecular = 0;
    tune->update(nullptr);
    EXPECT_EQ(target->getLocalSRP().position.x, 7.0f) << "back where it stood at begin";
    EXPECT_EQ(target->getLocalSRP().position.z, 9.0f);
    tune->end(nullptr, nullptr);
}

TEST_F(TuneFXPostProcessTest, ASceneWithoutTheLightLeavesLightsAlone) {
    // Each light fails one condition: this one has a target but the wrong name, the other has the
    // right name but no target. Either must be passed over.
    auto* light = new eDirectionalLight(eString("Direct01"), scene);
    auto* target = new eTransform(eString("target"), scene);
    light->setTarget(target);
    new eDirectionalLight(eString("Direct02spec"), scene);
    eRef<eTuneFXPostProcess> tune(new eTuneFXPostProcess());
    tune->begin(nullptr, nullptr);
    EXPECT_EQ(tune->light, nullptr) << "another name, or the right name without a target";
    tune->update(nullptr);
    // The target was never placed, so it stands at 0; any steering by the update would show up
    // here.
    EXPECT_EQ(target->getLocalSRP().position.x, 0.0f);
    tune->end(nullptr, nullptr);
}

// Read from an object file, the fog fields reach the draw context and the blur amount the
// post-process effect when the reader finishes the object.
TEST_F(TuneFXPostProcessTest, AnEditedObjectGivesTheDrawContextItsFogAndTheChainItsBlur) {
    // Builds one property element in the form the object reader expects. The values are inserted
    // as they are, without escaping.
    auto prop = [](const char* name, const char* type, const char* value) {
        return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
    };
    MediaFolder media;
    media.put("tune.xml",
              "<object type=\"eTuneFXPostProcess\">" + prop("_isFogColorOverridden", "bool", "1") +
                  prop("_fogColorOverride", "color3f", "1,0.5,0.25") + prop("_isBlendFog", "bool", "1") +
                  prop("_blurrAmount", "float", "0.75") + "</object>");
    // Declared outside the lambda so that the loaded object outlives the output capture.
    eRef<eRefCounter> object;
    std::string printed =
        stdoutOf([&] { object = loadObjectFromXml(media.pathOf("tune.xml").c_str(), &Gadget::typeInfo); });
    ASSERT_TRUE(object);
    EXPECT_EQ(object->getTypeInfo()->classId(), 0x4830EDDu);
    EXPECT_NE(printed.find("postEdit: _isBlendFog=1, _isFogColorOverridden=1, _fogColorOverride="),
              std::string::npos)
        << printed;
    EXPECT_EQ(context->fogColorOverride, 1);
    // The components are cut off, not rounded: 0.5 * 255 = 127.5 gives 7F and 0.25 * 255 = 63.75
    // gives 3F, where rounding would give 40. Alpha is full.
    EXPECT_EQ(context->overrideFogColor, 0xFFFF7F3Fu);
    EXPECT_EQ(context->renderStateFog, 1);
    EXPECT_EQ(staticValue("g_bIsBlendFogEnabled"), 1.0f);
    EXPECT_EQ(DXRDR->getPostEffect()->blurAmount, 0.75f) << "the chain draws its second blur";
    // The fog settings and the blur live in the context and the shader factory, not in the loaded
    // object, so they are switched off by hand and do not carry over into later drawing.
    context->setRenderStateFog(false);
    context->setFogColorOverride(false);
    DXRDR->getShaderFactory()->setBlurAmount(0.0f);
}

} // namespace
