/*
 * Checks the 4×4 matrix class: element layout, transforming points and vectors, product order, and
 * carrying boxes and spheres through a transform. Vectors are rows multiplied from the left, so
 * translation sits in the last row and the operand order of products needs care. Small builders
 * supply translations and scales whose results can be worked out by hand.
 */
#include "lang/math/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The offset goes into row 3, where a row vector's w of 1 picks it up.
eMatrix4 translation(float x, float y, float z) {
    eMatrix4 m = eMatrix4::identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

eMatrix4 scaling(float x, float y, float z) {
    eMatrix4 m = eMatrix4::identity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// A quarter turn about Z in the engine's sense: (1, 0, 0) goes to (0, −1, 0).
const eMatrix4 QUARTER = eMatrix4::fromQuat(eQuat::fromAxisAngle(0, 0, 1, 1.5707964f));

TEST(Matrix4, IdentityAndRowColumnAccess) {
    eMatrix4 m = eMatrix4::identity();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f) << i;
    }
    m[3][1] = 7;
    // Row 3, column 1 is element 4·3 + 1 = 13 of the flat array; both forms reach the same
    // storage.
    EXPECT_EQ(m.m[13], 7.0f);
    EXPECT_EQ(translation(1, 2, 3).transformPoint(ePoint3(1, 1, 1)), ePoint3(2, 3, 4));
    // applyRotation skips the last row, so directions are not shifted.
    EXPECT_EQ(translation(1, 2, 3).applyRotation(ePoint3(1, 1, 1)), ePoint3(1, 1, 1));
}

TEST(Matrix4, TransformOfAFourVectorUsesTheLastColumn) {
    eMatrix4 m = translation(1, 2, 3);
    m[0][3] = 0.5f; // a projective column
    // x = 2 + 1 = 3 and w = 2·0.5 + 1 = 2. The result is not divided by w. With w = 0, as in the
    // next case, the translation drops out.
    EXPECT_EQ(m.transform(ePoint4(2, 0, 0, 1)), ePoint4(3, 2, 3, 2));
    EXPECT_EQ(m.transform(ePoint4(2, 0, 0, 0)), ePoint4(2, 0, 0, 1));
}

TEST(Matrix4, ProductOrder) {
    const eMatrix4 T = translation(1, 0, 0);
    const ePoint3 p(2, 3, 4);
    // operator* returns other × this: the right operand applies first.
    EXPECT_TRUE((QUARTER * T).transformPoint(p).equals(QUARTER.transformPoint(T.transformPoint(p)), 1e-6f));
    // For p = (2, 3, 4), turning first gives (3, −2, 4) and moving then gives (4, −2, 4). The
    // other order gives (3, −3, 4), so a mix-up shows.
    EXPECT_TRUE((T * QUARTER).transformPoint(p).equals(T.transformPoint(QUARTER.transformPoint(p)), 1e-6f));
    EXPECT_FALSE((QUARTER * T).equals(T * QUARTER, 1e-3f, 1e-3f));

    // setProduct(a, b) is b × a: b applies first.
    eMatrix4 m;
    m.setProduct(T, QUARTER);
    EXPECT_EQ(m, T * QUARTER);
    EXPECT_TRUE(m.transformPoint(p).equals(T.transformPoint(QUARTER.transformPoint(p)), 1e-6f));

    // The result may be one of the operands.
    eMatrix4 a = T;
    // The product has to be complete before it is stored; writing elements straight into a would
    // spoil rows still to be read.
    a.setProduct(a, QUARTER);
    EXPECT_EQ(a, m);
}

TEST(Matrix4, ScaleMultipliesEveryElement) {
    eMatrix4 m = translation(1, 2, 3);
    m.scale(2);
    EXPECT_EQ(m.m[0], 2.0f);
    EXPECT_EQ(m.m[14], 6.0f);
    // The corner element is scaled as well, unlike in a scaling transform, where it stays 1.
    EXPECT_EQ(m.m[15], 2.0f);
}

TEST(Matrix4, EqualsHasItsOwnToleranceForTheLastRow) {
    const eMatrix4 a = translation(1, 2, 3);
    eMatrix4 b = a;
    b[3][2] += 0.05f;
    // The second argument is the tolerance for the upper three rows, the third for the translation
    // row, so positions can be compared more loosely than rotations.
    EXPECT_TRUE(a.equals(b, 1e-6f, 0.1f));
    EXPECT_FALSE(a.equals(b, 0.1f, 1e-6f));
    b = a;
    b[2][0] += 0.05f;
    EXPECT_FALSE(a.equals(b, 1e-6f, 0.1f));
    EXPECT_TRUE(a.equals(b, 0.1f, 0.0f));
}

TEST(Matrix4, TransformBoxEnclosesTheTurnedBox) {
    const eBox3 box(ePoint3(-1, -1, -2), ePoint3(1, 1, 2));
    // The turn first, then the move (operator* applies its right operand first).
    const eMatrix4 turnThenMove =
        translation(10, 0, 0) * eMatrix4::fromQuat(eQuat::fromAxisAngle(0, 0, 1, 0.78539819f));
    eBox3 out = turnThenMove.transformBox(box);
    const float r = std::sqrt(2.0f);
    // The square of half width 1 is turned by 45°, so its corners reach √2 along x and y. The
    // result encloses the turned box and is therefore larger than it.
    EXPECT_TRUE(out.minimum.equals(ePoint3(10 - r, -r, -2), 1e-5f));
    EXPECT_TRUE(out.maximum.equals(ePoint3(10 + r, r, 2), 1e-5f));

    // A mirroring scale keeps minimum below maximum.
    eBox3 mirrored =
        (translation(0, 0, 5) * scaling(-1, 2, 1)).transformBox(eBox3(ePoint3(0, 0, 0), ePoint3(2, 4, 6)));
    // x runs from 0 to −2 after mirroring, so the ends must be sorted again; otherwise the box
    // would read as empty.
    EXPECT_EQ(mirrored.minimum, ePoint3(-2, 0, 5));
    EXPECT_EQ(mirrored.maximum, ePoint3(0, 8, 11));
}

TEST(Matrix4, TransformSphereUsesTheLargestElement) {
    eMatrix4 m = scaling(1, -3, 2);
    m[3][0] = 4;
    eSphere s = m.transformSphere(eSphere(ePoint3(1, 1, 1), 2));
    EXPECT_EQ(s.centre, ePoint3(5, -3, 2));
    // The largest magnitude is 3, from −3, so the radius is 2·3 = 6. The translation of 4 is
    // larger but must not count, or the radius would be 8.
    EXPECT_EQ(s.radius, 6.0f);
}

} // namespace
