// The float a message carries: scripts send a float parameter boxed in an eFloat on an
// eRefMsg; native senders may use an eFloatMsg. Class handlers read either through
// carriedFloat.
#pragma once

#include "lang/boxes.h"
#include "lang/msg.h"

// False when the message carries no float.
inline bool carriedFloat(eMsg* msg, float& value) {
    if (msg->isKindOf(&eFloatMsg::typeInfo)) {
        value = static_cast<eFloatMsg*>(msg)->value();
        return true;
    }
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return false;
    eRefCounter* object = static_cast<eRefMsg*>(msg)->object();
    if (!object || !object->isKindOf(&eFloat::typeInfo))
        return false;
    value = static_cast<eFloat*>(object)->getValue();
    return true;
}
