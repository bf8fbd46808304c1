/*
 * Steps a jump gadget frame by frame through a fixture that replaces the animation's motion with a
 * fixed pose, then compares the hero's position, velocity and history with hand-worked numbers.
 * Each test starts the jump, sets its fields directly and calls either the step or one decision
 * method. The actor's local pose is copied to its world pose after the start and after each
 * fixture step, so both agree when the next frame begins. Table tests reset the pose or rebuild
 * the whole level between rows, because motion and walls would otherwise carry over.
 */
#include "gadgets/hero/jump_physics.h"
#include "gadgets/hero/strafe_jump_physics.h"
#include "gadgets/hero/strafe_physics.h"
#include "gadgets/hero/tests/movement_fixture.h"
#include "lang/boxes.h"

#include <cmath>

namespace {

constexpr float PI = 3.1415927f;
constexpr std::uint32_t CLIMB = 2;

// A jump whose animation rises by a fixed amount each frame.
class RootMotionJump : public eJumpPhysics {
public:
    // Returned unchanged on each read, so a z of 10 means a rise of 10 per frame; identity means
    // the animation adds no motion.
    eSRP rootMotion = eSRP::identity();

protected:
    eSRP readAnimSRP() override { return rootMotion; }
};

class Jumping : public MovementTest {
protected:
    RootMotionJump* startJump(const ePoint3& at = ePoint3(0, 0, 0)) {
        auto* jump = start(new RootMotionJump, at);
        actor->setWorldSRP(actor->getLocalSRP());
        return jump;
    }
    // The cast holds only after startJump. A test that starts another gadget class must step it
    // through its own pointer, as the strafe test does.
    RootMotionJump* jump() { return static_cast<RootMotionJump*>(gadget.get()); }
    void jumpFrames(int count) {
        for (int i = 0; i < count; ++i) {
            jump()->step(1.0f);
            actor->setWorldSRP(actor->getLocalSRP());
        }
    }
    bool statusOf(const char* name, float x) {
        // The reference keeps the boxed limit alive until status has returned.
        eRef<eFloat> argument(new eFloat(x));
        return jump()->status(eString(name), argument.get());
    }
    // A wall across x = at, from y = -1000 to 1000 and z = -100 to 300.
    void addWallAcrossX(float at) {
        ePoint3 a(at, -1000, -100), b(at, 1000, -100), c(at, 1000, 300), d(at, -1000, 300);
        // Both triangles are wound so that their right-hand normal is +x, whatever the sign of at.
        addTriangles({a, b, c, a, c, d});
    }
    ePoint3 velocity() const { return actor->motionVector; }
};

TEST_F(Jumping, ScalingStretchesTheRiseAndTheAnimationRateWithTimeInTheState) {
    struct Case {
        float timingTime;
        float g;
        float rate;
    };
    // The first half of scaleTime counts as half of it: a jump starts at half its rise.
    const Case cases[] = {{0.0f, 0.5f, 1.5f}, {13.0f, 1.0f, 1.0f}, {26.0f, 2.0f, 0.0f}};
    // The rows fit rate = 2 - g: a rise stretched to 2 stops the animation at rate 0, and a halved
    // rise plays it at 1.5.
    RootMotionJump* j = startJump();
    j->scaling = true;
    j->rootMotion.position = ePoint3(0, 0, 10);
    for (const Case& c : cases) {
        // Back to the origin for each row, so z afterwards is the rise of this one frame and
        // equals the velocity.
        actor->setSRP(eSRP::identity());
        actor->setWorldSRP(eSRP::identity());
        j->timingTime = c.timingTime;
        jumpFrames(1);
        EXPECT_NEAR(position().z, 10.0f * c.g, 1e-4f) << c.timingTime;
        EXPECT_NEAR(velocity().z, 10.0f * c.g, 1e-4f) << c.timingTime;
        EXPECT_NEAR(actor->animation()->getRate(), c.rate, 1e-5f) << c.timingTime;
    }
    // timingTime is still 26 from the last row, which would double the rise if scaling still
    // counted. The expected 5 is 10 * 0.5.
    j->scaling = false;
    j->deltaScale = 0.5f;
    actor->setSRP(eSRP::identity());
    jumpFrames(1);
    EXPECT_NEAR(position().z, 5.0f, 1e-4f) << "unscaled, only the delta scale applies";
}

TEST_F(Jumping, TimingCountsFramesFromTheStateEntry) {
    RootMotionJump* j = startJump();
    j->timing = true;
    jumpFrames(4);
    EXPECT_FLOAT_EQ(j->timingTime, 4.0f);
    j->onStateEnter(nullptr);
    EXPECT_FLOAT_EQ(j->timingTime, 0.0f);
}

TEST_F(Jumping, TheAverageVerticalSpeedIsAskedOnlyOnceTenFramesAreRecorded) {
    addFloor(0.0f);
    RootMotionJump* j = startJump();
    j->gravity = 1.0f;
    for (int frame = 1; frame <= 9; ++frame) {
        jumpFrames(1);
        // The limit of 1000 is far above any speed here, so a false answer can come only from the
        // record being too short.
        EXPECT_FALSE(statusOf("absAverageZVelocityLT", 1000.0f)) << "frame " << frame;
    }
    jumpFrames(1);
    EXPECT_TRUE(statusOf("absAverageZVelocityLT", 0.5f)) << "standing still averages 0";
    // The comparison is strict: an average of 0 is not less than 0.
    EXPECT_FALSE(statusOf("absAverageZVelocityLT", 0.0f));

    j->gravity = 0.0f;
    jumpFrames(1);
    EXPECT_FALSE(statusOf("absAverageZVelocityLT", 1000.0f)) << "without gravity the record is cleared";
}

TEST_F(Jumping, JumpingDownTakesTheFirstOpenWayWithGroundBelow) {
    struct Case {
        const char* name;
        // A value of 0 means no wall, so a wall at y = 0 cannot be written in this table.
        float behindWall, aheadWall;
        float yaw;
        ePoint3 velocity;
        ePoint3 expected;
    };
    // Both directions have length 30. The 45 degree one gives 21.2 on each axis; the steeper one
    // rises 2 for each 1 forward, giving 13.4 and 26.8.
    const float s45 = 30.0f * std::sqrt(0.5f);
    const float steepY = 30.0f / std::sqrt(5.0f), steepZ = 60.0f / std::sqrt(5.0f);
    const Case cases[] = {
        // The hero looks along -y; behind it is +y.
        {"open behind: back at 45 degrees", 0.0f, -100.0f, 0.0f, {0, 0, 0}, {0, s45, s45}},
        {"open ahead: forward and steeper", 100.0f, 0.0f, 0.0f, {0, 0, 0}, {0, -steepY, steepZ}},
        {"nowhere open: straight up", 100.0f, -100.0f, 0.0f, {0, 0, 0}, {0, 0, 30}},
        // Only the speed along the hero's y axis is kept; above 10 the jump is faster.
        {"fast along y",
         0.0f,
         -100.0f,
         0.0f,
         {5, 12, 0},
         {0, 12 + 40 * std::sqrt(0.5f), 40 * std::sqrt(0.5f)}},
        // Turned a half turn, the hero's behind is the world's -y.
        {"turned: behind is -y", 100.0f, 0.0f, PI, {0, 0, 0}, {0, -s45, s45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh level for each row, since the walls of the previous row would close ways that
        // this row needs open. The jump has to be started after this.
        TearDown();
        SetUp();
        addFloor(0.0f);
        // Walls on both sides in each row leave just the ways along y to differ between rows.
        addWallAcrossX(100.0f);
        addWallAcrossX(-100.0f);
        if (c.behindWall != 0.0f)
            addWallFacingPlusY(c.behindWall);
        if (c.aheadWall != 0.0f)
            addWallFacingPlusY(c.aheadWall);
        RootMotionJump* j = startJump();
        actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(0, 0, 1, c.yaw), ePoint3(0, 0, 0)));
        actor->motionVector = c.velocity;
        j->enterZeskok();
        EXPECT_NEAR(velocity().x, c.expected.x, 1e-3f);
        EXPECT_NEAR(velocity().y, c.expected.y, 1e-3f);
        EXPECT_NEAR(velocity().z, c.expected.z, 1e-3f);
    }
}

TEST_F(Jumping, APlatformsSpeedCarriesOnlyWhenItGoesTheHerosWay) {
    struct Case {
        float heroVx;
        float movedX;
    };
    // Going with the platform, 3 + 5 = 8. Going against it, the hero keeps -3 rather than being
    // slowed to 2.
    const Case cases[] = {{3.0f, 8.0f}, {-3.0f, -3.0f}};
    RootMotionJump* j = startJump(ePoint3(0, 0, 1000));
    for (const Case& c : cases) {
        j->restart();
        actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1000)));
        actor->motionVector = ePoint3(c.heroVx, 0, 0);
        // The hero stands on nothing, so the platform's speed can reach it only through
        // parentVelocity.
        history->setGroundNode(nullptr);
        history->parentVelocity = ePoint3(5, 0, 7);
        jumpFrames(1);
        EXPECT_NEAR(position().x, c.movedX, 1e-4f) << c.heroVx;
        EXPECT_NEAR(position().z, 1000.0f, 1e-4f) << "the platform's rise does not carry";
    }
}

