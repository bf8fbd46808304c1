/*
 * Checks two passes over mesh geometry: normalizeIndexedTexCoords, which moves texture coordinates
 * by whole units and splits strips that span too much, and quantizeGeometry, which gives a mesh
 * packed vertices. A Fixture builds one mesh below a root group, the pass runs over that root, and
 * the test reads the mesh's geometry set back. Shifted triangles get new vertices at the end of
 * the arrays while the old ones stay, so results are compared through the index list and not in
 * vertex order.
 */
#include "engine/build/geometry_preparation.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using GeometryPreparationTest = SceneTest;

struct Fixture {
    eRef<eGroup> root = eRef<eGroup>(new eGroup(eString("root")));
    eRef<eMaterial> material = eRef<eMaterial>(new eMaterial());
    eTriMesh* mesh = nullptr;

    // One vertex per U value (V 0.5), listed in order, as triangles or as the given strips.
    Fixture(const std::vector<float>& us, std::uint32_t clamp = 0, std::vector<int> strips = {}) {
        eRef<eTexture> layer(new eTexture());
        // The clamp bits sit on the texture layer, so whether a coordinate may shift depends on
        // the material as well as on the mesh.
        layer->flags |= clamp;
        material->layers.push(layer);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
        set->numVertices = int(us.size());
        set->points[0] = new e3fXArray(int(us.size()));
        set->texCoords[0] = new eGeoArray<ePoint2>(int(us.size()));
        set->indices = new eGeoArray<ushort>(int(us.size()));
        for (std::size_t i = 0; i < us.size(); ++i) {
            // Neighbouring vertices get different positions, such as (0, 0, 0) and (1, 1, 0), so a
            // new vertex copied from the wrong source shows up.
            set->points[0]->data[i] = ePoint4(float(i), float(i % 2), 0, 1);
            set->texCoords[0]->data[i] = ePoint2(us[i], 0.5f);
            set->indices->data[i] = ushort(i);
        }
        // The strips array holds lengths, not indices: {3, 4} means that indices 0 to 2 form the
        // first strip and 3 to 6 the second. Without it the index list is read as separate
        // triangles.
        if (!strips.empty()) {
            set->strips = new eGeoArray<ushort>(int(strips.size()));
            for (std::size_t i = 0; i < strips.size(); ++i)
                set->strips->data[i] = ushort(strips[i]);
        }
        mesh = new eTriMesh(eString("mesh"), root, material, 0, 0, 0, 1, 1, 1);
        mesh->geoSet = set;
    }

    // Asks the mesh on each call, so a test sees the set the mesh holds after the pass.
    eGeoSet& set() { return *mesh->getGeoSet(); }
    // The U coordinates as the index list reaches them.
    std::vector<float> indexedU() {
        std::vector<float> us;
        for (int i = 0; i < set().indices->count; ++i)
            us.push_back(set().texCoords[0]->data[set().indices->data[i]].x);
        return us;
    }
};

TEST_F(GeometryPreparationTest, TrianglesShiftByWholeUnitsWhenTheyCan) {
    struct Case {
        const char* what;
        std::vector<float> us;
        std::uint32_t clamp;
        std::vector<float> expected;
    };
    // Expected values are written as 30.2f - 30 and not 0.2f because the comparison is exact:
    // 30.2f is already rounded, and the subtraction carries that rounding along.
    const Case cases[] = {
        {"already fits", {10.2f, 10.5f, 10.9f}, 0, {10.2f, 10.5f, 10.9f}},
        {"beyond the limit", {30.2f, 30.5f, 30.9f}, 0, {30.2f - 30, 30.5f - 30, 30.9f - 30}},
        {"clamped U cannot shift", {30.2f, 30.5f, 30.9f}, eTexture::CLAMP_U, {30.2f, 30.5f, 30.9f}},
        {"below the limit", {-40.0f, -39.75f, -39.5f}, 0, {0.0f, 0.25f, 0.5f}},
        {"spanning too much", {0.0f, 15.0f, 30.0f}, 0, {0.0f, 15.0f, 30.0f}},
    };
    for (const Case& c : cases) {
        Fixture f(c.us, c.clamp);
        eRef<eGeoArray<ushort>> oldIndices = f.set().indices;
        normalizeIndexedTexCoords(f.root);
        // Cases whose coordinates must not change expect no new vertices either. A clamped U and a
        // span of 30 units both end up here, as does a triangle that already fits.
        bool moved = c.us != c.expected;
        EXPECT_EQ(f.indexedU(), c.expected) << c.what;
        EXPECT_EQ(f.set().numVertices, moved ? 6 : 3) << c.what << ": a shift works on new vertices";
        EXPECT_EQ(f.set().texCoords[0]->data[0].x, c.us[0]) << c.what << ": the old vertex stays";
        EXPECT_EQ(f.set().points[0]->count, f.set().numVertices) << c.what;
        if (moved) {
            // The triangle now uses the three appended vertices. Vertex 4 stands in for vertex 1
            // and must carry its position too, or the surface would change shape.
            EXPECT_EQ(valuesOf(f.set().indices), (std::vector<int>{3, 4, 5})) << c.what;
            EXPECT_EQ(pointAt(f.set().points[0], 4), pointAt(f.set().points[0], 1)) << c.what;
        }
    }
}

