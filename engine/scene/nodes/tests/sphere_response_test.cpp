/*
 * Lets a sphere overlap triangles and scripted shapes and checks the push that would free it. The
 * fixture hangs meshes under one transform, each with its own surface kind. A query has a fixed
 * order: set the sphere, visit the geometry to collect contacts, resolve them, then read the push.
 * The tests cover tolerance, opposing walls, contacts on edges and vertices, surface kinds, the
 * limit on contacts and the shapes passed in directly.
 */
#include "engine/material/material.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <gtest/gtest.h>

namespace {

// Surface kinds for the tests: the first is reported as touched but never pushes, the second
// pushes unless it is disabled on the action.
constexpr std::uint32_t HURT_GROUND = 0x20000006;
constexpr std::uint32_t ICE = 1;

// Triangles under one transform at the identity, each mesh with its own surface kind.
class SphereResponse : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        frame = new eTransform(eString("frame"), nullptr);
        frame->setWorldSRP(eSRP::identity());
    }

    // Every three corners make one triangle, and their order decides which way it faces. The mesh
    // hangs under frame, which keeps it alive after the raw pointer is returned.
    eTriMesh* addTriangles(std::initializer_list<ePoint3> corners, std::uint32_t kind = 0) {
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = int(corners.size());
        set->points[0] = pointArray(corners);
        // The tree is built from the points, so the vertex count and the array have to be in place
        // first.
        set->buildAABBTree();
        auto* mesh = new eTriMesh();
        mesh->setName(eString("tris"));
        frame->attachChild(mesh);
        mesh->setGeoSet(set);
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        mesh->setMaterial(material);
        mesh->setNoCollideFlags(0);
        return mesh;
    }
    // A square floor at height z, 200 wide, as two triangles facing up.
    void addFloor(float z, std::uint32_t kind = 0) {
        addTriangles(
            {{-100, -100, z}, {100, -100, z}, {100, 100, z}, {-100, -100, z}, {100, 100, z}, {-100, 100, z}},
            kind);
    }
    // A wall in the plane x = at, facing +x (facingPlus) or -x.
    void addWall(float at, bool facingPlus) {
        // Seen from +x the corners run counterclockwise: (b - a) x (c - a) points along +x. The
        // other branch swaps two corners of each triangle to face -x.
        ePoint3 a(at, -100, -100), b(at, 100, -100), c(at, 100, 100), d(at, -100, 100);
        if (facingPlus)
            addTriangles({a, b, c, a, c, d});
        else
            addTriangles({a, c, b, a, d, c});
    }

    // Returns the offset to add to the centre, not the new centre. Without resolve() the contacts
    // would be collected but not yet turned into a push.
    ePoint3 push(eSphereResponseIA& action, float radius, const ePoint3& centre) {
        action.setSphere(radius, centre);
        frame->accept(action);
        action.resolve();
        return action.getPushOut();
    }

    eRef<eTransform> frame;
};

