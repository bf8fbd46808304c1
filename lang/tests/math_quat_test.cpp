/*
 * Checks quaternion algebra by reaching the same result along separate routes: rotating directly,
 * multiplying out the sandwich product and going through the matrix. The tests draw on two shared
 * tables, one of unit quaternions and one of vectors. Two conventions tie the expectations
 * together: a product applies its left operand first, and a positive angle about z takes x towards
 * negative y.
 */
#include "lang/math/matrix4.h"
#include "lang/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Lets the samples be written as plain ratios: (1, 0, 0, 1) becomes a quarter turn about x.
eQuat unit(float x, float y, float z, float w) {
    eQuat q(x, y, z, w);
    q.normalize();
    return q;
}

// Includes the identity, a half turn with w = 0 and quaternions with negative w, so the formulas
// are tried on both signs of w.
const eQuat SAMPLES[] = {
    eQuat(0, 0, 0, 1),
    unit(1, 0, 0, 1),
    unit(0, 0.3f, 0, -0.8f),
    unit(1, 2, 3, 4),
    unit(-0.5f, 0.4f, 0.3f, -0.6f),
    eQuat(1, 0, 0, 0),
    unit(0.2f, -0.9f, 0.1f, 0.05f),
};
const ePoint3 VECTORS[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 0.25f}};

TEST(Quat, MatrixOfATurnAboutZ) {
    for (float theta : {0.3f, 1.2f, -2.5f}) {
        // A quaternion holds half the angle of the turn it makes.
        eQuat q(0, 0, std::sin(theta / 2), std::cos(theta / 2));
        eMatrix4 m = eMatrix4::fromQuat(q);
        // Elements 0 to 2 are the image of the x axis, which the rotate check at the end of the
        // loop repeats without the matrix.
        EXPECT_NEAR(m.m[0], std::cos(theta), 1e-6f);
        EXPECT_NEAR(m.m[1], -std::sin(theta), 1e-6f);
        EXPECT_NEAR(m.m[2], 0.0f, 1e-6f);
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_TRUE(q.rotate(ePoint3(1, 0, 0)).equals(ePoint3(std::cos(theta), -std::sin(theta), 0), 1e-6f));
    }
}

TEST(Quat, RotateAgreesWithTheSandwichAndWithTheMatrix) {
    for (const eQuat& q : SAMPLES) {
        const eMatrix4 m = eMatrix4::fromQuat(q);
        for (const ePoint3& v : VECTORS) {
            const ePoint3 r = q.rotate(v);
            // q⁻¹ · (v, 0) · q
            const eQuat s = q.inverse() * (eQuat(v.x, v.y, v.z, 0) * q);
            EXPECT_TRUE(r.equals(ePoint3(s.x, s.y, s.z), 1e-5f));
            // The vector enters with w = 0, and a rotation keeps it there apart from rounding.
            EXPECT_NEAR(s.w, 0.0f, 1e-5f);
            // The matrix is built from the same rows, so the two agree exactly.
            EXPECT_EQ(r, m.transformPoint(v));
            // The matrix has no translation, so mapping a point and mapping a direction must
            // agree.
            EXPECT_EQ(r, m.applyRotation(v));
        }
    }
}

TEST(Quat, ProductAppliesTheLeftOperandFirst) {
    const eQuat a = eQuat::fromAxisAngle(0, 0, 1, 0.9f);
    const eQuat b = eQuat::fromAxisAngle(1, 0, 0, -0.4f);
    for (const ePoint3& v : VECTORS) {
        // With the inverse on the left, (a * b)⁻¹ · v · (a * b) = b⁻¹ · (a⁻¹ · v · a) · b, which
        // is why a acts first.
        EXPECT_TRUE((a * b).rotate(v).equals(b.rotate(a.rotate(v)), 1e-6f));
    }
    // i · j = k
    EXPECT_EQ(eQuat(1, 0, 0, 0) * eQuat(0, 1, 0, 0), eQuat(0, 0, 1, 0));
    EXPECT_EQ(eQuat(0, 1, 0, 0) * eQuat(1, 0, 0, 0), eQuat(0, 0, -1, 0));
}

TEST(Quat, ConjugateProductAndInverse) {
    for (const eQuat& a : SAMPLES) {
        for (const eQuat& b : SAMPLES) {
            // For a unit b the conjugate is the inverse, so multiplying by it takes b off again.
            EXPECT_TRUE(eQuat::mulConjugate(a * b, b).equals(a, 1e-6f));
        }
    }
    // The inverse divides by the squared norm, so it works for any length.
    EXPECT_EQ(eQuat(1, 1, 1, 1).inverse(), eQuat(-0.25f, -0.25f, -0.25f, 0.25f));
    // The squared norm is 14.25, so the conjugate without the division would miss the identity by
    // far.
    const eQuat q(0.5f, -1, 2, 3);
    EXPECT_TRUE((q * q.inverse()).equals(eQuat::identity(), 1e-6f));
    EXPECT_TRUE((q.inverse() * q).equals(eQuat::identity(), 1e-6f));

    // k · i = j
    EXPECT_EQ(quatTimesVector(eQuat(0, 0, 1, 0), ePoint3(1, 0, 0)), eQuat(0, 1, 0, 0));
}

TEST(Quat, NormaliseLeavesOnlyTheZeroQuaternion) {
    eQuat z(0, 0, 0, 0);
    EXPECT_EQ(z.normalize(), eQuat(0, 0, 0, 0));
    eQuat q(0, 0, 3, 4);
    EXPECT_EQ(q.normalize(), eQuat(0, 0, 0.6f, 0.8f));
}

TEST(Quat, Comparisons) {
    const eQuat q(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_TRUE(q.equals(eQuat(0.1f, 0.2f, 0.3f, 0.95f), 0.06f));
    EXPECT_FALSE(q.equals(eQuat(0.1f, 0.2f, 0.3f, 0.95f), 0.04f));
    EXPECT_TRUE(q == eQuat(0.1f, 0.2f, 0.3f, 0.9f));
    // Equality goes by components: a differing sign in w alone is enough.
    EXPECT_TRUE(q != eQuat(0.1f, 0.2f, 0.3f, -0.9f));
}

} // namespace
