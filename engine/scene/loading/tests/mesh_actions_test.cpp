/*
 * Tests the actions that run over a node tree and change the meshes, materials and bitmaps they
 * find: collision, lighting, strips, vertex colours, texture formats and sizes, and texture
 * coordinates. Each test builds a small tree from the helpers here, calls one or more actions on
 * its root and reads the results from the geometry sets and bitmaps it still holds. Actions that
 * report what they do are run with their output captured. Bitmaps and geometry sets are changed in
 * place, which the tests rely on when they look at the objects they passed in.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/texture_actions.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MeshActionsTest = SceneTest;

// The constructor attaches the mesh to its parent, which owns it from then on. The geometry set is
// assigned directly, after construction.
eTriMesh* meshUnder(eGroup* parent, const char* name, eMaterial* material, eGeoSet* set) {
    auto* mesh = new eTriMesh(eString(name), parent, material, 0, 0, 0, 1, 1, 1);
    mesh->geoSet = set;
    return mesh;
}

// A unit square of two triangles, both wound the same way and sharing the edge from 1 to 2. This
// lets it become a strip and go back to a list with two triangles either way.
eRef<eGeoSet> quadSet() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    set->texCoords[0] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    set->indices = ushortArray({0, 1, 2, 2, 1, 3});
    return set;
}

// The new texture refers to the bitmap, so a caller can pass a freshly made one. A caller who
// wants to inspect the bitmap later should hold its own reference.
eRef<eMaterial> materialOn(eBitmap* bitmap) {
    eRef<eMaterial> material(new eMaterial());
    material->layers.push(eRef<eTexture>(new eTexture(bitmap)));
    return material;
}

TEST_F(MeshActionsTest, CollisionOffCanDropTheMeshesBoundsTrees) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eGeoSet> set = quadSet();
    set->buildAABBTree();
    ASSERT_TRUE(set->aabbTree);
    eTriMesh* mesh = meshUnder(root, "mesh", nullptr, set);
    // The last argument decides about the trees. With false the tree stays, and with true it goes
    // together with the flag that asks for one.
    turnCollisionOff(root, false, false);
    EXPECT_TRUE(set->aabbTree) << "trees kept";
    turnCollisionOff(root, false, true);
    EXPECT_FALSE(set->aabbTree);
    EXPECT_FALSE(set->flags & eGeoSet::WANTS_AABB_TREE);
    EXPECT_EQ(mesh->getNoCollideFlags() & 0xFF, 255);
}

TEST_F(MeshActionsTest, OnlyBoxesInTheAxisListsAreDumped) {
    eRef<eScene> scene(new eScene());
    new eTriMesh(eString("entered"), scene, nullptr, 0, 0, 0, 1, 2, 3);
    eRef<eGroup> loose(new eGroup(eString("loose")));
    auto* outside = new eTriMesh(eString("outside"), loose, nullptr, 0, 0, 0, 1, 1, 1);
    // A box enters the axis lists when its mesh is built, so it has to be taken out by hand to get
    // a mesh that the dump must pass over.
    outside->getALBox()->leave();
    std::string said = stdoutOf([&] {
        dumpValidALBoxes(scene);
        dumpValidALBoxes(loose);
    });
    EXPECT_TRUE(said.starts_with("alive albox at node entered\n")) << said;
    // The two triples are the corners given to the constructor, 0 0 0 and 1 2 3.
    EXPECT_TRUE(contains(said, "0 0 0  1 2 3\n")) << said;
    EXPECT_FALSE(contains(said, "outside")) << said;
}

// The environment called dark lies inside lit, so the mesh below it tells whether the search stops
// at the nearest one or goes on to an outer one with a light.
TEST_F(MeshActionsTest, LightingFollowsTheNearestEnvironment) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eEnvironment* lit = new eEnvironment(eString("lit"), root);
    lit->addLight(eRef<eDirectionalLight>(new eDirectionalLight(eString("sun"))));
    eEnvironment* dark = new eEnvironment(eString("dark"), lit);
    eTriMesh* underLit = meshUnder(lit, "a", nullptr, quadSet());
    eTriMesh* underDark = meshUnder(dark, "b", nullptr, quadSet());
    eTriMesh* outside = meshUnder(root, "c", nullptr, quadSet());
    // These two sets start with lighting on and the one under lit starts without it, so the test
    // sees the flag being both cleared and set.
    underDark->getGeoSet()->flags |= eGeoSet::LIGHTING;
    outside->getGeoSet()->flags |= eGeoSet::LIGHTING;
    setupLightEnableOnGeoSets(root);
    EXPECT_TRUE(underLit->getGeoSet()->flags & eGeoSet::LIGHTING);
    EXPECT_FALSE(underDark->getGeoSet()->flags & eGeoSet::LIGHTING) << "the nearest environment has no light";
    EXPECT_FALSE(outside->getGeoSet()->flags & eGeoSet::LIGHTING);
}

TEST_F(MeshActionsTest, CompositeMapsAreCutToTheGivenCount) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eMaterial> material = materialOn(new eBitmap(2, 2, eBitmap::RGBA8));
    material->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
    material->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
    eRef<eGeoSet> set = quadSet();
    // Three coordinate arrays match the three layers. The cut has to shorten both, or the set
    // would carry coordinates for layers that no longer exist.
    set->setNumTexCoordArrays(3);
    meshUnder(root, "mesh", material, set);
    std::string said = stdoutOf([&] { removeCompositeMaterialMaps(root, 1); });
    EXPECT_EQ(said, " removeCompositeMaterialMaps: root to 1 maps");
    EXPECT_EQ(material->layers.count(), 1);
    EXPECT_EQ(set->numTexCoordArrays, 1);
}

// The set goes from an indexed list to strips and back, and still has two triangles at the end.
TEST_F(MeshActionsTest, ConstantColoursAndDestripifiedSets) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eGeoSet> set = quadSet();
    eTriMesh* mesh = meshUnder(root, "mesh", nullptr, set);
    stripify(root);
    ASSERT_TRUE(mesh->getGeoSet()->strips);
    destripify(root);
    EXPECT_FALSE(mesh->getGeoSet()->strips);
    EXPECT_EQ(mesh->getGeoSet()->getPrimitiveKind(), eGeoSet::INDEXED_TRIANGLE_LIST);
    EXPECT_EQ(mesh->getGeoSet()->getNumTriangles(), 2);
    setConstantVertexColors(root);
    ASSERT_TRUE(set->colors);
    // One colour for each of the four vertices, so the last entry at index 3 must be filled as
    // well.
    EXPECT_EQ(set->colors->count, 4);
    EXPECT_EQ(set->colors->data[3], ePoint4(1, 1, 1, 1));
}

// A 4 by 4 picture takes 64 bytes, while a palette of 256 four-byte colours alone takes 1024, so
// it is left as it is. At 64 by 64 the pixels take 16384 bytes, against 4096 for the indices and
// 1024 for the palette.
TEST_F(MeshActionsTest, QuantisingSkipsWhatWouldNotShrinkAndSmoothsAllButMenus) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eBitmap> tiny(new eBitmap(4, 4, eBitmap::RGBA8));
    tiny->setName(eString("tiny.tga"));
    eRef<eBitmap> menu(new eBitmap(64, 64, eBitmap::RGBA8));
    menu->setName(eString("..\\Menu\\button.tga"));
    // One red pixel in an otherwise blank picture. If the picture is smoothed, some of the red
    // reaches the pixel to its right, and that neighbour is what the test reads.
    menu->setPixel(10, 10, 0xFF0000FFu);
    eRef<eBitmap> ground(new eBitmap(64, 64, eBitmap::RGBX8));
    ground->setName(eString("textures\\ground.tga"));
    ground->setPixel(10, 10, 0xFF0000FFu);
    for (eBitmap* bitmap : {tiny.get(), menu.get(), ground.get()})
        new eGeometry(eString("g"), root, materialOn(bitmap));

    std::string said = stderrOf([&] { quantizeTextures(root); });

    EXPECT_TRUE(contains(said, "not quantizing: tiny.tga")) << said;
    EXPECT_EQ(tiny->getFormat(), eBitmap::RGBA8);
    EXPECT_EQ(menu->getFormat(), eBitmap::PAL8_RGBA8);
    EXPECT_EQ(menu->getPixel(11, 10, false, false), 0u) << "menu pictures are not smoothed";
    EXPECT_EQ(ground->getFormat(), eBitmap::PAL8_RGBX8);
    // The low byte is the red part, as in the 0xFF0000FF written above, and anything but zero
    // there came from the neighbour.
    EXPECT_NE(ground->getPixel(11, 10, false, false) & 0xFF, 0u) << "the neighbour took some red";
}

// The first call halves the side of 1024 to 512 and leaves sides of 256 alone. The second takes a
// limit for each direction: the width goes from 512 down to 128, while the height of 256 is
// already below 512. A bitmap with a palette keeps its size.
TEST_F(MeshActionsTest, ScalingKeepsPalettesAndHalvesLargeSides) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eBitmap> wide(new eBitmap(1024, 256, eBitmap::RGBA8));
    eRef<eBitmap> small(new eBitmap(256, 256, eBitmap::RGBA8));
    eRef<eBitmap> palette(new eBitmap(1024, 1024, eBitmap::PAL8_RGBA8));
    for (eBitmap* bitmap : {wide.get(), small.get(), palette.get()})
        new eGeometry(eString("g"), root, materialOn(bitmap));
    scaleTexturesLQT(root);
    EXPECT_EQ(wide->getWidth(), 512);
    EXPECT_EQ(wide->getHeight(), 256);
    EXPECT_EQ(small->getWidth(), 256);
    EXPECT_EQ(palette->getWidth(), 1024);
    scaleTextures(root, 128, 512);
    EXPECT_EQ(wide->getWidth(), 128);
    EXPECT_EQ(wide->getHeight(), 256);
}

TEST_F(MeshActionsTest, OpaqueAndWhiteTextures) {
    eRef<eGroup> root(new eGroup(eString("root")));
    // Two materials share this bitmap, so the actions meet it twice in one pass and have to cope
    // with one that is already converted.
    eRef<eBitmap> shared(new eBitmap(4, 4, eBitmap::RGBA8));
    eRef<eMaterial> material = materialOn(shared);
    material->setTranspMode(eMaterial::TM_BLEND);
    new eGeometry(eString("a"), root, material);
    new eGeometry(eString("b"), root, materialOn(shared));
    makeTexturesOpaque(root);
    // Both sides change: the material stops being transparent and the bitmap moves to the format
    // without alpha.
    EXPECT_FALSE(material->isTransparent());
    EXPECT_EQ(shared->getFormat(), eBitmap::RGBX8);
    makeTexturesWhite(root);
    EXPECT_EQ(shared->getPixel(2, 2, false, false), 0xFFFFFFFFu);
}

TEST_F(MeshActionsTest, NodesUsingABitmapAreFoundThroughLayersAndNormalMaps) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eBitmap> wanted(new eBitmap(4, 4, eBitmap::RGBA8));
    eRef<eBitmap> other(new eBitmap(4, 4, eBitmap::RGBA8));
    eRef<eMaterial> secondLayer = materialOn(other);
    secondLayer->layers.push(eRef<eTexture>(new eTexture(wanted)));
    eRef<eMaterial> normalMapped = materialOn(other);
    normalMapped->setNormalMap(new eTexture(wanted));
    // This material uses the bitmap as a layer and as a normal map, yet its node may appear just
    // once in the result.
    eRef<eMaterial> both = materialOn(wanted);
    both->setNormalMap(new eTexture(wanted));
    new eGeometry(eString("first"), root, materialOn(wanted));
    new eGeometry(eString("unrelated"), root, materialOn(other));
    // A node without a material must be stepped over.
    new eGeometry(eString("bare"), root, nullptr);
    auto* group = new eGroup(eString("group"));
    root->attachChild(group, -1);
    new eGeometry(eString("layer"), group, secondLayer);
    new eGeometry(eString("normal"), group, normalMapped);
    new eGeometry(eString("both"), group, both);
    std::vector<std::string> names;
    for (eNode* node : nodesUsingBitmap(root, wanted))
        names.push_back(node->getName().c_str());
    // The names come in the order of the tree walk, with the children of the group after the nodes
    // before it.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "layer", "normal", "both"}));
    // Searching for no bitmap gives an empty list and does not match nodes that lack one.
    EXPECT_TRUE(nodesUsingBitmap(root, nullptr).empty());
}

// A strip of n vertices in order, u running evenly from 0 to span.
eRef<eGeoSet> linearStrip(int n, float span) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
    set->numVertices = n;
    // This call provides the position and coordinate arrays that the loop below writes to, so it
    // has to come before the loop.
    set->setNumVertices(n);
    for (int i = 0; i < n; ++i) {
        set->points[0]->data[i] = ePoint4(float(i), 0, 0, 0);
        // Dividing by n - 1 makes the last vertex land exactly on span. For ten vertices and a
        // span of 20 the step is about 2.22, so vertex 2 has u of about 4.44. A strip needs at
        // least two vertices here, or the division is by zero.
        set->texCoords[0]->data[i] = ePoint2(span * float(i) / float(n - 1), 0.5f);
    }
    // A single strip of n vertices with no index array, so the vertices are used in the order in
    // which they are stored.
    set->strips = ushortArray({n});
    return set;
}

std::vector<float> usOf(const eGeoSet& set) {
    std::vector<float> us;
    for (int i = 0; i < set.texCoords[0]->count; ++i)
        us.push_back(set.texCoords[0]->data[i].x);
    return us;
}

TEST_F(MeshActionsTest, StripsSpanningTooManyTexelsAreSplitKeepingTheirWinding) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eMaterial> material = materialOn(new eBitmap(128, 4, eBitmap::RGBA8));
    eRef<eGeoSet> ten = linearStrip(10, 20.0f);
    eRef<eGeoSet> six = linearStrip(6, 20.0f);
    meshUnder(root, "ten", material, ten);
    meshUnder(root, "six", material, six);
    // The coordinates are copied first because the action rewrites them in place.
    const std::vector<float> before = usOf(*ten);

    normalizeTexCoords(root);

    // 4 + 8 first; the 8-vertex strip still spans 16 x 128 texels and splits into 4 + 6.
    EXPECT_EQ(valuesOf(ten->strips), (std::vector<int>{4, 4, 6}));
    // The two cuts repeat two vertices each, so 10 becomes 14. The pieces hold the old vertices 0
    // to 3, 2 to 5 and 4 to 9. They start at even places, which keeps the triangles facing the
    // same way.
    EXPECT_EQ(ten->numVertices, 14);
    EXPECT_EQ(pointAt(ten->points[0], 4), pointAt(ten->points[0], 2))
        << "the second strip repeats two vertices";
    EXPECT_EQ(pointAt(ten->points[0], 5), pointAt(ten->points[0], 3));
    EXPECT_EQ(pointAt(ten->points[0], 13), ePoint3(9, 0, 0));
    // Old vertex 2 had u of about 4.44 and now has 0.44. Its strip was moved by whole repeats of
    // the texture, which does not change the picture.
    EXPECT_FLOAT_EQ(ten->texCoords[0]->data[4].x, before[2] - std::floor(before[2]));
    EXPECT_EQ(valuesOf(six->strips), (std::vector<int>{6})) << "too short to split";
    EXPECT_EQ(six->numVertices, 6);
}

// The run starts at 3.25 and ends at 3.75. Taking away three whole repeats gives 0.25 to 0.75 and
// looks the same on a wrapping texture. On a clamped one the shift would show other texels, so the
// coordinates stay. Indexed sets are left alone too.
TEST_F(MeshActionsTest, WrappingRunsMoveTowardsTheOriginOnlyWithoutIndices) {
    struct Case {
        const char* what;
        bool indexed;
        bool clampU;
        float first;
    };
    const Case cases[] = {
        {"linear, wrapping", false, false, 0.25f},
        {"indexed", true, false, 3.25f},
        {"clamped in u", false, true, 3.25f},
    };
    for (const Case& c : cases) {
        eRef<eGroup> root(new eGroup(eString("root")));
        eRef<eMaterial> material = materialOn(new eBitmap(16, 16, eBitmap::RGBA8));
        if (c.clampU)
            material->layers[0]->flags |= eTexture::CLAMP_U;
        eRef<eGeoSet> set = linearStrip(4, 0.5f);
        for (int i = 0; i < 4; ++i)
            set->texCoords[0]->data[i].x += 3.25f;
        if (c.indexed)
            set->indices = ushortArray({0, 1, 2, 3});
        meshUnder(root, "m", material, set);
        normalizeTexCoords(root);
        EXPECT_FLOAT_EQ(set->texCoords[0]->data[0].x, c.first) << c.what;
        // The last vertex is checked as well, since the run must move as a whole and keep its
        // width of 0.5.
        EXPECT_FLOAT_EQ(set->texCoords[0]->data[3].x, c.first + 0.5f) << c.what;
    }
}

} // namespace