TEST_F(Jumping, AKnockBackSlowsDownUnderDragAndFalls) {
    RootMotionJump* j = startJump(ePoint3(0, 0, 500));
    j->isHit = true;
    j->gravity = 1.0f;
    actor->motionVector = ePoint3(10, 0, 0);
    jumpFrames(1);
    EXPECT_NEAR(velocity().x, 9.0f, 1e-4f);
    // The drag comes before the move: the hero travels the slowed 9, not the 10 it started with.
    EXPECT_NEAR(position().x, 9.0f, 1e-4f);
    EXPECT_NEAR(position().z, 499.0f, 1e-4f) << "in the air the hero falls";
}

TEST_F(Jumping, AligningFacesTheAttackerAndFeelsForAWallBehind) {
    struct Case {
        const char* name;
        ePoint3 attacker;
        bool wallBehind;
    };
    const Case cases[] = {
        {"ahead, open behind", {0, -200, 0}, false},
        {"to the side, a wall behind", {200, 0, 0}, true},
        {"to the side, open behind", {200, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addFloor(0.0f);
        // With the attacker at +x the hero turns its back to -x, so a wall at x = -100 lies behind
        // the new facing, not the present one.
        if (c.wallBehind)
            addWallAcrossX(-100.0f);
        eRef<RecordingActor> attacker(new RecordingActor);
        attacker->setWorldSRP(eSRP(1.0f, eQuat::identity(), c.attacker));
        RootMotionJump* j = startJump();
        j->alignActor = attacker.get();
        j->startAlign();
        // Forward is -y in the hero's own space, so the rotation is checked by turning that
        // vector.
        ePoint3 facing = j->alignRotation.rotate(ePoint3(0, -1, 0));
        ePoint3 towards = c.attacker.normalized();
        EXPECT_NEAR(facing.x, towards.x, 1e-4f);
        EXPECT_NEAR(facing.y, towards.y, 1e-4f);
        EXPECT_NEAR(facing.z, 0.0f, 1e-4f);
        EXPECT_EQ(j->scriptIsByWall(), c.wallBehind);
    }
}

TEST_F(Jumping, WithoutCollisionTheAlignmentMoveOnlyFallsTowardsTheGround) {
    addFloor(0.0f);
    RootMotionJump* j = startJump(ePoint3(0, 0, 100));
    j->collision = false;
    actor->motionVector = ePoint3(7, 7, 0);
    jumpFrames(2);
    EXPECT_NEAR(position().x, 0.0f, 1e-5f) << "no horizontal move";
    // The fall is 3 in the first frame and 6 in the second: 100 - 9 = 91. The motion vector's 7 in
    // x plays no part.
    EXPECT_NEAR(position().z, 91.0f, 1e-4f) << "falling 3 faster each frame";
    actor->setSRP(eSRP::identity());
    actor->motionVector = ePoint3(0, 0, -20);
    jumpFrames(1);
    EXPECT_NEAR(position().z, 0.0f, 1e-5f) << "on the ground nothing falls";
}

TEST_F(Jumping, AClimbableWallAheadIsTakenOnlyWithGravity) {
    // A climbable wall 40 ahead of the hero, facing it.
    ePoint3 a(-1000, -40, -100), b(1000, -40, -100), c(1000, -40, 300), d(-1000, -40, 300);
    // Wound the other way round from addWallAcrossX's pattern, so that the normal is +y, towards
    // the hero at the origin.
    addTriangles({a, c, b, a, d, c}, CLIMB);
    RootMotionJump* j = startJump();
    // canClimbWall is called here without a step, so the pose before the move has to be filled in
    // by hand.
    j->srpBefore = actor->getLocalSRP();
    EXPECT_FALSE(j->canClimbWall()) << "without gravity";
    EXPECT_FALSE(history->envState & eHistory::ENV_CLIMB_WALL);
    j->gravity = 1.0f;
    ASSERT_TRUE(j->canClimbWall());
    EXPECT_TRUE(history->envState & eHistory::ENV_CLIMB_WALL);
    EXPECT_NEAR(history->climbWallPoint.y, -40.0f, 1e-3f);
    EXPECT_NEAR(history->climbWallPoint.z, 50.0f, 1e-3f);

    // After a half turn the hero faces +y while the wall stays at y = -40.
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(0, 0, 1, PI), ePoint3(0, 0, 0)));
    actor->setWorldSRP(actor->getLocalSRP());
    j->srpBefore = actor->getLocalSRP();
    EXPECT_FALSE(j->canClimbWall()) << "the wall is behind";
}

