/*
 * Pins scalar and vector helpers: a random float drawn from a global seed, easing curves, a dead
 * zone, angle wrapping, heading and elevation, rotation about z and field-of-view scaling. Many
 * cases sit on edges where rounding, a zero divisor or a missing direction would give a wrong or
 * non-finite result. Only the random tests touch shared state, and their fixture puts it back.
 */
#include "lang/math/geometry.h"
#include "lang/math/quat.h"
#include "lang/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr float PI = 3.14159265358979f;

class RandFloat : public ::testing::Test {
protected:
    void SetUp() override { saved = randomSeed; }
    void TearDown() override { randomSeed = saved; }
    std::uint32_t saved = 0;
};

TEST_F(RandFloat, AdvancesTheSharedSeedByOneStep) {
    randomSeed = 18;
    float u = randFloat();
    EXPECT_EQ(randomSeed, 6383245u);
    // The result is the new seed divided by 2^32, here 6383245 / 4294967296.
    EXPECT_EQ(u, static_cast<float>(6383245.0 / 4294967296.0));
    EXPECT_NEAR(u, 0.0014862f, 1e-7f);
}

TEST_F(RandFloat, ExtremeSeedsGiveExactlyZeroAndOne) {
    // Seeds chosen so that one step lands on the named new seed.
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
        float expected;
    };
    // Floats just below 2^32 lie 256 apart. 2^32 - 128 is halfway and rounds up to 2^32, while
    // 2^32 - 129 rounds down, so callers must expect exactly 1 as a result.
    const Case cases[] = {
        {3887973612u, 4294967295u, 1.0f},       // 2^32 - 1
        {3352841153u, 4294967168u, 1.0f},       // 2^32 - 128 rounds up to 1
        {237312620u, 4294967167u, 0.99999994f}, // one below stays below 1
        {2708534849u, 0u, 0.0f},
    };
    for (const Case& c : cases) {
        randomSeed = c.before;
        float u = randFloat();
        EXPECT_EQ(randomSeed, c.after);
        EXPECT_EQ(u, c.expected) << "new seed " << c.after;
    }
}

TEST(EaseInOut, HalfAndHalfIsTwoTSquaredThenMirrored) {
    EXPECT_FLOAT_EQ(easeInOut(0.25f, 0.5f, 0.5f), 0.125f);
    EXPECT_FLOAT_EQ(easeInOut(0.4f, 0.5f, 0.5f), 2.0f * 0.4f * 0.4f);
    EXPECT_FLOAT_EQ(easeInOut(0.75f, 0.5f, 0.5f), 0.875f);
    // Uses the half-and-half curve: 10 + 10 * 0.125.
    EXPECT_FLOAT_EQ(smoothLerp(10.0f, 20.0f, 0.25f), 11.25f);
}

TEST(EaseInOut, NoRampsIsIdentity) {
    for (float t : {0.0f, 0.1f, 0.5f, 0.93f, 1.0f}) {
        EXPECT_EQ(easeInOut(t, 0.0f, 0.0f), t);
    }
}

TEST(EaseInOut, OversizedRampsAreScaledDownTogether) {
    for (float t : {0.1f, 0.5f, 0.66f, 0.7f, 0.9f}) {
        // 0.8 and 0.4 add up to 1.2, so each is divided by 1.2, giving 2/3 and 1/3.
        EXPECT_NEAR(easeInOut(t, 0.8f, 0.4f), easeInOut(t, 2.0f / 3.0f, 1.0f / 3.0f), 1e-6f) << t;
    }
}

TEST(EaseInOut, RunsFromZeroToOneContinuouslyAcrossTheRamps) {
    const float ramps[][2] = {{0.2f, 0.3f}, {0.5f, 0.5f}, {0.1f, 0.0f}, {0.0f, 0.4f}, {0.7f, 0.7f}};
    for (const auto& r : ramps) {
        float a = r[0], b = r[1];
        EXPECT_NEAR(easeInOut(0.0f, a, b), 0.0f, 1e-6f);
        EXPECT_NEAR(easeInOut(1.0f, a, b), 1.0f, 1e-6f);
        float previous = 0.0f;
        for (int i = 1; i <= 200; ++i) {
            float t = i / 200.0f;
            float v = easeInOut(t, a, b);
            EXPECT_GE(v, previous) << "a " << a << " b " << b << " t " << t;
            // With two half ramps the slope peaks at 2, or 0.01 per step of 1/200, so 0.02 leaves
            // room for rounding but catches a break in the curve.
            EXPECT_LE(v - previous, 0.02f) << "jump at t " << t << " for a " << a << " b " << b;
            previous = v;
        }
    }
}

TEST(EaseOutPow, ReachesOneAtAndBeyondTheEnd) {
    EXPECT_FLOAT_EQ(easeOutPow(0.5f, 2.0f), 0.75f);
    EXPECT_FLOAT_EQ(easeOutPow(0.0f, 3.0f), 0.0f);
    EXPECT_EQ(easeOutPow(1.0f, 0.5f), 1.0f);
    EXPECT_EQ(easeOutPow(2.5f, 0.5f), 1.0f); // (1 − t)^p would be NaN here
}

