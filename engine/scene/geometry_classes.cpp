/*
 * Gathers the class registrations of the geometry set, its array types and the fog into one
 * compile-time table and hands it out as a read-only view.
 */
#include "engine/scene/geometry_classes.h"

#include "engine/scene/fog_env.h"
#include "engine/scene/geo_array.h"
#include "engine/scene/geo_set.h"

namespace {

constexpr eClassRegistration GEOMETRY_CLASSES[] = {
    eRegistrationOf<eGeoSet>(),
    eRegistrationOf<eGeoArray<ushort>>(),
    eRegistrationOf<eGeoArray<ePoint2>>(),
    eRegistrationOf<eGeoArray<ePoint3>>(),
    eRegistrationOf<eGeoArray<ePoint4>>(),
    eRegistrationOf<e3fXArray>(),
    eRegistrationOf<eGeoArray<ePhyVertex>>(),
    eRegistrationOf<eFogEnv>(),
};

} // namespace

std::span<const eClassRegistration> geometryClassRegistrations() {
    // The table has static storage, so the returned span stays valid.
    return GEOMETRY_CLASSES;
}
