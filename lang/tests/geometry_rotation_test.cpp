/*
 * Checks conversions between quaternions, matrices, axis-angle rotations, headings and Euler
 * angles, mostly by taking one rotation along two paths and comparing the ends. A shared list of
 * sample quaternions feeds the matrix round trip and the interpolation tests. Since q and −q turn
 * vectors identically, comparisons use a helper that accepts either sign wherever the sign is not
 * determined. Integer angles count 65,536 steps to a full turn, and truncation there sets some of
 * the wider tolerances.
 */
#include "lang/math/euler.h"
#include "lang/math/matrix4.h"
#include "lang/math/quat.h"
#include "lang/math/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

// Lets the samples be written as simple ratios. At least one component must be nonzero, or there
// is no length to divide by.
eQuat unit(float x, float y, float z, float w) {
    eQuat q(x, y, z, w);
    q.normalize();
    return q;
}

eQuat negated(const eQuat& q) {
    return eQuat(-q.x, -q.y, -q.z, -q.w);
}

// Rotations that exercise every branch of the matrix conversion: the identity, half
// turns about each axis and between axes (trace −1), near half turns, and general ones
// with either sign of w.
std::vector<eQuat> sampleRotations() {
    std::vector<eQuat> qs = {
        eQuat::identity(),
        eQuat(1, 0, 0, 0),
        eQuat(0, 1, 0, 0),
        eQuat(0, 0, 1, 0),
        unit(1, 1, 0, 0),
        unit(0, 1, 1, 0),
        unit(1, 0, 1, 0),
        unit(1, 2, 3, 0),
        unit(-3, 1, 0.5f, 0),
        unit(0.9f, 0.1f, 0, 0.001f),
        unit(0, 0.2f, -0.95f, 0.01f),
        unit(0.1f, 0.2f, 0.3f, 0.9f),
        unit(-0.5f, 0.4f, 0.3f, -0.6f),
        unit(0.3f, -0.7f, 0.2f, 0.1f),
    };
    // A deterministic spread over the sphere of unit quaternions.
    for (int i = 0; i < 40; ++i) {
        // The unrelated step sizes keep the components from moving together, and using i alone
        // makes a failure repeat on each run.
        float a = 0.61f * i, b = 1.37f * i + 0.2f, c = 2.11f * i + 0.5f;
        qs.push_back(unit(std::sin(a), std::cos(b), std::sin(c), std::cos(a + c)));
    }
    return qs;
}

// Use this where the sign of the result is open. Tests that care which of q and −q comes back call
// equals directly.
bool sameRotation(const eQuat& a, const eQuat& b, float eps) {
    return a.equals(b, eps) || a.equals(negated(b), eps);
}

TEST(QuatFromMatrix, RecoversTheQuaternionUpToSignIncludingHalfTurns) {
    for (const eQuat& q : sampleRotations()) {
        // The matrix is the same for q and −q, so the original sign cannot be recovered from it.
        eQuat back = eQuat::fromMatrix(eMatrix4::fromQuat(q));
        EXPECT_TRUE(sameRotation(back, q, 2e-6f))
            << "q (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ") gave (" << back.x << ", "
            << back.y << ", " << back.z << ", " << back.w << ")";
    }
}

TEST(QuatFromMatrix, ReadsNineFloatsRowByRow) {
    // A quarter turn about Z: rows (0, −1, 0), (1, 0, 0), (0, 0, 1).
    const float rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // With row vectors the first row is the image of (1, 0, 0), here (0, −1, 0). Reading the nine
    // floats by columns would give the opposite turn.
    eQuat q = eQuat::fromMatrix(rows);
    EXPECT_TRUE(sameRotation(q, eQuat::fromAxisAngle(0, 0, 1, PI / 2.0f), 1e-6f));
}

TEST(QuatSlerp, TakesTheShorterArcSoQAndMinusQGiveQ) {
    for (const eQuat& q : sampleRotations()) {
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            // q and −q have the dot product −1, so the second is flipped before mixing. Even at t
            // = 1 the result is q and not −q, which is why the plain comparison is used.
            EXPECT_TRUE(quatSlerp(q, negated(q), t).equals(q, 1e-6f)) << "t " << t;
            EXPECT_TRUE(quatNlerp(q, negated(q), t).equals(q, 1e-6f)) << "t " << t;
        }
    }
}

