/*
 * Tests eWalkingPhysics on two levels. The static choices, the next speed range and the enemy to
 * attack, are checked from tables without an actor. The remaining tests start the gadget on the
 * fixture's floor, hold the stick for a number of frames and look at velocity, range, position and
 * heading, or pass messages straight to the class handler.
 */
#include "gadgets/hero/tests/movement_fixture.h"
#include "gadgets/hero/walking_physics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEGREE = 3.1415927f / 180.0f;

using W = eWalkingPhysics;

TEST(WalkingRanges, TheStickLeadsFromRangeToRange) {
    struct Case {
        int from;
        float angleDegrees;
        float magnitude;
        int expected;
        bool entersBack;
    };
    // Angles run from 0 for straight ahead to 180 for straight back, with the sign telling the
    // side. The row at 140 degrees and 0.5 stays in STAND because going back needs a magnitude
    // above 0.6, and 140 lies outside the 50 to 135 degrees that lead to SLOW. The flag is set
    // where BACK is newly entered, not where it is held.
    const Case cases[] = {
        {W::STAND, 180.0f, 1.0f, W::BACK, true},   {W::FAST, 135.0f, 0.7f, W::BACK, true},
        {W::BACK, 180.0f, 1.0f, W::BACK, false},   {W::BACK, 90.0f, 1.0f, W::STAND, false},
        {W::BACK, -90.0f, 1.0f, W::STAND, false},  {W::BACK, 10.0f, 1.0f, W::FAST, false},
        {W::STAND, 50.0f, 1.0f, W::FAST, false},   {W::STAND, 90.0f, 1.0f, W::SLOW, false},
        {W::STAND, -120.0f, 1.0f, W::SLOW, false}, {W::STAND, 140.0f, 0.5f, W::STAND, false},
        {W::SLOW, 90.0f, 1.0f, W::SLOW, false},    {W::SLOW, -30.0f, 1.0f, W::FAST, false},
        {W::FAST, 90.0f, 1.0f, W::FAST, false},    {W::FAST, 0.0f, 0.0f, W::STAND, false},
    };
    for (const Case& c : cases) {
        // The inverse of the angle taken in nextRange, atan2(x, -y): 0 degrees gives (0, -1) and
        // 90 degrees gives (1, 0), up to rounding.
        float x = c.magnitude * std::sin(c.angleDegrees * DEGREE);
        float y = -c.magnitude * std::cos(c.angleDegrees * DEGREE);
        bool entering = false;
        EXPECT_EQ(W::nextRange(c.from, x, y, entering), c.expected) << c.from << " at " << c.angleDegrees;
        EXPECT_EQ(entering, c.entersBack) << c.from << " at " << c.angleDegrees;
    }
}

