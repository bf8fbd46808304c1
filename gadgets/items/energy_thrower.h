// eEnergyThrower: scatters a burst of eggs from a multi-target thrower with hand-set velocities on
// their ball physics: a fan of energy pickups around a character that lost energy, or a spread of
// power-ups thrown at random or forward. It owns no eggs; it drives the thrower's showAtBone and
// throwCarried and the egg's ball physics. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eMultiTargetThrower;
class eSphereBasedPhysics;

class eEnergyThrower : public Gadget {
    E_CLASS(eEnergyThrower)

    Actor* begin(Actor* owner, State* state) override;

    // Throws min(trunc(n), the free eggs) eggs.
    void throwEnergy(float n);
    // The velocity of egg i of count (angles in degrees), drawing what the mode needs.
    ePoint3 energyVelocity(int i, int count, float baseYaw) const;
    ePoint3 forwardVelocity(int i, int count, float& spread, float& yaw) const;

    static int meta(eObject* object, eMsg* msg);

    bool powerUpThrower = false;
    bool forwardDirection = false;
    float minPitch = 15.0f;
    float maxPitch = 20.0f;
    float gravity = 2.0f;
    std::int32_t physicsIndex = 0;
    float power = 1.5f;
    eMultiTargetThrower* thrower = nullptr;

private:
    eSphereBasedPhysics* physicsOf(Actor* egg) const;
};
