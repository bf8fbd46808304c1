/*
 * Checks the geometry for steering round an obstacle, and the test of a segment against a sphere,
 * with numbers that can be worked out by hand. The obstacle tests share one set-up: radius 10,
 * facing negative y, at the origin unless a test moves it. In the distances below, the obstacle's
 * radius, the clearance passed in and one unit of slack combine.
 */
#include "lang/math/obstacle.h"

#include <gtest/gtest.h>

namespace {

// Leaves the position at its default, which the expected values take to be the origin.
eAIObstacle obstacleAtOrigin(bool oriented) {
    eAIObstacle o;
    o.forward = ePoint3(0.0f, -1.0f, 0.0f);
    o.radius = 10.0f;
    o.oriented = oriented;
    return o;
}

void expectPoint(const ePoint3& got, const ePoint3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(ObstacleTest, NearnessKeepsOneUnitOfSlackAndIgnoresHeight) {
    eAIObstacle o = obstacleAtOrigin(true);
    EXPECT_TRUE(eAIObstacle().oriented);
    // The limit is 10 + 5 - 1 = 14 and is itself excluded, so 13.9 is near and 14 is not.
    EXPECT_TRUE(o.isNear(ePoint3(13.9f, 0.0f, 0.0f), 5.0f));
    EXPECT_FALSE(o.isNear(ePoint3(14.0f, 0.0f, 0.0f), 5.0f));
    EXPECT_TRUE(o.isNear(ePoint3(0.0f, 13.9f, 500.0f), 5.0f));
}

TEST(ObstacleTest, SameSideIsStrictAboutTheFacingPlane) {
    eAIObstacle o = obstacleAtOrigin(true);
    // The dividing plane runs through the obstacle at right angles to its facing, here y = 0. Only
    // the signs of the two y values matter, and x plays no part.
    EXPECT_TRUE(o.sameSide(ePoint3(3, -5, 0), ePoint3(-8, -1, 0)));
    EXPECT_TRUE(o.sameSide(ePoint3(3, 5, 0), ePoint3(-8, 1, 0)));
    EXPECT_FALSE(o.sameSide(ePoint3(3, -5, 0), ePoint3(-8, 1, 0)));
    EXPECT_FALSE(o.sameSide(ePoint3(3, 0, 0), ePoint3(-8, -1, 0))) << "a point on the plane";
}

TEST(ObstacleTest, DetourPointsLieBesideOrBeforeTheObstacleOnTheReferenceSide) {
    struct Case {
        bool oriented;
        ePoint3 reference;
        ePoint3 expected;
    };
    // The offset is 10 + 5 + 1 = 16. An oriented obstacle is passed sideways: the point keeps y =
    // -30 and moves to x = 16 or -16, on the side where the reference lies. Otherwise the point
    // lies on the facing axis at y = -16 or 16, again on the reference's side.
    const Case cases[] = {
        {true, {3, -40, 0}, {16, -30, 0}},  {true, {-3, -40, 0}, {-16, -30, 0}},
        {true, {0, -40, 0}, {-16, -30, 0}}, // on the dividing plane: the negative side
        {false, {3, -40, 0}, {0, -16, 0}},  {false, {3, 40, 0}, {0, 16, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "oriented " << c.oriented << " reference " << c.reference.x << "," << c.reference.y);
        expectPoint(obstacleAtOrigin(c.oriented).detourPoint(5.0f, ePoint3(0, -30, 0), c.reference),
                    c.expected);
    }
    // q keeps its height; an offset obstacle projects onto its own axis.
    eAIObstacle moved = obstacleAtOrigin(true);
    moved.position = ePoint3(100, 100, 0);
    // The reference's x of 103 is beyond the obstacle's 100, so the detour goes to 100 + 16 = 116,
    // while y = 70 and z = 7 come from the first point.
    expectPoint(moved.detourPoint(5.0f, ePoint3(90, 70, 7), ePoint3(103, 60, 0)), ePoint3(116, 70, 7));
}

TEST(SegmentSphereTest, TheRootNearerTheStartIsAnswered) {
    struct Case {
        ePoint3 a, b, centre;
        float radius;
        bool hit;
        float t;
    };
    // t is a fraction of the segment: the sphere round x = 5 is entered at x = 4, so t = 4 / 10 =
    // 0.4. It is not limited to 0..1: starting inside gives (4.5 - 5) / 10 = -0.05, and a sphere
    // past the end gives 2.4. A caller that wants hits on the segment itself has to check the
    // range.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 1.0f, true, 0.4f},
        {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, 1.0f, false, 0.0f},     // tangent
        {{0, 0, 0}, {10, 0, 0}, {5, 3, 0}, 1.0f, false, 0.0f},     // missed
        {{5, 0, 0}, {15, 0, 0}, {5.5f, 0, 0}, 1.0f, true, -0.05f}, // starts inside
        {{0, 0, 0}, {10, 0, 0}, {25, 0, 0}, 1.0f, true, 2.4f},     // beyond the end
        {{10, 0, 0}, {0, 0, 0}, {5, 0, 0}, 1.0f, true, 0.4f},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so a write on a miss would be noticed.
        float t = -99.0f;
        EXPECT_EQ(segmentSphereParam(t, c.a, c.b, c.centre, c.radius), c.hit)
            << c.centre.x << "," << c.centre.y;
        if (c.hit)
            EXPECT_NEAR(t, c.t, 1e-5f);
        else
            EXPECT_EQ(t, -99.0f) << "t is left alone on a miss";
    }
}

// A point for a segment has no quadratic to solve: it answers for the point, with t = 0.
TEST(SegmentSphereTest, AZeroLengthSegmentAnswersForItsPoint) {
    float t = -1.0f;
    // The point is 0.5 from the centre, inside the radius of 1.
    EXPECT_TRUE(segmentSphereParam(t, ePoint3(5.5f, 0, 0), ePoint3(5.5f, 0, 0), ePoint3(5, 0, 0), 1.0f));
    EXPECT_EQ(t, 0.0f);
    // Reset so that the miss below can show t is not written.
    t = -1.0f;
    EXPECT_FALSE(segmentSphereParam(t, ePoint3(7, 0, 0), ePoint3(7, 0, 0), ePoint3(5, 0, 0), 1.0f));
    EXPECT_EQ(t, -1.0f);
}

} // namespace
