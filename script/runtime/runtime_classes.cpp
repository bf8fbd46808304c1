/*
 * Holds one table of class registrations and gives it to the class table in two ways: whole,
 * through bind, or entry by entry, after the vocabulary classes have been registered.
 */
#include "script/runtime/runtime_classes.h"

#include "lang/registration.h"
#include "script/runtime/gadget.h"
#include "script/runtime/math_helpers.h"
#include "script/vocabulary/vocabulary_classes.h"

namespace {

constexpr eClassRegistration RUNTIME_CLASSES[] = {
    eRegistrationOf<Gadget>(),
    eRegistrationOf<eMathHelpers>(),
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
    // Only a class whose id word is still 0 is registered, so a repeated call passes over those
    // that already have an id.
    for (const eClassRegistration& registration : RUNTIME_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
