/*
 * Checks that a transform of scale, rotation and position gives the same answer whether it is
 * applied directly, composed, inverted or turned into a matrix. The tests loop over shared tables
 * of transforms and points, and mostly compare where points end up rather than the stored fields.
 * In a product the left operand acts first, so a * b means a and then b. The fallback for a scale
 * near zero is observed through captured standard output.
 */
#include "lang/math/srp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The last entry has a negative scale, which mirrors space, and an angle just short of a half
// turn.
const eSRP SAMPLES[] = {
    eSRP::identity(),
    eSRP(2.0f, eQuat::fromAxisAngle(0, 0, 1, 0.8f), ePoint3(1, -2, 3)),
    eSRP(0.5f, eQuat::fromAxisAngle(ePoint3(0.6f, 0, 0.8f), -2.1f), ePoint3(-4, 0, 0.5f)),
    eSRP(-1.5f, eQuat::fromAxisAngle(1, 0, 0, 3.1f), ePoint3(0, 7, -1)),
};
const ePoint3 POINTS[] = {{0, 0, 0}, {1, 2, 3}, {-0.5f, 4, -2}};

TEST(SRP, MapsAPointByRotationThenScaleThenPosition) {
    // Scaling gives (0, -2, 0), and adding the position gives (10, 18, 30). Adding the position
    // before scaling would give y = 38 instead.
    const eSRP t(2.0f, eQuat::fromAxisAngle(0, 0, 1, 1.5707964f), ePoint3(10, 20, 30));
    // The quarter turn takes (1, 0, 0) to (0, −1, 0).
    EXPECT_TRUE(t.transformPoint(ePoint3(1, 0, 0)).equals(ePoint3(10, 18, 30), 1e-5f));
}

TEST(SRP, ProductAppliesTheLeftOperandFirst) {
    for (const eSRP& a : SAMPLES) {
        for (const eSRP& b : SAMPLES) {
            const eSRP ab = a * b;
            eSRP composed;
            // composeSRP takes its operands the other way round from the operator: the transform
            // that acts first comes last.
            composeSRP(composed, b, a);
            EXPECT_EQ(composed, ab);
            for (const ePoint3& p : POINTS) {
                EXPECT_TRUE(ab.transformPoint(p).equals(b.transformPoint(a.transformPoint(p)), 1e-4f));
            }
        }
    }
}

TEST(SRP, InverseUndoesTheTransform) {
    for (const eSRP& a : SAMPLES) {
        // a acts first and its inverse second, so the pair must cancel in all three parts.
        const eSRP id = a * a.inverse();
        EXPECT_NEAR(id.scale, 1.0f, 1e-6f);
        EXPECT_TRUE(id.rotation.equals(eQuat::identity(), 1e-6f));
        EXPECT_TRUE(id.position.equals(ePoint3(0, 0, 0), 1e-5f));
        for (const ePoint3& p : POINTS) {
            EXPECT_TRUE(a.inverse().transformPoint(a.transformPoint(p)).equals(p, 1e-5f));
        }
        for (const eSRP& b : SAMPLES) {
            // Exact equality, so mulInverse has to produce the same rounding as the two separate
            // steps.
            EXPECT_EQ(a.mulInverse(b), a * b.inverse());
            // (a · b⁻¹) · b leads back to a, checked through points.
            const eSRP back = a.mulInverse(b) * b;
            for (const ePoint3& p : POINTS) {
                EXPECT_TRUE(back.transformPoint(p).equals(a.transformPoint(p), 1e-4f));
            }
        }
    }
}

TEST(SRP, MatricesAgreeWithTheTransform) {
    for (const eSRP& a : SAMPLES) {
        const eMatrix4 m = a.getMatrix4();
        EXPECT_EQ(a.toMatrix4(), m);
        EXPECT_EQ(m.m[15], 1.0f);
        // Elements 3 and 15 are constant in an affine matrix, so no part of the position may show
        // up in element 3.
        EXPECT_EQ(m.m[3], 0.0f);
        const eMatrix4 inv = a.toInverseMatrix4();
        EXPECT_EQ(a.inverseMatrix4(), inv);
        for (const ePoint3& p : POINTS) {
            EXPECT_TRUE(m.transformPoint(p).equals(a.transformPoint(p), 1e-5f));
            EXPECT_TRUE(inv.transformPoint(m.transformPoint(p)).equals(p, 1e-5f));
        }
    }
}

