/*
 * Tests the operations that change or measure a geometry set in memory: converting strips and
 * indices, resizing, interpolating, transforming, appending, cloning, bounds and memory size. Most
 * cases start from the same two-triangle quad and compare the resulting index list and a few
 * telling vertices. A recurring concern is sharing: arrays are reference counted and may belong to
 * several sets, so the tests keep a second reference to an array and check that an edit leaves it
 * untouched.
 */
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/geometry/tri_action.h"
#include "lang/math/srp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GeoSetEditTest : public GeometryTest {};

// A quad of two triangles over four vertices with positions, normals, one texture array.
eRef<eGeoSet> makeQuad() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    set->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    set->texCoords[0] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // The triangles share the edge between vertices 1 and 2, and both wind so that their face
    // normal points to +z, in line with the stored normals.
    set->indices = ushortArray({0, 1, 2, 2, 1, 3});
    return set;
}

// Goes through the index list, so the result reflects the winding as well as the positions. The
// vector is not normalized; callers use only its direction. The set needs indices and a first
// point array.
ePoint3 faceNormal(const eGeoSet& set, int triangle) {
    const eGeoArray<ushort>& list = *set.indices;
    ePoint3 a = pointAt(set.points[0], list.data[3 * triangle]);
    ePoint3 b = pointAt(set.points[0], list.data[3 * triangle + 1]);
    ePoint3 c = pointAt(set.points[0], list.data[3 * triangle + 2]);
    return (b - a).cross(c - a);
}

TEST_F(GeoSetEditTest, TriangleCountsAndPrimitiveKinds) {
    // Incomplete triangles are dropped: 4 vertices give 1 triangle and 7 indices give 2. A strip
    // of n entries gives n - 2, so lengths 3 and 4 make 1 + 2 = 3, while 5 and 2 make 3 + 0.
    struct Case {
        int vertices;
        std::vector<int> indices;
        std::vector<int> strips;
        int triangles;
        int kind;
    } cases[] = {
        {4, {}, {}, 1, eGeoSet::TRIANGLE_LIST},
        {9, {0, 1, 2, 3, 4, 5, 6}, {}, 2, eGeoSet::INDEXED_TRIANGLE_LIST},
        {7, {}, {3, 4}, 3, eGeoSet::TRIANGLE_STRIPS},
        {5, {0, 1, 2, 3, 4, 4, 3}, {5, 2}, 3, eGeoSet::INDEXED_TRIANGLE_STRIPS},
    };
    for (const Case& c : cases) {
        eRef<eGeoSet> set(new eGeoSet());
        set->numVertices = c.vertices;
        // An empty list leaves the slot null, which is how a set without indices or without strips
        // is represented here.
        if (!c.indices.empty()) {
            set->indices = new eGeoArray<ushort>(int(c.indices.size()));
            for (std::size_t i = 0; i < c.indices.size(); ++i)
                set->indices->data[i] = ushort(c.indices[i]);
        }
        if (!c.strips.empty()) {
            set->strips = new eGeoArray<ushort>(int(c.strips.size()));
            for (std::size_t i = 0; i < c.strips.size(); ++i)
                set->strips->data[i] = ushort(c.strips[i]);
        }
        EXPECT_EQ(set->getNumTriangles(), c.triangles);
        EXPECT_EQ(set->getPrimitiveKind(), c.kind);
    }
}

