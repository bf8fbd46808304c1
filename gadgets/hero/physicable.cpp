/*
 * Keeps a gadget on the physics step list between begin and end, registering after the base has
 * begun and leaving before the base ends, and copies body poses onto transforms.
 */
#include "gadgets/hero/physicable.h"

#include "engine/scene/core/transform.h"
#include "script/runtime/actor/actor.h"

namespace {

int physicableMeta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(ePhysicable, Gadget, eCreate<ePhysicable>, physicableMeta);

Actor* ePhysicable::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (registerWithWorld())
        registerPhysicsStepClient(this);
    return result;
}

void ePhysicable::end(Actor* owner, State* state) {
    // registerWithWorld must answer here as it did in begin, or the registration would not be
    // matched.
    if (registerWithWorld())
        unregisterPhysicsStepClient(this);
    Gadget::end(owner, state);
}

bool ePhysicable::registerWithWorld() {
    return true;
}

// Each SRP is read whole and only its position and rotation are replaced, which preserves the
// scale.
void copyOdeBodyToTransform(eTransform* transform, const dxBody* body) {
    eSRP srp = transform->getLocalSRP();
    srp.position = getOdeBodyPosition(body);
    srp.rotation = getOdeBodyRotation(body);
    transform->setSRP(srp);
    eSRP world = transform->getWorldSRP();
    world.position = srp.position;
    world.rotation = srp.rotation;
    transform->setWorldSRP(world);
}

void copyOdeBodyToActor(Actor* actor, const dxBody* body) {
    copyOdeBodyToTransform(actor, body);
}
