// Copy-on-write of a geometry set's arrays: the array in the slot, first replaced by its own clone
// when another holder shares it or when it is the source of the edit under way.
#pragma once

#include "lang/cloner.h"
#include "lang/ref.h"

template <class A>
A* writableArray(eRef<A>& slot, const void* source = nullptr) {
    if (slot && (slot->refCount() > 1 || slot.get() == source)) {
        eCloner cloner;
        slot = static_cast<A*>(cloner.clone(slot.get()));
    }
    return slot.get();
}