TEST_F(GeoSetEditTest, DestripifyWalksStripsWithAlternatingWinding) {
    eRef<eGeoSet> plain(new eGeoSet());
    plain->numVertices = 5;
    plain->strips = ushortArray({5});
    plain->destripify();
    // Odd triangles of a strip swap their first two corners, so that 1, 2, 3 comes out as 2, 1, 3
    // and all triangles face the same way.
    EXPECT_EQ(valuesOf(plain->indices), (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_FALSE(plain->strips);

    eRef<eGeoSet> indexed(new eGeoSet());
    indexed->numVertices = 8;
    indexed->indices = ushortArray({7, 6, 5, 4, 3, 2});
    // The swapping starts afresh with each strip: 4, 3, 2 is the second triangle overall but the
    // first of its strip, so it keeps its order.
    indexed->strips = ushortArray({3, 3});
    indexed->destripify();
    EXPECT_EQ(valuesOf(indexed->indices), (std::vector<int>{7, 6, 5, 4, 3, 2}));

    // Strip lengths running past the index list stop at its end.
    eRef<eGeoSet> damaged(new eGeoSet());
    damaged->numVertices = 4;
    damaged->indices = ushortArray({0, 1, 2, 3});
    // The first strip uses up all four indices, so nothing is left for the one that claims 60000.
    damaged->strips = ushortArray({4, 60000});
    damaged->destripify();
    EXPECT_EQ(valuesOf(damaged->indices), (std::vector<int>{0, 1, 2, 2, 1, 3}));
}

TEST_F(GeoSetEditTest, FlipWindingCopiesASharedIndexList) {
    eRef<eGeoSet> set = makeQuad();
    eRef<eGeoSet> other(new eGeoSet());
    other->indices = set->indices;
    // The first and third corners of each triangle are exchanged, turning 2, 1, 3 into 3, 1, 2.
    // Doing that in the shared list would flip the other set too.
    set->flipWinding();
    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{2, 1, 0, 3, 1, 2}));
    EXPECT_EQ(valuesOf(other->indices), (std::vector<int>{0, 1, 2, 2, 1, 3}));

    eRef<eGeoSet> unindexed(new eGeoSet());
    unindexed->numVertices = 3;
    unindexed->flipWinding();
    EXPECT_FALSE(unindexed->indices) << "a set without indices is left alone";
}