TEST(QuatSlerp, StartsAtTheNormalisedFirstQuaternion) {
    eQuat a(0.2f, 0.4f, 0.0f, 1.6f); // not unit
    eQuat b = eQuat::fromAxisAngle(0, 1, 0, 1.0f);
    eQuat expected = a;
    expected.normalize();
    // The comparison is exact: at t = 0 the second quaternion must contribute nothing at all, and
    // the first still has to be normalised.
    EXPECT_EQ(quatSlerp(a, b, 0.0f), expected);
}

TEST(QuatSlerp, InterpolatesTheAngleAlongTheShorterArc) {
    const eQuat a = eQuat::identity();
    const eQuat b = eQuat::fromAxisAngle(0, 0, 1, 1.2f);
    for (float t : {0.25f, 0.5f, 0.9f}) {
        // Equal steps of t are equal steps of angle: t = 0.25 of 1.2 radians is 0.3.
        eQuat expected = eQuat::fromAxisAngle(0, 0, 1, 1.2f * t);
        EXPECT_TRUE(quatSlerp(a, b, t).equals(expected, 1e-6f)) << t;
        // The same rotation written with the opposite sign still goes the short way.
        EXPECT_TRUE(sameRotation(quatSlerp(a, negated(b), t), expected, 1e-6f)) << t;
    }
    // Nearly equal rotations take the linear weights and still give a unit result.
    eQuat c = eQuat::fromAxisAngle(0, 0, 1, 1.2001f);
    // As quaternions the two are only 0.00005 radians apart. The cosine of that rounds to 1 in
    // float, which leaves no usable sine for the spherical weights.
    eQuat mid = quatSlerp(b, c, 0.5f);
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-6f);
    EXPECT_TRUE(mid.equals(eQuat::fromAxisAngle(0, 0, 1, 1.20005f), 1e-6f));
}

TEST(QuatNlerp, WeightsLinearlyAndNormalises) {
    const eQuat a = eQuat::identity();
    const eQuat b = eQuat::fromAxisAngle(1, 0, 0, PI / 2.0f);
    eQuat mid = quatNlerp(a, b, 0.5f);
    // Halfway between two unit quaternions the linear mix bisects the angle exactly, so a quarter
    // turn gives an eighth. At other inner values of t it would drift from the spherical result.
    EXPECT_TRUE(mid.equals(eQuat::fromAxisAngle(1, 0, 0, PI / 4.0f), 1e-6f));
    EXPECT_TRUE(sameRotation(quatNlerp(a, negated(b), 0.5f), mid, 1e-6f));
}

TEST(AxisAngle, MatrixMatchesTheQuaternionForm) {
    const ePoint3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, ePoint3(1, 2, -2).normalized()};
    for (const ePoint3& axis : axes) {
        for (float angle : {0.4f, -2.0f, PI}) {
            eMatrix4 fromAngle = eMatrix4::fromAxisAngle(axis, angle);
            eMatrix4 fromQuat = eMatrix4::fromQuat(eQuat::fromAxisAngle(axis, angle));
            // The tolerance of 0 applies to the last row: a pure rotation must carry no
            // translation at all.
            EXPECT_TRUE(fromAngle.equals(fromQuat, 1e-6f, 0.0f)) << angle;

            const ePoint3 p(0.5f, -1.0f, 2.0f);
            ePoint3 out;
            rotateAroundAxis(out, p, axis, angle);
            EXPECT_TRUE(out.equals(eQuat::fromAxisAngle(axis, angle).rotate(p), 1e-5f));
        }
    }
}

TEST(AxisAngle, SixteenBitFormDropsTheLowBitAndTheHighWord) {
    const ePoint3 axis(0, 0, 1);
    const eQuat quarter = eQuat::fromAxisAngle16(axis, 16384);
    EXPECT_TRUE(quarter.equals(eQuat::fromAxisAngle(axis, PI / 2.0f), 1e-6f));
    // 16,385 loses its low bit and becomes 16,384; 65,536 + 16,384 keeps just its low sixteen
    // bits, again 16,384. Both therefore match the quarter turn exactly.
    EXPECT_EQ(eQuat::fromAxisAngle16(axis, 16385), quarter);
    EXPECT_EQ(eQuat::fromAxisAngle16(axis, 65536 + 16384), quarter);
    EXPECT_EQ(eQuat::fromAxisAngle16(eRotation(axis, 16384)), quarter);
    // −16,384 reads as 49,152: three quarters of a turn, the same rotation as −90°.
    EXPECT_TRUE(
        sameRotation(eQuat::fromAxisAngle16(axis, -16384), eQuat::fromAxisAngle(axis, -PI / 2.0f), 1e-6f));
}

