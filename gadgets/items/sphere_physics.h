// eSphereBasedPhysics: moves its owner actor as a ball without the rigid-body library. Each frame it
// integrates the velocity under gravity in sub-steps, sweeps a collision sphere along the frame's
// displacement through the colliders of the owner's collision box, bounces with restitution,
// friction and damping, splashes into water and floats there with a decaying bob, spins while it
// moves, and tells the owner's script ("splash", "finishedPhysic", "contact", "fallInInfinity").
// Time is in frames (30 a second), speeds in units per frame. A velocity or position that stops
// being finite after a sub-step freezes the ball where it was, with a console report. Derived
// gadgets replace the hooks (onSubStep, integrate, onContact, isAtRest). Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <functional>

class eSphereBasedPhysics : public Gadget {
    E_CLASS(eSphereBasedPhysics)

    // The surface kinds the sweep answers as water.
    static constexpr std::uint32_t KILL_WATER = 0x30000009;
    static constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;
    // Above this the frame's displacement is not tested at all.
    static constexpr float MAX_SWEEP = 1000.0f;

    eSphereBasedPhysics();
    ~eSphereBasedPhysics() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    virtual void setVelocity(float x, float y, float z);
    // Before every integration sub-step: k/n, the sub-step's length and n.
    virtual void onSubStep(float fraction, float subStep, int count);
    virtual ePoint3 integrate(const ePoint3& position, float subStep);
    // After the contact impulse, with the contact's push-out and the resulting position.
    virtual void onContact(const ePoint3& push, const ePoint3& position);
    virtual bool isAtRest();

    // One update with a frame step of dt frames (update takes the current scene's step).
    void step(float dt);
    // The number of integration sub-steps for a frame step.
    int subStepCount(float dt) const;
    bool isCrashed() const noexcept { return crashed != 0; }

    // Every begun ball, in begin order (the item state digest walks them).
    static void forEach(const std::function<void(eSphereBasedPhysics&)>& visit);

    static int meta(eObject* object, eMsg* msg);

    std::int32_t numQuants = 8;
    float radius = 32.0f;
    bool notifyContact = false;
    float gravityFactor = 2.0f;
    float displacementFactor = 2.4f;
    bool enableRotation = true;
    float dumpFactor = 0.6f;
    ePoint3 collisionOffset{0.0f, 0.0f, 0.0f};
    float coeffRestitution = 0.5f;
    float frictionImpulse = 0.08f;
    ePoint3 velocity{0.0f, 0.0f, 0.0f};
    ePoint3 spinAxis{1.0f, 0.0f, 0.0f};
    float spinAngle = 0.0f;
    eQuat spinBase = eQuat::identity();
    std::uint8_t inWater = 0;
    std::uint8_t running = 0;
    std::uint8_t floating = 0;
    float bobAngle = 0.0f;
    float waterLevel = 0.0f;
    float spinEnergy = 1.0f;
    float rotationAttenuation = 0.3f;
    float rotationEnergyLoss = 0.0f;
    std::uint8_t contact = 0;
    bool canCollideOthers = false;
    bool canCollideEnemies = false;
    bool fallInWater = false;
    std::uint8_t crashed = 0;

private:
    // The sweep from p0 along d; the push-out of the first probe that hit, and the probe itself.
    ePoint3 sweep(const ePoint3& p0, const ePoint3& d, float length, ePoint3& probe, bool& touchedWater);
    bool integrateSubSteps(float dt, const ePoint3& p0);
    void freeze(const ePoint3& p0);
    void place(const ePoint3& position);
    bool _listed = false;
};
