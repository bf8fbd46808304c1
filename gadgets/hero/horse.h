// eOde_horse: the gadget that makes a horse actor one rigid body of the global physics world. The
// drive pushes the chassis every sub-step and the body's pose is copied back onto the actor, so
// the animation plays on a transform the physics owns. Main thread only.
#pragma once

#include "gadgets/hero/physicable.h"

class eOde_horse : public ePhysicable {
    E_CLASS(eOde_horse)

    eOde_horse() = default;

    // The chassis body's linear velocity (world, units per second); zero before begin.
    ePoint3 getBodyVelocity() const;
    // The chassis body's position (world); zero before begin.
    ePoint3 getBodyPosition() const;
    // The chassis body's rotation as an engine quaternion; the identity before begin.
    eQuat getBodyRotation() const;

    dxBody* chassisBody() const noexcept { return _horseChassisBody; }

protected:
    dxBody* _horseChassisBody = nullptr;
};
