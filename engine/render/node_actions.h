// eNodeActions "theNodeActions": what scripts do to nodes in bulk: "detach" takes every node of a
// script array out of the scene and empties the array; "setUpdatable" switches a node's per-frame
// update. One static instance, in the static pool for the whole run; main thread only.
#pragma once

#include "lang/registration.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eNode;

class eNodeActions : public Gadget {
    E_CLASS(eNodeActions)

    eNodeActions();

    // A reference array loses every element, each detached from its group on the way (an element
    // nothing else holds is destroyed); anything else is left alone.
    void detach(eRefCounter* nodes);
    // Null does nothing and answers null.
    eNode* setUpdatable(eNode* node, bool updatable);

    static int meta(eObject* object, eMsg* msg);
};

extern eNodeActions theNodeActions;
