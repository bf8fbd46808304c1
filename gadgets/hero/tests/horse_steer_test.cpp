#include "engine/anim/spline3d.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "gadgets/hero/tests/horse_fixture.h"

#include <cmath>

namespace {

// The steering springs alone, a frame at a time, with the stick held.
void steer(eOde_horse* horse, int frames) {
    for (int i = 0; i < frames; ++i) {
        horse->readSteering(1.0f);
        horse->updateTurnAndPose(1.0f);
    }
}

TEST_F(HorseTest, AStickHeldFullyRightSettlesTheTurnAtItsLimit) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    horse->_maxVelocityXY = 10.0f;
    riders.back().access->stick = ePoint3(1.0f, 0.0f, 0.0f);
    steer(horse, 1);
    EXPECT_EQ(horse->_sterX, -1.0f);
    steer(horse, 400);
    // turnForce x d = turnSpring x angle gives -0.667, past the 38-degree clamp.
    EXPECT_NEAR(horse->turnAngle, -eOde_horse::TURN_LIMIT, 1e-5f);
    EXPECT_LT(horse->neckSwing, 0.0f);
    EXPECT_LT(horse->spineAngle, 0.0f);
    EXPECT_TRUE(horse->stick());
}

TEST_F(HorseTest, StandingTheStickTurnsNothingUnlessTurningOnTheSpot) {
    struct Case {
        float maxVelocity;
        bool standRot;
        bool turns;
    };
    const Case cases[] = {
        {10.0f, false, true}, {1.0f, false, false}, {1.0f, true, true}, {0.0f, true, false}};
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    riders.back().access->stick = ePoint3(-1.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxVelocity << (c.standRot ? " standRot" : ""));
        horse->restartAttributes();
        horse->_maxVelocityXY = c.maxVelocity;
        horse->standRot = c.standRot;
        steer(horse, 30);
        EXPECT_EQ(horse->turnAngle > 0.01f, c.turns);
        EXPECT_EQ(horse->neckSwing > 0.001f, c.turns);
    }
}

// Reversing the stick mid-turn: a stronger reverse turn brings the angle back faster.
TEST_F(HorseTest, StrongReverseTurnScalesTheSpringWhileTurningBack) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    float after[2] = {};
    for (bool strong : {false, true}) {
        horse->restartAttributes();
        horse->_maxVelocityXY = 10.0f;
        horse->strongRevTurn = strong;
        horse->revTurnScale = 3.0f;
        riders.back().access->stick = ePoint3(1.0f, 0.0f, 0.0f);
        steer(horse, 10);
        riders.back().access->stick = ePoint3(-1.0f, 0.0f, 0.0f);
        steer(horse, 6);
        after[strong] = horse->turnAngle;
    }
    EXPECT_GT(after[1], after[0] + 0.01f);
}

// Pressed against a wall on one side, steering further into it is dropped; the other way, and in
// the air, the input stands.
TEST_F(HorseTest, NoSteeringIntoASideWallTheChassisTouches) {
    struct Case {
        float normalX;
        float stickX;
        bool jumping;
        float sterX;
    };
    const Case cases[] = {
        {-1.0f, -1.0f, false, 0.0f}, {1.0f, 1.0f, false, 0.0f},  {-1.0f, 1.0f, false, -1.0f},
        {1.0f, -1.0f, false, 1.0f},  {-1.0f, -1.0f, true, 0.0f},
    };
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    eOdeWorld& world = theOdeWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normalX << " " << c.stickX << " " << c.jumping);
        horse->restartAttributes();
        horse->jumping = c.jumping;
        riders.back().access->stick = ePoint3(c.stickX, 0.0f, 0.0f);
        world.touch[REST] = ODE_SOLID;
        world.nearest[REST].normal[0] = c.normalX;
        world.nearest[REST].normal[1] = world.nearest[REST].normal[2] = 0.0f;
        horse->readSteering(1.0f);
        // A jumping horse ignores the stick altogether.
        EXPECT_EQ(horse->_sterX, c.sterX);
    }
}

