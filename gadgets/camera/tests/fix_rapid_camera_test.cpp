/*
 * Checks how an animation frame is kept from landing inside a camera cut. First the limits that
 * tell a cut from a move are tried on pairs of transforms. Then a camera track with one built-in
 * jump is sampled through the gadget: a test writes a frame into the rider's animation head,
 * updates the gadget and reads the frame back from the same place. The step sets how far apart the
 * compared samples lie, and the camera has to be set after the gadget has begun.
 */
#include "engine/scene/nodes/camera.h"
#include "gadgets/camera/fix_rapid_camera.h"
#include "gadgets/camera/tests/camera_gadget_fixture.h"
#include "lang/math/quat.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace camera_gadget_test;

constexpr float DEGREES = 3.14159265f / 180.0f;

eSRP turned(ePoint3 axis, float degrees, ePoint3 position = ePoint3(0.0f, 0.0f, 0.0f)) {
    return eSRP(1.0f, eQuat::fromAxisAngle(axis, degrees * DEGREES), position);
}

TEST(RapidCameraChange, EachLimitSeparatesAMoveFromACut) {
    // Each case crosses one limit by a little while the others hold: 5 degrees of turn, an axis
    // dot product of 0.7, a move of 10. The last move, (0, 6, 8.2), is about 10.16 long though no
    // component reaches 10, so the length counts.
    const ePoint3 z(0.0f, 0.0f, 1.0f);
    // An axis leaning away from z so that its dot product with z is the given value.
    auto leaning = [](float dot) { return ePoint3(std::sqrt(1.0f - dot * dot), 0.0f, dot); };
    struct Case {
        const char* what;
        eSRP b;
        bool rapid;
    } cases[] = {
        {"turn 4.9 degrees further", turned(z, 34.9f), false},
        {"turn 5.1 degrees further", turned(z, 35.1f), true},
        {"turn 5.1 degrees back", turned(z, 24.9f), true},
        {"axis dot 0.72", turned(leaning(0.72f), 30.0f), false},
        {"axis dot 0.68", turned(leaning(0.68f), 30.0f), true},
        {"move 9.9", turned(z, 30.0f, ePoint3(9.9f, 0.0f, 0.0f)), false},
        {"move 10.1", turned(z, 30.0f, ePoint3(0.0f, 6.0f, 8.2f)), true},
    };
    // The base is itself turned by 30 degrees because a rotation of zero has no definite axis to
    // compare.
    const eSRP a = turned(z, 30.0f);
    for (const Case& c : cases) {
        EXPECT_EQ(eFixRapidCameraChanges::isRapidChange(a, c.b), c.rapid) << c.what;
        EXPECT_EQ(eFixRapidCameraChanges::isRapidChange(c.b, a), c.rapid) << c.what << ", reversed";
    }
}

// A camera sliding one unit a frame along x that jumps 100 units at frame 10.5: a cut between
// the samples 10 and 11.
class CutCtrl : public eCtrl<eSRP> {
public:
    // Samples 10 and 11 give x = 10 and 111, far over the move limit of 10. Away from the jump,
    // neighbours are 1 apart at step 1 and 4 apart at step 4, so neither counts as a cut.
    eSRP evaluate(float frame) override {
        float x = frame < 10.5f ? frame : frame + 100.0f;
        return eSRP(1.0f, eQuat::identity(), ePoint3(x, 0.0f, 0.0f));
    }
};

class FixRapidCamera : public CameraGadgetTest {
protected:
    // The base class comes first because it provides the rider, and begin comes before setCamera
    // because begin drops the camera.
    void SetUp() override {
        CameraGadgetTest::SetUp();
        fix = new eFixRapidCameraChanges;
        fix->begin(rider, nullptr);
        cut = new eCamera;
        cut->setSRPCtrl(new CutCtrl);
        fix->setCamera(cut);
    }
    // The frame the actor shows after one update from frame t.
    float shownAfter(float t) {
        rider->animation()->head().frame = t;
        fix->update(rider->animation());
        return rider->animation()->head().frame;
    }

    eRef<eFixRapidCameraChanges> fix;
    eRef<eCamera> cut;
};

TEST_F(FixRapidCamera, ACutSnapsToTheNearerSampleAndElsewhereTheFrameStays) {
    // With step 4 the samples around the cut are 8 and 12: 9.5 is nearer to 8 and 10.2 nearer to
    // 12. At step 1 the exact middle, 10.5, goes to the lower sample. Frame 5.3 has no cut around
    // it and stays.
    struct Case {
        int step;
        float t, shown;
    } cases[] = {
        {1, 10.4f, 10.0f}, {1, 10.5f, 10.0f}, {1, 10.6f, 11.0f}, {1, 5.3f, 5.3f},
        {4, 9.5f, 8.0f},   {4, 10.2f, 12.0f}, {4, 5.3f, 5.3f},
    };
    for (const Case& c : cases) {
        fix->step = c.step;
        EXPECT_FLOAT_EQ(shownAfter(c.t), c.shown) << "step " << c.step << ", t " << c.t;
    }
}

// Two updates run under each bad step and may produce one warning between them; changing to
// another bad value warns again, naming that value.
TEST_F(FixRapidCamera, AStepOfZeroOrLessWarnsOnceAndSamplesEveryFrame) {
    for (int bad : {0, -3}) {
        fix->step = bad;
        std::string warned = stderrOf([&] {
            EXPECT_FLOAT_EQ(shownAfter(10.4f), 10.0f);
            EXPECT_FLOAT_EQ(shownAfter(10.6f), 11.0f);
        });
        EXPECT_NE(warned.find("step " + std::to_string(bad) + " is not positive; 1 is used."),
                  std::string::npos)
            << warned;
        EXPECT_EQ(warned.find("is not positive", warned.find("is not positive") + 1), std::string::npos)
            << "warned twice: " << warned;
    }
}

// At step 1 frame 10.4 would snap to 10 on the cutting camera, so an unchanged 10.4 shows that
// nothing was sampled.
TEST_F(FixRapidCamera, NothingMovesWithoutACameraControllerAndBeginForgetsTheCamera) {
    auto* still = new eCamera;
    eRef<eCamera> keep(still);
    fix->setCamera(still);
    EXPECT_FLOAT_EQ(shownAfter(10.4f), 10.4f);
    fix->setCamera(cut);
    fix->begin(rider, nullptr);
    EXPECT_EQ(fix->camera(), nullptr);
    EXPECT_FLOAT_EQ(shownAfter(10.4f), 10.4f);
}

} // namespace
