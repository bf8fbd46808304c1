#include "engine/world/world_classes.h"

#include "engine/world/event_sys.h"
#include "lang/registration.h"

namespace {

constexpr eClassRegistration WORLD_CLASSES[] = {
    eRegistrationOf<eEventSys>(),
};

} // namespace

std::span<const eClassRegistration> worldClassRegistrations() {
    return WORLD_CLASSES;
}

void bindWorldClasses() {
    ClassTable::bind(worldClassRegistrations());
}
