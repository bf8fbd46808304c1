#include "engine/app/vibrate.h"
#include "engine/window/pads.h"
#include "engine/world/ode_chassis.h"
#include "engine/world/surface_material.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/tests/horse_fixture.h"
#include "sound/snd_emiter.h"

#include <cmath>

namespace {

float horizontalSpeed(const eOde_horse* horse) {
    ePoint3 v = horse->getBodyVelocity();
    return std::hypot(v.x, v.y);
}

TEST_F(HorseTest, StandingHoldStopsTheBodyAHundredAboveTheGround) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    setOdeBodyPosition(horse->chassisBody(), ePoint3(0, 0, 130));
    setOdeBodyLinearVelocity(horse->chassisBody(), ePoint3(90, -60, 0));
    // The hold closes a thirtieth of the height error per frame.
    frame(horse, 30);
    EXPECT_NEAR(horse->getBodyPosition().z, 100.0f + 30.0f * std::pow(29.0f / 30.0f, 30.0f), 0.5f);
    frame(horse, 300);
    EXPECT_LT(horizontalSpeed(horse), 0.01f);
    EXPECT_NEAR(horse->getBodyPosition().z, 100.0f, 0.01f);
    EXPECT_EQ(horse->speedSetpoint, 0.0f);
}

TEST_F(HorseTest, BeforeTheFirstUpdateTheStoppedDriveHoldsNoHeight) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    setOdeBodyPosition(horse->chassisBody(), ePoint3(0, 0, 130));
    setOdeBodyLinearVelocity(horse->chassisBody(), ePoint3(0, -60, 5));
    step();
    // Horizontal speed is taken away in one step; the height is left alone.
    EXPECT_LT(horizontalSpeed(horse), 0.01f);
    EXPECT_NEAR(horse->getBodyVelocity().z, 5.0f, 0.01f);
}

TEST_F(HorseTest, TheSetpointMovesATenthOfTheWayPerFrameOnLevelGround) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    frame(horse, 2);
    horse->_maxVelocityXY = 10.0f;
    float expected = 0.0f;
    for (int i = 0; i < 5; ++i) {
        frame(horse);
        expected += (10.0f - expected) * 0.1f;
        EXPECT_NEAR(horse->speedSetpoint, expected, 1e-4f) << "frame " << i;
    }
}

// A horse 5% over its setpoint is brought back to it in one step: the drag, which would take
// more, is off in that step.
TEST_F(HorseTest, OverSpeedIsBrakedToTheSetpointWithoutDrag) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    frame(horse, 2);
    horse->_maxVelocityXY = 10.0f;
    horse->speedSetpoint = 10.0f;
    horse->accCoeff = 0.0f;
    setOdeBodyLinearVelocity(horse->chassisBody(), ePoint3(0, -10.0f * 30.0f * 1.2f, 0));
    horse->update(nullptr);
    step();
    EXPECT_NEAR(horizontalSpeed(horse), 300.0f, 0.5f);
}

TEST_F(HorseTest, BrakingBelowWalkingPaceCapsTheSpeedAndStopsTheHorse) {
    struct Case {
        float forwardPerFrame;
        float maxAfter;
        bool stops;
    };
    const Case cases[] = {{1.0f, 1.1f, true}, {3.0f, 10.0f, false}};
    addGround(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forwardPerFrame);
        eOde_horse* horse = startHorse("$hero", ePoint3(0, 0, 0));
        frame(horse, 2);
        horse->_maxVelocityXY = 10.0f;
        horse->speedSetpoint = c.forwardPerFrame;
        horse->setEndBrake(true);
        setOdeBodyLinearVelocity(horse->chassisBody(), ePoint3(0, -c.forwardPerFrame * 30.0f, 0));
        horse->update(nullptr);
        step();
        EXPECT_FLOAT_EQ(horse->_maxVelocityXY, c.maxAfter);
        // Below 1.2 the stopped branch takes every horizontal velocity away.
        if (c.stops) {
            EXPECT_LT(horizontalSpeed(horse), 0.01f);
            EXPECT_FLOAT_EQ(horse->speedSetpoint, 1.1f);
        } else {
            EXPECT_GT(horizontalSpeed(horse), 30.0f);
        }
        endRiders();
    }
}

