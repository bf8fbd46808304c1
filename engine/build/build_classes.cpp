/*
 * Lists the level build's registrations in a constant table and hands out a view of it.
 */
#include "engine/build/build_classes.h"

#include "engine/build/recompute_vis_mask.h"

namespace {

constexpr eClassRegistration BUILD_CLASSES[] = {
    eRegistrationOf<eRecomputeVisMask>(),
};

} // namespace

std::span<const eClassRegistration> buildClassRegistrations() {
    return BUILD_CLASSES;
}
