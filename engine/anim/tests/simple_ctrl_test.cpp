/*
 * Checks controllers that hold evenly spaced samples instead of keys with times: points, and
 * rotations kept as packed quaternions. A frame is turned into a position among the samples by the
 * start of the range and the step, and the two neighbours are blended. The tests cover frames
 * inside and outside the range, when a controller counts as animated, the byte layout in an
 * archive, and the dump.
 */
#include "engine/anim/simple_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "lang/math/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>

namespace {

class SimpleCtrl : public AnimClassesTest {};

constexpr float PI = 3.14159265f;

eSimplePoint3Ctrl* pointRamp() {
    auto* ctrl = new eSimplePoint3Ctrl;
    // Range, step and sample count must agree: three samples five frames apart from 10 lie at 10,
    // 15 and 20, the end of the range.
    ctrl->setRange(10.0f, 20.0f);
    ctrl->setStep(5);
    for (float x : {0.0f, 5.0f, 10.0f})
        ctrl->addSample(ePoint3(x, 0.0f, 0.0f));
    return ctrl;
}

ePackedQuat turnAboutZ(float degrees) {
    return ePackedQuat::pack(eQuat::fromAxisAngle(ePoint3(0, 0, 1), degrees * PI / 180.0f));
}

TEST_F(SimpleCtrl, PointsBlendBetweenSamplesAndHoldOutsideTheRange) {
    eRef<eSimplePoint3Ctrl> ctrl(pointRamp());
    // Frame 12.5 is (12.5 - 10) / 5 = 0.5 steps in, halfway between 0 and 5. Frames outside the
    // range take the nearest end, and NaN, which compares false with any number, is expected at
    // the last sample.
    struct Case {
        float frame, x;
    } cases[] = {{12.5f, 2.5f},  {5.0f, 0.0f},   {10.0f, 0.0f},         {17.5f, 7.5f},
                 {20.0f, 10.0f}, {25.0f, 10.0f}, {std::nanf(""), 10.0f}};
    for (const Case& c : cases) {
        const ePoint3 p = ctrl->evaluate(c.frame);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.frame;
        EXPECT_EQ(p.y, 0.0f);
    }
    // A zero step from a damaged archive lands on the last sample rather than dividing into a fault.
    ctrl->setStep(0);
    // With the step of 5 this frame would give x = 1.
    EXPECT_EQ(ctrl->evaluate(11.0f).x, 10.0f);
}

TEST_F(SimpleCtrl, RotationsSlerpBetweenSamplesAlongTheShorterArc) {
    eRef<eSimpleRotationCtrl> ctrl(new eSimpleRotationCtrl);
    ctrl->setRange(0.0f, 2.0f);
    ctrl->addSample(turnAboutZ(0.0f));
    ctrl->addSample(turnAboutZ(90.0f));
    // No step was set, and frame 0.5 still lands midway between the two samples, so the default
    // step is one frame.
    const eQuat half = ctrl->evaluate(0.5f);
    const eQuat expected = eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 4);
    EXPECT_NEAR(half.z, expected.z, 1e-4f);
    EXPECT_NEAR(half.w, expected.w, 1e-4f);
    // Past the end the last sample comes back just as it unpacks, without a blend, so exact
    // equality holds.
    EXPECT_EQ(ctrl->evaluate(7.0f), ctrl->samples()[1].unpack());

    eRef<eSimpleRotationCtrl> single(new eSimpleRotationCtrl);
    single->addSample(turnAboutZ(30.0f));
    for (float frame : {-5.0f, 0.0f, 3.5f, 1000.0f})
        EXPECT_EQ(single->evaluate(frame), single->samples()[0].unpack()) << frame;
    EXPECT_FALSE(single->isAnimated());
}

