/*
 * Checks 2D and 3D intersection and closest-point helpers against geometry small enough to solve
 * by hand. A helper that can refuse its input returns false and delivers its result through a
 * reference parameter, so several tests preload that output with 42 or 9 and check that a refusal
 * left it alone. planeFromPoints differs: it writes its plane even when it returns false. The
 * tests share no state and can run in any order.
 */
#include "lang/math/geometry.h"
#include "lang/math/plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Solve2x2, SolvesOrRefusesANearSingularSystem) {
    float x = -1, y = -1;
    // Arguments run equation by equation: two coefficients, then the right-hand side. Determinant
    // 2·(−1) − 1·1 = −3, so x = (−5 − 1) / −3 = 2 and y = (2 − 5) / −3 = 1.
    ASSERT_TRUE(solve2x2(x, y, 2, 1, 5, 1, -1, 1)); // 2x + y = 5, x − y = 1
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    x = y = 42;
    // Determinant 1·4 − 2·2 = 0. The next case has a nonzero one, so the refusal uses a tolerance
    // and not a test for exact zero.
    EXPECT_FALSE(solve2x2(x, y, 1, 2, 3, 2, 4, 6));
    EXPECT_FALSE(solve2x2(x, y, 1e-5f, 0, 1, 0, 1e-5f, 1)); // determinant 1e-10
    EXPECT_EQ(x, 42.0f);
    EXPECT_EQ(y, 42.0f);
}

TEST(Line2, IntersectsByCramersRuleUnlessExactlyParallel) {
    ePoint2 p(9, 9);
    // A line holds the points with a·x + b·y + c = 0, so c carries the opposite sign of the
    // coordinate it fixes.
    ASSERT_TRUE(eLine2(1, 0, -1).intersect(eLine2(0, 1, -2), p)); // x = 1, y = 2
    EXPECT_EQ(p, ePoint2(1, 2));

    eLine2 diagonal = line2DFromPoints(ePoint2(0, 0), ePoint2(1, 1));
    eLine2 anti = line2DFromPoints(ePoint2(0, 4), ePoint2(4, 0));
    ASSERT_TRUE(diagonal.intersect(anti, p));
    EXPECT_NEAR(p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);

    p = ePoint2(9, 9);
    // Both normals are (0, 1), so the determinant is exactly 0. Tilting the second by 1e-6 is
    // enough for a meeting point: y = 0 gives 1e-6·x = 3, so x is about 3,000,000.
    EXPECT_FALSE(eLine2(0, 1, 0).intersect(eLine2(0, 1, -3), p));
    EXPECT_EQ(p, ePoint2(9, 9));
    // Nearly parallel still meets, far away.
    EXPECT_TRUE(eLine2(0, 1, 0).intersect(eLine2(1e-6f, 1, -3), p));
}

TEST(Line2, FromPointsHasAUnitNormalThroughBothPoints) {
    const ePoint2 pairs[][2] = {
        {{0, 0}, {2, 0}}, {{1, 2}, {4, -2}}, {{-3, 5}, {-3, 1}}, {{0, 0}, {0.002f, 0}}};
    for (const auto& pr : pairs) {
        eLine2 l = line2DFromPoints(pr[0], pr[1]);
        // With a unit normal, a·x + b·y + c is the signed distance to the line, which lets the
        // check below use a plain distance tolerance.
        EXPECT_NEAR(l.a * l.a + l.b * l.b, 1.0f, 1e-6f);
        for (const ePoint2& q : pr) {
            EXPECT_NEAR(l.a * q.x + l.b * q.y + l.c, 0.0f, 1e-5f);
        }
    }
    // Points 0.0009 apart give the all-zero line, while the 0.002 pair above is still accepted.
    // Callers have to expect a line without a direction when the points nearly coincide.
    eLine2 degenerate = line2DFromPoints(ePoint2(1, 1), ePoint2(1.0009f, 1));
    EXPECT_EQ(degenerate.a, 0.0f);
    EXPECT_EQ(degenerate.b, 0.0f);
    EXPECT_EQ(degenerate.c, 0.0f);
}

