#include "data/data_classes.h"

#include "data/global_settings.h"
#include "data/lang.h"
#include "data/pfa_pool.h"

#include "lang/property_tables/property_rows.h"
#include "lang/registration.h"
#include "script/runtime/runtime_classes.h"

namespace {

constexpr eClassRegistration DATA_CLASSES[] = {
    eRegistrationOf<eLang>(),
    eRegistrationOf<eGlobalSettings>(),
    eRegistrationOf<ePfaPool>(),
};

} // namespace

std::span<const eClassRegistration> dataClassRegistrations() {
    return DATA_CLASSES;
}

void bindDataClasses() {
    ClassTable::bind(dataClassRegistrations());
    ClassTable::bindEnumDescriptor(eEnumKey::PFA_POOL, &pfaPool);
    ClassTable::bindEnumDescriptor(eEnumKey::AID_POOL, &aidPool);
}

void registerDataClasses() {
    registerScriptRuntimeClasses();
    for (const eClassRegistration& registration : DATA_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
