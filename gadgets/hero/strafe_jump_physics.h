// eStrafeJumpPhysics: a jump that keeps facing the strafe target: the jump's motion, after which
// the hero takes the rotation the target hands out. Begin needs the actor's eStrafeTarget. Main
// thread only.
#pragma once

#include "gadgets/hero/jump_physics.h"

class eStrafeJumpPhysics : public eJumpPhysics {
    E_CLASS(eStrafeJumpPhysics)

    eStrafeJumpPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    ePoint3 computeMotion() override;
};
