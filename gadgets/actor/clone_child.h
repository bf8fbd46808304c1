// eCloneChild multiplies the child actors of its actor once, at its first begin: numClones
// copies of each, named "<child>_clone_<j>", attached last (so the copies are not copied again).
// Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eCloneChild : public Gadget {
    E_CLASS(eCloneChild)

    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg);

    std::int32_t numClones = 0;
    bool done = false;
};
