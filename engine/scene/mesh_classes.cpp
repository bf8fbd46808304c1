/*
 * Gathers the class registrations of meshes, their trees and modifiers in one constexpr table and
 * hands it out as a span.
 */
#include "engine/scene/mesh_classes.h"

#include "engine/scene/aabb_tree.h"
#include "engine/scene/geo_edge.h"
#include "engine/scene/modifier.h"
#include "engine/scene/phy_tri_mesh.h"
#include "engine/scene/skin_model_mod.h"
#include "engine/scene/tri_mesh.h"

namespace {

constexpr eClassRegistration MESH_CLASSES[] = {
    eRegistrationOf<eAABBTree>(),     eRegistrationOf<eTriangleRefArray>(), eRegistrationOf<eModifier>(),
    eRegistrationOf<eTriMesh>(),      eRegistrationOf<eGeoEdge>(),          eRegistrationOf<ePhyTriMesh>(),
    eRegistrationOf<eSkinModelMod>(),
};

} // namespace

std::span<const eClassRegistration> meshClassRegistrations() {
    // The table has static storage, so the span stays valid for the whole run.
    return MESH_CLASSES;
}
