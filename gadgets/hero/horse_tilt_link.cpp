/*
 * Holds the one installed finder and passes lookups to it; without finder or actor the answer is
 * null.
 */
#include "gadgets/hero/horse_tilt_link.h"

namespace {

eHorseTiltFinder theFinder = nullptr;

} // namespace

void setHorseTiltFinder(eHorseTiltFinder finder) noexcept {
    theFinder = finder;
}

eHorseTiltLink* findHorseTilt(Actor* actor, State* state) {
    return theFinder && actor ? theFinder(actor, state) : nullptr;
}
