// eCloner: the context of one deep copy. It remembers which source object became which
// clone (no references held), so an object reached twice is cloned once. Lives on the
// caller's stack for one copy; the sources must outlive it. Main thread only.
#pragma once

#include "lang/array.h"

class eObject;

class eCloner {
public:
    // Mode 0, which every caller passes, shares heavy resources with the source.
    explicit eCloner(int mode = 0) noexcept : _shareResources(mode == 0) {}
    eCloner(const eCloner&) = delete;
    eCloner& operator=(const eCloner&) = delete;

    bool sharesResources() const noexcept { return _shareResources; }

    void addPair(const eObject* source, eObject* clone);
    // The clone recorded for source, or null when it was not cloned yet.
    eObject* findClone(const eObject* source) const noexcept;

private:
    struct Pair {
        const eObject* source;
        eObject* clone;
    };

    bool _shareResources;
    eArray<Pair> _pairs;
};