TEST_F(SimpleCtrl, AnimatedOnlyBeyondATenthOfADegreeOrAUnit) {
    struct Case {
        const char* what;
        float degrees;
        bool animated;
    } turns[] = {{"0.05 degrees", 0.05f, false}, {"0.2 degrees", 0.2f, true}, {"90 degrees", 90.0f, true}};
    for (const Case& c : turns) {
        eRef<eSimpleRotationCtrl> ctrl(new eSimpleRotationCtrl);
        ctrl->addSample(turnAboutZ(10.0f));
        // Packing is fine enough for this: 0.05 degrees still moves z by about 14 steps of the
        // 16-bit scale.
        ctrl->addSample(turnAboutZ(10.0f + c.degrees));
        EXPECT_EQ(ctrl->isAnimated(), c.animated) << c.what;
    }
    // Both samples turn by 10 degrees, but about different axes, so comparing the angles alone
    // would miss the movement.
    eRef<eSimpleRotationCtrl> otherAxis(new eSimpleRotationCtrl);
    otherAxis->addSample(turnAboutZ(10.0f));
    otherAxis->addSample(ePackedQuat::pack(eQuat::fromAxisAngle(ePoint3(1, 0, 0), 10.0f * PI / 180.0f)));
    EXPECT_TRUE(otherAxis->isAnimated());

    // The limit is exclusive: a distance of exactly 0.1 is still at rest. (0.06, 0.07, 0) is about
    // 0.092 long and rests too, although its components add up to 0.13.
    struct PointCase {
        ePoint3 second;
        bool animated;
    } points[] = {
        {ePoint3(0.1f, 0, 0), false}, {ePoint3(0.06f, 0.07f, 0.0f), false}, {ePoint3(0, 0, 0.11f), true}};
    for (const PointCase& c : points) {
        eRef<eSimplePoint3Ctrl> ctrl(new eSimplePoint3Ctrl);
        ctrl->addSample(ePoint3(0, 0, 0));
        ctrl->addSample(c.second);
        EXPECT_EQ(ctrl->isAnimated(), c.animated) << c.second.x << " " << c.second.y << " " << c.second.z;
    }
}

TEST_F(SimpleCtrl, ArchivesRangeSamplesAndStepInTheirOrder) {
    eRef<eSimpleRotationCtrl> rotation(new eSimpleRotationCtrl);
    rotation->setRange(1.0f, 3.0f);
    rotation->setStep(2);
    // These are not unit quaternions. They show that the packed integers travel unchanged,
    // including a negative value and both ends of the int16 range.
    rotation->addSample(ePackedQuat{1, -2, 3, 32767});
    rotation->addSample(ePackedQuat{-32768, 0, 0, 5});
    eRef<eSimpleRotationCtrl> back = roundTrip(rotation.get(), 150);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rangeStart(), 1.0f);
    EXPECT_EQ(back->rangeEnd(), 3.0f);
    EXPECT_EQ(back->step(), 2);
    ASSERT_EQ(back->samples().count(), 2);
    EXPECT_EQ(back->samples()[1], (ePackedQuat{-32768, 0, 0, 5}));

    // The bytes after the object header: range, count, the packed components as they are, step.
    const std::vector<std::uint8_t> bytes = archiveBytes(rotation.get(), 150);
    // Starts at the count, low byte first: 2, then eight int16 values, then the step 2. -2 appears
    // as FE FF and -32768 as 00 80.
    const std::uint8_t tail[] = {2, 0,    0, 0, 1, 0, 0xFE, 0xFF, 3, 0, 0xFF, 0x7F,
                                 0, 0x80, 0, 0, 0, 0, 5,    0,    2, 0, 0,    0};
    // Searching for the run of bytes keeps the test independent of the length of the header before
    // it.
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(tail), std::end(tail));
    EXPECT_NE(found, bytes.end());

    eRef<eSimplePoint3Ctrl> ramp(pointRamp());
    eRef<eSimplePoint3Ctrl> points = roundTrip(ramp.get(), 150);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->step(), 5);
    EXPECT_EQ(points->evaluate(12.5f).x, 2.5f);
}

TEST_F(SimpleCtrl, DumpsHeaderMemoryAndSamples) {
    eRef<eSimplePoint3Ctrl> points(pointRamp());
    // The dump reports memory, so the samples move into an array made for exactly three; the spare
    // room addSample may leave would change the figure. 68 bytes / 1024 = 0.06640625, which the
    // stream prints as 0.0664062.
    eArray<ePoint3> exact(3, 3);
    for (int i = 0; i < 3; ++i)
        exact[i] = points->samples()[i];
    points->setSamples(std::move(exact));
    std::ostringstream os;
    points->dump(os, 2);
    const std::string text = os.str();
    EXPECT_NE(text.find("  [eSimplePoint3Ctrl]  3 keys, step: 5, range: (10, 20), memory usage: ~"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("0.0664062 kB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      #1: (5, 0, 0)\n"), std::string::npos) << text;

    eRef<eSimpleRotationCtrl> rotation(new eSimpleRotationCtrl);
    rotation->addSample(turnAboutZ(90.0f));
    std::ostringstream rot;
    rotation->dump(rot, 0);
    // Rotations are dumped as an axis and an angle in degrees, unlike the packed integers they are
    // stored as. Sample lines stand four spaces further in than the header.
    EXPECT_NE(rot.str().find("    #0: ((0, 0, 1), 90)\n"), std::string::npos) << rot.str();
}

} // namespace
