/*
 * Keeps the table that maps slot numbers to live throwers and replays received holdings through
 * it. Registering writes the slot into the thrower too, and unregistering needs both sides to
 * agree before it frees the slot.
 */
#include "script/runtime/gadgets/actor_thrower.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

E_TABLE_CLASS_RECORD(eActorThrower, Gadget, nullptr, eActorThrower::meta);

namespace {

eActorThrower* theThrowers[MAX_THROWERS] = {};
int theFillCount = 0;

} // namespace

int eActorThrower::meta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

int registerThrower(eActorThrower* thrower) {
    int slot = -1;
    // The fill count only grows until clearThrowers, so slots freed early are not reused before
    // 512 registrations.
    if (theFillCount < MAX_THROWERS) {
        slot = theFillCount++;
    } else {
        for (int i = 0; i < MAX_THROWERS && slot < 0; ++i)
            if (!theThrowers[i])
                slot = i;
        if (slot < 0)
            eErrorf("Too many throwers (%i).", theFillCount);
    }
    theThrowers[slot] = thrower;
    thrower->_registryIndex = std::uint32_t(slot);
    return slot;
}

void unregisterThrower(eActorThrower* thrower) {
    std::uint32_t index = thrower->_registryIndex;
    // UNREGISTERED lies far above the range, so a second call changes nothing; the pointer test
    // protects a slot that has since passed to another thrower.
    if (index < std::uint32_t(MAX_THROWERS) && theThrowers[index] == thrower)
        theThrowers[index] = nullptr;
    thrower->_registryIndex = eActorThrower::UNREGISTERED;
}

void clearThrowers() {
    for (eActorThrower*& thrower : theThrowers)
        thrower = nullptr;
    theFillCount = 0;
}

eActorThrower* throwerAt(int index) {
    return index >= 0 && index < MAX_THROWERS ? theThrowers[index] : nullptr;
}

int throwerFillCount() {
    return theFillCount;
}

void replayThrowerHolding(Actor* actor, int recordedSlot) {
    int local = actor->itemSlot();
    if (recordedSlot == local)
        return;
    if (recordedSlot >= 0) {
        // With local slot 3, a recorded 5 makes thrower 5 take the actor, and a recorded -2 makes
        // thrower 3 release it.
        if (eActorThrower* thrower = throwerAt(recordedSlot))
            thrower->takeActor(actor);
    } else if (recordedSlot == -2 && local >= 0) {
        if (eActorThrower* thrower = throwerAt(local))
            thrower->releaseActor(actor);
    }
}
