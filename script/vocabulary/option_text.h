// The switch text of a "parseOption" message: an eRefMsg carrying an eString2. Class
// handlers that take command-line switches read it through optionText.
#pragma once

#include "lang/msg.h"
#include "lang/string.h"
#include "script/vocabulary/boxes.h"

// False when the message does not carry a switch text.
inline bool optionText(eMsg* msg, eString& text) {
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return false;
    eRefCounter* object = static_cast<eRefMsg*>(msg)->object();
    if (!object || !object->isKindOf(&eString2::typeInfo))
        return false;
    text = static_cast<eString2*>(object)->getValue();
    return true;
}