void expectNear(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(SphereResponse, AFloorPushesOnlyWhatOverlapsBeyondTheTolerance) {
    addFloor(0.0f);
    struct Case {
        float height;
        float expectedPush;
        const char* what;
    };
    // The push is the radius minus the height: 10 - 8 = 2, and 10 - (-3) = 13 with the centre
    // below the plane. An overlap of 0.005 is within the tolerance and gives none, though the
    // floor still counts as touched.
    const Case cases[] = {
        {10.0f, 0.0f, "resting exactly on the floor"},
        {9.995f, 0.0f, "within the tolerance of the radius"},
        {8.0f, 2.0f, "sunk by 2"},
        {-3.0f, 13.0f, "centre below the plane, still within the radius"},
        {12.0f, 0.0f, "above the floor"},
    };
    for (const Case& c : cases) {
        eSphereResponseIA action;
        // (30, -20) is about 35 from the floor's diagonal, so the sphere reaches only one of the
        // two triangles.
        ePoint3 out = push(action, 10.0f, ePoint3(30.0f, -20.0f, c.height));
        expectNear(out, ePoint3(0.0f, 0.0f, c.expectedPush), c.what);
        EXPECT_FALSE(action.conflict) << c.what;
        EXPECT_EQ(action.isTouched(0), c.height <= 10.0f) << c.what << ": a touch counts";
    }
}

TEST_F(SphereResponse, OppositeWallsConflictAndTheSecondPushLosesItsWholeComponent) {
    addWall(-5.0f, true);
    addWall(5.0f, false);
    eSphereResponseIA action;
    // From x = 1 the wall at -5 is 6 away and asks for a push of +4, the wall at 5 is 4 away and
    // asks for -6. The result is the +4 alone: the opposing push lies wholly along the first one's
    // normal and is dropped, not subtracted.
    ePoint3 out = push(action, 10.0f, ePoint3(1.0f, 30.0f, 0.0f));
    // The wall farther from the centre overlaps more and is resolved first.
    expectNear(out, ePoint3(4.0f, 0.0f, 0.0f), "the first push stays");
    EXPECT_TRUE(action.conflict);
    expectNear(action.conflictNormal, ePoint3(0.0f, 0.0f, 0.0f), "the normals cancel");
}

TEST_F(SphereResponse, AnEdgeOnlyContactPushesAlongTheTriangleNormal) {
    addTriangles({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
    eSphereResponseIA action;
    // 6 beyond the edge x = 0 and 5 above the plane: the edge line is sqrt(61) away.
    ePoint3 out = push(action, 10.0f, ePoint3(-6.0f, 50.0f, 5.0f));
    ASSERT_EQ(action.contactCount(), 1);
    // The contact records are reached through the class, not through an action, so they are read
    // here before the next query runs.
    EXPECT_EQ(eSphereResponseIA::contact(0).kind, SphereContact::CUT_EDGE);
    // The height over the plane at which the sphere just touches the edge line: sqrt(100 - 36) = 8
    // for a centre 6 beyond it. From height 5 that leaves a push of 3.
    EXPECT_NEAR(eSphereResponseIA::contact(0).optimalDistance, 8.0f, 1e-4f);
    expectNear(out, ePoint3(0.0f, 0.0f, 3.0f), "up to touching the edge line");

    eSphereResponseIA corner;
    // The centre is 5 from the vertex within the plane, as sqrt(9 + 16), so the sphere touches it
    // at height sqrt(100 - 25), about 8.66, and the push is about 2.66.
    ePoint3 byVertex = push(corner, 10.0f, ePoint3(-3.0f, -4.0f, 6.0f));
    ASSERT_EQ(corner.contactCount(), 1);
    EXPECT_EQ(eSphereResponseIA::contact(0).kind, SphereContact::V_INSIDE);
    expectNear(byVertex, ePoint3(0.0f, 0.0f, std::sqrt(75.0f) - 6.0f), "up to touching the vertex");

    eSphereResponseIA apart;
    // The plane is only 5 away, but the edge line is sqrt(81 + 25), about 10.3, away. Reaching the
    // plane outside the triangle makes no contact.
    expectNear(push(apart, 10.0f, ePoint3(-9.0f, 50.0f, 5.0f)), ePoint3(0, 0, 0),
               "the edge line is out of reach");
    EXPECT_EQ(apart.contactCount(), 0);
}

TEST_F(SphereResponse, HurtingKindsAreTouchedWithoutPushAndDisabledKindsAreSkipped) {
    addFloor(0.0f, HURT_GROUND);
    addFloor(2.0f, ICE);
    eSphereResponseIA action;
    action.setMaterialEnabled(ICE, false);
    ePoint3 out = push(action, 10.0f, ePoint3(0.0f, 0.0f, 5.0f));
    expectNear(out, ePoint3(0, 0, 0), "nothing pushes");
    EXPECT_EQ(action.contactCount(), 0);
    EXPECT_TRUE(action.isTouched(HURT_GROUND));
    EXPECT_TRUE(action.isHurtTouched());
    EXPECT_FALSE(action.isTouched(ICE)) << "a kind without response is not even touched";

    action.setMaterialEnabled(ICE, true);
    out = push(action, 10.0f, ePoint3(0.0f, 0.0f, 5.0f));
    // The centre is 5 - 2 = 3 above the ice, so the push is 10 - 3 = 7. The hurting floor overlaps
    // by 5 and adds nothing.
    expectNear(out, ePoint3(0, 0, 7), "the ice floor responds again");
    EXPECT_TRUE(action.isTouched(ICE));
    EXPECT_TRUE(action.isTouched(HURT_GROUND)) << "touched bits are rebuilt by each query";
}

TEST_F(SphereResponse, OnlyTheFirstSixteenContactsTakePart) {
    for (int i = 0; i < 16; ++i)
        addTriangles({{-50, -50, 0}, {50, -50, 0}, {0, 50, 0}});
    // The seventeenth would push farther, but it is built in the scratch record only.
    addTriangles({{-50, -50, 4}, {50, -50, 4}, {0, 50, 4}});
    eSphereResponseIA action;
    ePoint3 out = push(action, 10.0f, ePoint3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(action.contactCount(), eSphereResponseIA::MAX_CONTACTS);
    // Each of the sixteen equal contacts asks for 10 - 5 = 5, and together they still give 5:
    // equal pushes do not add up. The seventeenth alone would ask for 10 - 1 = 9.
    expectNear(out, ePoint3(0, 0, 5), "the seventeenth floor is left out");
    EXPECT_TRUE(action.hasHit());

    // With sixteen the higher floor takes part and lifts the sphere further.
    frame->detachChild(frame->child(0));
    eSphereResponseIA sixteen;
    expectNear(push(sixteen, 10.0f, ePoint3(0.0f, 0.0f, 5.0f)), ePoint3(0, 0, 9), "sixteen fit");
}

TEST_F(SphereResponse, ScriptedShapesPushOutOfTheirSideTopAndSurface) {
    struct Case {
        ePoint3 centre;
        float height;
        ePoint3 expected;
        const char* what;
    };
    // A cylinder of radius 20 standing on the origin, 100 high; a sphere of radius 20 there.
    const Case cases[] = {
        {{25, 0, 50}, 100.0f, {5, 0, 0}, "beside the cylinder"},
        {{0, 0, 105}, 100.0f, {0, 0, 5}, "above its top"},
        {{0, -31, 50}, 100.0f, {0, 0, 0}, "out of reach"},
        {{0, 25, 0}, -1.0f, {0, 5, 0}, "beside the sphere"},
    };
    for (const Case& c : cases) {
        eSphereResponseIA action;
        action.setSphere(10.0f, c.centre);
        // The shape is passed straight to the action instead of through accept, but it still
        // belongs between setSphere and resolve.
        action.visitCollisionShape(frame, ePoint3(0, 0, 0), 20.0f, c.height);
        action.resolve();
        expectNear(action.getPushOut(), c.expected, c.what);
        EXPECT_EQ(action.hasHit(), c.expected.length() > 0.0f) << c.what;
    }
}

} // namespace
