// The numbers the care screens compute from their inputs alone: the heart gauge, the ray through
// the pointer (and the inputs it refuses), the stroke quality over the pointer samples, the heart
// flight curve and the catcher's pie fill.
#include "engine/window/window.h"
#include "game/screens/care_support.h"
#include "game/screens/horse_catcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The gauge follows one clamped fraction: crop is value / 100 held to 0..1, and the top edge moves
// down by 90 times the crop. A value of 37.5 gives crop 0.375 and top 33.75.
TEST(HeartGauge, CropsAndLiftsByTheNeed) {
    struct Case {
        float value, crop, top;
    };
    // 120 and -20 lie past the two ends and give the same gauge as 100 and 0. NaN has to come out
    // as an empty gauge, since a plain comparison-based clamp could let it through into the
    // drawing coordinates.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},    {37.5f, 0.375f, 33.75f}, {100.0f, 1.0f, 90.0f},
        {120.0f, 1.0f, 90.0f}, {-20.0f, 0.0f, 0.0f},    {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        eHeartGauge gauge = heartGaugeFor(c.value);
        EXPECT_FLOAT_EQ(gauge.crop, c.crop) << c.value;
        EXPECT_FLOAT_EQ(gauge.leftTop.x, 0.0f) << c.value;
        EXPECT_FLOAT_EQ(gauge.leftTop.y, c.top) << c.value;
    }
}

// A camera at the origin looking along +y with z up and x right; 90 degrees make k = 0.5.
eCareCamera camera(float fov = 90.0f) {
    eCareCamera c;
    c.position = ePoint3(0.0f, 0.0f, 0.0f);
    c.forward = ePoint3(0.0f, 1.0f, 0.0f);
    c.up = ePoint3(0.0f, 0.0f, 1.0f);
    c.right = ePoint3(1.0f, 0.0f, 0.0f);
    c.fov = fov;
    return c;
}

// The direction is not normalised: its forward part is k = 0.5, so a range of 400 reaches only 200
// units ahead. For the pointer (0, 0) the end is (10 - 266.67, -20 + 200, 30 + 200) = (-256.67,
// 180, 230).
TEST(PointerRay, RunsFromTheCameraThroughThePointerShiftedByTenTimesTheVelocity) {
    struct Case {
        float px, py;
        ePoint3 direction;
    };
    const float aspect = 4.0f / 3.0f;
    // The sideways reach is k widened by the aspect, 0.5 · 4/3 = 0.667, while the vertical reach
    // stays 0.5.
    const float half = 0.5f * aspect;
    // Pointer y grows downwards while z grows upwards, so py = 0 belongs to +0.5 in z and py = 1
    // to -0.5.
    const Case cases[] = {
        {0.5f, 0.5f, {0.0f, 0.5f, 0.0f}},  {0.0f, 0.0f, {-half, 0.5f, 0.5f}},
        {1.0f, 0.0f, {half, 0.5f, 0.5f}},  {0.0f, 1.0f, {-half, 0.5f, -0.5f}},
        {1.0f, 1.0f, {half, 0.5f, -0.5f}},
    };
    // Three different components with mixed signs make a swapped axis or a lost sign show up in
    // the start point, which is ten times this: (10, -20, 30).
    const ePoint3 velocity(1.0f, -2.0f, 3.0f);
    for (const Case& c : cases) {
        eCareRay ray;
        ASSERT_TRUE(pointerRay(camera(), aspect, ePoint2(c.px, c.py), velocity, 400.0f, ray));
        EXPECT_FLOAT_EQ(ray.start.x, 10.0f);
        EXPECT_FLOAT_EQ(ray.start.y, -20.0f);
        EXPECT_FLOAT_EQ(ray.start.z, 30.0f);
        EXPECT_NEAR(ray.end.x, 10.0f + 400.0f * c.direction.x, 1e-3f) << c.px << "," << c.py;
        EXPECT_NEAR(ray.end.y, -20.0f + 400.0f * c.direction.y, 1e-3f) << c.px << "," << c.py;
        EXPECT_NEAR(ray.end.z, 30.0f + 400.0f * c.direction.z, 1e-3f) << c.px << "," << c.py;
    }
}

// The refusal is reported by the return value, so a caller must check it before using the ray.
TEST(PointerRay, IsNotCastFromADegenerateViewOrANonFinitePointer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float fov;
        ePoint2 pointer;
        ePoint3 velocity;
    };
    // Each row spoils a single input. The first four have a good pointer and velocity with an
    // unusable field of view, and the last three keep 60 degrees and put one non-finite number in
    // the pointer or the velocity.
    const Case cases[] = {
        {0.0f, {0.5f, 0.5f}, {0, 0, 0}},    {180.0f, {0.5f, 0.5f}, {0, 0, 0}},
        {-30.0f, {0.5f, 0.5f}, {0, 0, 0}},  {nan, {0.5f, 0.5f}, {0, 0, 0}},
        {60.0f, {nan, 0.5f}, {0, 0, 0}},    {60.0f, {0.5f, inf}, {0, 0, 0}},
        {60.0f, {0.5f, 0.5f}, {inf, 0, 0}},
    };
    for (const Case& c : cases) {
        eCareRay ray;
        EXPECT_FALSE(pointerRay(camera(c.fov), 1.0f, c.pointer, c.velocity, 400.0f, ray)) << c.fov;
    }
}

