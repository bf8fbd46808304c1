/*
 * Lists the application shell's classes in one array that both binding and direct registration
 * read.
 */
#include "engine/app/app_classes.h"

#include "engine/app/vibrate.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"

namespace {

constexpr eClassRegistration APP_CLASSES[] = {
    eRegistrationOf<eVibrate>(),
};

} // namespace

std::span<const eClassRegistration> appClassRegistrations() {
    return APP_CLASSES;
}

void bindAppClasses() {
    ClassTable::bind(appClassRegistrations());
}

void registerAppClasses() {
    // The script runtime's classes go first; after them, a non-zero class id marks a class as
    // already registered and it is skipped.
    registerScriptRuntimeClasses();
    for (const eClassRegistration& registration : APP_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
