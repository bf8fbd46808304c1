/*
 * Collects the registrations of eight classes in one constant table and hands it out as a span;
 * the table has static storage, so the span needs no owner and stays valid for the whole run.
 */
#include "engine/material/material_classes.h"

#include "engine/material/bitmap.h"
#include "engine/material/ifl.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"

namespace {

constexpr eClassRegistration MATERIAL_CLASSES[] = {
    eRegistrationOf<eIflBitmap>(),     eRegistrationOf<eBitmap>(),       eRegistrationOf<eMaterial>(),
    eRegistrationOf<eShaderData>(),    eRegistrationOf<eTexTransform>(), eRegistrationOf<eTexture>(),
    eRegistrationOf<eMaterialState>(), eRegistrationOf<eIfl>(),
};

} // namespace

std::span<const eClassRegistration> materialClassRegistrations() {
    return MATERIAL_CLASSES;
}