TEST(SRP, InverseMatrixOfAZeroScaleWarnsAndGivesTheIdentity) {
    struct Case {
        float scale;
        const char* text;
    };
    // The limit applies to the magnitude, so a small negative scale counts as zero too. The
    // message shows the scale with nine decimals.
    const Case cases[] = {
        {0.0f, "WARNING: eSRP::toInverseMatrix4(): zero scale: 0.000000000\n"},
        {-5e-7f, "WARNING: eSRP::toInverseMatrix4(): zero scale: -0.000000500\n"},
    };
    for (const Case& c : cases) {
        const eSRP t(c.scale, eQuat::fromAxisAngle(0, 1, 0, 1.0f), ePoint3(1, 2, 3));
        // Capture has to start before the call, since the warning is written during it.
        testing::internal::CaptureStdout();
        const eMatrix4 m = t.toInverseMatrix4();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m, eMatrix4::identity());
        EXPECT_EQ(out, c.text);
    }
    // Just above the limit there is no warning.
    testing::internal::CaptureStdout();
    // The returned matrix is dropped on purpose: only the absence of output matters here.
    eSRP(2e-6f, eQuat::identity(), ePoint3(0, 0, 0)).toInverseMatrix4();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SRP, IdentityTestAndExactComparison) {
    EXPECT_TRUE(eSRP::identity().isIdentity());
    // Rotation and position may each be off by 1e-6 and still count as identity, while 2e-6 is too
    // much.
    EXPECT_TRUE(eSRP(1.0f, eQuat(1e-6f, 0, 0, 1), ePoint3(0, -1e-6f, 0)).isIdentity());
    EXPECT_FALSE(eSRP(1.0f, eQuat(2e-6f, 0, 0, 1), ePoint3(0, 0, 0)).isIdentity());
    EXPECT_FALSE(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 2e-6f)).isIdentity());
    // The scale has no such tolerance: this is the next float above 1.
    EXPECT_FALSE(eSRP(1.0000001f, eQuat::identity(), ePoint3(0, 0, 0)).isIdentity());

    const eSRP a = SAMPLES[1];
    eSRP b = a;
    EXPECT_TRUE(a == b);
    // The step is larger than the float spacing near w = 0.92, so the stored value really changes.
    b.rotation.w += 1e-7f;
    EXPECT_TRUE(a != b);
}

TEST(SRP, TransformsBoundsAndPlanes) {
    for (const eSRP& a : SAMPLES) {
        const eBox3 box(ePoint3(-1, 0, 2), ePoint3(3, 1, 5));
        const eBox3 out = a.transformBox(box);
        // The box result must equal the route through the matrix exactly, not just closely.
        const eBox3 viaMatrix = a.getMatrix4().transformBox(box);
        EXPECT_EQ(out.minimum, viaMatrix.minimum);
        EXPECT_EQ(out.maximum, viaMatrix.maximum);

        eSphere s = a.transformSphere(eSphere(ePoint3(1, 2, 3), 2));
        EXPECT_TRUE(s.centre.equals(a.transformPoint(ePoint3(1, 2, 3)), 1e-5f));
        // The radius takes the absolute scale: a scale of -1.5 turns radius 2 into 3, not -3.
        EXPECT_FLOAT_EQ(s.radius, 2 * std::fabs(a.scale));

        // Points of the plane stay on the transformed plane.
        const ePlane plane(ePoint3(0, 0.6f, 0.8f), -2);
        const ePlane moved = a.transformPlane(plane);
        for (const ePoint3& p : {ePoint3(0, 0, 2.5f), ePoint3(3, 2, 1), ePoint3(-1, -2, 4)}) {
            // Guards the test data first: for (0, 0, 2.5), 0.8 × 2.5 - 2 = 0, so the point does
            // lie on the plane before it is moved.
            ASSERT_NEAR(plane.normal.dot(p) + plane.d, 0.0f, 1e-6f);
            EXPECT_NEAR(moved.normal.dot(a.transformPoint(p)) + moved.d, 0.0f, 1e-4f);
        }
    }
}

} // namespace
