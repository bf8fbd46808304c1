/*
 * Compares point results exactly where the expected float can be reproduced bit for bit, and with
 * a tolerance only after a rotation, where sine and cosine round. The forms of normalising run
 * side by side on the same input, so a change to one that the others do not follow fails here.
 * Ties between 0 and -0 are read through the sign bit, because the two compare equal. Each test
 * builds its own points and shares no state with the others.
 */
#include "lang/math/point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Point3, NormalisingFormsAgreeOnRegularVectors) {
    ePoint3 a(3, 4, 0);
    // normalize changes the point in place and also returns it, while normalized works on a
    // temporary or const operand and hands back a new point.
    EXPECT_EQ(a.normalize(), ePoint3(0.6f, 0.8f, 0));
    EXPECT_EQ(ePoint3(0, -2, 0).normalized(), ePoint3(0, -1, 0));

    ePoint3 b(0, 3, 4);
    EXPECT_EQ(b.normalizeGetLength(), 5.0f);
    EXPECT_EQ(b, ePoint3(0, 0.6f, 0.8f));

    ePoint3 c(2, 0, 0);
    EXPECT_TRUE(c.normalizeChecked());
    EXPECT_EQ(c, ePoint3(1, 0, 0));
}

TEST(Point3, NormalisingLeavesZeroAndRefusesTinyOnlyWhereSaid) {
    // normalize treats only an exactly zero squared length as zero; normalizeChecked
    // refuses anything shorter than 1e-8.
    struct Case {
        ePoint3 v;
        bool normalizeChanges;
        bool checkedAccepts;
    };
    // The third row separates the two limits: 1e-9 squared is 1e-18, still a representable float,
    // so normalize scales the vector to length 1, yet it is shorter than 1e-8 and normalizeChecked
    // turns it down.
    const Case cases[] = {
        {{0, 0, 0}, false, false},
        {{1e-30f, 0, 0}, false, false}, // the square underflows to 0
        {{1e-9f, 0, 0}, true, false},
        {{0, 2e-8f, 0}, true, true},
    };
    for (const Case& c : cases) {
        ePoint3 n = c.v;
        n.normalize();
        EXPECT_EQ(n != c.v, c.normalizeChanges) << c.v.x << " " << c.v.y;
        EXPECT_EQ(c.v.normalized(), n);

        ePoint3 g = c.v;
        // The answer is the length before scaling, and 0 when the vector was left alone.
        float len = g.normalizeGetLength();
        EXPECT_EQ(g, n);
        EXPECT_EQ(len, c.normalizeChanges ? c.v.length() : 0.0f);

        ePoint3 k = c.v;
        // A refusal must leave the vector as it was, so callers can go on using the old value.
        EXPECT_EQ(k.normalizeChecked(), c.checkedAccepts);
        EXPECT_EQ(k, c.checkedAccepts ? n : c.v);
    }
}

TEST(Point3, DivisionMultipliesByTheReciprocal) {
    // 3/7 and 3 × (1/7) differ in the last bit; replays depend on the latter.
    ePoint3 p = ePoint3(3, 0, 0) / 7.0f;
    EXPECT_EQ(p.x, 3.0f * (1.0f / 7.0f));
    EXPECT_NE(p.x, 3.0f / 7.0f);
}

TEST(Point3, ProductsAndDistances) {
    const ePoint3 a(1, 2, 3), b(-2, 0.5f, 4);
    // -2 + 1 + 12 = 11. The cross product's x is 2 × 4 - 3 × 0.5 = 6.5.
    EXPECT_EQ(a.dot(b), 11.0f);
    EXPECT_EQ(a.cross(b), ePoint3(6.5f, -10, 4.5f));
    EXPECT_EQ(ePoint3(1, 0, 0).cross(ePoint3(0, 1, 0)), ePoint3(0, 0, 1));
    EXPECT_EQ(a.add(b), ePoint3(-1, 2.5f, 7));
    EXPECT_EQ(scalePoint3(a, 2), ePoint3(2, 4, 6));

    // The 2D forms ignore z: heights of 100, or of -50 against 50, leave the length at 5.
    // pointDistance counts all three axes, here (2, 3, 6), which gives 7.
    EXPECT_EQ(length2D(ePoint3(3, 4, 100)), 5.0f);
    EXPECT_EQ(distance2D(ePoint3(1, 1, -50), ePoint3(4, 5, 50)), 5.0f);
    EXPECT_EQ(pointDistance(ePoint3(1, 1, 1), ePoint3(3, 4, 7)), 7.0f);

    // Strictly within: a distance of exactly r is not.
    EXPECT_TRUE(pointsWithinDistance(ePoint3(0, 0, 0), ePoint3(2, 0, 0), 2.001f));
    EXPECT_FALSE(pointsWithinDistance(ePoint3(0, 0, 0), ePoint3(2, 0, 0), 2.0f));

    // Each axis moves a quarter of the way from the first point: 10 + 0.25 × 10 = 12.5.
    EXPECT_EQ(lerp(ePoint3(0, 10, -4), ePoint3(4, 20, 4), 0.25f), ePoint3(1, 12.5f, -2));
}

