#include "engine/anim/spline3d.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "gadgets/hero/horse_tilt_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/tests/horse_fixture.h"

#include <cmath>
#include <vector>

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

// A horse spline ends past 0.998; the course spline used as one leads the horse to the course
// start and ends when it is within 100 of it, once the search has moved its parameter off the 0 it
// was given: a horse standing at the start waits there, and arrives as soon as it moves (the search
// steps off an exact answer by one unit of length).
TEST_F(HorseTest, AHorseSplineEndsAtItsEndOrBackAtTheCourseStart) {
    struct Case {
        const char* name;
        float param;
        ePoint3 body;
        float speed;
        bool ends;
    };
    const Case cases[] = {
        {"path", 0.5f, ePoint3(0, -750, 100), 5.0f, false},
        {"path", 0.999f, ePoint3(0, -1500, 100), 5.0f, true},
        {"spline", 0.5f, ePoint3(60, -60, 100), 5.0f, true},
        {"spline", 0.5f, ePoint3(0, -750, 100), 5.0f, false},
        {"spline", 0.0f, ePoint3(0, 0, 100), 0.0f, false},
        {"spline", 0.0f, ePoint3(0, 0, 100), 5.0f, true},
    };
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    frame(horse, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.param << " " << c.speed);
        horse->setHorseSpline(straightSpline(level, c.name));
        horse->splineParam = c.param;
        horse->_maxVelocityXY = c.speed;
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

namespace {

// Stands in for the actor's gesture gadget: answers set tilts and keeps what it was fed.
class TiltDouble : public eHorseTiltLink {
public:
    ePoint3 trackWiimote(const ePoint3& motion) override {
        remoteFed.push_back(motion);
        return ePoint3(remoteTilt, 7.0f, 7.0f);
    }
    ePoint3 trackNunchuck(const ePoint3& motion) override {
        nunchukFed.push_back(motion);
        return ePoint3(nunchukTilt, 7.0f, 7.0f);
    }
    float remoteTilt = 0.0f;
    float nunchukTilt = 0.0f;
    std::vector<ePoint3> remoteFed;
    std::vector<ePoint3> nunchukFed;
};

TiltDouble* theTilt = nullptr;

// A "$hero" horse ridden with motion remotes on the hardest level, its gesture gadget the double.
class HorseTiltTest : public HorseTest {
protected:
    void SetUp() override {
        HorseTest::SetUp();
        theTilt = &tilt;
        setHorseTiltFinder([](Actor*, State*) -> eHorseTiltLink* { return theTilt; });
        addGround(0.0f);
        horse = startHorse();
        horse->padGadget = pad.get();
        horse->isWii = horse->isExpertMode = true;
    }
    void TearDown() override {
        setHorseTiltFinder(nullptr);
        theTilt = nullptr;
        HorseTest::TearDown();
    }

    TiltDouble tilt;
    eRef<ePadGadget> pad{new ePadGadget};
    eOde_horse* horse = nullptr;
};

// Each hand's tilt is its tracker's x times the step plus the controller's own x; the stronger hand
// steers, to the fourth power, the remote (right hand) to the right.
TEST_F(HorseTiltTest, TheStrongerHandsTiltSteersToTheFourthPower) {
    struct Case {
        const char* what;
        ePoint3 remote, nunchuk;
        float remoteTilt, nunchukTilt, f;
        bool rightLatch, leftLatch;
        float steering;
        bool rightLatchAfter, leftLatchAfter;
    };
    const float P = 0.8f * 0.8f * 0.8f * 0.8f;
    const Case cases[] = {
        {"remote tilted right",
         {0.5f, 0, 0.3f},
         {0, 0, 0.2f},
         0.3f,
         0.0f,
         1.0f,
         false,
         false,
         -P,
         true,
         false},
        {"nunchuk tilted left, two frames",
         {0, 0, 0.5f},
         {-0.6f, 0, 0.5f},
         0.0f,
         -0.1f,
         2.0f,
         false,
         false,
         P,
         false,
         true},
        {"below the dead zone",
         {0.15f, 0, 0.5f},
         {0, 0, 0.5f},
         0.0f,
         0.0f,
         1.0f,
         false,
         false,
         0.0f,
         true,
         false},
        {"remote tipped forward",
         {0.1f, 0, -0.5f},
         {0, 0, 0.5f},
         0.0f,
         0.0f,
         1.0f,
         false,
         false,
         -1.0f,
         true,
         false},
        {"tipped forward past the latch",
         {-0.3f, 0, -0.5f},
         {0, 0, 0.5f},
         0.0f,
         0.0f,
         1.0f,
         true,
         false,
         -1.0f,
         true,
         false},
        {"tipped back without the latch",
         {-0.3f, 0, -0.5f},
         {0, 0, 0.5f},
         0.0f,
         0.0f,
         1.0f,
         false,
         false,
         0.0f,
         false,
         false},
        {"nunchuk tipped forward",
         {0, 0, 0.5f},
         {0.3f, 0, -0.5f},
         0.0f,
         0.0f,
         1.0f,
         false,
         true,
         1.0f,
         false,
         true},
        {"level again clears the latch",
         {-0.3f, 0, 0.4f},
         {0.3f, 0, 0.4f},
         0.0f,
         0.0f,
         1.0f,
         true,
         true,
         0.0f,
         false,
         false},
        {"both hands alike cancel",
         {0.5f, 0, 0.3f},
         {-0.5f, 0, 0.3f},
         0.0f,
         0.0f,
         1.0f,
         false,
         false,
         0.0f,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pad->acceleration = c.remote;
        pad->nunchukAcceleration = c.nunchuk;
        tilt.remoteTilt = c.remoteTilt;
        tilt.nunchukTilt = c.nunchukTilt;
        tilt.remoteFed.clear();
        tilt.nunchukFed.clear();
        horse->tiltRightLatch = c.rightLatch;
        horse->tiltLeftLatch = c.leftLatch;
        horse->readSteering(c.f);
        EXPECT_NEAR(horse->handForce, c.steering, 1e-5f);
        EXPECT_NEAR(horse->_sterX, c.steering, 1e-5f);
        EXPECT_EQ(horse->tiltRightLatch, c.rightLatchAfter);
        EXPECT_EQ(horse->tiltLeftLatch, c.leftLatchAfter);
        // Each tracker is fed its controller's motion once a step.
        ASSERT_EQ(tilt.remoteFed.size(), 1u);
        ASSERT_EQ(tilt.nunchukFed.size(), 1u);
        EXPECT_EQ(tilt.remoteFed[0], c.remote);
        EXPECT_EQ(tilt.nunchukFed[0], c.nunchuk);
    }
}

// Outside the expert mode, or for a horse that is not the hero's, the stick steers and the trackers
// are left alone.
TEST_F(HorseTiltTest, OnlyTheExpertHeroSteersByTilt) {
    pad->acceleration = ePoint3(0.9f, 0, 0.3f);
    // The hero's stick is normalised first: (0.3, -0.4) steers by 0.6.
    riders.front().access->stick = ePoint3(0.3f, -0.4f, 0.0f);
    horse->isExpertMode = false;
    horse->readSteering(1.0f);
    EXPECT_FLOAT_EQ(horse->_sterX, -0.6f);
    horse->isExpertMode = true;
    horse->isHero = false;
    horse->readSteering(1.0f);
    EXPECT_FLOAT_EQ(horse->_sterX, -0.3f);
    EXPECT_TRUE(tilt.remoteFed.empty());
    EXPECT_EQ(horse->handForce, 0.0f);
    horse->isHero = true;
    horse->readSteering(1.0f);
    EXPECT_NEAR(horse->_sterX, -0.9f * 0.9f * 0.9f * 0.9f, 1e-5f);
}

// Both controllers tipped back (y and z below zero on each) brake as the brake button does.
TEST_F(HorseTiltTest, BothControllersTippedBackBrake) {
    struct Case {
        ePoint3 remote, nunchuk;
        bool brake;
    };
    const Case cases[] = {
        {{0, -0.2f, -0.3f}, {0, -0.1f, -0.4f}, true},
        {{0, -0.2f, -0.3f}, {0, -0.1f, 0.4f}, false},
        {{0, 0.2f, -0.3f}, {0, -0.1f, -0.4f}, false},
    };
    for (const Case& c : cases) {
        pad->acceleration = c.remote;
        pad->nunchukAcceleration = c.nunchuk;
        horse->readSteering(1.0f);
        EXPECT_EQ(horse->wiiBrake, c.brake) << c.remote.y << " " << c.nunchuk.z;
    }
}

} // namespace
