// ePhysicable: the gadget that takes part in a physics world. Between begin and end it is a step
// client of the global world unless registerWithWorld answers false (a prop with a private world
// is called by that world instead). The pose helpers copy a body onto the scene. Main thread only.
#pragma once

#include "engine/world/physics_world.h"
#include "lang/registration.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eTransform;

class ePhysicable : public Gadget, public ePhysicsStepClient {
    E_CLASS(ePhysicable)

    ePhysicable() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    virtual bool registerWithWorld();
};

// Local position and rotation from the body (bound marked dirty), and the same into the world SRP.
void copyOdeBodyToTransform(eTransform* transform, const dxBody* body);
// The transform copy onto the actor.
void copyOdeBodyToActor(Actor* actor, const dxBody* body);
