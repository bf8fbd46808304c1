/*
 * Pins the scalar helpers on inputs where an equivalent-looking rewrite would change the result:
 * signed zeros, a minimum above the maximum, NaN and values on the edge of a dead zone.
 */
#include "lang/math/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Scalar, MinFloatTakesTheSecondOnTies) {
    EXPECT_EQ(minFloat(1, 2), 1.0f);
    EXPECT_EQ(minFloat(3, -2), -2.0f);
    EXPECT_TRUE(std::signbit(minFloat(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(minFloat(-0.0f, 0.0f)));
}

TEST(Scalar, ClampChecksTheMinimumFirst) {
    // With min 2 and max 1, the value 1.5 is already below the minimum and gives 2, while 3 passes
    // that check and is then cut to the maximum, 1.
    const float cases[][4] = {
        // value, min, max, expected
        {5, 0, 1, 1},  {0.5f, 0, 1, 0.5f}, {-3, 0, 1, 0},
        {-1, 2, 1, 2}, {1.5f, 2, 1, 2},    {3, 2, 1, 1}, // min above max
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp(c[0], c[1], c[2]), c[3]) << c[0] << " in [" << c[1] << ", " << c[2] << "]";
        EXPECT_EQ(clampFloat(c[0], c[1], c[2]), c[3]);
    }
}

TEST(Scalar, ClampAbsAndSigns) {
    EXPECT_EQ(clampAbsFloat(5, 2), 2.0f);
    EXPECT_EQ(clampAbsFloat(-5, 2), -2.0f);
    EXPECT_EQ(clampAbsFloat(-1.5f, 2), -1.5f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is neither above nor below zero, so it falls through to 0.
    const float signs[][2] = {{3, 1}, {-0.001f, -1}, {0.0f, 0}, {-0.0f, 0}, {nan, 0}};
    for (const auto& s : signs) {
        EXPECT_EQ(signFloat(s[0]), s[1]) << s[0];
    }

    // The edge lies outside the zone: 0.2 in a zone of 0.2 gives 1. With a zone of 0 even zero
    // counts as outside, and both signed zeros give 1.
    const float dead[][3] = {
        // x, dz, expected
        {0.1f, 0.2f, 0}, {-0.1f, 0.2f, 0}, {0.2f, 0.2f, 1}, {-0.3f, 0.2f, -1}, {0, 0, 1}, {-0.0f, 0, 1},
    };
    for (const auto& d : dead) {
        EXPECT_EQ(deadZoneSign(d[0], d[1]), d[2]) << d[0] << " zone " << d[1];
    }
}

} // namespace