TEST(Plane, FromNormalAndPointAndFromThreePoints) {
    // d is minus the dot product of normal and point: −(0·5 + 0·6 + 1·7) = −7.
    ePlane p = planeFromNormalAndPoint(ePoint3(0, 0, 1), ePoint3(5, 6, 7));
    EXPECT_EQ(p.d, -7.0f);

    ePlane q;
    // The edges (2, 0, 0) and (0, 5, 0) have the cross product (0, 0, 10), normalised to (0, 0,
    // 1). Swapping two of the points would turn the normal round.
    ASSERT_TRUE(planeFromPoints(q, ePoint3(0, 0, 3), ePoint3(2, 0, 3), ePoint3(0, 5, 3)));
    EXPECT_EQ(q.normal, ePoint3(0, 0, 1));
    EXPECT_EQ(q.d, -3.0f);

    // Collinear: the zero cross product stays, d = 0.
    ASSERT_FALSE(planeFromPoints(q, ePoint3(1, 1, 1), ePoint3(2, 2, 2), ePoint3(4, 4, 4)));
    EXPECT_EQ(q.normal, ePoint3(0, 0, 0));
    EXPECT_EQ(q.d, 0.0f);

    // Too small to normalise: the unnormalised cross product stays.
    ASSERT_FALSE(planeFromPoints(q, ePoint3(0, 0, 0), ePoint3(1e-5f, 0, 0), ePoint3(0, 1e-5f, 0)));
    EXPECT_FLOAT_EQ(q.normal.z, 1e-10f);
    EXPECT_EQ(q.d, 0.0f);
}

TEST(Plane, IntersectsALineFromEitherSide) {
    const ePlane plane(ePoint3(0, 0, 1), -2); // z = 2
    const ePoint3 p(1, 1, 5);
    struct Case {
        ePoint3 dir;
        ePoint3 expected;
    };
    // The line runs both ways from p and dir need not be unit length. For the last case t = (2 −
    // 5) / 1 = −3, giving (1, 1, 5) − 3·(1, 0, 1) = (−2, 1, 2).
    const Case cases[] = {
        {{0, 0, 1}, {1, 1, 2}},
        {{0, 0, -2}, {1, 1, 2}},
        {{1, 0, 1}, {-2, 1, 2}},
    };
    for (const Case& c : cases) {
        ePoint3 out(9, 9, 9);
        ASSERT_TRUE(planeIntersectLine(plane, out, p, c.dir));
        EXPECT_TRUE(out.equals(c.expected, 1e-6f));
    }
    ePoint3 out(9, 9, 9);
    // The direction's component along the normal is 1e-7, not zero, yet it counts as parallel.
    EXPECT_FALSE(planeIntersectLine(plane, out, p, ePoint3(1, 0, 1e-7f)));
    EXPECT_EQ(out, ePoint3(9, 9, 9));
}

TEST(Plane, TwoPlanesMeetInALine) {
    const ePlane A(ePoint3(0, 0, 1), -1); // z = 1
    const ePlane B(ePoint3(1, 0, 0), -2); // x = 2
    ePoint3 point, direction;
    ASSERT_TRUE(intersectPlanes(point, direction, A, B));
    // The direction is A's normal crossed with B's, (0, 0, 1) × (1, 0, 0) = (0, 1, 0), so
    // exchanging the planes reverses it.
    EXPECT_EQ(direction, ePoint3(0, 1, 0));
    EXPECT_TRUE(point.equals(ePoint3(2, 0, 1), 1e-6f));

    // Oblique planes: the point lies on both.
    const ePlane C(ePoint3(0.6f, 0.8f, 0), -3);
    const ePlane D(ePoint3(0, 0.6f, 0.8f), 1);
    ASSERT_TRUE(intersectPlanes(point, direction, C, D));
    EXPECT_NEAR(C.normal.dot(point) + C.d, 0.0f, 1e-5f);
    EXPECT_NEAR(D.normal.dot(point) + D.d, 0.0f, 1e-5f);

    // Near parallel: cross product of squared length below 0.01.
    ePoint3 tilted(0.05f, 0, 1);
    // The normal has to be unit length for the threshold to measure the angle: the squared cross
    // product is then sin², here 0.0025 / 1.0025, about 0.0025.
    EXPECT_FALSE(intersectPlanes(point, direction, A, ePlane(tilted.normalized(), 0)));
}