TEST(RotationFromQuat, AxisAndTruncatedSixteenBitAngle) {
    struct Case {
        eQuat q;
        ePoint3 axis;
        int angle;
    };
    // The half angle is truncated to an integer and then doubled: a half turn gives 16,383 · 2 =
    // 32,766, not 32,768. Without a vector part there is no axis to read, so Z stands in with
    // angle 0, for w = −1 as well. In the last case w exceeds 1, where acos would return NaN
    // unless the value is limited first.
    const Case cases[] = {
        {eQuat::identity(), {0, 0, 1}, 0},
        {eQuat(0, 0, 0, -1), {0, 0, 1}, 0},
        // acos(0) × 10430.378 falls just short of 16,384.
        {eQuat(1, 0, 0, 0), {1, 0, 0}, 32766},
        {eQuat(0, -2, 0, 0), {0, -1, 0}, 32766},
        // A rounding step beyond unit length must not break the conversion.
        {eQuat(0.001f, 0, 0, 1.0001f), {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        eRotation r = eRotation::fromQuat(c.q);
        EXPECT_EQ(r.axis, c.axis);
        EXPECT_EQ(r.angle, c.angle);
    }

    eRotation r = eRotation::fromQuat(eQuat::fromAxisAngle(ePoint3(0, 0.6f, 0.8f), 1.0f));
    EXPECT_TRUE(r.axis.equals(ePoint3(0, 0.6f, 0.8f), 1e-6f));
    // One radian is about 10,430.4 steps. Half of that truncates to 5,215 and doubles to 10,430;
    // the truncation loses less than one step, so the result is off by less than two.
    EXPECT_NEAR(r.angle, 1.0 * 65536.0 / (2.0 * M_PI), 2.0);
    EXPECT_EQ(r.angle % 2, 0);
}

TEST(RotationFromQuat, RotatesAVectorLikeItsQuaternion) {
    const eQuat q = eQuat::fromAxisAngle(ePoint3(0, 0.6f, 0.8f), 2.5f);
    eRotation r = eRotation::fromQuat(q);
    ePoint3 out;
    r.rotate(out, ePoint3(1, 2, 3));
    // Two lost steps are about 0.0002 radians, which moves a vector of length 3.74 by up to
    // 0.0007. A tolerance much below 1e-3 would fail.
    EXPECT_TRUE(out.equals(q.rotate(ePoint3(1, 2, 3)), 1e-3f));
}

TEST(Heading, YawInvertsFromHeadingAndLooksBackAlongD) {
    const ePoint3 dirs[] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-3, 4, 0}, {2, -0.5f, 0}, {-1, -1, 0}};
    for (const ePoint3& d : dirs) {
        // Yaw is atan2(d.x, d.y), so +Y is heading 0 and +X is a quarter turn. The length of d
        // does not matter.
        eQuat q = eQuat::fromHeading(d);
        // Equal up to a full turn: straight back may come out as −π.
        EXPECT_NEAR(std::remainder(quatYaw(q) - std::atan2(d.x, d.y), 2 * PI), 0.0f, 1e-6f);
        // A heading turns +Y onto d, so −Y ends up pointing backwards. lookAlong uses the opposite
        // convention and turns −Y onto its direction.
        EXPECT_TRUE(q.rotate(ePoint3(0, -1, 0)).equals(-d.normalized(), 1e-6f));
    }
    EXPECT_TRUE(eQuat::fromHeading(ePoint3(0, 5, 0)).equals(eQuat::identity(), 0.0f));
}

