/*
 * Keeps the one installed finder and forwards lookups to it, answering null for a null actor.
 */
#include "gadgets/hero/camera_target_link.h"

namespace {

eCameraTargetFinder theFinder = nullptr;

} // namespace

void setCameraTargetFinder(eCameraTargetFinder finder) noexcept {
    theFinder = finder;
}

eCameraTargetLink* findCameraTarget(Actor* actor, State* state) {
    return theFinder && actor ? theFinder(actor, state) : nullptr;
}