TEST_F(HorseTest, TheHeroStickSnapsToFullTurnAboveSevenTenths) {
    addGround(0.0f);
    eOde_horse* hero = startHorse("$hero");
    eOde_horse* rival = startHorse("rival", ePoint3(1000, 0, 0));
    for (Rider& r : riders)
        r.access->stick = ePoint3(0.75f, 0.0f, 0.0f);
    hero->readSteering(1.0f);
    rival->readSteering(1.0f);
    EXPECT_EQ(hero->_sterX, -1.0f);
    EXPECT_FLOAT_EQ(rival->_sterX, -0.75f);
}

TEST_F(HorseTest, TheNeckAndSpinePivotsBendWithTheTurnAndComeBackOnReset) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    HorseActor* actor = riders.back().actor.get();
    eTransform* neck = horse->bonePivot(0);
    ASSERT_NE(neck, nullptr);
    // The pivot stands between the bone and its old parent.
    EXPECT_EQ(neck->getParent(), actor);
    EXPECT_EQ(actor->findNode(eString("Neck"))->getParent(), neck);
    horse->_maxVelocityXY = 10.0f;
    riders.back().access->stick = ePoint3(1.0f, 0.0f, 0.0f);
    steer(horse, 30);
    EXPECT_LT(neck->getLocalSRP().rotation.w, 0.99999f);
    horse->restartAttributes();
    EXPECT_EQ(neck->getLocalSRP().rotation, eQuat::identity());
    EXPECT_EQ(horse->turnAngle, 0.0f);
}

TEST_F(HorseTest, TheStickAnswerReadsTheSteeringAndTheBrake) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    struct Case {
        float sterX;
        float brakeSter;
        bool stick;
    };
    const Case cases[] = {{-0.3f, 0.0f, true}, {0.0f, -0.5f, false}, {0.1f, 0.3f, true}, {0.2f, 0.2f, false}};
    for (const Case& c : cases) {
        horse->_sterX = c.sterX;
        horse->brakeSter = c.brakeSter;
        EXPECT_EQ(horse->stick(), c.stick) << c.sterX << " " << c.brakeSter;
    }
}

} // namespace

namespace {

eBezierSplineNode* straightSpline(eGroup* parent, const char* name) {
    auto* node = new eBezierSplineNode(eString(name), parent);
    eRef<eSpline3D> spline(new eSpline3D);
    spline->addKnot(ePoint3(0, 0, 0), ePoint3(0, 0, 0), ePoint3(0, -500, 0), eString(""));
    spline->addKnot(ePoint3(0, -1500, 0), ePoint3(0, -1000, 0), ePoint3(0, -1500, 0), eString(""));
    spline->computeLength();
    node->splines().push(spline);
    return node;
}

// A horse spline ends past 0.998; the course spline used as one ends when the horse is back
// within 100 of the course start.
TEST_F(HorseTest, AHorseSplineEndsAtItsEndOrBackAtTheCourseStart) {
    struct Case {
        const char* name;
        float param;
        ePoint3 body;
        bool ends;
    };
    const Case cases[] = {
        {"path", 0.5f, ePoint3(0, -750, 100), false},
        {"path", 0.999f, ePoint3(0, -1500, 100), true},
        {"spline", 0.5f, ePoint3(60, -60, 100), true},
        {"spline", 0.5f, ePoint3(0, -750, 100), false},
    };
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    frame(horse, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.param);
        horse->setHorseSpline(straightSpline(level, c.name));
        horse->splineParam = c.param;
        horse->_maxVelocityXY = 5.0f;
        setOdeBodyPosition(horse->chassisBody(), c.body);
        horse->drive(1.0f);
        EXPECT_EQ(horse->isAtEndSpline, c.ends);
        EXPECT_EQ(horse->hasHorseSpline, !c.ends);
    }
}

TEST_F(HorseTest, MotionAtTheSplineHoldsTheBodyOnIt) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    frame(horse, 2);
    horse->setHorseSpline(straightSpline(level, "path"));
    horse->splineParam = 0.5f;
    horse->setKindMotionAtSpline(true);
    horse->_maxVelocityXY = 5.0f;
    setOdeBodyPosition(horse->chassisBody(), ePoint3(80, -700, 100));
    frame(horse);
    ePoint3 on = horse->splinePoint;
    EXPECT_NEAR(on.x, 0.0f, 1e-3f);
    // Snapped before the step: the body moves on from the spline point by one step's motion.
    EXPECT_LT(std::fabs(horse->getBodyPosition().x - on.x), 5.0f);
}

} // namespace