TEST_F(HorseTest, AFenceAheadSendsPlotOnceAndOnlyPushesOffWithinTwoHundredFrames) {
    addGround(0.0f);
    addWall(-400.0f);
    eOde_horse* horse = startHorse();
    HorseActor* actor = riders.back().actor.get();
    frame(horse, 2);
    horse->plotTimer = 600.0f;
    // The script's fence mode: no turning away from it.
    horse->setPlotFlag(true);
    horse->_maxVelocityXY = 10.0f;
    horse->speedSetpoint = 10.0f;
    setOdeBodyLinearVelocity(horse->chassisBody(), ePoint3(0, -300, 0));
    int frames = 0;
    while (actor->count("plot") == 0 && frames < 60) {
        frame(horse);
        ++frames;
    }
    ASSERT_EQ(actor->count("plot"), 1);
    EXPECT_LE(horse->plotTimer, 1.0f);
    EXPECT_LT(horizontalSpeed(horse), 1.0f);
    // Still driven into the fence: no second "plot" while the timer is below 200.
    frame(horse, 150);
    EXPECT_EQ(actor->count("plot"), 1);
    EXPECT_GT(horse->getBodyPosition().y, -400.0f);
}

TEST_F(HorseTest, WhileJumpingTheHorseGeomsAreOffInTheGeomTable) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    eOdeWorld& world = theOdeWorld();
    auto flags = [&](int expected) {
        int entries = 0;
        for (int i = 0; i < world.geomCount(); ++i) {
            if (world.geomEntry(i).body != horse->chassisBody())
                continue;
            ++entries;
            EXPECT_EQ(world.geomEntry(i).flag, expected) << world.geomEntry(i).name.c_str();
        }
        EXPECT_EQ(entries, 8) << "box, head, four rays, avatar box and ray";
    };
    horse->jumping = true;
    frame(horse);
    flags(0);
    horse->jumping = false;
    frame(horse);
    flags(1);
}

// With the root motion driving, the body's velocity is set from the animation every step and the
// front propulsion and the drag are off: only one step of the rear force (0.5 x 500000 on a mass
// of 100 for 1/30 s) is ever added, where the propulsion alone keeps accelerating the horse.
TEST_F(HorseTest, RootMotionTakesOverFromThePropulsion) {
    addGround(0.0f);
    for (bool fromAnimation : {false, true}) {
        SCOPED_TRACE(fromAnimation);
        eOde_horse* horse = startHorse("$hero", ePoint3(fromAnimation ? 1000.0f : 0.0f, 0, 0));
        frame(horse, 2);
        horse->_maxVelocityXY = 10.0f;
        horse->motionFromMH = fromAnimation;
        frame(horse, 5);
        float early = horizontalSpeed(horse);
        frame(horse, 5);
        if (fromAnimation) {
            EXPECT_NEAR(early, 250000.0f / 100.0f / 30.0f, 0.1f);
            EXPECT_NEAR(horizontalSpeed(horse), early, 0.1f);
            EXPECT_EQ(horse->speedSetpoint, 6.0f);
        } else {
            EXPECT_GT(horizontalSpeed(horse), early + 10.0f);
        }
        endRiders();
    }
}

TEST_F(HorseTest, ADisabledOrCutSceneHorseHasItsBodyDisabled) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    horse->isActive = false;
    step();
    EXPECT_FALSE(isOdeBodyEnabled(horse->chassisBody()));
    horse->isActive = true;
    step();
    EXPECT_TRUE(isOdeBodyEnabled(horse->chassisBody()));
    horse->rtcRunning = true;
    step();
    EXPECT_FALSE(isOdeBodyEnabled(horse->chassisBody()));
}

} // namespace

namespace {

// The front probe's last contact decides whether a wall lies ahead and which way to turn from it.
TEST_F(HorseTest, TheWallAheadTestReadsTheFrontProbe) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        ePoint3 normal;
        bool jumping;
        bool result;
        bool wallAhead;
        bool right;
        bool left;
    };
    const Case cases[] = {
        {"square on", ODE_SOLID, ePoint3(0, 1, 0), false, true, true, true, false},
        {"wall to the left", ODE_SOLID, ePoint3(0.6f, 0.8f, 0), false, true, true, true, false},
        {"wall to the right", ODE_SOLID, ePoint3(-0.6f, 0.8f, 0), false, true, true, false, true},
        {"glancing", ODE_SOLID, ePoint3(0.8f, 0.6f, 0), false, true, false, false, false},
        {"obstacle at a slant", ODE_SOLID | ODE_SWAMP_SLOW, ePoint3(0.8f, 0.6f, 0), false, true, true, true,
         false},
        {"ground", ODE_SOLID, ePoint3(0, 0.6f, 0.8f), false, false, false, false, false},
        {"not a unit normal", ODE_SOLID, ePoint3(0, 0.5f, 0), false, false, false, false, false},
        {"sensor", ODE_NO_RESPONSE, ePoint3(0, 1, 0), false, false, false, false, false},
        {"in the air", ODE_SOLID, ePoint3(0, 1, 0), true, true, false, false, false},
    };
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    eOdeWorld& world = theOdeWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        horse->restartAttributes();
        horse->jumping = c.jumping;
        world.touch[RAY_FRONT] = c.flags;
        eOdeNearestContact& contact = world.nearest[RAY_FRONT];
        const float n[3] = {c.normal.x, c.normal.y, c.normal.z};
        const float p[3] = {0.0f, -300.0f, 100.0f};
        std::copy(n, n + 3, contact.normal);
        std::copy(p, p + 3, contact.pos);
        EXPECT_EQ(horse->wallAheadTest(), c.result);
        EXPECT_EQ(horse->wallAhead, c.wallAhead);
        EXPECT_EQ(horse->forceTurnRight, c.right);
        EXPECT_EQ(horse->forceTurnLeft, c.left);
        if (c.wallAhead) {
            ePoint3 fromWall = horse->getBodyPosition() - ePoint3(p[0], p[1], p[2]);
            EXPECT_NEAR(horse->wallDistance, c.normal.dot(fromWall), 1e-3f);
        }
    }
}

