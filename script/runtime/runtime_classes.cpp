#include "script/runtime/runtime_classes.h"

#include "lang/registration.h"
#include "script/runtime/gadget.h"
#include "script/vocabulary/vocabulary_classes.h"

namespace {

constexpr eClassRegistration RUNTIME_CLASSES[] = {
    eRegistrationOf<Gadget>(),
};

} // namespace

std::span<const eClassRegistration> scriptRuntimeClassRegistrations() {
    return RUNTIME_CLASSES;
}

void bindScriptRuntimeClasses() {
    ClassTable::bind(scriptRuntimeClassRegistrations());
}

void registerScriptRuntimeClasses() {
    registerScriptVocabularyClasses();
    for (const eClassRegistration& registration : RUNTIME_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
