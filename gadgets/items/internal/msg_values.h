// The values the item gadgets read from a script message: a float or an int, sent plain or boxed
// (eFloat, eInt), and an object; anything else reads as 0 or null.
#pragma once

#include "lang/boxes.h"
#include "lang/msg.h"

namespace items {

inline float floatOf(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    if (msg->isKindOf(&eIntMsg::typeInfo))
        return float(static_cast<eIntMsg*>(msg)->value());
    if (msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
        if (value && value->isKindOf(&eFloat::typeInfo))
            return static_cast<eFloat*>(value)->getValue();
        if (value && value->isKindOf(&eInt::typeInfo))
            return float(static_cast<eInt*>(value)->getValue());
    }
    return 0.0f;
}

inline eRefCounter* objectOf(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

} // namespace items
