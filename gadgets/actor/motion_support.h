// What the motion gadgets share: their angle unit, the floor's collision kind and the reading of
// their script arguments. Internal to the actor gadgets.
#pragma once

#include "engine/anim/animate.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/gadgets/float_gadgets.h"

namespace motion {

// 16-bit angle units per radian.
constexpr float ANGLE16 = 10430.378f;
// The collision kind of walkable floors.
constexpr int FLOOR_KIND = 64;

// The object as a gadget of class G; null when it is not one.
template <class G>
G* self(eObject* object) {
    return object && object->isKindOf(&G::typeInfo) ? static_cast<G*>(object) : nullptr;
}

// The number a message carries (a float message, an eFloat or a Float gadget); 0 otherwise.
inline float floatArgument(eMsg* msg) {
    if (auto* f = dynamic_cast<eFloatMsg*>(msg))
        return f->value();
    float value = 0.0f;
    numberArgument(messageObject(msg), value);
    return value;
}

// The update's frame step, else the owner's animation's, else one frame.
inline float frameStepOf(Actor* actor, eAnimate* animation) {
    if (animation)
        return animation->frameStep();
    return actor && actor->animation() ? actor->animation()->frameStep() : 1.0f;
}

} // namespace motion