TEST(ApplyDeadZone, CutsTheZoneAndRescalesTheRest) {
    // Past the edge the result is (|v| - zone) / (1 - zone) with the sign of v, so 0.6 in zone 0.2
    // gives 0.4 / 0.8 = 0.5 and the output starts from 0 without a jump. Non-finite input gives 0.
    const float cases[][3] = {
        {0.2f, 0.2f, 0.0f},
        {0.1f, 0.2f, 0.0f},
        {-0.2f, 0.2f, 0.0f},
        {1.0f, 0.2f, 1.0f},
        {-1.0f, 0.2f, -1.0f},
        {0.6f, 0.2f, 0.5f},
        {-0.6f, 0.2f, -0.5f},
        // A zone of 1 or more would divide by zero or flip the sign.
        {1.0f, 1.0f, 0.0f},
        {1.2f, 1.0f, 1.0f},
        {-1.2f, 1.0f, -1.0f},
        {2.0f, 1.5f, 1.0f},
        {1.2f, 1.5f, 0.0f},
        {INFINITY, 0.1f, 0.0f},
        {NAN, 0.1f, 0.0f},
        {0.5f, NAN, 0.0f},
        {0.5f, INFINITY, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(applyDeadZone(c[0], c[1]), c[2]) << c[0] << " in zone " << c[1];
    }
}

TEST(WrapAngle, CorrectsOnceByAFullTurn) {
    // The range is half-open: PI maps to -PI, and -PI stays.
    EXPECT_EQ(wrapAngle(PI), -PI);
    EXPECT_EQ(wrapAngle(-PI), -PI);
    EXPECT_NEAR(wrapAngle(-3.0f * PI), -PI, 1e-6f);
    EXPECT_NEAR(wrapAngle(1.5f * PI), -0.5f * PI, 1e-6f);
    EXPECT_EQ(wrapAngle(0.25f), 0.25f);
    // Only one correction: far values stay outside the range.
    EXPECT_NEAR(wrapAngle(-5.0f * PI), -3.0f * PI, 1e-5f);
    EXPECT_NEAR(wrapAngle(4.0f * PI), 2.0f * PI, 1e-5f);
}

TEST(Angles, HeadingElevationAndAngleBetween) {
    EXPECT_FLOAT_EQ(headingAngle2D(ePoint3(0.0f, 2.0f, 9.0f)), PI / 2.0f);
    // The (x, y) length is 5 and z is 5, hence 45 degrees.
    EXPECT_FLOAT_EQ(elevationAngle(ePoint3(3.0f, 4.0f, 5.0f)), PI / 4.0f);

    struct Case {
        ePoint3 a, b;
        float expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 3, 7}, PI / 2.0f}, {{2, 2, 0}, {-1, -1, 5}, PI}, // cosine rounds to −1 or below
        {{1, 1, 0}, {3, 3, -1}, 0.0f},     {{0, 0, 4}, {1, 0, 0}, 0.0f}, // no (x, y) part
        {{1, 0, 0}, {1, 1, 0}, PI / 4.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(angleBetween2D(c.a, c.b), c.expected, 1e-6f);
    }
}

TEST(SetElevation, KeepsTheHeadingAndMakesAUnitVector) {
    ePoint3 v(3.0f, 4.0f, 7.0f);
    setElevation(v, 0.0f);
    EXPECT_TRUE(v.equals(ePoint3(0.6f, 0.8f, 0.0f), 1e-6f));

    v = ePoint3(30.0f, 40.0f, -2.0f);
    setElevation(v, PI / 6.0f);
    // The old length and z are dropped: the unit heading (0.6, 0.8) is scaled by the cosine, and z
    // becomes the sine, 0.5.
    float c = std::cos(PI / 6.0f);
    EXPECT_TRUE(v.equals(ePoint3(0.6f * c, 0.8f * c, 0.5f), 1e-6f));

    v = ePoint3(0.0f, 0.0f, 5.0f);
    setElevation(v, 0.3f);
    // A vertical vector has no heading to keep, so only z is set and the result is not of unit
    // length.
    EXPECT_EQ(v, ePoint3(0.0f, 0.0f, std::sin(0.3f)));
}

TEST(RotateAroundZ, AgreesWithTheQuaternionAboutZAndMayWorkInPlace) {
    const ePoint3 v(1.5f, -2.0f, 0.75f);
    for (float angle : {0.3f, -1.2f, 2.9f}) {
        ePoint3 out;
        rotateAroundZ(out, v, angle);
        EXPECT_TRUE(out.equals(eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, angle).rotate(v), 1e-5f)) << angle;
        ePoint3 same = v;
        // Source and destination are the same object, so x must not be overwritten before y has
        // been computed from it.
        rotateAroundZ(same, same, angle);
        EXPECT_EQ(same, out);
    }
}

TEST(FieldOfView, ScalesTheTangentOfTheHalfAngle) {
    // The tangent of 45 degrees is 1; scaled by 1/sqrt(3) it is that of 30 degrees, and doubling
    // gives 60.
    EXPECT_FLOAT_EQ(scaleFovByFactor(PI / 2.0f, 1.0f / std::sqrt(3.0f)), PI / 3.0f);
    EXPECT_FLOAT_EQ(divideFovByFactor(PI / 2.0f, std::sqrt(3.0f)), PI / 3.0f);
    EXPECT_NEAR(divideFovByFactor(scaleFovByFactor(1.1f, 1.7f), 1.7f), 1.1f, 1e-6f);
}

} // namespace