TEST(WalkingRanges, TheAttackPicksTheLivingEnemyMostStraightAheadWithinReach) {
    using Enemy = eHeroItemServices::Enemy;
    const ePoint3 ahead(0, -1, 0);
    struct Case {
        std::vector<Enemy> enemies;
        int expected;
        const char* what;
    };
    // The reach is 100 times the cosine plus 200. In the last case the first enemy has a cosine of
    // about 0.71 and the second about 0.999; both are within reach, so the second wins although it
    // is farther away. In the fourth case the cosine is about 0.1, below the limit of 0.2588.
    const Case cases[] = {
        {{{nullptr, {0, -250, 0}, true}}, 0, "250 straight ahead is within 100 + 200"},
        {{{nullptr, {0, -301, 0}, true}}, -1, "301 is beyond"},
        {{{nullptr, {0, -100, 0}, false}}, -1, "the dead are left alone"},
        {{{nullptr, {100, -10, 0}, true}}, -1, "beyond 75 degrees"},
        {{{nullptr, {100, -100, 50}, true}, {nullptr, {10, -200, 0}, true}}, 1, "the straighter one wins"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W::pickEnemy(ePoint3(0, 0, 0), ahead, c.enemies.data(), int(c.enemies.size()), 200.0f),
                  c.expected)
            << c.what;
}

class Walking : public MovementTest {
protected:
    W* walk() { return static_cast<W*>(gadget.get()); }
};

TEST_F(Walking, PushingForwardRunsUpToTheTargetSpeedOnTheFloor) {
    addFloor(0.0f, 0, 5000.0f);
    start(new W);
    pad->setLeftStick(0.0f, -1.0f);
    // Long enough for the push and the speed-dependent drag to balance near 12.5.
    frames(120);
    EXPECT_EQ(walk()->velocityRange, W::FAST);
    EXPECT_NEAR(std::hypot(actor->motionVector.x, actor->motionVector.y), 12.5f, 0.3f);
    EXPECT_LT(position().y, -500.0f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    EXPECT_NEAR(walk()->getVelocityPercent(), 12.5f / 17.0f, 0.02f);
    EXPECT_TRUE(walk()->status(eString("velocityRangeFast"), nullptr));
    // These two answers are constant in eWalkingPhysics::status and do not follow the speed.
    EXPECT_TRUE(walk()->status(eString("motionFast"), nullptr));
    EXPECT_FALSE(walk()->status(eString("motionStand"), nullptr));

    // A centred stick leads from FAST to STAND, where the velocity model zeroes the horizontal
    // velocity instead of braking it.
    pad->setLeftStick(0.0f, 0.0f);
    frames(60);
    EXPECT_EQ(walk()->velocityRange, W::STAND);
    EXPECT_NEAR(std::hypot(actor->motionVector.x, actor->motionVector.y), 0.0f, 1e-3f)
        << "an idle stick stops at once";
    EXPECT_TRUE(walk()->status(eString("velocityRangeStand"), nullptr));
}

// The frame that climbs a step leaves the climb in the velocity; the ground within 15 below a hero
// that is not falling holds it, so the next frames do not carry it off the step into the air.
TEST_F(Walking, RunningUpAStepKeepsTheHeroOnTheStep) {
    // The lower floor, at height 0, ends at y -100, where the upper one at height 20 begins. The
    // hero starts on the lower floor and runs along -y across that edge.
    addTriangles({{-1000, -100, 0},
                  {1000, -100, 0},
                  {1000, 1000, 0},
                  {-1000, -100, 0},
                  {1000, 1000, 0},
                  {-1000, 1000, 0}});
    addTriangles({{-1000, -2000, 20},
                  {1000, -2000, 20},
                  {1000, -100, 20},
                  {-1000, -2000, 20},
                  {1000, -100, 20},
                  {-1000, -100, 20}});
    start(new W);
    pad->setLeftStick(0.0f, -1.0f);
    float highest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        // The peak is kept as well as the final height, because a hero thrown up by the step could
        // have landed again by the last frame.
        highest = std::max(highest, position().z);
        EXPECT_NE(history->groundType, -1) << "frame " << i;
    }
    EXPECT_LT(position().y, -300.0f);
    EXPECT_NEAR(position().z, 20.0f, 1e-3f);
    EXPECT_LT(highest, 20.01f);
}

TEST_F(Walking, PullingBackStopsTheRunOnceAndThenBacksUp) {
    addFloor(0.0f);
    start(new W);
    pad->setLeftStick(0.0f, -1.0f);
    frames(60);
    pad->setLeftStick(0.0f, 1.0f);
    frames(1);
    EXPECT_EQ(walk()->velocityRange, W::BACK);
    // From rest, the back range accelerates by at most 0.5 per unit of time, so a speed under 1
    // shows that the run's velocity of many units has gone.
    float first = std::hypot(actor->motionVector.x, actor->motionVector.y);
    EXPECT_LT(first, 1.0f) << "the run's velocity is dropped on entering";
    frames(5);
    EXPECT_EQ(walk()->velocityRange, W::BACK);
    float later = std::hypot(actor->motionVector.x, actor->motionVector.y);
    // If the velocity were dropped on each frame in BACK and not just on entering, the speed could
    // not build up from the first frame to the sixth.
    EXPECT_GT(later, first) << "held, the range keeps its velocity";
    EXPECT_GT(actor->motionVector.y, 0.0f) << "backwards";
    // Backing up, the hero keeps facing forward.
    ePoint3 forward = actor->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0));
    EXPECT_LT(forward.y, -0.99f);
}

TEST_F(Walking, WithCollisionOffTheWalkingHeroStaysPut) {
    addFloor(0.0f);
    start(new W);
    // computeMotion then puts the new placement back to the old one and returns no displacement.
    walk()->collision = false;
    pad->setLeftStick(0.0f, -1.0f);
    frames(10);
    EXPECT_FLOAT_EQ(position().y, 0.0f);
}

TEST_F(Walking, TheRootMotionModelRunsWhereTheStickPoints) {
    addFloor(0.0f);
    start(new W);
    // Switches computeMotion from the velocity model to the root-motion model. A zero easeMaxTime
    // skips the easing block, so the stick has its full effect from the first frame.
    walk()->testResponse = false;
    walk()->easeMaxTime = 0.0f;
    pad->setLeftStick(1.0f, 0.0f);
    frames(90);
    // The stick's right, seen from a camera looking along -y, is -x.
    EXPECT_LT(position().x, -100.0f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    ePoint3 forward = actor->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0));
    EXPECT_LT(forward.x, -0.9f) << "turned towards the stick";
}

TEST_F(Walking, MessagesOfTheWalkTakeTheSpeedAndOnlyEnterWalkStops) {
    addFloor(0.0f);
    start(new W);
    // A 3-4-5 triangle, so the speed taken from the velocity must be 5.
    actor->motionVector = ePoint3(3, 4, 0);
    eRef<eMsg> enter(new eMsg("enterWalk"));
    EXPECT_EQ(W::meta(walk(), enter), 1);
    EXPECT_FLOAT_EQ(walk()->speed, 5.0f);
    eRef<eMsg> standby(new eMsg("forceStandbyState"));
    // The handler returns 1 where the message stops and -1 where it travels on.
    EXPECT_EQ(W::meta(walk(), standby), -1);
}

} // namespace
