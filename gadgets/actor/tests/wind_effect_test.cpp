// The wind on a small mesh: the constant push at full minimal disturbance, the flat mesh, the
// weights from the colours' alphas, the meshes left alone, and the settings that switch it off.
#include "data/global_settings.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "gadgets/actor/wind_effect.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class WindEffect : public FatalReportTest {
protected:
    static void SetUpTestSuite() { bindActorGadgetClassTable(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
    }
    void TearDown() override {
        // The flag is global. Putting it back here keeps a test that stops halfway from switching
        // the wind off for the next one.
        theGlobalSettings.ps2 = false;
        eScene::setCurrent(nullptr);
    }

    // Three vertices at heights 0, 5 and 10 (or all at 0), normals along +x, colour alphas given;
    // colours fewer than vertices when asked.
    eTriMesh* mesh(const char* name, bool flat, const float (&alphas)[3], int colorCount = 3) {
        auto* made = new eTriMesh(eString(name), owner.get(), nullptr, -1, -1, -1, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = 3;
        set->points[0] = new e3fXArray(3);
        set->normals[0] = new e3fXArray(3);
        for (int i = 0; i < 3; ++i) {
            (*set->points[0])[i] = ePoint4(float(i), 2.0f * float(i), flat ? 0.0f : 5.0f * float(i), 0.0f);
            (*set->normals[0])[i] = ePoint4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        // With a count of 0 the colours stay null rather than empty, a different case from an
        // array that is too short.
        if (colorCount > 0) {
            set->colors = new eGeoArray<ePoint4>(colorCount);
            for (int i = 0; i < colorCount; ++i)
                (*set->colors)[i] = ePoint4(0.5f, 0.5f, 0.5f, alphas[i]);
        }
        made->setGeoSet(set.get());
        return made;
    }
    // The meshes must hang under owner before this is called, and the settings go in before begin
    // and restart. The returned reference keeps the gadget and its modifiers alive for the test.
    eRef<eWindEffect> wind(float minimal) {
        eRef<eWindEffect> gadget(new eWindEffect);
        gadget->minimalDisturbance = minimal;
        gadget->horizontalDeformationPower = 10.0f;
        gadget->verticalDeformationPower = 4.0f;
        gadget->begin(owner.get(), nullptr);
        gadget->restart();
        return gadget;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
};

TEST_F(WindEffect, FullMinimalDisturbancePushesByTheWeightAlone) {
    eTriMesh* cloth = mesh("cloth", false, {1.0f, 0.5f, 0.0f});
    eRef<eWindEffect> gadget = wind(1.0f);
    ASSERT_EQ(gadget->modifiers.count(), 1);
    EXPECT_EQ(cloth->getModifier(), gadget->modifiers[0].get());
    // The alphas have been taken over as weights and then set to 1 in the mesh, so they have to be
    // read before they are overwritten.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ((*cloth->getGeoSet()->colors)[i].w, 1.0f) << i;
    // At a minimal disturbance of 1 the swing has no share left and the push is power times
    // weight, whatever the phases are. Weight 1 moves a vertex 10 against its normal and 4 down,
    // weight 0.5 moves it 5 and 2.
    cloth->getModifier()->apply(cloth->getGeoSet());
    const e3fXArray& p = *cloth->getGeoSet()->points[0];
    EXPECT_EQ(p[0], ePoint4(0.0f - 10.0f, 0.0f, 0.0f - 4.0f, 0.0f));
    EXPECT_EQ(p[1], ePoint4(1.0f - 5.0f, 2.0f, 5.0f - 2.0f, 0.0f));
    // Alpha 0: never moves.
    EXPECT_EQ(p[2], ePoint4(2.0f, 4.0f, 10.0f, 0.0f));
}

TEST_F(WindEffect, AFlatMeshDividesByOne) {
    eTriMesh* flat = mesh("flat", true, {1.0f, 1.0f, 1.0f});
    eRef<eWindEffect> gadget = wind(0.5f);
    eWindEffectModifier& m = *gadget->modifiers[0];
    // All the heights are equal, so the extent is 0. Dividing by it would put infinities or NaN
    // into the vertices, and the finite positions expected below rule that out.
    EXPECT_EQ(m.height, 0.0f);
    flat->getModifier()->apply(flat->getGeoSet());
    const e3fXArray& p = *flat->getGeoSet()->points[0];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The phases are read back from the modifier, so the test fits whatever values they got.
        // With a minimal disturbance of 0.5 both factors lie between 0 and 1, which limits the
        // push to 10 along x and 4 down. The sines run at different rates, 0.05 and 0.03, so the
        // two movements are not in step.
        const float theta = m.phases[i] * m.horizontalShift;
        const float k1 = 0.5f + 0.5f * std::sin(0.05f * theta);
        const float k2 = 0.5f + 0.5f * std::sin(0.03f * theta);
        EXPECT_NEAR(p[i].x, float(i) - 10.0f * k1, 1e-4f);
        EXPECT_NEAR(p[i].z, -4.0f * k2, 1e-4f);
    }
}

TEST_F(WindEffect, MeshesWithoutUsableColoursOrFloatVerticesAreLeftAlone) {
    eTriMesh* good = mesh("good", false, {1.0f, 1.0f, 1.0f});
    // Three vertices need three colours; none at all and two of them both fall short.
    eTriMesh* noColours = mesh("noColours", false, {1.0f, 1.0f, 1.0f}, 0);
    eTriMesh* shortColours = mesh("shortColours", false, {1.0f, 1.0f, 1.0f}, 2);
    eTriMesh* packed = mesh("packed", false, {1.0f, 1.0f, 1.0f});
    // Colours and vertices are in order here, so the format alone makes the gadget pass this mesh
    // over.
    packed->getGeoSet()->vertexFormat = 1;
    eRef<eWindEffect> gadget;
    // The warnings are printed while the gadget is being set up, so the capture has to surround
    // the whole call. The gadget is declared outside to outlive it.
    const std::string said = stdoutOf([&] { gadget = wind(1.0f); });
    EXPECT_EQ(gadget->modifiers.count(), 1);
    EXPECT_NE(good->getModifier(), nullptr);
    for (eTriMesh* skipped : {noColours, shortColours, packed})
        EXPECT_EQ(skipped->getModifier(), nullptr) << skipped->getName().c_str();
    EXPECT_NE(said.find("WARNING: eWindEffect tri mesh found packed, but has unsupported vertex format"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("WARNING: eWindEffect tri mesh found shortColours"), std::string::npos) << said;
    EXPECT_NE(said.find("WARNING: eWindEffect tri mesh found noColours"), std::string::npos) << said;
}

TEST_F(WindEffect, NoWindOnTheSmallTargetAndNoneWithoutMeshes) {
    // The flag has to be set before the gadget begins. The mesh itself would qualify, so its
    // missing modifier is due to the flag alone.
    theGlobalSettings.ps2 = true;
    eTriMesh* cloth = mesh("cloth", false, {1.0f, 1.0f, 1.0f});
    eRef<eWindEffect> gadget;
    const std::string said = stdoutOf([&] { gadget = wind(1.0f); });
    EXPECT_NE(said.find("INFO: no eWindEffect on PS2OrSim...\n"), std::string::npos) << said;
    EXPECT_EQ(cloth->getModifier(), nullptr);
    // Cleared so that the second half tests a gadget that does look for meshes.
    theGlobalSettings.ps2 = false;

    // An actor with no mesh under it is a fatal error that names the actor, while an unusable mesh
    // beside a good one brings just a warning.
    eRef<Actor> bare(new Actor);
    bare->setName(eString("pole"));
    eRef<eWindEffect> lonely(new eWindEffect);
    const std::string message = fatalMessage([&] { lonely->begin(bare.get(), nullptr); });
    EXPECT_NE(message.find("eWindEffect in actor pole couldn't find any trimesh !"), std::string::npos)
        << message;
}

} // namespace
