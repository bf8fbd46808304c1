/*
 * Keeps one list of the vocabulary's class registrations and offers it two ways: bound to the
 * class table as a whole, or registered directly, class by class.
 */
#include "script/vocabulary/vocabulary_classes.h"

#include "lang/core_classes.h"
#include "lang/registration.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"

namespace {

constexpr eClassRegistration VOCABULARY_CLASSES[] = {
    eRegistrationOf<eString2>(),
    eRegistrationOf<eFloatPair>(),
    eRegistrationOf<eEnumMsg>(),
};

} // namespace

std::span<const eClassRegistration> scriptVocabularyClassRegistrations() {
    return VOCABULARY_CLASSES;
}

void bindScriptVocabularyClasses() {
    ClassTable::bind(scriptVocabularyClassRegistrations());
}

void registerScriptVocabularyClasses() {
    registerCoreClasses();
    // A nonzero id marks a class that is already registered, so a repeated call skips it.
    for (const eClassRegistration& registration : VOCABULARY_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