TEST_F(Jumping, AStrafeJumpFacesTheStrafeTarget) {
    eRef<eStrafeTarget> target(new eStrafeTarget);
    target->begin(actor, nullptr);
    target->constrain = true;
    const eQuat quarter = eQuat::fromAxisAngle(0, 0, 1, PI / 2);
    actor->setInitialSRP(eSRP(1.0f, quarter, ePoint3(0, 0, 0)));
    auto* strafeJump = new eStrafeJumpPhysics;
    strafeJump->setStrafeTarget(target);
    start(strafeJump);
    strafeJump->step(1.0f);
    // The quarter turn was given only to the initial pose, so finding it in the local pose shows
    // that the step turned the hero.
    EXPECT_TRUE(actor->getLocalSRP().rotation.equals(quarter, 1e-5f));

    eRef<eStrafeJumpPhysics> lone(new eStrafeJumpPhysics);
    // This gadget does not go through the fixture's start, so it needs its companions set here and
    // its own end below. It gets no strafe target, which makes begin fail with the message.
    lone->setCompanions(history.get(), pad);
    std::string message = fatalMessage([&] { lone->begin(actor, nullptr); });
    EXPECT_NE(message.find("no eStrafeTarget found."), std::string::npos) << message;
    lone->end(actor, nullptr);
    target->end(actor, nullptr);
}

} // namespace
