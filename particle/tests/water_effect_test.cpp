// Water: which meshes get the water modifier (not the packed ones, none on the console
// simulations but the Xbox), what the modifier hands the shader, and property changes reaching
// the modifiers at restart.
#include "data/global_settings.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/water_effect.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets a fresh scene, actor and gadget, and the scene is made current before the body
// runs, because the time the shader sees is read from it.
class WaterEffect : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        eScene::setCurrent(scene.get());
    }
    // The console flags are global to the process, so they go back to false here or the next test
    // would inherit them. The gadget's end also runs when a test has already ended it itself.
    void TearDown() override {
        gadget->end(actor.get(), nullptr);
        theGlobalSettings.ps2 = theGlobalSettings.wii = theGlobalSettings.xbox = false;
        eScene::setCurrent(nullptr);
        FatalReportTest::TearDown();
    }

    // The tests use format 0 for a plain mesh and 1 for a packed one. The pointer returned is
    // borrowed: the mesh hangs below the current actor and is not to be used after that actor is
    // replaced.
    eTriMesh* addMesh(const char* name, std::uint8_t vertexFormat) {
        auto* mesh = new eTriMesh();
        mesh->setName(name);
        eRef<eGeoSet> set(new eGeoSet());
        set->vertexFormat = vertexFormat;
        mesh->setGeoSet(set.get());
        actor->attachChild(mesh);
        return mesh;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> actor{new Actor};
    eRef<eWaterEffect> gadget{new eWaterEffect};
};

TEST_F(WaterEffect, APackedMeshIsSkippedWithAWarning) {
    eTriMesh* plain = addMesh("lake", 0);
    eTriMesh* packed = addMesh("pond", 1);
    const std::string out = stdoutOf([&] { gadget->begin(actor.get(), nullptr); });
    ASSERT_EQ(gadget->modifiers.size(), 1u);
    EXPECT_EQ(plain->getModifier(), gadget->modifiers[0].get());
    EXPECT_EQ(packed->getModifier(), nullptr);
    EXPECT_TRUE(
        contains(out, "WARNING: eWatterEffect tri mesh found pond, but has unsupported vertex format"))
        << out;
}

TEST_F(WaterEffect, ConsoleSimulationsOtherThanTheXboxGetNothing) {
    struct Case {
        bool ps2, wii, xbox;
        size_t modifiers;
    };
    // The third row sets two flags at once: with ps2 alone nothing is modified, but adding xbox
    // brings the modifier back.
    for (const Case& c : {Case{true, false, false, 0}, Case{false, true, false, 0},
                          Case{true, false, true, 1}, Case{false, false, false, 1}}) {
        // A new actor for each case keeps the count at one mesh; with a shared actor the third
        // case would already find three.
        actor = new Actor;
        eTriMesh* mesh = addMesh("lake", 0);
        theGlobalSettings.ps2 = c.ps2;
        theGlobalSettings.wii = c.wii;
        theGlobalSettings.xbox = c.xbox;
        gadget->begin(actor.get(), nullptr);
        EXPECT_EQ(gadget->modifiers.size(), c.modifiers) << c.ps2 << c.wii << c.xbox;
        EXPECT_EQ(mesh->getModifier() != nullptr, c.modifiers == 1);
        gadget->end(actor.get(), nullptr);
    }
}

TEST_F(WaterEffect, TheShaderGetsTheTimeAndTheParametersChangedAtRestart) {
    addMesh("lake", 0);
    gadget->begin(actor.get(), nullptr);
    ASSERT_EQ(gadget->modifiers.size(), 1u);
    eWaterEffectModyfier& modifier = *gadget->modifiers[0];
    // A time of 30 must arrive as 60 in the first value. The fourth value is left unchecked.
    scene->time = 30.0f;
    float values[6];
    modifier.waterParameters(values);
    EXPECT_EQ(values[0], 60.0f) << "twice the scene's time";
    EXPECT_EQ(values[1], 64.0f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[4], 0.8f);
    EXPECT_EQ(values[5], 0.2f);

    // The modifier keeps the old speed, 1, until the restart carries 3 over to it.
    gadget->deformationSpeed = 3.0f;
    // Set to something other than zero so that the check at the end proves the restart cleared it.
    modifier.elapsed = 5.0f;
    modifier.waterParameters(values);
    EXPECT_EQ(values[2], 1.0f) << "not before the restart";
    gadget->restart();
    modifier.waterParameters(values);
    EXPECT_EQ(values[2], 3.0f);
    EXPECT_EQ(modifier.elapsed, 0.0f);
}

// This report is caught on stderr, whereas the warning about a packed mesh is caught on stdout.
TEST_F(WaterEffect, AnActorWithoutMeshesIsReportedAndTolerated) {
    actor->setName("fountain");
    const std::string err = stderrOf([&] { gadget->begin(actor.get(), nullptr); });
    EXPECT_TRUE(contains(err, "eWaterEffect in actor fountain cannot found any trimesh !")) << err;
    EXPECT_TRUE(gadget->modifiers.empty());
}

} // namespace
