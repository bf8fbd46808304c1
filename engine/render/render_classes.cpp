#include "engine/render/render_classes.h"

#include "engine/render/bitmap.h"
#include "engine/render/ifl_bitmap.h"
#include "lang/core_classes.h"

namespace {

constexpr eClassRegistration RENDER_CLASSES[] = {
    eRegistrationOf<eIflBitmap>(),
    eRegistrationOf<eBitmap>(),
};

} // namespace

std::span<const eClassRegistration> renderClassRegistrations() {
    return RENDER_CLASSES;
}

void registerRenderClasses() {
    registerCoreClasses();
    for (const eClassRegistration& registration : RENDER_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
