/*
 * Tests what is done to a scene once it has been read: fetching pixels for empty layer bitmaps,
 * moving IK goals ahead of their limbs, turning triangle lists into strips and sorting vertices by
 * their skinning. The scenes are built by hand, and bitmaps come from the global resource cache,
 * which is filled beforehand so that no files are needed. Some tests run the whole preparation,
 * others call a single step and compare the data before and after.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/resource_cache.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

namespace {

class LoadedScenePreparationTest : public SceneTest {
protected:
    void TearDown() override {
        // The cache is global, so bitmaps left in it would be found by later tests under the same
        // names.
        theFactory.clear();
        SceneTest::TearDown();
    }
};

// A layer whose bitmap holds no pixels yet, only its name.
eTexture* emptyLayer(eMaterial& material, const char* name) {
    // The name is what the reload later searches by. The material holds the layer, so the returned
    // pointer lasts as long as the material keeps it.
    eRef<eBitmap> bitmap(new eBitmap());
    bitmap->setName(eString(name));
    eRef<eTexture> layer(new eTexture(bitmap));
    material.layers.push(layer);
    return layer;
}

// Puts a bitmap with pixels into the cache under its name and the bitmap loader, so that fetching
// this name gives back this very object.
eRef<eBitmap> cached(const char* name) {
    eRef<eBitmap> bitmap(new eBitmap(2, 2, eBitmap::RGBA8));
    bitmap->setName(eString(name));
    theFactory.add(name, bitmap, eBitmap::factoryLoad);
    return bitmap;
}

// Layers 0 to 2 are empty and named and get a bitmap, layer 3 already has pixels, and layer 4 has
// no name to search by.
TEST_F(LoadedScenePreparationTest, EmptyLayerBitmapsAreFetchedAgainOnce) {
    eRef<eBitmap> stone = cached("textures\\stone.tga");
    eRef<eBitmap> green = cached("ui\\gadgets\\green.tga");
    eRef<eMaterial> material(new eMaterial());
    eTexture* first = emptyLayer(*material, "textures\\stone.tga");
    eTexture* second = emptyLayer(*material, "textures\\stone.tga");
    eTexture* custom = emptyLayer(*material, "chars\\_customization\\saddle.tga");
    // This bitmap has the same name as the cached one but a size of 4 by 4, so a wrong replacement
    // would show in the pointer comparison.
    eRef<eBitmap> full(new eBitmap(4, 4, eBitmap::RGBA8));
    full->setName(eString("textures\\stone.tga"));
    material->layers.push(eRef<eTexture>(new eTexture(full)));
    eTexture* unnamed = emptyLayer(*material, "");
    eRef<eGroup> root(new eGroup(eString("root")));
    // The mesh attaches itself to the root, which then owns it. The traversal reaches the material
    // through it.
    new eTriMesh(eString("mesh"), root, material, 0, 0, 0, 1, 1, 1);

    eReloadTextures action;
    root->traverse(action);

    EXPECT_EQ(first->bitmap.get(), stone.get());
    EXPECT_EQ(second->bitmap.get(), stone.get()) << "one name, one shared bitmap";
    EXPECT_EQ(custom->bitmap.get(), green.get()) << "customisation textures get the placeholder";
    EXPECT_EQ(material->layers[3]->bitmap.get(), full.get()) << "a bitmap with pixels stays";
    EXPECT_EQ(unnamed->bitmap->getWidth(), 0) << "nothing to fetch without a name";
    // Three layers were filled, but two of them share the stone bitmap, so stone and green make
    // two.
    EXPECT_EQ(action.fetched().count(), 2);
}

// A loaded limb's goal, a later sibling of its actor, is updated before the actor afterwards.
TEST_F(LoadedScenePreparationTest, IKGoalsComeBeforeTheirLimbs) {
    eRef<eScene> scene(new eScene());
    // The children start as actor 0 and goal 1. The limb sits on a bone below the actor, so it is
    // the bone's ancestor among the scene's children that the goal has to pass.
    eTransform* actor = new eTransform(eString("actor"), scene);
    eTransform* bone = new eTransform(eString("bone"), actor);
    eTransform* goal = new eTransform(eString("goal"), scene);
    eIKLimbSlaveCtrl* slave = new eIKLimbSlaveCtrl;
    slave->setUp(nullptr, 0, bone, goal, nullptr, nullptr);
    bone->setSRPCtrl(slave);
    prepareLoadedScene(scene);
    EXPECT_EQ(scene->indexOfChild(goal), 0);
    EXPECT_EQ(scene->indexOfChild(actor), 1);
}

TEST_F(LoadedScenePreparationTest, LoadedMeshesAreStripified) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 4;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // Two triangles that share the edge from 1 to 2, so they can be joined into one strip without
    // changing the count of two.
    set->indices = ushortArray({0, 1, 2, 2, 1, 3});
    eRef<eScene> scene(new eScene());
    scene->setSourceFileName(eString("levels\\test"));
    auto* mesh = new eTriMesh(eString("quad"), scene, nullptr, 0, 0, 0, 1, 1, 1);
    mesh->geoSet = set;
    // Before the preparation the report names the scene by its source file, and afterwards the
    // same call prints nothing.
    EXPECT_EQ(stdoutOf([&] { reportNotStripified(scene); }), "INFO: not stripified: levels\\test");
    prepareLoadedScene(scene);
    ASSERT_TRUE(mesh->getGeoSet()->strips);
    EXPECT_EQ(mesh->getGeoSet()->getNumTriangles(), 2);
    EXPECT_EQ(stdoutOf([&] { reportNotStripified(scene); }), "");
}

// The unused fields are zero. With one link the second bone has no meaning and is passed as 0.
ePhyVertex skin(int links, int bone0, int bone1) {
    ePhyVertex v{};
    v.bone[0] = std::uint8_t(bone0);
    v.bone[1] = std::uint8_t(bone1);
    v.links = std::uint8_t(links);
    return v;
}

// Vertices with fewer links come first, then those with the lower bone. Vertex 4 has one link to
// bone 3, vertices 1 and 3 one link to bone 4, and 0 and 2 have two links, which gives 4, 1, 3, 0,
// 2.
TEST_F(LoadedScenePreparationTest, SkinningOrderIsStableAndIndicesFollowTheirVertices) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 5;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    set->physique = new eGeoArray<ePhyVertex>(5);
    const ePhyVertex records[] = {skin(2, 1, 2), skin(1, 4, 0), skin(2, 1, 2), skin(1, 4, 0), skin(1, 3, 0)};
    for (int i = 0; i < 5; ++i)
        set->physique->data[i] = records[i];
    set->indices = ushortArray({0, 1, 2, 3, 4, 0});
    // Indices change when vertices move, so the positions they lead to are noted now. The
    // triangles are unchanged if the new indices lead to the same positions in the same order.
    std::vector<ePoint3> addressed;
    for (int index : valuesOf(set->indices))
        addressed.push_back(pointAt(set->points[0], index));

    set->reorderBySkinning();

    std::vector<ePoint3> order;
    for (int i = 0; i < 5; ++i)
        order.push_back(pointAt(set->points[0], i));
    EXPECT_EQ(order, (std::vector<ePoint3>{{4, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {2, 0, 0}}))
        << "equal keys keep their order";
    std::vector<ePoint3> after;
    for (int index : valuesOf(set->indices))
        after.push_back(pointAt(set->points[0], index));
    EXPECT_EQ(after, addressed);
    // Five vertices share three different skinnings, and 5 / 3 is printed as 1.7.
    EXPECT_EQ(stdoutOf([&] { numBones(set->physique, 5); }),
              "numBones:    5, numVerts:    5, numSets:    3, verts/set:    1.7\n");
}

} // namespace
