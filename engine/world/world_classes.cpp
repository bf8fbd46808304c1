/*
 * Keeps the world library's class registrations in one constant table and hands them to ClassTable
 * as a span.
 */
#include "engine/world/world_classes.h"

#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "engine/world/event_sys.h"
#include "engine/world/trash.h"
#include "lang/registration.h"

namespace {

constexpr eClassRegistration WORLD_CLASSES[] = {
    eRegistrationOf<eALBox>(),    eRegistrationOf<eCollisionMgr>(), eRegistrationOf<AxisListEntryRequest>(),
    eRegistrationOf<eEventSys>(), eRegistrationOf<eTrashShape>(),
};

} // namespace

std::span<const eClassRegistration> worldClassRegistrations() {
    // The span stays valid because the table has static storage duration.
    return WORLD_CLASSES;
}

void bindWorldClasses() {
    ClassTable::bind(worldClassRegistrations());
}
