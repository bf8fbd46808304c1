// eJumpPhysics: the movement gadget of the hero's airborne states: jumps, falls, the jump down from
// a ledge, the knock-back after a hit and the turn to face the attacker. In the air the stick
// steers, the animation's vertical root motion (stretched in time on request) or gravity moves the
// hero up and down, and the velocity of a platform it left carries over when it points the hero's
// own way. It keeps the last ten vertical speeds for the script's landing questions and adds the
// wall-climbing test. Main thread only.
#pragma once

#include "gadgets/hero/physics.h"
#include "lang/math/quat.h"

class eStrafeTarget;

class eJumpPhysics : public ePhysics {
    E_CLASS(eJumpPhysics)

    static constexpr int Z_VELOCITIES = 10;
    // Where "enterZeskok" looks for a way down, and how far.
    static constexpr float ZESKOK_RISE = 100.0f;
    static constexpr float ZESKOK_REACH = 450.0f;
    static constexpr float ZESKOK_MAX_DROP = 500.0f;
    static constexpr int ZESKOK_TRACE_KIND = 128;

    eJumpPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;
    void restart() override;
    ePoint3 computeMotion() override;
    virtual bool canClimbWall();
    static int meta(eObject* object, eMsg* msg);

    // One frame of dt frames: the move and the record of its vertical speed.
    void step(float frameTime);
    // The time stretch of the vertical root motion (g) and of the animation rate (r).
    struct Stretch {
        float g;
        float r;
    };
    Stretch stretch();

    // Script functions.
    bool scriptIsByWall() { return isByWall; }
    void enterZeskok();
    void startHit();
    void startAlign();

    // The strafe target to face instead of the one the actor's states declare.
    void setStrafeTarget(eStrafeTarget* target) noexcept { strafeTarget = target; }

    bool useAnalog = true;
    bool scaling = false;
    bool timing = false;
    float scaleTime = 13.0f;
    float timingTime = 0.0f;
    float deltaScale = 1.0f;
    Gadget* parentListener = nullptr;
    bool rotationEnabled = true;
    float zVelocities[Z_VELOCITIES] = {};
    int zVelocityCount = 0;
    eStrafeTarget* strafeTarget = nullptr;
    Gadget* backSender = nullptr;
    Actor* alignActor = nullptr;
    bool isHit = false;
    eQuat alignRotation = eQuat::identity();
    bool isByWall = false;

protected:
    void clearZVelocities();
    // Knock-back and alignment moves; the air steering.
    ePoint3 alignMotion(const ePoint3& lower);
    ePoint3 hitMotion();
    ePoint3 airMotion(std::int32_t lowerKind, std::int32_t upperKind);
    // The horizontal push and rotation of the stick; the rotation stays with an idle stick.
    eQuat steer();
};
