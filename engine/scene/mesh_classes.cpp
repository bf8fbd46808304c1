#include "engine/scene/mesh_classes.h"

#include "engine/scene/aabb_tree.h"
#include "engine/scene/modifier.h"

namespace {

constexpr eClassRegistration MESH_CLASSES[] = {
    eRegistrationOf<eAABBTree>(),
    eRegistrationOf<eTriangleRefArray>(),
    eRegistrationOf<eModifier>(),
};

} // namespace

std::span<const eClassRegistration> meshClassRegistrations() {
    return MESH_CLASSES;
}
