#include "script/runtime/runtime_classes.h"

#include "lang/core_classes.h"
#include "lang/registration.h"
#include "script/runtime/boxes.h"
#include "script/runtime/enum_msg.h"
#include "script/runtime/gadget.h"

namespace {

constexpr eClassRegistration RUNTIME_CLASSES[] = {
    eRegistrationOf<Gadget>(),
    eRegistrationOf<eString2>(),
    eRegistrationOf<eFloatPair>(),
    eRegistrationOf<eEnumMsg>(),
};

} // namespace

std::span<const eClassRegistration> scriptRuntimeClassRegistrations() {
    return RUNTIME_CLASSES;
}

void bindScriptRuntimeClasses() {
    ClassTable::bind(scriptRuntimeClassRegistrations());
}

void registerScriptRuntimeClasses() {
    registerCoreClasses();
    for (const eClassRegistration& registration : RUNTIME_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