// A galloping horse meets a fence across its way: it turns along it instead of running into it.
TEST_F(HorseTest, AGallopingHorseTurnsAwayFromAFenceAhead) {
    addGround(0.0f, 5000.0f);
    addWall(-1500.0f);
    eOde_horse* horse = startHorse();
    HorseActor* actor = riders.back().actor.get();
    frame(horse, 2);
    horse->_maxVelocityXY = 10.0f;
    frame(horse, 240);
    EXPECT_EQ(actor->count("plot"), 0);
    EXPECT_GT(horse->getBodyPosition().y, -1500.0f);
    ePoint3 forward = horse->getBodyRotation().rotate(ePoint3(0, -1, 0));
    EXPECT_GT(std::fabs(forward.x), 0.5f) << "heading along the fence";
}

} // namespace

namespace {

// Turning on the spot spins the body about its middle, to the right or with standRotLeft to the
// left, while its centre stays put.
TEST_F(HorseTest, TurningOnTheSpotSpinsTheBodyInPlace) {
    addGround(0.0f);
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "left" : "right");
        eOde_horse* horse = startHorse();
        frame(horse, 2);
        horse->_maxVelocityXY = 1.0f;
        horse->standRot = true;
        horse->standRotLeft = left;
        frame(horse, 30);
        ePoint3 forward = horse->getBodyRotation().rotate(ePoint3(0, -1, 0));
        // Positive: the nose has swung to the right (towards -x when facing -y).
        float yaw = std::atan2(-forward.x, -forward.y);
        EXPECT_GT(std::fabs(yaw), 0.08f);
        EXPECT_EQ(yaw > 0.0f, !left) << yaw;
        ePoint3 at = horse->getBodyPosition();
        EXPECT_LT(std::hypot(at.x, at.y - 10.0f), 40.0f);
        endRiders();
    }
}

} // namespace

namespace {

TEST_F(HorseTest, TheHoofSoundsFollowTheGroundUnderTheForeProbe) {
    addGround(0.0f);
    odeFlags = ODE_SOLID | ODE_STEP_WOOD;
    eOde_horse* horse = startHorse();
    eRef<eSndEmiter> emitter(new eSndEmiter);
    riders.back().history->soundEmitter = emitter.get();
    frame(horse, 2);
    EXPECT_EQ(emitter->stepSurface(), eSurfaceMaterial::WOOD);
    riders.back().history->soundEmitter = nullptr;
}

} // namespace

namespace {

// A knock sets the vibration timer: the horse holds the pad's rumble while it runs, lets go once it
// has run out, never asks without a pad or with vibration switched off, and lets go when it ends.
TEST_F(HorseTest, TheVibrationTimerHoldsThePadRumbleWhileItRuns) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    eRef<ePadGadget> pad(new ePadGadget);
    auto holding = [&] { return rumbleOwners().find(horse) >= 0; };

    horse->turnOnVibration(3.0f);
    frame(horse);
    EXPECT_FALSE(holding()) << "no pad, no rumble";

    horse->padGadget = pad.get();
    setVibrationEnabled(false);
    horse->turnOnVibration(3.0f);
    frame(horse);
    EXPECT_FALSE(holding()) << "vibration switched off";
    setVibrationEnabled(true);

    horse->turnOnVibration(3.0f);
    for (int i = 0; i < 3; ++i) {
        frame(horse);
        EXPECT_TRUE(holding()) << "frame " << i;
    }
    frame(horse);
    EXPECT_FALSE(holding()) << "the timer has run out";

    horse->turnOnVibration(10.0f);
    frame(horse);
    ASSERT_TRUE(holding());
    endRiders();
    EXPECT_TRUE(rumbleOwners().isEmpty()) << "an ended horse stays in no list";
}

} // namespace
