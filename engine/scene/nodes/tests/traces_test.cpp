/*
 * Checks the vertical, ground, climbing-wall and closest-distance traces against flat quads,
 * spheres and cylinders. The quads hang below a transform at the identity, so their corners are
 * world coordinates and the expected heights can be read off directly. A vertical trace is first
 * given its segment and then sent through the frame with accept, while the other tracers take the
 * segment and the node in one call. Results are read from the tracer's fields afterwards.
 */
#include "engine/material/material.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <gtest/gtest.h>

namespace {

// Horizontal squares (and a wall) below one transform at the identity, each with its own surface.
class Traces : public SceneTest {
protected:
    // Some tests call this again in a loop to get a new, empty frame, so that shapes of an earlier
    // case cannot be hit.
    void SetUp() override {
        SceneTest::SetUp();
        frame = new eTransform(eString("frame"), nullptr);
        frame->setWorldSRP(eSRP::identity());
    }

    eTriMesh* addQuad(const ePoint3 (&corners)[4], std::uint32_t kind, bool withMaterial = true) {
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = 4;
        set->points[0] = pointArray({corners[0], corners[1], corners[2], corners[3]});
        // Two triangles that share the diagonal from corner 0 to corner 2, wound in the order of
        // the corners given. That order decides which way the quad faces.
        set->indices = ushortArray({0, 1, 2, 0, 2, 3});
        set->buildAABBTree();
        auto* mesh = new eTriMesh();
        mesh->setName(eString("quad"));
        frame->attachChild(mesh);
        mesh->setGeoSet(set);
        if (withMaterial) {
            eRef<eMaterial> material(new eMaterial());
            material->surface.kind = kind;
            // The same step for all quads with a material, so a test can see whether a trace
            // passes it on.
            material->surface.step = eSurfaceMaterial::WOOD;
            mesh->setMaterial(material);
        }
        // Clears the flags so that no kind of tracer passes over the quad.
        mesh->setNoCollideFlags(0);
        return mesh;
    }
    eTriMesh* addFloor(float z, std::uint32_t kind = 0) {
        const ePoint3 corners[4] = {{-100, -100, z}, {100, -100, z}, {100, 100, z}, {-100, 100, z}};
        return addQuad(corners, kind);
    }
    // A wall in the plane y = 20, facing -y or +y by its winding.
    eTriMesh* addWall(std::uint32_t kind, bool facingMinusY) {
        // For a, b, c the cross product of b - a and c - a points along -y. Taking the corners as
        // a, d, c, b turns it round to +y.
        ePoint3 a(-100, 20, -100), b(100, 20, -100), c(100, 20, 100), d(-100, 20, 100);
        if (facingMinusY) {
            const ePoint3 corners[4] = {a, b, c, d};
            return addQuad(corners, kind);
        }
        const ePoint3 corners[4] = {a, d, c, b};
        return addQuad(corners, kind);
    }

