/*
 * Builds planes, triangles and boxes through their constructors and reads the generated geometry
 * back. Triangles do not share vertices, so the tests address vertex 3 * t + k of triangle t and
 * name the corner expected there. Besides positions they check normals, colours, texture
 * coordinates, the collision setup and the AABB tree. The box is finally written to an archive and
 * read back as a plain triangle mesh.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/world/al_box.h"

#include <gtest/gtest.h>

namespace {

class SimpleMeshTest : public SceneTest {};

// Compares component by component, so a failure shows which one is off. The checks are not fatal
// and let the test run on.
void expectPoint(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

// i is a vertex index, not a corner number: in the plane below, vertex 2 is corner 3.
ePoint2 coordAt(const eGeoSet& set, int array, int i) {
    return (*set.texCoords[array])[i];
}

} // namespace

TEST_F(SimpleMeshTest, NamedPlaneSpansItsHalfSizesAroundTheOrigin) {
    // The last argument picks the axis the plane faces along: 2 gives the normal (0,0,1) here, and
    // 0 puts the triangle further down in the plane x = 0.
    egeo::Plane plane(eString("floor"), nullptr, nullptr, 2.0f, 1.0f, true, 2, 2);
    eGeoSet& set = *plane.geoSet;
    ASSERT_EQ(set.numVertices, 6);
    EXPECT_EQ(set.getNumTriangles(), 2);
    const eBox3& box = plane.getLocalBox();
    expectPoint(box.minimum, ePoint3(-2, -1, 0), "minimum");
    expectPoint(box.maximum, ePoint3(2, 1, 0), "maximum");
    // Triangle 0 takes corners 0, 2, 3: (u min, v max), (u min, v min), (u max, v min).
    expectPoint(pointAt(set.points[0], 0), ePoint3(-2, 1, 0), "corner 0");
    expectPoint(pointAt(set.points[0], 1), ePoint3(-2, -1, 0), "corner 2");
    expectPoint(pointAt(set.points[0], 2), ePoint3(2, -1, 0), "corner 3");
    expectPoint(pointAt(set.points[0], 4), ePoint3(2, 1, 0), "corner 1");
    for (int i = 0; i < 6; ++i)
        expectPoint(pointAt(set.normals[0], i), ePoint3(0, 0, 1), "normal");
    // Corner 0 (0, 1), corner 2 (0, 0), corner 3 (1, 0), corner 1 (1, 1), in both arrays.
    for (int a = 0; a < 2; ++a) {
        EXPECT_EQ(coordAt(set, a, 0).x, 0.0f);
        EXPECT_EQ(coordAt(set, a, 0).y, 1.0f);
        EXPECT_EQ(coordAt(set, a, 2).x, 1.0f);
        EXPECT_EQ(coordAt(set, a, 2).y, 0.0f);
        EXPECT_EQ(coordAt(set, a, 4).x, 1.0f);
        EXPECT_EQ(coordAt(set, a, 4).y, 1.0f);
    }
    EXPECT_EQ((*set.colors)[3].w, 1.0f);
    EXPECT_TRUE(plane.isCollidable());
    ASSERT_NE(getAABBTree(set), nullptr);
    // The count is one less than the number of triangles: 1 for these two, 11 for the box's
    // twelve. A single triangle gets no tree.
    EXPECT_EQ(getAABBTree(set)->count, 1);
    // The plane reports the type info of eTriMesh, not one of its own. The same holds for the box,
    // which is why its archive reads back as an eTriMesh.
    EXPECT_EQ(plane.getTypeInfo(), &eTriMesh::typeInfo);
}

TEST_F(SimpleMeshTest, PlaneOfAFlatBoxLiesOnItsFlatAxis) {
    struct Case {
        ePoint3 minimum, maximum;
        ePoint3 normal;
        ePoint3 low, high;
    } cases[] = {
        {{0, 0, 0}, {4, 0, 3}, {0, 1, 0}, {0, 0, 0}, {4, 0, 3}},
        {{5, 1, 2}, {5, 3, 4}, {1, 0, 0}, {5, 1, 2}, {5, 3, 4}},
        {{1, 2, 7}, {3, 4, 7}, {0, 0, 1}, {1, 2, 7}, {3, 4, 7}},
        // Nothing flat: x, at its minimum.
        {{1, 2, 3}, {4, 5, 6}, {1, 0, 0}, {1, 2, 3}, {1, 5, 6}},
    };
    // For a box flat along one axis, the plane's local box equals the box given. Only the last
    // case shrinks: its x range of 1 to 4 becomes 1 to 1.
    for (const Case& c : cases) {
        egeo::Plane plane(c.minimum, c.maximum, true);
        expectPoint(pointAt(plane.geoSet->normals[0], 0), c.normal, "normal");
        expectPoint(plane.getLocalBox().minimum, c.low, "low");
        expectPoint(plane.getLocalBox().maximum, c.high, "high");
        EXPECT_EQ(plane.geoSet->numTexCoordArrays, 1);
    }
}

TEST_F(SimpleMeshTest, PlaneFromEdgesAndNonCollidablePlanes) {
    // The arguments are the origin o and the edges e1 and e2. Their cross product is (2,0,0) x
    // (0,0,3) = (0,-6,0), which is (0,-1,0) at unit length, so swapping the edges would turn the
    // normal round.
    egeo::Plane slanted(ePoint3(1, 0, 0), ePoint3(2, 0, 0), ePoint3(0, 0, 3), false);
    eGeoSet& set = *slanted.geoSet;
    // Corners o + e2, o + e1 + e2, o, o + e1; triangle 0 is corners 0, 2, 3.
    expectPoint(pointAt(set.points[0], 0), ePoint3(1, 0, 3), "corner 0");
    expectPoint(pointAt(set.points[0], 1), ePoint3(1, 0, 0), "corner 2");
    expectPoint(pointAt(set.points[0], 2), ePoint3(3, 0, 0), "corner 3");
    expectPoint(pointAt(set.points[0], 4), ePoint3(3, 0, 3), "corner 1");
    expectPoint(pointAt(set.normals[0], 0), ePoint3(0, -1, 0), "e1 x e2, unit length");
    // A plane made without collision has no box, has its no-collide flags at 255 and gets no tree,
    // in contrast to the collidable plane above.
    EXPECT_EQ(slanted.getALBox(), nullptr);
    EXPECT_EQ(slanted.getNoCollideFlags(), 255);
    EXPECT_EQ(getAABBTree(set), nullptr);
}

TEST_F(SimpleMeshTest, TriangleTakesThreeCornersAndItsColours) {
    // The half sizes 1 and 2 go to u and v, so y runs to 1 and z to 2 either way. The corner (u
    // max, v max) is the one left out.
    egeo::Tri tri(eString("t"), nullptr, nullptr, 1.0f, 2.0f, true, 1, 0);
    eGeoSet& set = *tri.geoSet;
    ASSERT_EQ(set.numVertices, 3);
    // Axis 0: u is y, v is z.
    expectPoint(pointAt(set.points[0], 0), ePoint3(0, -1, 2), "(u min, v max)");
    expectPoint(pointAt(set.points[0], 1), ePoint3(0, -1, -2), "(u min, v min)");
    expectPoint(pointAt(set.points[0], 2), ePoint3(0, 1, -2), "(u max, v min)");
    EXPECT_EQ((*set.colors)[0].x, 1.0f);
    EXPECT_EQ((*set.colors)[1].z, 1.0f);
    EXPECT_EQ((*set.colors)[2].y, 1.0f);
    EXPECT_EQ(coordAt(set, 0, 2).x, 1.0f);
    EXPECT_EQ(getAABBTree(set), nullptr) << "one triangle has no tree";
    // The flag records that a tree is wanted and stays set even though one triangle is too few to
    // build it.
    EXPECT_TRUE(set.flags & eGeoSet::WANTS_AABB_TREE);
}

TEST_F(SimpleMeshTest, BoxIsClosedAndWoundAlike) {
    eBox3 unit(ePoint3(0, 0, 0), ePoint3(1, 1, 1));
    egeo::Box box(eString("crate"), nullptr, nullptr, unit);
    eGeoSet& set = *box.geoSet;
    ASSERT_EQ(set.getNumTriangles(), 12);
    ASSERT_NE(getAABBTree(set), nullptr);
    EXPECT_EQ(getAABBTree(set)->count, 11);
    EXPECT_FALSE(set.normals[0]);
    EXPECT_FALSE(set.colors);
    // Every face's normal points the same way relative to the centre, two triangles a face.
    ePoint3 centre(0.5f, 0.5f, 0.5f);
    // Counts the triangles whose normal, taken from the vertex order, points away from the centre.
    // Both 0 and 12 pass: the test demands one common winding, not a particular direction, and a
    // single flipped triangle gives 1 or 11.
    int outward = 0;
    for (int t = 0; t < 12; ++t) {
        ePoint3 a = pointAt(set.points[0], 3 * t);
        ePoint3 b = pointAt(set.points[0], 3 * t + 1);
        ePoint3 c = pointAt(set.points[0], 3 * t + 2);
        ePoint3 middle = (a + b + c) * (1.0f / 3.0f);
        if ((b - a).cross(c - a).dot(middle - centre) > 0.0f)
            ++outward;
    }
    EXPECT_TRUE(outward == 0 || outward == 12) << outward;
    // The first triangle: corners 2, 6, 7 with (1, 0), (1, 1), (0, 1).
    expectPoint(pointAt(set.points[0], 0), ePoint3(0, 1, 0), "corner 2");
    expectPoint(pointAt(set.points[0], 2), ePoint3(1, 1, 1), "corner 7");
    EXPECT_EQ(coordAt(set, 0, 0).x, 1.0f);
    EXPECT_EQ(coordAt(set, 0, 2).y, 1.0f);
    // Vertices 33 to 35 are the last triangle's, so the texture coordinates are checked at both
    // ends of the array.
    EXPECT_EQ(coordAt(set, 0, 33).x, 1.0f);
    EXPECT_EQ(coordAt(set, 0, 35).y, 0.0f);

    eRef<eRefCounter> read = readArchive(archiveBytes(&box, 177));
    ASSERT_EQ(read->getTypeInfo(), &eTriMesh::typeInfo);
    EXPECT_EQ(static_cast<eTriMesh*>(read.get())->geoSet->getNumTriangles(), 12);
}
