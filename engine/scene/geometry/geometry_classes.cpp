/*
 * Gathers the class registrations of the geometry set, its array types and the AABB tree's arrays
 * in one constant table; the span handed out stays valid because the table has static storage.
 */
#include "engine/scene/geometry/geometry_classes.h"

#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/geometry/geo_set.h"

namespace {

constexpr eClassRegistration GEOMETRY_CLASSES[] = {
    eRegistrationOf<eGeoSet>(),
    eRegistrationOf<eGeoArray<ushort>>(),
    eRegistrationOf<eGeoArray<ePoint2>>(),
    eRegistrationOf<eGeoArray<ePoint3>>(),
    eRegistrationOf<eGeoArray<ePoint4>>(),
    eRegistrationOf<e3fXArray>(),
    eRegistrationOf<eGeoArray<ePhyVertex>>(),
    eRegistrationOf<eAABBTree>(),
    eRegistrationOf<eTriangleRefArray>(),
};

} // namespace

std::span<const eClassRegistration> geometryClassRegistrations() {
    return GEOMETRY_CLASSES;
}
