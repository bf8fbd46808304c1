/*
 * Checks how eTriMesh draws, culls, clones, expands, bakes and reads itself back from an archive.
 * Most tests use the same small set of two triangles and look for phrases in the text that
 * eRecordingDraw makes of the draw calls, so a change to that wording or to the set's triangle
 * count breaks them. The archive tests write a mesh under a given format number, read it back and
 * inspect the copy. Draw switches and the shader factory are global and are put back after use.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "engine/material/texture.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TriMeshTest : public SceneTest {
protected:
    void TearDown() override {
        setDrawSwitches(savedSwitches);
        SceneTest::TearDown();
    }
    // Filled in while the fixture is constructed, before a test body can change a switch, so
    // TearDown restores the state from before the test.
    std::uint32_t savedSwitches = drawSwitches();
};

// Two triangles over four vertices, with two texture arrays.
eRef<eGeoSet> quad() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->numTexCoordArrays = 2;
    // The last point is raised to z = 1, which gives the box a depth. It spans 2 by 3 by 1, so its
    // centre is (1, 1.5, 0.5), the value the bound test expects.
    set->points[0] = pointArray({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2, 3, 1}});
    set->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    set->texCoords[0] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    set->texCoords[1] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // The triangles share the edge between vertices 1 and 2. Six indices over four vertices mean
    // that expanding them has to make two extra vertices.
    set->indices = ushortArray({0, 1, 2, 2, 1, 3});
    return set;
}

eRef<eMaterial> layeredMaterial(int layers) {
    eRef<eMaterial> material(new eMaterial());
    for (int i = 0; i < layers; ++i) {
        eRef<eBitmap> bitmap(new eBitmap(4, 4, eBitmap::RGBA8));
        bitmap->setName(eString(i == 0 ? "stone.tga" : "detail.tga"));
        material->layers.push(eRef<eTexture>(new eTexture(bitmap)));
    }
    return material;
}

eRef<eTriMesh> meshOf(const char* name, eMaterial* material, eGeoSet* set) {
    eRef<eTriMesh> mesh(new eTriMesh(eString(name), nullptr, material, 0, 0, 0, 1, 1, 1));
    // Assigned straight to the field, so the steps of setGeoSet do not run; the box given to the
    // constructor is 0 to 1 and does not match the set.
    mesh->geoSet = set;
    return mesh;
}

bool drewGeoSet(const eRecordingDraw& context) {
    // Matches a set of two triangles and no other count.
    return context.text().find("geoSet 2 triangles x1") != std::string::npos;
}

// A modifier that deforms on the CPU (or shares the set when told to) and notes what it was told.
class TestModifier : public eModifier {
public:
    explicit TestModifier(bool shares) : shares(shares) {}
    // The counters are not copied: a clone starts with both at 0 through their default values.
    TestModifier(const TestModifier& source, eCloner& cloner)
        : eModifier(source, cloner), shares(source.shares) {}
    eObject* clone(eCloner& cloner) override { return new TestModifier(*this, cloner); }
    void apply(eGeoSet*) override { ++applied; }
    // Three outcomes can be told apart: 0 when it was not called, -1 when it was given no list,
    // and otherwise the length of the list.
    void remapVertices(eGeoArray<ushort>* list) override { remapped = list ? list->count : -1; }
    bool sharesGeometry() const override { return shares; }

    bool shares;
    int applied = 0;
    int remapped = 0;
};

} // namespace

TEST_F(TriMeshTest, DrawsItsFirstPassOrNothingWithoutLayers) {
    struct Case {
        const char* name;
        int layers;
        bool withMaterial;
        bool drawn;
    } cases[] = {
        {"no material, two texture arrays", 0, false, true},
        {"a material without layers", 0, true, false},
        {"a material with two layers", 2, true, true},
    };
    // A missing material and a material without layers are different cases: the first still draws
    // the set, the second draws nothing.
    for (const Case& c : cases) {
        eRef<eMaterial> material = c.withMaterial ? layeredMaterial(c.layers) : nullptr;
        eRef<eTriMesh> mesh = meshOf("mesh", material, quad());
        eRecordingDraw context;
        mesh->draw(context);
        EXPECT_EQ(drewGeoSet(context), c.drawn) << c.name << "\n" << context.text();
        if (c.drawn) {
            // Two texture arrays or two layers must not lead to a second pass here.
            EXPECT_EQ(context.text().find("pass 1"), std::string::npos) << c.name;
        }
    }
}

TEST_F(TriMeshTest, ModifierRunsBeforeTheDrawAndInstancedSetsAreRecorded) {
    eRef<eTriMesh> mesh = meshOf("mesh", nullptr, quad());
    eRef<TestModifier> modifier(new TestModifier(false));
    // A modifier that does not share its geometry writes to the positions, so setting it marks the
    // set as having private points. Removing it below takes the mark away again.
    mesh->setModifier(modifier);
    EXPECT_TRUE(mesh->geoSet->flags & eGeoSet::PRIVATE_POINTS);
    eRecordingDraw context;
    mesh->draw(context);
    EXPECT_EQ(modifier->applied, 1);

    mesh->setModifier(nullptr);
    EXPECT_FALSE(mesh->geoSet->flags & eGeoSet::PRIVATE_POINTS);
    // The set needs this flag and the draw switch below needs to be on; the set is then recorded
    // as an instance instead of being drawn at once.
    mesh->geoSet->flags |= eGeoSet::INSTANCED;
    setDrawSwitch(0x80000, true);
    // Without this the text of the first draw would remain and the last check would find a drawn
    // set.
    context.clear();
    mesh->draw(context);
    EXPECT_NE(context.text().find("instance of 2 triangles"), std::string::npos) << context.text();
    EXPECT_FALSE(drewGeoSet(context));
}

TEST_F(TriMeshTest, OutsideTheViewNothingIsDrawn) {
    eRef<eTriMesh> mesh = meshOf("mesh", nullptr, quad());
    eRecordingDraw context;
    ePlane away[6];
    // All six planes are the same one, placed far from the quad, whose x runs from 0 to 2, so that
    // the mesh lies wholly outside the view.
    for (ePlane& plane : away)
        plane = ePlane(ePoint3(1, 0, 0), -100.0f);
    ePlane guard[4] = {away[0], away[1], away[2], away[3]};
    context.setViewPlanes(away, guard);
    mesh->draw(context);
    EXPECT_FALSE(drewGeoSet(context)) << context.text();
    // A parent wholly inside skips the test.
    context.cullState = eSceneDraw::INSIDE;
    mesh->draw(context);
    EXPECT_TRUE(drewGeoSet(context));
}

TEST_F(TriMeshTest, ClonesShareTheSetUnlessTheModifierDeformsIt) {
    eRef<eGeoSet> set = quad();
    eRef<eTriMesh> deformed = meshOf("wind", nullptr, set);
    // Set through the field and not through setModifier, so the set is not yet marked as having
    // private points. The mark checked below therefore comes from cloning.
    deformed->modifier = new TestModifier(false);
    eCloner cloner;
    eRef<eTriMesh> copy(static_cast<eTriMesh*>(cloner.clone(deformed.get())));
    EXPECT_NE(copy->geoSet.get(), set.get());
    EXPECT_NE(copy->geoSet->points[0].get(), set->points[0].get()) << "own positions";
    // Only what the modifier changes is made anew: the copy has its own positions but refers to
    // the same index array.
    EXPECT_EQ(copy->geoSet->indices.get(), set->indices.get());
    EXPECT_TRUE(set->flags & eGeoSet::PRIVATE_POINTS);
    EXPECT_NE(copy->modifier.get(), deformed->modifier.get());
    EXPECT_EQ(copy->effect.get(), nullptr);

    eRef<eTriMesh> skinnedLike = meshOf("skin", nullptr, quad());
    // A modifier that shares geometry leaves nothing to protect, so both meshes may hold one set.
    skinnedLike->modifier = new TestModifier(true);
    eCloner second;
    eRef<eTriMesh> sharing(static_cast<eTriMesh*>(second.clone(skinnedLike.get())));
    EXPECT_EQ(sharing->geoSet.get(), skinnedLike->geoSet.get());
}

TEST_F(TriMeshTest, ExpandIndicesSparesShadowMeshes) {
    struct Case {
        const char* name;
        std::uint32_t setFlags;
        bool expands;
    } cases[] = {
        {"rock", 0, true},
        {"shadow_low", 0, false},
        {"rock", eGeoSet::SHADOW_VOLUME, false},
    };
    // Expanding gives each of the six indices a vertex of its own and drops the index array, and
    // the modifier receives a list of six. A mesh is spared either by its name or by the flag on
    // its set; it then keeps four vertices and the modifier is not called.
    for (const Case& c : cases) {
        eRef<eTriMesh> mesh = meshOf(c.name, nullptr, quad());
        mesh->geoSet->flags |= c.setFlags;
        eRef<TestModifier> modifier(new TestModifier(true));
        mesh->modifier = modifier.get();
        mesh->expandIndices();
        EXPECT_EQ(mesh->geoSet->indices.get() == nullptr, c.expands) << c.name;
        EXPECT_EQ(mesh->geoSet->numVertices, c.expands ? 6 : 4) << c.name;
        EXPECT_EQ(modifier->remapped, c.expands ? 6 : 0) << c.name;
    }
}

TEST_F(TriMeshTest, BakingMovesAPrivateCopyOfASharedSet) {
    eRef<eTransform> place(new eTransform(eString("place")));
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(10, 0, 0);
    place->setSRP(srp);
    // setSRP changes the transform relative to the parent; the world transform is brought up to
    // date here, before the mesh is baked with it.
    place->updateWorldSRP();
    eRef<eGeoSet> shared = quad();
    eRef<eTriMesh> mesh(new eTriMesh(eString("m"), place, nullptr, 0, 0, 0, 1, 1, 1));
    // The test keeps its own reference, so the set has two holders and the mesh may not move the
    // vertices in place.
    mesh->geoSet = shared;
    // Asked for before baking on purpose: a box remembered from this call would be wrong
    // afterwards, when the x of 2 has become 12.
    EXPECT_FLOAT_EQ(mesh->getLocalBox().maximum.x, 2.0f);
    mesh->bakeParentTransform();
    EXPECT_NE(mesh->geoSet.get(), shared.get());
    EXPECT_FLOAT_EQ(pointAt(shared->points[0], 1).x, 2.0f) << "the other holder keeps its vertices";
    EXPECT_FLOAT_EQ(pointAt(mesh->geoSet->points[0], 1).x, 12.0f);
    EXPECT_FLOAT_EQ(mesh->getLocalBox().maximum.x, 12.0f);
    EXPECT_TRUE(mesh->hasFlags(eNode::WORLD_MOVED));
}

TEST_F(TriMeshTest, BoundComesFromTheSet) {
    eRef<eTriMesh> mesh = meshOf("m", nullptr, quad());
    const eSphere& bound = mesh->getBound();
    EXPECT_FLOAT_EQ(bound.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(bound.centre.y, 1.5f);
    EXPECT_FLOAT_EQ(bound.centre.z, 0.5f);
    eRef<eTriMesh> empty(new eTriMesh());
    // A mesh without a set has no extent, which its bound shows by a negative radius.
    EXPECT_LT(empty->getBound().radius, 0.0f);
}

TEST_F(TriMeshTest, InvisibleMaterialsHideTheMeshUntilDebugKeyO) {
    eRef<eMaterial> material = layeredMaterial(1);
    // The name of the first layer's bitmap is what makes the mesh count as hidden once it has been
    // read.
    material->layers[0]->bitmap->setName(eString("rock_invisible.tga"));
    eRef<eTriMesh> mesh = meshOf("ledge", material, quad());
    eRef<eRefCounter> read = readArchive(archiveBytes(mesh, 177));
    // A plain pointer into the object that read holds, valid as long as read is.
    auto* back = static_cast<eTriMesh*>(read.get());
    ASSERT_TRUE(back->isKindOf(&eTriMesh::typeInfo));
    EXPECT_TRUE(back->hasFlags(eTriMesh::HIDDEN_BY_MATERIAL));
    EXPECT_FALSE(back->isVisible());
    ASSERT_TRUE(back->geoSet);
    EXPECT_EQ(back->geoSet->getNumTriangles(), 2);

    eRecordingDraw context;
    // With no count on key O the hidden mesh draws nothing; a count of 1 draws the mesh itself.
    back->debugDraw(context);
    EXPECT_FALSE(drewGeoSet(context));
    setDebugKeyCount('O', 1);
    back->debugDraw(context);
    EXPECT_TRUE(drewGeoSet(context)) << context.text();
    // Pressed twice: the edges in green first (collidable), then the mesh.
    context.clear();
    setDebugKeyCount('O', 2);
    back->debugDraw(context);
    // Two triangles with three edges each, and two ends to an edge, make 12 vertices.
    EXPECT_NE(context.text().find("lines of 12 vertices (0,1,0,1)"), std::string::npos) << context.text();
}

TEST_F(TriMeshTest, OldArchivesGetOpaqueVertexColours) {
    // Format 160 raises alpha from 0.25 to 1 on reading, unless the mesh carries the flag that
    // keeps it.
    for (bool keep : {false, true}) {
        eRef<eGeoSet> set = quad();
        set->flags |= eGeoSet::COLORS;
        set->colors = colorArray({{1, 0, 0, 0.25f}, {1, 0, 0, 0.25f}, {1, 0, 0, 0.25f}, {1, 0, 0, 0.25f}});
        eRef<eTriMesh> mesh = meshOf("m", nullptr, set);
        mesh->setFlags(eTriMesh::KEEP_COLOR_ALPHA, keep);
        eRef<eRefCounter> read = readArchive(archiveBytes(mesh, 160));
        auto* back = static_cast<eTriMesh*>(read.get());
        ASSERT_TRUE(back->geoSet && back->geoSet->colors);
        EXPECT_FLOAT_EQ((*back->geoSet->colors)[2].w, keep ? 0.25f : 1.0f);
        // Under format 177 the stored alpha comes back unchanged, with or without the flag.
        eRef<eRefCounter> current = readArchive(archiveBytes(mesh, 177));
        EXPECT_FLOAT_EQ((*static_cast<eTriMesh*>(current.get())->geoSet->colors)[2].w, 0.25f);
    }
}

namespace {

// A factory whose one description has no effects, as when its shader failed to build.
class OneShaderFactory : public eShaderFactory {
public:
    OneShaderFactory() : glass(new eShaderDesc("Glass")) {}
    void load() override {}
    eShaderDesc* find(const char* name) override {
        // Null for other names, so a mesh that asks for another shader finds no description.
        return std::string(name) == "Glass" ? glass.get() : nullptr;
    }
    eShaderDesc* getDefault() override { return glass; }
    void setBlurAmount(float) override {}
    void setSelected(bool) override {}
    void setSelectionColor(float, float, float) override {}
    eRef<eShaderDesc> glass;
};

} // namespace

TEST_F(TriMeshTest, AMissingShaderEffectIsReportedAndLeftToTheDefault) {
    // Holds on to the factory in use while another takes its place, so that it can be put back at
    // the end.
    eRef<eShaderFactory> saved = eShaderFactory::instance;
    eRef<OneShaderFactory> factory(new OneShaderFactory);
    eShaderFactory::instance = factory.get();
    eRef<eMaterial> material = layeredMaterial(1);
    material->setShaderData(new eShaderData(factory->glass));
    eRef<eTriMesh> mesh = meshOf("window", material, quad());
    // Written once and read twice, so the two results differ only by whether the description has
    // an effect at the time of reading.
    std::vector<std::uint8_t> bytes = archiveBytes(mesh, 177);
    eRef<eRefCounter> read;
    // The message goes to standard output during the read, so the read has to happen inside the
    // capture.
    std::string out = stdoutOf([&] { read = readArchive(bytes); });
    EXPECT_NE(out.find("window: Static shader 'Glass' not found. Using default...\n"), std::string::npos)
        << out;
    EXPECT_EQ(static_cast<eTriMesh*>(read.get())->effect.get(), nullptr);

    // With the effect made, the mesh takes it.
    eRef<eRefCounter> made(new eRefCounter);
    factory->glass->staticEffect = made.get();
    read = readArchive(bytes);
    EXPECT_EQ(static_cast<eTriMesh*>(read.get())->effect.get(), made.get());
    // The effect and the mesh that took it are let go while this factory is still the current one;
    // the former factory returns last.
    factory->glass->staticEffect = nullptr;
    read = nullptr;
    eShaderFactory::instance = saved;
}