TEST_F(GeometryPreparationTest, StripsThatDoNotFitAreSplitAfterTheLongestPrefixThatDoes) {
    struct Case {
        const char* what;
        std::vector<float> us;
        std::vector<int> strips;
        std::vector<int> expectedStrips;
        std::vector<int> expectedIndices;
    };
    // A split repeats the last two indices of the prefix, so that no triangle is lost. For {6}
    // with U 0, 1, 2, 3, 40, 40 the first four fit, and the rest becomes 2, 3, 4, 5. That piece
    // still spans 2 to 40, but a strip of four is not split further. The repeated pair also moves
    // later strips: in the last case the strip of three starts at index position 8 instead of 6.
    const Case cases[] = {
        {"six become four and four", {0, 1, 2, 3, 40, 40}, {6}, {4, 4}, {0, 1, 2, 3, 2, 3, 4, 5}},
        {"the prefix grows by two", {0, 1, 2, 3, 4, 5, 40, 40}, {8}, {6, 4}, {0, 1, 2, 3, 4, 5, 4, 5, 6, 7}},
        {"four that cannot fit stay", {0, 30, 0, 30}, {4}, {4}, {0, 1, 2, 3}},
        {"a later strip is reached", {0, 1, 2, 3, 4, 40, 40}, {3, 4}, {3, 4}, {0, 1, 2, 3, 4, 5, 6}},
        {"a split before a later strip",
         {0, 1, 2, 3, 40, 40, 7, 8, 9},
         {6, 3},
         {4, 4, 3},
         {0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        Fixture f(c.us, 0, c.strips);
        normalizeIndexedTexCoords(f.root);
        EXPECT_EQ(valuesOf(f.set().strips), c.expectedStrips) << c.what;
        EXPECT_EQ(valuesOf(f.set().indices), c.expectedIndices) << c.what;
    }
}

TEST_F(GeometryPreparationTest, SplitPiecesAreShiftedOnTheirOwn) {
    // The whole strip spans 0..61; its prefix spans 60..61 and shifts, the rest spans 0..61 and is
    // split again.
    Fixture f({60, 60.5f, 61, 61, 0, 0}, 0, {6});
    normalizeIndexedTexCoords(f.root);
    EXPECT_EQ(valuesOf(f.set().strips), (std::vector<int>{4, 4}));
    // The prefix moves down by 60 onto new vertices. The rest still refers to the old ones, so its
    // first two values stay 61 and are not dragged along by the shift.
    EXPECT_EQ(f.indexedU(), (std::vector<float>{0, 0.5f, 1, 1, 61, 61, 0, 0}));
}

TEST_F(GeometryPreparationTest, SharedIndexListsAreCopiedFirst) {
    Fixture f({30.2f, 30.5f, 30.9f});
    // The second reference makes the index list shared. Writing 3, 4, 5 into it in place would
    // change it for the other holder as well.
    eRef<eGeoArray<ushort>> held = f.set().indices;
    normalizeIndexedTexCoords(f.root);
    EXPECT_EQ(valuesOf(held), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(valuesOf(f.set().indices), (std::vector<int>{3, 4, 5}));
}

TEST_F(GeometryPreparationTest, MeshesOutsideTheRulesAreLeftAlone) {
    // These coordinates give six vertices in a mesh that is processed, so a count of three shows
    // that the mesh was skipped.
    Fixture noIndices({30.2f, 30.5f, 30.9f});
    noIndices.set().indices = nullptr;
    Fixture twoLayers({30.2f, 30.5f, 30.9f});
    twoLayers.material->layers.push(eRef<eTexture>(new eTexture()));
    for (Fixture* f : {&noIndices, &twoLayers}) {
        normalizeIndexedTexCoords(f->root);
        EXPECT_EQ(f->set().numVertices, 3);
    }
}

TEST_F(GeometryPreparationTest, BrokenIndexListsAreFatalNamingTheMesh) {
    Fixture f({30.2f, 30.5f, 30.9f});
    // Only vertices 0 to 2 exist. The pass has to catch this before it reads coordinates through
    // the index.
    f.set().indices->data[2] = 9;
    std::string message = fatalMessage([&] { normalizeIndexedTexCoords(f.root); });
    EXPECT_NE(message.find("normalizeIndexedTexCoords: root/mesh - index 9 beyond 3 vertices."),
              std::string::npos)
        << message;
}

// Changes nothing itself; its presence marks the mesh as deformed.
class StillModifier final : public eModifier {
public:
    void apply(eGeoSet*) override {}
};

TEST_F(GeometryPreparationTest, QuantisingSparesShadowsNavigationAndDeformedMeshes) {
    struct Case {
        const char* name;
        bool deformed;
        bool packed;
    };
    // The name is matched at its start and without regard to case, so "shadowless" is spared like
    // "SHADOW_wall", while "my_shadow" is packed. A leading plus sign before the word does not
    // hide it. The mesh called "deformed" is spared for its modifier, not for its name.
    const Case cases[] = {
        {"wall", false, true},        {"SHADOW_wall", false, false}, {"+Shadow", false, false},
        {"navimesh01", false, false}, {"shadowless", false, false},  {"deformed", true, false},
        {"my_shadow", false, true},
    };
    for (const Case& c : cases) {
        Fixture f({0.1f, 0.2f, 0.3f});
        f.mesh->setName(eString(c.name));
        if (c.deformed)
            f.mesh->modifier = new StillModifier();
        quantizeGeometry(f.root);
        EXPECT_EQ(f.set().packedVertices != nullptr, c.packed) << c.name;
    }
}

} // namespace
