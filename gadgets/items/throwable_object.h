// eThrowableObject: the gadget of an actor that can be thrown, as an egg from a pool or as an
// object a character carries. The thrower's launch messages reach it through listeners; "throw"
// computes the launch velocity (a fixed direction in the thrower's frame, a random or circular
// spread, a push away from the hero, an aimed ballistic arc onto a target or the hero, optionally
// landing at 45 degrees) and the object then flies either as the ball of eSphereBasedPhysics or,
// with useRigidBodyDynamics, as a rigid body with mass, centre of gravity and inertia, integrated
// with the classic fourth-order Runge-Kutta method and bouncing with an impulse at the contact
// point. The rigid body's speeds are clamped after every sub-step (200 linear, 20 angular); a body
// whose numbers blow up is reported on the console and frozen. Time is in frames. Main thread only.
#pragma once

#include "gadgets/items/sphere_physics.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

#include <cstdint>

class eEggTarget;

class eThrowableObject : public eSphereBasedPhysics {
    E_CLASS(eThrowableObject)

    static constexpr float MAX_LINEAR = 200.0f;
    static constexpr float MAX_ANGULAR = 20.0f;

    eThrowableObject();

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;

    void onSubStep(float fraction, float subStep, int count) override;
    ePoint3 integrate(const ePoint3& position, float subStep) override;
    void onContact(const ePoint3& push, const ePoint3& position) override;
    bool isAtRest() override;

    virtual void throwObject(float power);
    virtual void setupMassProperties();
    virtual void startRigidBody();

    // The circular throw angle all thrown objects share, in degrees.
    static float circularAngle() noexcept;
    // The body-frame velocities.
    const ePoint3& bodyVelocity() const noexcept { return _v; }
    const ePoint3& bodyAngularVelocity() const noexcept { return _w; }
    void setBodyVelocities(const ePoint3& v, const ePoint3& w) noexcept {
        _v = v;
        _w = w;
    }
    // The world velocity of the rigid body.
    ePoint3 worldVelocity() const;
    const eQuat& launchRotation() const noexcept { return _launchRotation; }

    static int onAimTo(eObject* gadget, eMsg* msg);
    static int onEagle(eObject* gadget, eMsg* msg);
    static int onPosition(eObject* gadget, eMsg* msg);
    static int onPowerL(eObject* gadget, eMsg* msg);
    static int onPowerZ(eObject* gadget, eMsg* msg);
    static int onNumThrown(eObject* gadget, eMsg* msg);

    static int meta(eObject* object, eMsg* msg);

    bool enableCircularThrow = false;
    ePoint3 baseThrowVector{0.0f, -1.0f, 0.5f};
    ePoint3 forcedRotationAxis{0.0f, 1.0f, 0.0f};
    bool enableAutotargetingAtStart = true;
    float autoTargetingRange = 30.0f;
    float timeToGetTarget = 15.0f;
    bool enableDirRandomRot = false;
    bool forceRotationAxis = false;
    bool canAlignRotToVel = false;
    bool landAt45Angle = false;
    bool aimToLeader = false;
    float heightAimOnLeader = 0.0f;
    bool setVelocityInAimToLeader = false;
    float powerScaleMaxDist = 1000.0f;
    float powerScaleFactor = 0.3f;
    bool scalePower = false;
    float targetZRange = 20.0f;
    bool heroForceVector = false;
    bool useHeroRotationAsForceVector = false;
    bool useRigidBodyDynamics = true;
    bool inheritThrowerVelocity = true;
    ePoint3 initialAngVelocity{0.0f, 0.0f, 0.0f};
    ePoint3 centerGravity{0.0f, 0.0f, 0.0f};
    float mass = 1.0f;
    float IxyCG = 0.0f;
    float IxzCG = 0.0f;
    float IyzCG = 0.0f;
    float IxCG = 100.0f;
    float IyCG = 100.0f;
    float IzCG = 100.0f;
    bool autoSetInertia = true;
    bool continueTargeting = false;
    float collisionDumpCoefficient = 0.85f;
    bool calculateVelocityPower = false;
    bool isControlledByThrower = true;

    Actor* thrower = nullptr;
    eEggTarget* aimTarget = nullptr;
    ePoint3 launchPosition{0.0f, 0.0f, 0.0f};
    float powerL = 0.0f;
    float powerZ = 0.0f;
    float circularStep = 0.0f;
    Actor* touchActor = nullptr;
    std::uint8_t targetLock = 0;
    Actor* homingTarget = nullptr;
    std::uint8_t homingStopped = 0;

private:
    // Whether this machine leaves the throw to the server.
    static bool waitsForServer();
    ePoint3 toWorld(const ePoint3& bodyVector) const;
    ePoint3 toBody(const ePoint3& worldVector) const;
    bool chooseMultiplayerTarget(ePoint3& direction, float& power);
    void aimAtLeader(float power);
    void crashTest(const ePoint3& before, const ePoint3& after);

    eQuat _launchRotation = eQuat::identity();
    // The body's orientation (the opposite sign convention of eQuat's w), velocities in the body frame.
    eQuat _orientation = eQuat::identity();
    ePoint3 _v{0.0f, 0.0f, 0.0f};
    ePoint3 _w{0.0f, 0.0f, 0.0f};
    float _massMatrix[6][6] = {};
    float _massInverse[6][6] = {};
    float _inertia[3][3] = {};
    float _inertiaInverse[3][3] = {};
    float _force[6] = {};
    ePoint3 _contactForce{0.0f, 0.0f, 0.0f};
    ePoint3 _contactTorque{0.0f, 0.0f, 0.0f};
    ePoint3 _bodyGravity{0.0f, 0.0f, 0.0f};
    float _lastHomingDistance = -1.0f;
    bool _rigid = false;
};