TEST(Point3, ComparisonsWithAndWithoutTolerance) {
    const ePoint3 a(1.5f, 2, 3);
    EXPECT_TRUE(a.equals(ePoint3(1.25f, 2, 3), 0.25f)); // the bound is inclusive
    EXPECT_FALSE(a.equals(ePoint3(1.25f, 2, 3), 0.2499f));
    // One axis out of bounds is enough: z differs by 0.5 although x and y match.
    EXPECT_FALSE(a.equals(ePoint3(1.5f, 2, 3.5f), 0.25f));
    EXPECT_FALSE(a != ePoint3(1.5f, 2, 3));
    // 3.0000002f is the next float above 3, so the comparison has no tolerance at all.
    EXPECT_TRUE(a != ePoint3(1.5f, 2, 3.0000002f));
}

TEST(Point3, MinAndMaxTakeTheSecondOperandOnTies) {
    const ePoint3 pos(0.0f, 1, 5), neg(-0.0f, 1, 5);
    // Neither zero is less than the other, so the result shows which operand is taken when the
    // comparison fails.
    EXPECT_TRUE(std::signbit(minPoint3(pos, neg).x));
    EXPECT_FALSE(std::signbit(minPoint3(neg, pos).x));
    EXPECT_TRUE(std::signbit(maxPoint3(pos, neg).x));
    EXPECT_FALSE(std::signbit(maxPoint3(neg, pos).x));

    EXPECT_EQ(minPoint3(ePoint3(1, 5, -2), ePoint3(3, 4, -1)), ePoint3(1, 4, -2));
    EXPECT_EQ(maxPoint3(ePoint3(1, 5, -2), ePoint3(3, 4, -1)), ePoint3(3, 5, -1));

    const ePoint2 p2(0.0f, 2), n2(-0.0f, 2);
    EXPECT_TRUE(std::signbit(ePoint2::min(p2, n2).x));
    EXPECT_TRUE(std::signbit(ePoint2::max(p2, n2).x));
    EXPECT_EQ(ePoint2::min(ePoint2(1, 7), ePoint2(2, 3)), ePoint2(1, 3));
    EXPECT_EQ(ePoint2::max(ePoint2(1, 7), ePoint2(2, 3)), ePoint2(2, 7));
}

TEST(Point2, NormaliseCompareAndRotate) {
    ePoint2 z(0, 0);
    EXPECT_EQ(z.normalize(), ePoint2(0, 0));
    ePoint2 v(3, -4);
    EXPECT_EQ(v.normalize(), ePoint2(0.6f, -0.8f));

    EXPECT_TRUE(ePoint2(1, 2) <= ePoint2(1, 2));
    // Both axes must satisfy the relation. An ordering by x first would answer true here, since 1
    // < 2.
    EXPECT_FALSE(ePoint2(1, 3) <= ePoint2(2, 2));

    ePoint2 r(1, 0);
    // A positive angle takes +x to +y, the opposite sense to eQuat's turn about z.
    r.rotate(1.5707964f);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
}

TEST(Point4, DefaultsToZeroAndSetsAllFour) {
    ePoint4 p;
    EXPECT_EQ(p, ePoint4(0, 0, 0, 0));
    p.set(1, 2, 3, 4);
    EXPECT_EQ(p, ePoint4(1, 2, 3, 4));
}

} // namespace
