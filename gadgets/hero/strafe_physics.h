// Strafing: the hero faces a centre and moves forward, backward and sideways in its own frame.
// eStrafeTarget knows the centre and hands out the rotation the hero should face, turning at most
// a step per frame; eStrafePhysics moves the hero by the stick in its own frame (by root motion, by
// a fixed velocity, or in the fluent mode by a direction that turns and eases in) while turning it
// towards the target's rotation. Main thread only.
#pragma once

#include "gadgets/hero/physics.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/gadget.h"

class eTransform;

class eStrafeTarget : public Gadget {
    E_CLASS(eStrafeTarget)

    eStrafeTarget() = default;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;
    static int meta(eObject* object, eMsg* msg);

    // The rotation to face after a frame of dt frames.
    eQuat getRotation(float dt);
    // The node (or the owner of the gadget) whose world position is the centre; null for none.
    void setCentre(eObject* centre) noexcept { this->centre = centre; }

    eObject* centre = nullptr;
    eQuat rotation = eQuat::identity();
    bool active = false;
    bool constrain = true;
    float actorYawStep = 90.0f;
};

class eStrafePhysics : public ePhysics {
    E_CLASS(eStrafePhysics)

    static constexpr std::uint32_t SD_FORWARD = 1;
    static constexpr std::uint32_t SD_BACKWARD = 2;
    static constexpr std::uint32_t SD_LEFT = 4;
    static constexpr std::uint32_t SD_RIGHT = 8;

    eStrafePhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;
    ePoint3 computeMotion() override;
    static int meta(eObject* object, eMsg* msg);

    // The target to use instead of the one the actor's states declare.
    void setTarget(eStrafeTarget* target) noexcept { this->target = target; }

    bool useDummy = true;
    std::uint32_t directions = 0;
    float velocity = 15.0f;
    float floatVelocity = 2.0f;
    eStrafeTarget* target = nullptr;
    bool useFluentMode = false;
    float directionAngle = 0.0f;
    float directionYawVel = 3.0f;
    bool directionChanged = false;
    float directionClock = 0.0f;
    float dirChangedMaxTime = 10.0f;
    float targetingRotInterpFactor = 0.15f;

private:
    // The stick in the hero's frame (x right, y back, as a stick reads).
    ePoint3 stickInHeroFrame() const;
    ePoint3 fluentDisplacement(const ePoint3& stick, std::uint32_t previous);
};