TEST_F(GeoSetEditTest, SetNumVerticesCopiesSharedArraysAndCreatesMissingOnes) {
    eRef<eGeoSet> set = makeQuad();
    // The flag is set without a colour array, so the resize has to create one of the new length.
    set->flags |= eGeoSet::COLORS;
    // This extra reference makes the array shared, and also keeps it alive for the check after the
    // set has moved to its own copy.
    eRef<e3fXArray> shared = set->points[0];
    eRef<eGeoArray<ePoint3>> sharedTangents(vectorArray({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
    set->tangents = sharedTangents;
    set->setNumVertices(6);
    EXPECT_EQ(shared->count, 4) << "the other holder keeps its array";
    EXPECT_EQ(sharedTangents->count, 4);
    EXPECT_EQ(set->points[0]->count, 6);
    EXPECT_EQ(pointAt(set->points[0], 3), ePoint3(1, 1, 0));
    ASSERT_TRUE(set->colors);
    EXPECT_EQ(set->colors->count, 6);
    EXPECT_EQ(set->tangents->count, 6);
}

TEST_F(GeoSetEditTest, AddInterpolatedVertexBlendsEveryStream) {
    eRef<eGeoSet> set = makeQuad();
    // The factor is the weight of the second vertex: from (0, 0, 0) to (1, 1, 0) a quarter of the
    // way gives (0.25, 0.25, 0). The new vertex goes at the end and its index is returned.
    int v = set->addInterpolatedVertex(0, 3, 0.25f);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(set->numVertices, 5);
    EXPECT_EQ(pointAt(set->points[0], 4), ePoint3(0.25f, 0.25f, 0));
    EXPECT_EQ(set->texCoords[0]->data[4], ePoint2(0.25f, 0.25f));
}

TEST_F(GeoSetEditTest, ExpandIndicesGivesEveryCornerItsOwnVertex) {
    eRef<eGeoSet> set = makeQuad();
    // Each entry stores its own vertex number as the bone, which lets the test trace where an
    // expanded entry came from.
    auto* physique = new eGeoArray<ePhyVertex>(4);
    for (int i = 0; i < 4; ++i)
        physique->data[i] = ePhyVertex{{std::uint8_t(i), 0, 0}, 1, {1, 0, 0}};
    set->physique = physique;
    // New vertex i is a copy of old vertex indices[i]. With the list 0, 1, 2, 2, 1, 3, vertex 5
    // comes from 3, vertex 4 from 1 and vertex 3 from 2. The six vertices then form two triangles
    // without any index list.
    set->expandIndices();
    EXPECT_FALSE(set->indices);
    EXPECT_EQ(set->numVertices, 6);
    ASSERT_EQ(set->points[0]->count, 6);
    EXPECT_EQ(pointAt(set->points[0], 5), ePoint3(1, 1, 0));
    EXPECT_EQ(pointAt(set->points[0], 4), ePoint3(1, 0, 0));
    EXPECT_EQ(set->texCoords[0]->data[3], ePoint2(0, 1));
    EXPECT_EQ(set->physique->data[5].bone[0], 3);
    EXPECT_EQ(set->getNumTriangles(), 2);

    eRef<eGeoSet> unindexed(new eGeoSet());
    unindexed->numVertices = 3;
    unindexed->expandIndices();
    EXPECT_EQ(unindexed->numVertices, 3);
}

TEST_F(GeoSetEditTest, MirroringFlipsWindingAndKeepsUnitNormals) {
    eRef<eGeoSet> set = makeQuad();
    eRef<e3fXArray> original = set->points[0];
    ePoint3 before = faceNormal(*set, 0);
    eSRP mirror = eSRP::identity();
    // A scale of -1 negates all three axes, which reverses handedness. In the old order triangle 0
    // would still face +z after that, while its normals now point to -z.
    mirror.scale = -1.0f;
    set->transform(mirror);
    EXPECT_EQ(pointAt(set->points[0], 3), ePoint3(-1, -1, 0));
    EXPECT_EQ(pointAt(original, 3), ePoint3(1, 1, 0)) << "the positions are replaced, not edited";
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pointAt(set->normals[0], i).length(), 1.0f, 1e-6f);
        EXPECT_EQ(pointAt(set->normals[0], i), ePoint3(0, 0, -1));
    }
    // Mirrored positions with the old order would face the other way; the flip brings the face
    // normal back in line with the transformed normals.
    ePoint3 after = faceNormal(*set, 0);
    EXPECT_GT(after.dot(ePoint3(0, 0, -1)), 0.0f);
    EXPECT_GT(before.dot(ePoint3(0, 0, 1)), 0.0f);

    eRef<eGeoSet> moved = makeQuad();
    eSRP shift = eSRP::identity();
    // Scale applies before the shift: (1, 1, 0) x 2 + (0, 0, 5) = (2, 2, 5). The other order would
    // give z = 10. With a positive scale the winding stays as it is.
    shift.position = ePoint3(0, 0, 5);
    shift.scale = 2.0f;
    moved->transform(shift);
    EXPECT_EQ(pointAt(moved->points[0], 3), ePoint3(2, 2, 5));
    EXPECT_EQ(valuesOf(moved->indices), (std::vector<int>{0, 1, 2, 2, 1, 3}));
}

TEST_F(GeoSetEditTest, AppendFillsColoursOnlyForTheSetThatHasThem) {
    eRef<eGeoSet> coloured = makeQuad();
    coloured->flags |= eGeoSet::COLORS;
    coloured->colors = colorArray({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    eRef<eGeoSet> plain = makeQuad();
    // The appended indices are raised by the old vertex count, so 0, 1, 2 becomes 4, 5, 6. The
    // plain set has no colours to give, so its four vertices get zeros to keep the colour array as
    // long as the others.
    coloured->append(plain);
    EXPECT_EQ(coloured->numVertices, 8);
    ASSERT_EQ(coloured->colors->count, 8);
    EXPECT_EQ(coloured->colors->data[7], ePoint4(0, 0, 0, 0));
    EXPECT_EQ(valuesOf(coloured->indices), (std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(coloured->points[0]->count, 8);
    EXPECT_EQ(coloured->texCoords[0]->count, 8);

    eRef<eGeoSet> other = makeQuad();
    eRef<eGeoSet> withColours = makeQuad();
    withColours->colors = colorArray({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    other->append(withColours);
    EXPECT_FALSE(other->colors) << "parts this set lacks are not taken from the other";
}

TEST_F(GeoSetEditTest, AppendingASetToItselfDoublesIt) {
    eRef<eGeoSet> set = makeQuad();
    // Source and target are the same object here, so the counts from before the append have to be
    // used. The second half is offset by the old 4, not by the grown 8.
    set->append(set);
    EXPECT_EQ(set->numVertices, 8);
    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    ASSERT_EQ(set->points[0]->count, 8);
    EXPECT_EQ(pointAt(set->points[0], 7), ePoint3(1, 1, 0));
}

TEST_F(GeoSetEditTest, AppendingAnUnindexedSetToAnIndexedOneIndexesItsVertices) {
    eRef<eGeoSet> set = makeQuad();
    eRef<eGeoSet> triangle(new eGeoSet());
    triangle->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    triangle->numVertices = 3;
    triangle->points[0] = pointArray({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
    triangle->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    // The triangle has no index list, so its vertices are numbered in order after the quad's, as
    // 4, 5, 6. It has no texture coordinates either, and those slots are filled with zeros.
    set->append(triangle);
    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    EXPECT_EQ(set->texCoords[0]->data[6], ePoint2(0, 0));
}

// Private points affect positions and normals alone; index and texture coordinate arrays stay
// shared in both cases. The packed block is a plain allocation without a reference count, so each
// clone gets its own.
TEST_F(GeoSetEditTest, ClonesSharePositionsUnlessTheSetNeedsPrivateOnes) {
    for (bool isPrivate : {false, true}) {
        eRef<eGeoSet> set = makeQuad();
        if (isPrivate)
            set->flags |= eGeoSet::PRIVATE_POINTS;
        set->packedStride = 2;
        // Four vertices at a stride of 2 bytes take 8 bytes.
        set->packedVertices = eGeoSet::newPackedBlock(8);
        eCloner cloner;
        eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set.get())));
        EXPECT_EQ(copy->points[0].get() == set->points[0].get(), !isPrivate);
        EXPECT_EQ(copy->normals[0].get() == set->normals[0].get(), !isPrivate);
        EXPECT_EQ(copy->indices.get(), set->indices.get());
        EXPECT_EQ(copy->texCoords[0].get(), set->texCoords[0].get());
        EXPECT_NE(copy->packedVertices, set->packedVertices);
        EXPECT_EQ(pointAt(copy->points[0], 3), ePoint3(1, 1, 0));
    }
}

TEST_F(GeoSetEditTest, BoxOfThePositionsAndOfAnEmptySet) {
    eRef<eGeoSet> set = makeQuad();
    eBox3 box;
    set->computeBox(box);
    EXPECT_EQ(box.minimum, ePoint3(0, 0, 0));
    EXPECT_EQ(box.maximum, ePoint3(1, 1, 0));
    set->numVertices = 2;
    set->computeBox(box);
    EXPECT_EQ(box.maximum, ePoint3(1, 0, 0)) << "only the first numVertices points count";

    eRef<eGeoSet> empty(new eGeoSet());
    empty->computeBox(box);
    EXPECT_TRUE(box.isEmpty());
    // The vertex count claims 10 points while the array holds one, so the smaller of the two has
    // to limit the loop.
    empty->numVertices = 10;
    empty->points[0] = pointArray({{3, 3, 3}});
    empty->computeBox(box);
    EXPECT_EQ(box.maximum, ePoint3(3, 3, 3)) << "a short array is read only as far as it goes";
}

TEST_F(GeoSetEditTest, SettersAndMemorySize) {
    eRef<eGeoSet> set = makeQuad();
    // Passing null drops the array and clears its flag together. The size check at the end relies
    // on this too, since it counts no normals.
    set->setNormals(nullptr);
    EXPECT_EQ(set->flags & eGeoSet::NORMALS, 0u);
    set->setColors(colorArray({{1, 1, 1, 1}}));
    EXPECT_NE(set->flags & eGeoSet::COLORS, 0u);
    // Raised directly so that slot 2 counts as used; lowering the number through the setter must
    // then release it.
    set->numTexCoordArrays = 3;
    set->texCoords[2] = coordArray({{0, 0}});
    set->setNumTexCoordArrays(1);
    EXPECT_FALSE(set->texCoords[2]);
    EXPECT_TRUE(set->texCoords[0]);
    // 16 x (4 points + 1 colour) + 8 x 4 coordinates + 2 x 6 indices.
    EXPECT_EQ(set->getMemorySize(), 80 + 32 + 12);
}

} // namespace
