/*
 * Checks how a throwable object turns a throw message into a starting velocity, and how its rigid
 * body then flies, bounces and rests. SetUp hands it a thrower at the origin through the eagle
 * message; tests set the options, call throwWith and read the result. The tests of throw
 * directions and arcs switch useRigidBodyDynamics off and read velocity straight after the throw.
 * The rigid-body tests leave it on, call step and read the body's own speeds.
 */
#include "gadgets/items/egg_target.h"
#include "gadgets/items/tests/ball_level.h"
#include "gadgets/items/throwable_object.h"
#include "lang/boxes.h"
#include "script/runtime/actor/script.h"
#include "testing/output_capture.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr float DEGREES = 180.0f / std::numbers::pi_v<float>;

class Thrown : public BallLevel {
protected:
    void SetUp() override {
        BallLevel::SetUp();
        thrower = new HearingActor;
        thrower->setName(eString("cannon"));
        thrower->setWorldSRP(eSRP::identity());
        object = new eThrowableObject;
        object->begin(ball.get(), nullptr);
        object->restart();
        eRefMsg eagle(eString("eagle"), thrower.get());
        eThrowableObject::onEagle(object.get(), &eagle);
        // High above the origin, so a test without a floor has room to fall. Throws are still
        // aimed from the thrower, not from this place.
        placeBall(ePoint3(0, 0, 500));
    }
    void TearDown() override {
        object->end(ball.get(), nullptr);
        BallLevel::TearDown();
    }
    // The powers arrive as boxed floats. The local references keep the boxes alive while both
    // messages are handled.
    void setPowers(float l, float z) {
        eRef<eFloat> a(new eFloat(l)), b(new eFloat(z));
        eRefMsg pl(eString("powerL"), a.get()), pz(eString("powerZ"), b.get());
        EXPECT_EQ(eThrowableObject::onPowerL(object.get(), &pl), -1) << "the script still hears it";
        eThrowableObject::onPowerZ(object.get(), &pz);
    }
    void throwWith(float power) {
        eFloatMsg msg(eString("throw"), power);
        eThrowableObject::meta(object.get(), &msg);
    }

    eRef<HearingActor> thrower;
    eRef<eThrowableObject> object;
};

TEST_F(Thrown, CircularThrowsFanOutEvenlyFromTheUnturnedDirection) {
    object->useRigidBodyDynamics = false;
    object->enableDirRandomRot = true;
    object->enableCircularThrow = true;
    eRef<eFloat> three(new eFloat(3.0f));
    eRefMsg count(eString("numThrowedEgss"), three.get());
    eThrowableObject::onNumThrown(object.get(), &count);
    // begin runs again once the flags and the count are set, so the object starts with them in
    // place before the first throw.
    object->begin(ball.get(), nullptr);
    float headings[3];
    for (float& heading : headings) {
        throwWith(10.0f);
        // Zero degrees points along -y, the horizontal direction of the base vector, and the angle
        // grows towards +x.
        heading = std::atan2(object->velocity.x, -object->velocity.y) * DEGREES;
        EXPECT_TRUE(object->running);
    }
    EXPECT_NEAR(headings[0], 0.0f, 1e-3f) << "the first leaves along the base vector";
    // atan2 jumps from 180 to -180, so the difference is brought into 0 to 360 first: from 120 to
    // -120 is -240 + 360 = 120. Three throws share the circle at 360 / 3 degrees, all turning the
    // same way.
    EXPECT_NEAR(std::fmod(headings[1] - headings[0] + 360.0f, 360.0f), 120.0f, 1e-2f);
    EXPECT_NEAR(std::fmod(headings[2] - headings[1] + 360.0f, 360.0f), 120.0f, 1e-2f);
    EXPECT_NEAR(object->velocity.length(), 10.0f, 1e-4f);
}

