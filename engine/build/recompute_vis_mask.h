// eRecomputeVisMask: keeps the cell masks of a moving actor's children on the cell the actor
// stands in (the lowest-numbered one on a boundary), or visible from everywhere while it stands
// in none. The masks are replaced, not combined. No script interface. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eRecomputeVisMask : public Gadget {
    E_CLASS(eRecomputeVisMask)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    virtual void recompute();

    int currentCell() const noexcept { return _currentCell; }

private:
    std::int32_t _currentCell = -1;
};
