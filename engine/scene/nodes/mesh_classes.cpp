/*
 * Gathers the registrations of seven mesh-related classes into one constant table and hands it out
 * as a span. The table has static storage, so the span stays valid for the whole run.
 */
#include "engine/scene/nodes/mesh_classes.h"

#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/modifier.h"
#include "engine/scene/nodes/morpher_mod.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/skin_model_mod.h"
#include "engine/scene/nodes/tri_mesh.h"

namespace {

constexpr eClassRegistration MESH_CLASSES[] = {
    eRegistrationOf<eModifier>(),   eRegistrationOf<eTriMesh>(),      eRegistrationOf<eGeoEdge>(),
    eRegistrationOf<ePhyTriMesh>(), eRegistrationOf<eSkinModelMod>(), eRegistrationOf<eMorpherTarget>(),
    eRegistrationOf<eMorpherMod>(),
};

} // namespace

std::span<const eClassRegistration> meshClassRegistrations() {
    return MESH_CLASSES;
}
