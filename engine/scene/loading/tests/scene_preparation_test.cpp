/*
 * Checks how a scene tree is readied for drawing or after loading: the order of the steps, overall
 * colours written into vertices, vertex colours taken from skinned meshes, and ambient light baked
 * into vertex colours. The mesh cases build a small tree with meshUnder, run a pass over it and
 * read the result back from each mesh's geometry set. The step observer, the settings source and
 * the ambient cache live outside the fixtures, so TearDown has to reset them or they would reach
 * into the next test.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/loading/ambient_conversion.h"
#include "engine/scene/loading/internal/preparation_steps.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// At namespace scope so that the observer lambda can reach it without a capture. It has to be
// emptied before each run that is compared, since the observer only appends.
std::vector<std::string> stepsSeen;

class ScenePreparationTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        stepsSeen.clear();
        setPreparationStepObserver([](const char* step) { stepsSeen.emplace_back(step); });
    }
    void TearDown() override {
        // These three are reset before the base teardown, so the release of the base fixture's
        // state reports no further steps and meets no cached geometry sets.
        setPreparationStepObserver(nullptr);
        setMaterialSettingsSource({});
        resetAmbientConversion();
        SceneTest::TearDown();
    }
};

// A float-format triangle of three vertices without colours.
eRef<eGeoSet> triangle() {
    eRef<eGeoSet> set(new eGeoSet());
    // Without the COLORS flag and a colour array the set counts as uncoloured, which is what makes
    // the conversions below write colours into it.
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 3;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    return set;
}

// Each call makes a state of its own, so changing one material's emission or A3D flag can't show
// up in another. The A3D flag is left at the state's default, which the ambient cases count on as
// lit.
eRef<eMaterial> litMaterial(const ePoint4& emission) {
    eRef<eMaterial> material(new eMaterial());
    material->materialState = new eMaterialState();
    material->materialState->emissive = emission;
    return material;
}

// Returns a plain pointer: the parent's reference keeps the mesh alive. With a null parent nobody
// owns it yet, so the caller has to attach it or take a reference at once.
eTriMesh* meshUnder(eGroup* parent, const char* name, eMaterial* material, eGeoSet* set) {
    auto* mesh = new eTriMesh(eString(name), parent, material, 0, 0, 0, 1, 1, 1);
    mesh->geoSet = set;
    return mesh;
}

// Needs a set that has colours. Cases that expect none test the colours pointer instead of calling
// this.
ePoint4 firstColour(const eTriMesh* mesh) {
    return mesh->getGeoSet()->colors->data[0];
}

// A plain function, so that its address can be given to setMaterialSettingsSource.
eMaterialSettings ps2Target() {
    eMaterialSettings settings;
    settings.ps2 = true;
    return settings;
}

// The root is an empty group: the steps are reported even when there is no mesh to work on.
// Comparing whole vectors catches a missing, extra or swapped step; normalizeTexCoords is expected
// twice in a row for the PS2 target.
TEST_F(ScenePreparationTest, StepsRunInTheirFixedOrder) {
    struct Case {
        const char* what;
        bool ps2;
        bool loaded;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"drawing", false, false, {"convertOverallColorToPerVertexColor", "uploadTextures", "dlistScene"}},
        {"drawing for the PS2 target",
         true,
         false,
         {"dumpPhysiqueAndRemoveColorArrays", "convertOverallColorToPerVertexColor", "deindexGeometry",
          "normalizeTexCoords", "normalizeTexCoords", "uploadTextures", "dlistScene"}},
        {"a loaded scene",
         false,
         true,
         {"splitSkinnedMeshes", "stripify", "boneReorder", "convertNoMaterialToDiffuseTexture"}},
    };
    for (const Case& c : cases) {
        stepsSeen.clear();
        // A null first entry leaves the default settings in place, which gives the shorter list of
        // steps.
        setMaterialSettingsSource({c.ps2 ? &ps2Target : nullptr, nullptr});
        eRef<eGroup> root(new eGroup(eString("root")));
        if (c.loaded)
            prepareLoadedScene(root);
        else
            prepareSceneForDrawing(root);
        EXPECT_EQ(stepsSeen, c.steps) << c.what;
    }
}

TEST_F(ScenePreparationTest, OverallColourComesFromTheStateOrTheSurfaceWord) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eTriMesh* plain = meshUnder(root, "plain", nullptr, triangle());
    // The surface word holds red in its low byte: 0x0080FF gives red 0xFF = 255/255, green 0x80 =
    // 128/255 and blue 0x00 = 0. Alpha is not taken from the word and comes out as 1.
    plain->setSurfaceMaterial(0x0080FF);
    // The emission has alpha 0 while the vertices are expected to get alpha 1, so a plain copy of
    // all four channels would fail.
    eTriMesh* lit = meshUnder(root, "lit", litMaterial(ePoint4(0.25f, 0.5f, 0.75f, 0.0f)), triangle());
    eTriMesh* white = meshUnder(root, "white", nullptr, triangle());
    eRef<eGeoSet> coloured = triangle();
    coloured->flags |= eGeoSet::COLORS;
    // Black differs from the white that a mesh without material or surface word gets, so
    // overwritten colours would be noticed.
    coloured->colors = colorArray({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
    eTriMesh* kept = meshUnder(root, "kept", nullptr, coloured);

    convertOverallColorToPerVertexColor(root, ePoint4(0, 0, 0, 0));

    EXPECT_EQ(firstColour(plain), ePoint4(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    EXPECT_EQ(plain->getGeoSet()->colors->count, 3);
    EXPECT_TRUE(plain->getGeoSet()->flags & eGeoSet::COLORS);
    EXPECT_EQ(firstColour(lit), ePoint4(0.25f, 0.5f, 0.75f, 1.0f)) << "the state's emission, opaque";
    EXPECT_EQ(firstColour(white), ePoint4(1, 1, 1, 1)) << "the surface word's default is white";
    EXPECT_EQ(firstColour(kept), ePoint4(0, 0, 0, 1)) << "existing colours stay";
}

// For the PS2 target skinned meshes give up their vertex colours: with a material the average
// becomes the emission of a copy with a fresh state (the A3D flag kept); the "Zub-shadow" mesh
// keeps its material; meshes without a skinning modifier keep their colours.
TEST_F(ScenePreparationTest, SkinnedMeshesTradeTheirColoursForTheirAverageAsEmission) {
    eRef<eGroup> root(new eGroup(eString("root")));
    auto coloured = [] {
        eRef<eGeoSet> set = triangle();
        set->flags |= eGeoSet::COLORS;
        // Pure red, green and blue: each channel averages (1 + 0 + 0) / 3 = 1/3 and alpha stays 1,
        // which is printed as 0.333333.
        set->colors = colorArray({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}});
        return set;
    };
    auto skinned = [&](const char* name, eMaterial* material) {
        eTriMesh* mesh = meshUnder(root, name, material, coloured());
        auto* phy = new ePhyTriMesh(mesh);
        phy->addBone(new eTransform(eString("bone")), eMatrix4::identity());
        mesh->setModifier(phy);
        return mesh;
    };
    // One material serves three of the meshes, so an emission changed in place instead of on a
    // copy would show on the others and on this reference.
    eRef<eMaterial> old = litMaterial(ePoint4(0.5f, 0.5f, 0.5f, 1.0f));
    old->materialState->setA3D(false);
    eTriMesh* lit = skinned("body", old);
    eTriMesh* shadow = skinned("Zub-shadow01", old);
    eTriMesh* bare = skinned("bare", nullptr);
    eTriMesh* plain = meshUnder(root, "plain", old, coloured());

    std::string out = stdoutOf([&] { dumpPhysiqueAndRemoveColorArrays(root); });

    // The last line has no line break: without a material there is no emission to replace, and the
    // output stops after the prefix. The colours of that mesh are removed all the same.
    EXPECT_EQ(out, "body -- 1: new color: (0.333333, 0.333333, 0.333333, 1), old color: (0.5, 0.5, 0.5, 1)\n"
                   "Zub-shadow01 -- 1: Zub-shadow01 HACK\n"
                   "bare -- 1: ");
    ASSERT_NE(lit->getMaterial(), old.get());
    EXPECT_EQ(lit->getMaterial()->materialState->emissive, ePoint4(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f));
    // The flag was turned off on the source, so a fresh state left at its default would fail here.
    EXPECT_EQ(lit->getMaterial()->materialState->a3d, 0);
    EXPECT_EQ(old->materialState->emissive, ePoint4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(shadow->getMaterial(), old.get());
    for (eTriMesh* mesh : {lit, shadow, bare})
        EXPECT_EQ(mesh->getGeoSet()->colors, nullptr) << mesh->getName();
    EXPECT_NE(plain->getGeoSet()->colors, nullptr);
}

// The ambient reaching a mesh directly below the environment is the scene's (0.1, 0.1, 0.1) plus
// the sun's (0.2, 0, 0), that is (0.3, 0.1, 0.1).
class AmbientConversionTest : public ScenePreparationTest {
protected:
    void SetUp() override {
        ScenePreparationTest::SetUp();
        scene = new eScene();
        scene->ambientColor = ePoint4(0.1f, 0.1f, 0.1f, 1.0f);
        environment = new eEnvironment(eString("global_env"), scene);
        eRef<eDirectionalLight> sun(new eDirectionalLight(eString("sun")));
        sun->ambient = ePoint4(0.2f, 0.0f, 0.0f, 1.0f);
        environment->addLight(sun);
    }
    void TearDown() override {
        // The scene goes first, so its meshes are released before the base fixture empties the
        // conversion cache.
        scene = nullptr;
        ScenePreparationTest::TearDown();
    }
    eRef<eScene> scene;
    // Not a reference of its own: the scene holds the environment as its child, so the pointer is
    // good as long as the scene is.
    eEnvironment* environment = nullptr;
};

// The vertices start from the material's emission: red 0.5 + 0.1 + 0.2 = 0.8, green 0.5 + 0.1 + 0
// = 0.6. A second pass that added the light again would bring red to more than 0.8.
TEST_F(AmbientConversionTest, AddsSceneAndLightAmbientOnce) {
    eTriMesh* mesh = meshUnder(environment, "mesh", litMaterial(ePoint4(0.5f, 0.5f, 0.5f, 1.0f)), triangle());
    convertAmbientToVertexColor(scene);
    const ePoint4 once = firstColour(mesh);
    EXPECT_FLOAT_EQ(once.x, 0.8f);
    EXPECT_FLOAT_EQ(once.y, 0.6f);
    EXPECT_FLOAT_EQ(once.w, 1.0f) << "alpha untouched";
    convertAmbientToVertexColor(scene);
    EXPECT_EQ(firstColour(mesh), once) << "a baked set is passed over";
}

TEST_F(AmbientConversionTest, SharedSetsAreConvertedOncePerAmbient) {
    eRef<eMaterial> material = litMaterial(ePoint4(0, 0, 0, 1));
    eRef<eGeoSet> shared = triangle();
    eTriMesh* a = meshUnder(environment, "a", material, shared);
    eTriMesh* b = meshUnder(environment, "b", material, shared);
    // The nested environment has a lamp of its own, so the same source set meets a different
    // ambient and needs a second converted set.
    eEnvironment* darker = new eEnvironment(eString("cave"), environment);
    eRef<eOmniLight> lamp(new eOmniLight(eString("lamp")));
    lamp->ambient = ePoint4(0.0f, 0.3f, 0.0f, 1.0f);
    darker->addLight(lamp);
    eTriMesh* c = meshUnder(darker, "c", material, shared);

    convertAmbientToVertexColor(scene);

    EXPECT_NE(a->getGeoSet(), shared.get());
    EXPECT_EQ(a->getGeoSet(), b->getGeoSet()) << "same source, same ambient: one converted set";
    EXPECT_NE(c->getGeoSet(), a->getGeoSet());
    // Green is 0.1 from the scene plus 0.3 from the lamp. The sun has no green, so this holds
    // whether or not its light reaches the nested environment.
    EXPECT_FLOAT_EQ(firstColour(c).y, 0.4f);
    EXPECT_FALSE(shared->colors) << "the source set is left as it was";
}

// The cache tells source sets apart by address. If it let a source set be freed, a new set could
// be allocated at the same place and be given the old set's converted geometry.
TEST_F(AmbientConversionTest, AReusedSetAddressNeverHitsTheCache) {
    eRef<eMaterial> material = litMaterial(ePoint4(0, 0, 0, 1));
    // Kept for comparing addresses and not to be dereferenced, since no reference goes with it.
    eGeoSet* firstAddress = nullptr;
    {
        eRef<eGroup> holder(new eGroup(eString("holder")));
        eRef<eGeoSet> shared = triangle();
        firstAddress = shared.get();
        eRef<eTriMesh> first(meshUnder(environment, "first", material, shared));
        // This mesh is outside the scene and is not converted; it gives the set a second user.
        holder->attachChild(meshUnder(nullptr, "other", material, shared), -1);
        convertAmbientToVertexColor(scene);
        // Dropping the meshes must not free a set the cache still compares against.
        first->detach();
    }
    eRef<eGeoSet> fresh = triangle();
    // Moves one corner away from the origin, so that geometry taken from the first set, whose
    // corner is at (0, 0, 0), can be told from this one's.
    fresh->points[0]->data[0] = ePoint4(5, 5, 5, 0);
    eTriMesh* second = meshUnder(environment, "second", material, fresh);
    eRef<eGroup> keep(new eGroup(eString("keep")));
    keep->attachChild(meshUnder(nullptr, "twin", material, fresh), -1);
    convertAmbientToVertexColor(scene);
    // Two live sets can't have the same address, so the addresses differ as long as the first set
    // is still held after its meshes are gone.
    EXPECT_NE(fresh.get(), firstAddress) << "the cache kept the old set alive";
    EXPECT_EQ(pointAt(second->getGeoSet()->points[0], 0), ePoint3(5, 5, 5));
    resetAmbientConversion();
    EXPECT_EQ(ambientConversionCacheSize(), 0);
    // After the conversions and the reset the scene's own ambient is black with alpha 1.
    EXPECT_EQ(scene->ambientColor, ePoint4(0, 0, 0, 1));
}

// Three grounds for leaving a mesh uncoloured, one after the other: the A3D flag is off, the mesh
// is hidden by its material, or there is no ambient to add.
TEST_F(AmbientConversionTest, UnlitAndDarkMeshesAreLeftAlone) {
    eRef<eMaterial> unlit = litMaterial(ePoint4(0, 0, 0, 1));
    unlit->materialState->setA3D(false);
    eTriMesh* off = meshUnder(environment, "off", unlit, triangle());
    eTriMesh* hidden = meshUnder(environment, "hidden", litMaterial(ePoint4(0, 0, 0, 1)), triangle());
    hidden->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
    convertAmbientToVertexColor(scene);
    EXPECT_FALSE(off->getGeoSet()->colors);
    EXPECT_FALSE(hidden->getGeoSet()->colors);
    removeAmbientFromLights(scene);
    // Made after the ambient was removed, so the first conversion can't have given it colours.
    eTriMesh* dark = meshUnder(environment, "dark", litMaterial(ePoint4(0, 0, 0, 1)), triangle());
    convertAmbientToVertexColor(scene);
    EXPECT_FALSE(dark->getGeoSet()->colors) << "no ambient, nothing to add";
}

} // namespace
