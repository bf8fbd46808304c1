// eInstanceContainer: the base of the gadgets that build many object instances when they begin.
// It keeps how much the process's working set grew (in bytes, signed: it may shrink) while the
// gadget built them, so that each such gadget's cost can be told apart; the subclasses measure and
// store it. Never created itself (its class factory gives no object). Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eInstanceContainer : public Gadget {
    E_CLASS(eInstanceContainer)

    eInstanceContainer() = default;

    void setMemoryUsed(std::int32_t bytes) noexcept { memoryUsed = bytes; }
    // Plays a ready-made effect copy at the placement, for callers below the effects library (the
    // hero's physics); nothing here, and nothing when no copy is free.
    virtual void playAtSRP(const eSRP&) {}

    std::int32_t memoryUsed = 0;
};
