/*
 * Lists five material-related classes in a constant table and returns a view of it, which stays
 * valid for the whole run because the table has static storage.
 */
#include "engine/render/material_classes.h"

#include "engine/render/material.h"
#include "engine/render/material_state.h"
#include "engine/render/shader_data.h"
#include "engine/render/texture.h"

namespace {

constexpr eClassRegistration MATERIAL_CLASSES[] = {
    eRegistrationOf<eMaterial>(), eRegistrationOf<eShaderData>(),    eRegistrationOf<eTexTransform>(),
    eRegistrationOf<eTexture>(),  eRegistrationOf<eMaterialState>(),
};

} // namespace

std::span<const eClassRegistration> materialClassRegistrations() {
    return MATERIAL_CLASSES;
}
