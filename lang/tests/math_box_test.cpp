/*
 * Checks bounding boxes in three and two dimensions and bounding spheres, above all how empty
 * volumes behave when they are extended or merged. A box is empty when its minimum exceeds its
 * maximum, a sphere when its radius is negative; both serve as the starting value for accumulating
 * bounds. Touching is treated differently by type: the 3D overlap test rejects it, while the 2D
 * intersection accepts it.
 */
#include "lang/math/box.h"

#include <gtest/gtest.h>

namespace {

// Inverted on each axis. Its corners are not meant to take part in any result.
const eBox3 EMPTY(ePoint3(1, 1, 1), ePoint3(-1, -1, -1));

void expectBox(const eBox3& b, const ePoint3& min, const ePoint3& max) {
    EXPECT_EQ(b.minimum, min);
    EXPECT_EQ(b.maximum, max);
}

TEST(Box3, ExtendStartsFromTheFirstPointOfAnEmptyBox) {
    eBox3 b = EMPTY;
    // The first point replaces both corners. Taking minima and maxima with the inverted corners
    // instead would give a box from (1, 1, 1) to (5, 6, 7).
    b.extend(ePoint3(5, 6, 7));
    expectBox(b, {5, 6, 7}, {5, 6, 7});
    b.extend(ePoint3(4, 9, 7));
    expectBox(b, {4, 6, 7}, {5, 9, 7});
}

TEST(Box3, MergeHandlesEmptyBoxesOnEitherSide) {
    eBox3 b = EMPTY;
    b.merge(EMPTY);
    EXPECT_TRUE(b.isEmpty());

    const eBox3 a(ePoint3(0, 0, 0), ePoint3(1, 2, 3));
    b.merge(a);
    expectBox(b, a.minimum, a.maximum);

    b.merge(EMPTY);
    expectBox(b, a.minimum, a.maximum);

    // Corners combine axis by axis: x spans −1 to 1, y 0 to 5 and z 0 to 3, although neither box
    // reaches all of these bounds.
    b.merge(eBox3(ePoint3(-1, 1, 1), ePoint3(0.5f, 5, 2)));
    expectBox(b, {-1, 0, 0}, {1, 5, 3});
}

TEST(Box3, MergeSphereIgnoresEmptySpheresAndTakesPoints) {
    eBox3 b = EMPTY;
    b.mergeSphere(eSphere(ePoint3(9, 9, 9), -1));
    EXPECT_TRUE(b.isEmpty());
    // The sphere contributes its centre plus and minus its radius on each axis, so 1 ± 0.5 gives
    // 0.5 to 1.5 in x.
    b.mergeSphere(eSphere(ePoint3(1, 2, 3), 0.5f));
    expectBox(b, {0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f});
    b.mergeSphere(eSphere(ePoint3(4, 2, 3), 0)); // radius 0 is a valid point
    expectBox(b, {0.5f, 1.5f, 2.5f}, {4, 2.5f, 3.5f});
}

TEST(Box3, IntersectionIsStrictOnEveryAxis) {
    const eBox3 a(ePoint3(0, 0, 0), ePoint3(2, 2, 2));
    struct Case {
        const char* name;
        eBox3 other;
        bool expected;
    };
    const Case cases[] = {
        {"overlapping", {{1, 1, 1}, {3, 3, 3}}, true},    {"inside", {{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, true},
        {"touching in x", {{2, 0, 0}, {3, 2, 2}}, false}, {"touching in z", {{0, 0, -1}, {2, 2, 0}}, false},
        {"apart in y", {{0, 3, 0}, {2, 4, 2}}, false},
    };
    for (const Case& c : cases) {
        // Boxes sharing a face fail because 2 < 2 is false. Both directions and the two-corner
        // form must agree, so that callers may use whichever fits.
        EXPECT_EQ(a.intersects(c.other), c.expected) << c.name;
        EXPECT_EQ(c.other.intersects(a), c.expected) << c.name;
        EXPECT_EQ(a.overlaps(c.other.minimum, c.other.maximum), c.expected) << c.name;
    }
}

TEST(Box3, CornersByBit) {
    const eBox3 b(ePoint3(1, 2, 3), ePoint3(4, 5, 6));
    const ePoint3 expected[8] = {{1, 2, 3}, {4, 2, 3}, {1, 5, 3}, {4, 5, 3},
                                 {1, 2, 6}, {4, 2, 6}, {1, 5, 6}, {4, 5, 6}};
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of the index picks the maximum in x, bit 1 in y and bit 2 in z: corner 5, binary
        // 101, is (4, 2, 6).
        EXPECT_EQ(b.corner(i), expected[i]) << i;
    }
    // An index outside 0 to 7 yields the origin, which a caller cannot tell from a real corner
    // lying there.
    EXPECT_EQ(b.corner(8), ePoint3(0, 0, 0));
    EXPECT_EQ(b.corner(-1), ePoint3(0, 0, 0));
}

TEST(ABB, ContainsIncludesTheBounds) {
    const eABB b(ePoint3(0, 0, 0), ePoint3(1, 2, 3));
    // Here x sits on the lower bound and y and z on the upper ones; all three count as inside.
    EXPECT_TRUE(b.contains(ePoint3(0, 2, 3)));
    EXPECT_TRUE(b.contains(ePoint3(0.5f, 1, 1)));
    EXPECT_FALSE(b.contains(ePoint3(0.5f, 2.0001f, 1)));
    EXPECT_FALSE(b.contains(ePoint3(-0.0001f, 1, 1)));
}

TEST(Sphere, FromBoxAndMergeKeepingTheCentre) {
    eSphere s = eSphere::fromBox(eBox3(ePoint3(0, 0, 0), ePoint3(2, 4, 4)));
    EXPECT_EQ(s.centre, ePoint3(1, 2, 2));
    // The radius is half the diagonal: √(1² + 2² + 2²) = 3.
    EXPECT_EQ(s.radius, 3.0f);
    EXPECT_EQ(eSphere::fromBox(EMPTY).radius, -1.0f);

    eSphere a(ePoint3(0, 0, 0), 1);
    // The radius grows to distance plus the other radius, 10 + 20 = 30. This is not the tightest
    // fit, since the second sphere already contains the first, but the centre stays put.
    a.merge(eSphere(ePoint3(10, 0, 0), 20)); // much larger, still the centre stays
    EXPECT_EQ(a.centre, ePoint3(0, 0, 0));
    EXPECT_EQ(a.radius, 30.0f);

    a.merge(eSphere(ePoint3(1, 0, 0), 2)); // inside: no change
    EXPECT_EQ(a.radius, 30.0f);
    // If the empty sphere were taken at face value, its reach of 100 − 1 = 99 would enlarge the
    // result.
    a.merge(eSphere(ePoint3(100, 0, 0), -1));
    EXPECT_EQ(a.radius, 30.0f);

    // An empty sphere has no centre worth keeping, so it takes over both centre and radius.
    eSphere empty(ePoint3(5, 5, 5), -1);
    empty.merge(eSphere(ePoint3(1, 2, 3), 4));
    EXPECT_EQ(empty.centre, ePoint3(1, 2, 3));
    EXPECT_EQ(empty.radius, 4.0f);
}

TEST(Box2, ExtendAndMerge) {
    eBox2 b(ePoint2(1, 1), ePoint2(-1, -1));
    b.extend(ePoint2(2, 3));
    b.extend(ePoint2(0, 4));
    EXPECT_EQ(b.minimum, ePoint2(0, 3));
    EXPECT_EQ(b.maximum, ePoint2(2, 4));

    // Without a test for emptiness the minimum y would drop from 3 to 1.
    b.merge(eBox2(ePoint2(1, 1), ePoint2(-1, -1)));
    EXPECT_EQ(b.minimum, ePoint2(0, 3));
    b.merge(eBox2(ePoint2(-5, 3.5f), ePoint2(1, 10)));
    EXPECT_EQ(b.minimum, ePoint2(-5, 3));
    EXPECT_EQ(b.maximum, ePoint2(2, 10));
}

TEST(Box2, IntersectCountsTouchingAndWritesAsItGoes) {
    const eBox2 a(ePoint2(0, 0), ePoint2(2, 2));
    eBox2 r(ePoint2(9, 9), ePoint2(9, 9));

    ASSERT_TRUE(r.intersect(a, eBox2(ePoint2(1, -1), ePoint2(5, 1))));
    EXPECT_EQ(r.minimum, ePoint2(1, 0));
    EXPECT_EQ(r.maximum, ePoint2(2, 1));

    // Sharing only an edge: true with a zero-width result.
    ASSERT_TRUE(r.intersect(a, eBox2(ePoint2(2, 0.5f), ePoint2(3, 1.5f))));
    EXPECT_EQ(r.minimum, ePoint2(2, 0.5f));
    EXPECT_EQ(r.maximum, ePoint2(2, 1.5f));

    // Apart in y only: false, with x already written.
    r = eBox2(ePoint2(9, 9), ePoint2(9, 9));
    // x is 1 to 2 and gets stored; y would run from 3 to 2, which ends the call. After false the
    // box is a mixture of old and new values and must not be used.
    EXPECT_FALSE(r.intersect(a, eBox2(ePoint2(1, 3), ePoint2(3, 4))));
    EXPECT_EQ(r.minimum, ePoint2(1, 9));
    EXPECT_EQ(r.maximum, ePoint2(2, 9));

    // Intersecting into one of the operands.
    eBox2 self = a;
    // Works in place because an axis depends just on the same axis of the operands, so writing x
    // does not disturb y.
    ASSERT_TRUE(self.intersect(self, eBox2(ePoint2(-1, 1), ePoint2(1, 3))));
    EXPECT_EQ(self.minimum, ePoint2(0, 1));
    EXPECT_EQ(self.maximum, ePoint2(1, 2));
}

} // namespace