TEST(StrokeQuality, SumsTheStepsOverCountTimesInterval) {
    // An empty list must yield 0 rather than a division by count times interval, which would be
    // zero here.
    eArray<ePoint2> samples;
    EXPECT_FLOAT_EQ(strokeQuality(samples, 10.0f), 0.0f);
    for (int i = 0; i < 6; ++i)
        addPointerSample(samples, ePoint2(60.0f * float(i), 100.0f));
    // Five steps of 60 over six samples of interval 10.
    EXPECT_FLOAT_EQ(strokeQuality(samples, 10.0f), 5.0f);
    // Six equal points have no distance between them, so a resting pointer scores 0 however many
    // samples it has.
    eArray<ePoint2> still;
    for (int i = 0; i < 6; ++i)
        addPointerSample(still, ePoint2(100.0f, 100.0f));
    EXPECT_FLOAT_EQ(strokeQuality(still, 10.0f), 0.0f);
}

// Nine points go in with x from 0 to 8. The three oldest drop out and the rest keep their order,
// oldest first, so index 0 holds 3 and index 5 holds 8.
TEST(StrokeQuality, KeepsTheSixNewestSamples) {
    eArray<ePoint2> samples;
    for (int i = 0; i < 9; ++i)
        addPointerSample(samples, ePoint2(float(i), 0.0f));
    // This has to be fatal, because the lines below index up to 5 and would read past a shorter
    // array.
    ASSERT_EQ(samples.count(), MAX_POINTER_SAMPLES);
    EXPECT_FLOAT_EQ(samples[0].x, 3.0f);
    EXPECT_FLOAT_EQ(samples[5].x, 8.0f);
}

TEST(HeartCurve, TheDefaultGroomingCurveOnA4To3DisplayEndsAtX150AtT1) {
    // The curve meets its first point at t = 0 and its last at t = 1. The scale of 0.75 applies to
    // x alone: 200 becomes 150, while y stays at 150.
    eHeartCurve curve{{ePoint2(0, 0), ePoint2(50, 200), ePoint2(150, 50), ePoint2(200, 150)}};
    ePoint2 end = heartCurvePoint(curve, 0.75f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(end.x, 150.0f);
    EXPECT_FLOAT_EQ(end.y, 150.0f);
    ePoint2 start = heartCurvePoint(curve, 0.75f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(start.x, 0.0f);
    EXPECT_FLOAT_EQ(start.y, 0.0f);
}

TEST(HeartCurve, TheScaleFollowsTheDisplayAspect) {
    struct Case {
        int numerator, denominator;
        float scale;
    };
    // The scale is the aspect relative to 16:9, for instance (16 / 10) · (9 / 16) = 0.9.
    const Case cases[] = {{4, 3, 0.75f}, {16, 10, 0.9f}, {16, 9, 1.0f}};
    for (const Case& c : cases) {
        setAspectRatio(c.numerator, c.denominator);
        EXPECT_FLOAT_EQ(heartCurveScale(), c.scale) << c.numerator << ":" << c.denominator;
    }
    // The aspect ratio is shared state that outlives the test, and the last case leaves it at
    // 16:9.
    setAspectRatio(4, 3);
}

// The area the strips cover (each strip's two triangles).
float stripArea(const eArray<eCatcherPieStrip>& strips) {
    // Half the absolute cross product of two edges, so the winding of the vertices does not
    // matter.
    auto triangle = [](const ePoint2& a, const ePoint2& b, const ePoint2& c) {
        return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    };
    // Areas are simply added up, so strips that overlapped would count twice and exceed the
    // expected total.
    float area = 0.0f;
    for (const eCatcherPieStrip& s : strips)
        area +=
            triangle(s.vertex[0], s.vertex[1], s.vertex[2]) + triangle(s.vertex[1], s.vertex[2], s.vertex[3]);
    return area;
}

// Progress is a percentage of the full turn: 25 fills the upper right quarter, 50 · 50 = 2500. At
// 12.5 the expected 883.9 is 0.5 · 50 · 50 · sin 45°, a triangle with two sides of 50 from the
// centre. Zero still gives one strip, but without area, whereas values outside 0..100 give none at
// all.
TEST(CatcherPie, FillsClockwiseFromTheTopByTheProgress) {
    struct Case {
        float progress;
        int strips;
        float area;
    };
    // A 100 x 100 gauge: the fill is the square cut by the ray at the progress's angle.
    const Case cases[] = {
        {0.0f, 1, 0.0f},     {12.5f, 1, 883.9f},    {25.0f, 2, 2500.0f}, {50.0f, 3, 5000.0f},
        {75.0f, 5, 7500.0f}, {100.0f, 7, 10000.0f}, {100.5f, 0, 0.0f},   {-1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        eArray<eCatcherPieStrip> strips =
            catcherPieStrips(ePoint2(10.0f, 20.0f), ePoint2(100.0f, 100.0f), c.progress);
        EXPECT_EQ(strips.count(), c.strips) << c.progress;
        EXPECT_NEAR(stripArea(strips), c.area, 1.0f) << c.progress;
    }
    // The area alone cannot tell right from left. The gauge starts at x = 10 and is 100 wide, so
    // its centre line is x = 60 and no vertex may lie left of it.
    eArray<eCatcherPieStrip> half = catcherPieStrips(ePoint2(10.0f, 20.0f), ePoint2(100.0f, 100.0f), 50.0f);
    for (const eCatcherPieStrip& s : half)
        for (const ePoint2& v : s.vertex)
            EXPECT_GE(v.x, 60.0f - 1e-3f) << "50 fills the right half only";
    // NaN fails every ordered comparison, so it needs its own check next to the out-of-range
    // values above.
    EXPECT_EQ(catcherPieStrips(ePoint2(0, 0), ePoint2(100, 100), std::nanf("")).count(), 0);
}

} // namespace