    eRef<eTransform> frame;
};

TEST_F(Traces, TheVerticalTraceFindsFloorAndCeilingOrKeepsTheSegmentEnds) {
    const ePoint3 p(3, 4, 100);
    // Nothing is in the scene yet, so the results stay at the ends of the segment: 100 - 64 = 36
    // below and 100 + 128 = 228 above. A kind of -1 marks the half that found nothing.
    eVerticalTrace empty;
    empty.setSegment(p, -64, 128, 0);
    frame->accept(empty);
    EXPECT_EQ(empty.lowerKind, -1);
    EXPECT_FLOAT_EQ(empty.lowerPoint.z, 36.0f);
    EXPECT_FLOAT_EQ(empty.upperPoint.z, 228.0f);
    EXPECT_FLOAT_EQ(empty.upperNormal.z, -1.0f);

    // Two surfaces on each side of z = 100, so the trace must choose the nearer one both times: 90
    // rather than 80, and 150 rather than 170.
    eTriMesh* ground = addFloor(90.0f);
    addFloor(80.0f);
    addFloor(150.0f, 0x20000006);
    addFloor(170.0f);
    eVerticalTrace trace;
    trace.setSegment(p, -64, 128, 0);
    frame->accept(trace);
    EXPECT_FLOAT_EQ(trace.lowerPoint.z, 90.0f) << "the nearest floor below";
    EXPECT_EQ(trace.lowerNode, ground);
    EXPECT_EQ(trace.lowerKind, 0);
    EXPECT_EQ(trace.lowerStep, eSurfaceMaterial::WOOD);
    EXPECT_FLOAT_EQ(trace.upperPoint.z, 150.0f);
    EXPECT_EQ(trace.upperKind, 0x20000006);

    eVerticalTrace skipping;
    // Set before the walk, as it decides which surfaces are taken at all. With the one at 150 left
    // out, the next ceiling is at 170.
    skipping.skipHurt = true;
    skipping.setSegment(p, -64, 128, 0);
    frame->accept(skipping);
    EXPECT_FLOAT_EQ(skipping.upperPoint.z, 170.0f) << "the hurting ceiling is skipped";
}

TEST_F(Traces, AHitAtTheSplitIsLowerAndWaterIsSkippedOnRequest) {
    addFloor(100.0f);
    addFloor(95.0f, 0x1000000A);
    eVerticalTrace trace;
    trace.skipWater = true;
    // The split lies at z = 100, exactly on the first floor. That surface goes to the lower half
    // alone, and the upper half still reports -1.
    trace.setSegment(ePoint3(0, 0, 100), -64, 128, 0);
    frame->accept(trace);
    EXPECT_FLOAT_EQ(trace.lowerPoint.z, 100.0f);
    EXPECT_NE(trace.lowerKind, -1);
    EXPECT_EQ(trace.upperKind, -1);
}

TEST_F(Traces, TheHeroNeverStandsOnGhostSurfaces) {
    // Nearer to the start at 60 than the floor at 40, so it would win if the hero's trace did not
    // pass over its kind.
    addFloor(50.0f, 0x20000010);
    addFloor(40.0f);
    eHeroVerticalTrace trace;
    trace.setSegment(ePoint3(0, 0, 60), -64, 128, 0);
    frame->accept(trace);
    EXPECT_FLOAT_EQ(trace.lowerPoint.z, 40.0f);
}

TEST_F(Traces, TheGroundIsTheHighestSurfaceThatIsNotWater) {
    addFloor(10.0f);
    addFloor(30.0f);
    addFloor(50.0f, 0x1000000A);
    eCheckGround ground;
    // With the water at 50 ignored, the floors at 30 and 10 remain and the higher one must win.
    ground.findAll = true;
    ground.traceSegment(frame, ePoint3(0, 0, 100), ePoint3(0, 0, -100));
    EXPECT_TRUE(ground.found);
    EXPECT_FLOAT_EQ(ground.groundPoint.z, 30.0f);
    // The sign is left open, so the test holds whichever way the normal points.
    EXPECT_FLOAT_EQ(std::fabs(ground.groundNormal.z), 1.0f);
}

TEST_F(Traces, ClimbWallsFaceTheAskerAndOtherWallsDoNotCountWhenOnlyClimbingOnes) {
    for (bool facingMinusY : {true, false}) {
        // Holds the old frame until the end of the pass, since SetUp puts a new one in its place.
        eRef<eTransform> keep = frame;
        SetUp();
        addWall(0, facingMinusY);
        eClimbWallChecker any;
        any.findAll = true;
        // Lets walls of any kind count. The second checker leaves this setting alone and finds
        // nothing at the same wall, whose kind is 0.
        any.climbOnly = false;
        any.traceSegment(frame, ePoint3(0, 0, 0), ePoint3(0, 40, 0));
        ASSERT_TRUE(any.found);
        EXPECT_FLOAT_EQ(any.wallPoint.y, 20.0f);
        // The wall faces -y towards the asker whatever its winding: a half turn about z.
        EXPECT_NEAR(std::fabs(any.wallFacing.z), 1.0f, 1e-3f) << facingMinusY;

        eClimbWallChecker climbing;
        climbing.findAll = true;
        climbing.traceSegment(frame, ePoint3(0, 0, 0), ePoint3(0, 40, 0));
        EXPECT_FALSE(climbing.found);
    }
    SetUp();
    // The second checker setting is used here too, but kind 2 is accepted. The floor's normal is
    // vertical and gives no direction to face, so the rotation stays at the identity with w = 1.
    addFloor(0.0f, 2);
    eClimbWallChecker flat;
    flat.findAll = true;
    flat.traceSegment(frame, ePoint3(0, 0, 10), ePoint3(0, 0, -10));
    EXPECT_TRUE(flat.found);
    EXPECT_FLOAT_EQ(flat.wallFacing.w, 1.0f) << "no horizontal normal leaves the facing";
}

} // namespace

#include "engine/scene/nodes/cyl_node.h"

namespace {

TEST_F(Traces, SegmentsStopAtShapeNodesSidesAndCaps) {
    struct Case {
        const char* what;
        bool cylinder;
        float scale;
        ePoint3 from, to;
        float distance; // below 0: nothing hit
    };
    // The sphere has radius 5, so from x = -20 it is met after 15 units, or after 10 when scaled
    // to radius 10. The cylinder has radius 3 and reaches from z = 0 to z = 10: its side is met
    // after 17, its top after 20 from z = 30 and its bottom after 30 from z = -30.
    const Case cases[] = {
        {"through a sphere", false, 1, {-20, 0, 0}, {20, 0, 0}, 15},
        {"through a sphere of twice the scale", false, 2, {-20, 0, 0}, {20, 0, 0}, 10},
        {"past a sphere", false, 1, {-20, 6, 0}, {20, 6, 0}, -1},
        {"ending before a sphere", false, 1, {-20, 0, 0}, {-6, 0, 0}, -1},
        {"through a cylinder's side", true, 1, {-20, 0, 5}, {20, 0, 5}, 17},
        {"down through the top cap", true, 1, {0, 0, 30}, {0, 0, -30}, 20},
        {"up through the bottom cap", true, 1, {1, 1, -30}, {1, 1, 30}, 30},
        {"over the top", true, 1, {-20, 0, 12}, {20, 0, 12}, -1},
        {"beside, along the axis", true, 1, {4, 0, 30}, {4, 0, -30}, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        frame->setWorldSRP(eSRP(c.scale, eQuat::identity(), ePoint3(0, 0, 0)));
        // The cast gives both branches of the conditional a common pointer type, without which it
        // would not compile.
        eGeometry* node =
            c.cylinder ? static_cast<eGeometry*>(new eCylNode(3.0f, 10.0f)) : new eSphNode(5.0f);
        frame->attachChild(node);
        node->setNoCollideFlags(0);
        eClosestDistanceTracer tracer(0);
        bool free = tracer.traceNode(frame, c.from, c.to);
        if (c.distance < 0.0f) {
            EXPECT_TRUE(free) << c.what;
        } else {
            EXPECT_FALSE(free) << c.what;
            EXPECT_NEAR(std::sqrt(tracer.bestDistSq), c.distance, 1e-3f) << c.what;
        }
    }
}

} // namespace
