/*
 * Runs eStrafePhysics and eStrafeTarget on the fixture's actor and reads back statuses, positions
 * and rotations. SetUp begins the target on the actor by hand and gives it to the gadget before
 * the gadget starts. The stick tests then set the pad, advance a frame and compare, while the
 * turning test asks the target for its rotation directly.
 */
#include "gadgets/hero/strafe_physics.h"
#include "gadgets/hero/tests/movement_fixture.h"

#include <cmath>

namespace {

constexpr float DEGREE = 3.1415927f / 180.0f;

class Strafing : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        addFloor(0.0f);
        target = new eStrafeTarget;
        target->constrain = false;
        target->begin(actor, nullptr);
        auto* strafe = new eStrafePhysics;
        strafe->setTarget(target);
        strafe->useDummy = false;
        start(strafe);
        actor->setWorldSRP(actor->getLocalSRP());
    }
    void TearDown() override {
        // The target ends on the actor, so this goes before the fixture's own teardown.
        target->end(actor, nullptr);
        MovementTest::TearDown();
    }
    eStrafePhysics* strafe() { return static_cast<eStrafePhysics*>(gadget.get()); }
    bool says(const char* name) { return strafe()->status(eString(name), nullptr); }

    eRef<eStrafeTarget> target;
};

TEST_F(Strafing, ADiagonalStickStrafesSidewaysAndTheForwardPartDrifts) {
    pad->setLeftStick(0.7f, -0.7f);
    frames(1);
    EXPECT_TRUE(says("moveRight"));
    EXPECT_FALSE(says("moveForward"));
    EXPECT_FALSE(says("moveStandby"));
    // The hero's right is local -x; the drift is the stick's forward part at floatVelocity.
    EXPECT_NEAR(position().x, -15.0f, 1e-3f);
    EXPECT_NEAR(position().y, -0.7f * 2.0f, 1e-3f);
}

TEST_F(Strafing, EachStickDirectionSetsItsOwnStatus) {
    struct Case {
        float x, y;
        const char* status;
        ePoint3 moved;
    };
    // A full stick moves the hero 15 in one frame, with forward along -y and left along +x. A
    // deflection of 0.1 is too small to count and must leave the hero in place.
    const Case cases[] = {
        {0.0f, -1.0f, "moveForward", {0, -15, 0}},
        {0.0f, 1.0f, "moveBackward", {0, 15, 0}},
        {-1.0f, 0.0f, "moveLeft", {15, 0, 0}},
        {0.1f, 0.0f, "moveStandby", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Back to the origin, so that the position after one frame is that frame's displacement
        // alone.
        actor->setSRP(eSRP::identity());
        pad->setLeftStick(c.x, c.y);
        frames(1);
        EXPECT_TRUE(says(c.status)) << c.status;
        EXPECT_NEAR(position().x, c.moved.x, 1e-3f) << c.status;
        EXPECT_NEAR(position().y, c.moved.y, 1e-3f) << c.status;
    }
}

TEST_F(Strafing, TheTargetTurnsByAtMostItsStepAndIgnoresTheCentreWhenConstrained) {
    eRef<eTransform> behind(new eTransform(eString("centre"), nullptr));
    behind->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 100, 0)));
    target->setCentre(behind);
    // The centre lies 180 degrees from the facing direction -y, so the turn is cut to the step: 90
    // degrees for 1.0 and 45 for 0.5. At exactly 180 either sense of turning is right, hence the
    // absolute value.
    eQuat turned = target->getRotation(1.0f);
    EXPECT_NEAR(std::fabs(quatYaw(turned)), 90.0f * DEGREE, 1e-4f) << "a centre behind: exactly one step";
    EXPECT_NEAR(std::fabs(quatYaw(target->getRotation(0.5f))), 45.0f * DEGREE, 1e-4f);

    eRef<eTransform> aside(new eTransform(eString("aside"), nullptr));
    // This centre is 45 degrees off the facing direction, less than the 90 degree step, so the
    // turn reaches it in one go.
    aside->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(-100, -100, 0)));
    target->setCentre(aside);
    ePoint3 facing = target->getRotation(1.0f).rotate(ePoint3(0, -1, 0));
    EXPECT_NEAR(facing.x, -std::sqrt(0.5f), 1e-4f) << "within the step the hero faces the centre";
    EXPECT_NEAR(facing.y, -std::sqrt(0.5f), 1e-4f) << "within the step the hero faces the centre";

    // The centre set above stays in place; the expected rotation is now the actor's initial one.
    target->constrain = true;
    actor->setInitialSRP(eSRP::identity());
    EXPECT_TRUE(target->getRotation(1.0f).equals(eQuat::identity(), 1e-6f))
        << "constrained, the centre is ignored";
}

TEST_F(Strafing, WithoutATargetBeginNamesIt) {
    eRef<eStrafePhysics> lone(new eStrafePhysics);
    lone->setCompanions(history.get(), pad);
    std::string message = fatalMessage([&] { lone->begin(actor, nullptr); });
    EXPECT_NE(message.find("no eStrafeTarget found."), std::string::npos) << message;
    lone->end(actor, nullptr);
}

} // namespace