TEST_F(Thrown, LandingAtFortyFiveDegreesSolvesSpeedOrGravity) {
    struct Case {
        float powerL, powerZ;
        float horizontal, gravity;
    };
    // With horizontal speed u and T = L / u, a 45 degree landing at height Z needs u x u = g x L x
    // L / (2 x (L + Z)). For L = 1000, Z = 300 and g = 2 that is 2e6 / 2600. When L + Z is zero or
    // negative no speed fits a positive gravity, so the speed is set and gravity is solved: L =
    // 100, Z = -200 and u = 10 give 2 x 100 x -100 / 10000 = -2.
    const Case cases[] = {
        {1000.0f, 0.0f, std::sqrt(1000.0f), 2.0f},
        {1000.0f, 300.0f, std::sqrt(2.0f * 1e6f / 2600.0f), 2.0f},
        {100.0f, -200.0f, 10.0f, -2.0f},
        {100.0f, -100.0f, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        object->restart();
        // A throw may overwrite gravityFactor, as the last two rows do, so each row starts again
        // from 2.
        object->gravityFactor = 2.0f;
        object->useRigidBodyDynamics = false;
        object->calculateVelocityPower = true;
        object->landAt45Angle = true;
        setPowers(c.powerL, c.powerZ);
        throwWith(1.0f);
        const ePoint3 v = object->velocity;
        const float horizontal = std::hypot(v.x, v.y);
        EXPECT_NEAR(horizontal, c.horizontal, 1e-3f) << c.powerL << " " << c.powerZ;
        EXPECT_NEAR(object->gravityFactor, c.gravity, 1e-4f) << c.powerL << " " << c.powerZ;
        const float T = c.powerL / horizontal;
        const float g = object->gravityFactor;
        // Both conditions are checked from the velocity itself, apart from the expected numbers in
        // the table. In the third row T = 10 and v.z = -30, so the height is -300 + 100 = -200.
        EXPECT_NEAR(v.z * T - g * T * T / 2.0f, c.powerZ, 1e-2f) << "the arc passes powerL ahead at powerZ";
        EXPECT_NEAR(v.z - g * T, -horizontal, 1e-3f) << "and comes down at 45 degrees";
    }
}

TEST_F(Thrown, AnAimedThrowFliesTheArcOntoTheTargetOrStraightUp) {
    eRef<HearingActor> mark(new HearingActor);
    eRef<eEggTarget> target(new eEggTarget);
    target->begin(mark.get(), nullptr);
    eRefMsg aim(eString("aim_to"), target.get());
    eThrowableObject::onAimTo(object.get(), &aim);
    object->useRigidBodyDynamics = false;
    struct Case {
        ePoint3 at;
        ePoint3 velocity;
    };
    // Power 20 as horizontal speed over 1000 units: 50 frames, vertical speed g x H / 2u = 50.
    const Case cases[] = {{ePoint3(0, -1000, 0), ePoint3(0, -20, 50)},
                          {ePoint3(0.1f, 0, 100), ePoint3(0, 0, 20)},
                          {ePoint3(0, 0.05f, -50), ePoint3(0, 0, 0)}};
    for (const Case& c : cases) {
        mark->setWorldSRP(eSRP(1.0f, eQuat::identity(), c.at));
        throwWith(20.0f);
        EXPECT_NEAR(object->velocity.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(object->velocity.y, c.velocity.y, 1e-3f);
        EXPECT_NEAR(object->velocity.z, c.velocity.z, 1e-3f);
        // Aiming holds for all three rows, even the plain drop: the target is locked, and the
        // thrower's own motion is not added, as it would bend the arc off the mark.
        EXPECT_TRUE(object->targetLock);
        EXPECT_FALSE(object->inheritThrowerVelocity);
    }
    target->end(mark.get(), nullptr);
}

TEST_F(Thrown, TheRigidBodyFallsLikeABallAndClampsItsSpeeds) {
    // A level direction leaves the throw without vertical speed, so the -2 in z after one frame
    // comes from gravity alone.
    object->baseThrowVector = ePoint3(0, -1, 0);
    throwWith(10.0f);
    const ePoint3 start = position();
    object->step(1.0f);
    const ePoint3 v = object->worldVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
    EXPECT_NEAR(v.y, -10.0f, 1e-3f);
    EXPECT_NEAR(v.z, -2.0f, 1e-3f) << "gravity 2 per frame in the world, whatever the body frame";
    EXPECT_NEAR(position().y - start.y, -10.0f, 1e-3f);

    // Each sub-step clamps: linear components to 200, angular ones to 20 (radians per frame).
    struct Case {
        float power, spin;
        ePoint3 v, w;
    };
    const Case cases[] = {{1000.0f, 0.0f, ePoint3(0, -200, -2), ePoint3(0, 0, 0)},
                          {0.0f, 5000.0f, ePoint3(0, 0, -2), ePoint3(0, 0, 20)}};
    for (const Case& c : cases) {
        object->restart();
        // The previous row has moved the body, so each row starts again from the same height.
        placeBall(ePoint3(0, 0, 500));
        object->initialAngVelocity = ePoint3(0, 0, c.spin);
        throwWith(c.power);
        object->step(1.0f);
        const ePoint3 v = object->bodyVelocity(), w = object->bodyAngularVelocity();
        EXPECT_NEAR(v.y, c.v.y, 1e-3f) << c.power;
        // These speeds are in the body's own axes. A roll about y shares gravity's 2 between x and
        // z, so their combined length is compared instead of each one.
        EXPECT_NEAR(std::hypot(v.x, v.z), std::hypot(c.v.x, c.v.z), 1e-2f) << c.power;
        EXPECT_NEAR(w.z, c.w.z, 1e-4f) << c.spin;
        EXPECT_FALSE(object->isCrashed());
    }
}

TEST_F(Thrown, TheRigidBodyRestsWhenSlowAndNeverInWater) {
    // A throw without power comes first, so the object is in its thrown state before its speeds
    // are overwritten.
    throwWith(0.0f);
    struct Case {
        ePoint3 v, w;
        bool water;
        bool rest;
    };
    // Both speeds must be small: the linear limit lies between 0.5 and 0.9, the angular one
    // between 0.001 and 0.002. Water rules out rest even at zero speed, so a floating body keeps
    // being stepped.
    const Case cases[] = {
        {ePoint3(0.5f, 0, 0), ePoint3(0, 0, 0.001f), false, true},
        {ePoint3(0.9f, 0, 0), ePoint3(0, 0, 0), false, false},
        {ePoint3(0, 0, 0), ePoint3(0, 0.002f, 0), false, false},
        {ePoint3(0, 0, 0), ePoint3(0, 0, 0), true, false},
    };
    for (const Case& c : cases) {
        object->setBodyVelocities(c.v, c.w);
        object->inWater = c.water;
        EXPECT_EQ(object->isAtRest(), c.rest) << c.v.x << " " << c.w.y << " " << c.water;
    }
}

TEST_F(Thrown, ADroppedRigidBodyBouncesAndComesToRestOnTheFloor) {
    addFloor(0.0f);
    object->baseThrowVector = ePoint3(0, -1, 0);
    placeBall(ePoint3(0, 0, 100));
    throwWith(2.0f);
    float lowest = 1e9f;
    int frames = 0;
    // The loop ends when the body comes to rest by itself; 300 frames is only a cap, and reaching
    // it fails the running check below.
    for (; frames < 300 && object->running; ++frames) {
        object->step(1.0f);
        lowest = std::min(lowest, position().z);
    }
    EXPECT_FALSE(object->running);
    EXPECT_EQ(ball->count("finishedPhysic"), 1);
    // This looks at the lowest centre after each frame, so a body that dips through the floor and
    // comes back is caught too.
    EXPECT_GT(lowest, 0.0f) << "never through the floor";
    EXPECT_NEAR(position().z, object->radius, 2.0f);
}

TEST_F(Thrown, InheritingFromAnIdleThrowerWarns) {
    const float bounds[6] = {-10, -10, -10, 10, 10, 10};
    new eALBox(thrower.get(), bounds);
    // The thrower carries a throwable object of its own, which has begun but was not thrown. The
    // throw finds it, sees that it is idle, and goes on without the inherited velocity after
    // printing the warning.
    eRef<eThrowableObject> carrier(new eThrowableObject);
    eRef<Script> script(new Script(eString("crate")));
    // The slot number comes from the script's declaration, so the actor gets that script before
    // the gadget is put into the slot.
    int slot = script->declareGadget(script.get(), eString("thrown"), &eThrowableObject::typeInfo);
    thrower->setScript(script.get());
    thrower->setGadget(slot, carrier.get());
    carrier->begin(thrower.get(), nullptr);
    std::string out = stdoutOf([&] { throwWith(5.0f); });
    EXPECT_NE(
        out.find("WARNING: eThrowableObject in 'cannon' is not active. _inheritThrowerVelocity skipped..."),
        std::string::npos)
        << out;
    carrier->end(thrower.get(), nullptr);
}

} // namespace
