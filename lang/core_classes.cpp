/*
 * Holds the constant table of core classes and registers them in its order, parents before
 * children. The class id doubles as the registered mark, so calling registerCoreClasses again is
 * harmless to classes already done.
 */
#include "lang/core_classes.h"

#include "lang/boxes.h"
#include "lang/exception.h"
#include "lang/msg.h"
#include "lang/object.h"

namespace {

// Roots first, then each class after its parent.
constexpr eClassRegistration CORE_CLASSES[] = {
    eRegistrationOf<eObject>(),     eRegistrationOf<eInterface>(),   eRegistrationOf<eSerializable>(),
    eRegistrationOf<eRefCounter>(), eRegistrationOf<eMsg>(),         eRegistrationOf<eFloat>(),
    eRegistrationOf<eInt>(),        eRegistrationOf<eFloatTriple>(), eRegistrationOf<eFloatMsg>(),
    eRegistrationOf<eStringMsg>(),  eRegistrationOf<eBoolMsg>(),     eRegistrationOf<eIntMsg>(),
    eRegistrationOf<eRefMsg>(),     eRegistrationOf<ePoint3Msg>(),   eRegistrationOf<eBoxMsg>(),
    eRegistrationOf<eQuatMsg>(),    eRegistrationOf<eRangeMsg>(),    eRegistrationOf<eObjectMsg>(),
};

} // namespace

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const eClassRegistration> coreClassRegistrations() {
    return CORE_CLASSES;
}

void registerCoreClasses() {
    // Runs on every call, before the first registration, even when no class is left to register.
    installErrorfThrower();
    for (const eClassRegistration& registration : CORE_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
