/*
 * Lets the base jump work out the frame's motion first and only then replaces the new rotation
 * with the strafe target's, so the returned displacement is the base's own.
 */
#include "gadgets/hero/strafe_jump_physics.h"

#include "gadgets/hero/strafe_physics.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eStrafeJumpPhysics, eJumpPhysics, eCreate<eStrafeJumpPhysics>, eJumpPhysics::meta);

Actor* eStrafeJumpPhysics::begin(Actor* owner, State* state) {
    Actor* result = eJumpPhysics::begin(owner, state);
    if (!strafeTarget)
        errorf("no eStrafeTarget found.");
    return result;
}

ePoint3 eStrafeJumpPhysics::computeMotion() {
    ePoint3 m = eJumpPhysics::computeMotion();
    srpNew.rotation = strafeTarget->getRotation(dt);
    return m;
}