TEST(ClosestPointOnSegment, ClampsToTheEnds) {
    const ePoint3 a(1, 0, 0), b(5, 0, 0);
    struct Case {
        ePoint3 p, expected;
    };
    // The position along the segment comes out as 0.5, −1.25 and 2; the last two are clamped to 0
    // and 1, the ends a and b.
    const Case cases[] = {
        {{3, 2, -1}, {3, 0, 0}},
        {{-4, 1, 0}, {1, 0, 0}},
        {{9, 0, 3}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        ePoint3 out;
        closestPointOnSegment(out, a, b, c.p);
        EXPECT_TRUE(out.equals(c.expected, 1e-6f));
    }
    ePoint3 out;
    // A segment of zero length has no direction to project on, so its single point is the answer.
    closestPointOnSegment(out, a, a, ePoint3(7, 7, 7));
    EXPECT_EQ(out, a);
}

TEST(SegmentCrossesSphere, OnlyACrossingOfTheSurfaceCounts) {
    const ePoint3 centre(0, 0, 0);
    struct Case {
        const char* name;
        ePoint3 start, end;
        bool expected;
    };
    // The unit sphere is treated as a surface. One end inside and one outside is a crossing, both
    // inside is not, and a tangent does not count either. In "stops short" the endless line would
    // hit, but the segment ends at x = −3.
    const Case cases[] = {
        {"through", {-2, 0, 0}, {2, 0, 0}, true},       {"into", {-2, 0, 0}, {0, 0, 0}, true},
        {"out of", {0, 0.5f, 0}, {0, 3, 0}, true},      {"wholly inside", {-0.5f, 0, 0}, {0.5f, 0, 0}, false},
        {"touching", {-2, 1, 0}, {2, 1, 0}, false},     {"passing by", {-2, 2, 0}, {2, 2, 0}, false},
        {"stops short", {-5, 0, 0}, {-3, 0, 0}, false}, {"a point", {3, 0, 0}, {3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmentCrossesSphere(c.start, c.end, centre, 1.0f), c.expected) << c.name;
    }
}

TEST(ClosestPointOnLineToLine, FindsTheFootOfTheCommonPerpendicular) {
    ePoint3 out;
    ASSERT_TRUE(closestPointOnLineToLine(out, ePoint3(0, 0, 0), ePoint3(1, 0, 0), ePoint3(3, -1, 1),
                                         ePoint3(3, 1, 1)));
    EXPECT_TRUE(out.equals(ePoint3(3, 0, 0), 1e-5f));

    // Skew lines: the segment between the two nearest points is perpendicular to both.
    const ePoint3 p1(1, 1, 1), p2(2, 3, 1), p3(0, 0, 4), p4(1, -1, 2);
    ePoint3 onFirst, onSecond;
    ASSERT_TRUE(closestPointOnLineToLine(onFirst, p1, p2, p3, p4));
    // The result lies on the line given first, so exchanging the pairs yields the other end of the
    // common perpendicular.
    ASSERT_TRUE(closestPointOnLineToLine(onSecond, p3, p4, p1, p2));
    ePoint3 gap = onSecond - onFirst;
    EXPECT_NEAR(gap.dot((p2 - p1).normalized()), 0.0f, 1e-4f);
    EXPECT_NEAR(gap.dot((p4 - p3).normalized()), 0.0f, 1e-4f);
    // A zero cross product with the line's direction shows that the point really lies on the first
    // line.
    EXPECT_NEAR((onFirst - p1).cross(p2 - p1).length(), 0.0f, 1e-4f);

    out = ePoint3(9, 9, 9);
    // The second direction is (−2, 0, 0), so lines running opposite ways are refused as parallel
    // too.
    EXPECT_FALSE(closestPointOnLineToLine(out, ePoint3(0, 0, 0), ePoint3(1, 0, 0), ePoint3(0, 1, 0),
                                          ePoint3(-2, 1, 0)));
    EXPECT_EQ(out, ePoint3(9, 9, 9));
}

} // namespace