TEST(LookAlong, TurnsForwardOntoDAndKeepsUpUpward) {
    const ePoint3 dirs[] = {{0, -1, 0}, {1, 0, 0}, {3, 4, 0}, {1, 1, 1}, {-2, 0.5f, -3}, {0, 0.01f, -1}};
    for (const ePoint3& d : dirs) {
        eQuat q = eQuat::lookAlong(d);
        const ePoint3 dn = d.normalized();
        // Removes from world up its part along the view direction, leaving the nearest upward
        // vector at right angles to it. For (3, 4, 0) nothing is removed and up stays (0, 0, 1).
        ePoint3 expectedUp = ePoint3(0, 0, 1) - dn * dn.z;
        expectedUp.normalize();
        EXPECT_TRUE(q.rotate(ePoint3(0, -1, 0)).equals(dn, 1e-5f));
        EXPECT_TRUE(q.rotate(ePoint3(0, 0, 1)).equals(expectedUp, 1e-5f));
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
}

TEST(LookAlong, StraightUpOrDownStillGivesARotation) {
    for (const ePoint3& d : {ePoint3(0, 0, 1), ePoint3(0, 0, -3)}) {
        eQuat q = eQuat::lookAlong(d);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
        EXPECT_TRUE(q.rotate(ePoint3(0, -1, 0)).equals(d.normalized(), 1e-6f));
        // Looking along Z, the projection of world up vanishes and cannot be normalised. +Y takes
        // its place, for up and down alike.
        EXPECT_TRUE(q.rotate(ePoint3(0, 0, 1)).equals(ePoint3(0, 1, 0), 1e-6f));
    }
}

// The order travels in the struct: it must be set before the call, because eulerFromMatrix reads
// it to decide which axes the three angles belong to.
eEuler eulerOf(const eQuat& q, std::uint32_t order) {
    eEuler e{0, 0, 0, order};
    eulerFromMatrix(e, eMatrix4::fromQuat(q));
    return e;
}

TEST(EulerFromMatrix, OrderNinetySevenOfTheIdentityIsZero) {
    eEuler e = eulerOf(eQuat::identity(), EULER_ORDER_YXZ_NEGATED);
    // Equality treats −0 and 0 as the same, so negating a zero angle does not disturb these
    // checks.
    EXPECT_EQ(e.a0, 0.0f);
    EXPECT_EQ(e.a1, 0.0f);
    EXPECT_EQ(e.a2, 0.0f);
    EXPECT_EQ(e.order, 97u);
}

TEST(EulerFromMatrix, OrderNinetySevenGivesNegatedYXZAngles) {
    const ePoint3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    struct Case {
        ePoint3 axis;
        float angle;
        float a0, a1, a2;
    };
    const Case cases[] = {
        {Y, 0.4f, -0.4f, 0, 0},
        {X, -0.7f, 0, 0.7f, 0},
        {Z, 1.3f, 0, 0, -1.3f},
        {Z, -2.8f, 0, 0, 2.8f},
    };
    // The angles come out as Y, X, Z in that order, each with its sign reversed. The turn of −2.8
    // about Z shows that the last angle covers more than a quarter turn either way.
    for (const Case& c : cases) {
        eEuler e = eulerOf(eQuat::fromAxisAngle(c.axis, c.angle), 97);
        EXPECT_NEAR(e.a0, c.a0, 1e-6f);
        EXPECT_NEAR(e.a1, c.a1, 1e-6f);
        EXPECT_NEAR(e.a2, c.a2, 1e-6f);
    }

    // A combined rotation: first about Y, then X, then Z (row vectors).
    const float ay = 0.3f, ax = -0.5f, az = 1.1f;
    // The middle angle of −0.5 stays well away from ±π/2, where the first and last axes line up
    // and the separate angles could no longer be recovered.
    eQuat q = eQuat::fromAxisAngle(Y, ay) * eQuat::fromAxisAngle(X, ax) * eQuat::fromAxisAngle(Z, az);
    eEuler e = eulerOf(q, 97);
    EXPECT_NEAR(e.a0, -ay, 1e-5f);
    EXPECT_NEAR(e.a1, -ax, 1e-5f);
    EXPECT_NEAR(e.a2, -az, 1e-5f);
}

TEST(EulerFromMatrix, RepeatedAxisFormSwapsFirstAndLast) {
    // i = z, j = x, k = y with bit 8: a turn about z alone lands in the last angle.
    const std::uint32_t order = 0x100 | 2 | (0 << 2) | (1 << 4);
    // With a middle angle of 0 the first and last turns share the Z axis, so the matrix fixes just
    // their sum. The whole −0.6 is expected in the last angle because the two are exchanged at the
    // end.
    eEuler e = eulerOf(eQuat::fromAxisAngle(0, 0, 1, 0.6f), order);
    EXPECT_NEAR(e.a0, 0.0f, 1e-6f);
    EXPECT_NEAR(e.a1, 0.0f, 1e-6f);
    EXPECT_NEAR(e.a2, -0.6f, 1e-6f);
}

} // namespace
