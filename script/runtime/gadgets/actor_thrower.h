// eActorThrower: the abstract gadget that picks up other actors and throws them, and the
// process-wide registry of live throwers (512 slots) through which the net manager names a
// thrower in its frames. A thrower registers at begin and unregisters at end; slots are
// handed out in order until all 512 were used once, then the first free one is reused. An
// actor's itemSlot holds the index of the thrower holding it (-1 none, -2 released).
// Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eActorThrower : public Gadget {
    E_CLASS(eActorThrower)

    static constexpr std::uint32_t UNREGISTERED = 0xDEADBEEF;

    virtual void takeActor(Actor* actor) = 0;
    virtual void releaseActor(Actor* actor) = 0;

    std::uint32_t registryIndex() const noexcept { return _registryIndex; }

    static int meta(eObject* object, eMsg* msg);

private:
    friend int registerThrower(eActorThrower* thrower);
    friend void unregisterThrower(eActorThrower* thrower);

    std::uint32_t _registryIndex = UNREGISTERED;
};

constexpr int MAX_THROWERS = 512;

// The thrower's new slot. Fatal when all 512 slots hold live throwers.
int registerThrower(eActorThrower* thrower);
void unregisterThrower(eActorThrower* thrower);
void clearThrowers();
// The thrower in slot index, null for a free slot or an index outside the registry.
eActorThrower* throwerAt(int index);
int throwerFillCount();

// Applies a holder index received for an actor: 0 or more makes that thrower take the actor,
// -2 makes the thrower of the actor's local index release it. A slot with no live thrower is
// skipped.
void replayThrowerHolding(Actor* actor, int recordedSlot);
