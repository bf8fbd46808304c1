#include "lang/cloner.h"

void eCloner::addPair(const eObject* source, eObject* clone) {
    _pairs.reserve(1);
    _pairs.push({source, clone});
}

eObject* eCloner::findClone(const eObject* source) const noexcept {
    for (const Pair& pair : _pairs)
        if (pair.source == source)
            return pair.clone;
    return nullptr;
}
