/*
 * Describes three classes to the class table by two routes that share the same registration
 * records. bindDataClasses hands over the bindings, with script-visible field placements and the
 * two pool descriptors, while registerDataClasses registers the classes directly.
 */
#include "data/data_classes.h"

#include "data/global_settings.h"
#include "data/lang.h"
#include "data/pfa_pool.h"

#include "lang/property_tables/property_rows.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"

namespace {

constexpr eClassRegistration DATA_CLASSES[] = {
    eRegistrationOf<eLang>(),
    eRegistrationOf<eGlobalSettings>(),
    eRegistrationOf<ePfaPool>(),
};

// Each row ties the name the property system sees to a C++ member, so "_isDebugUI" reaches
// debugUI. Renaming the member is harmless, but changing the string changes the name data must
// use.
const ePropertyPlacement GLOBAL_SETTINGS_FIELDS[] = {
    E_PLACE_FIELD_NAMED("_isDebugUI", eGlobalSettings, debugUI),
    E_PLACE_FIELD_NAMED("_isDebugFX", eGlobalSettings, debugFX),
    E_PLACE_FIELD_NAMED("_isDebugAI", eGlobalSettings, debugAI),
    E_PLACE_FIELD_NAMED("_isDebugHorse", eGlobalSettings, debugHorse),
    E_PLACE_FIELD_NAMED("_isDebugQuest", eGlobalSettings, debugQuest),
    E_PLACE_FIELD_NAMED("_isDebugSound", eGlobalSettings, debugSound),
    E_PLACE_FIELD_NAMED("_isDebugAnim", eGlobalSettings, debugAnim),
    E_PLACE_FIELD_NAMED("_isDebugRTC", eGlobalSettings, debugRTC),
    E_PLACE_FIELD_NAMED("_isDebugCamera", eGlobalSettings, debugCamera),
    E_PLACE_FIELD_NAMED("_isAnimLowQuality", eGlobalSettings, isAnimLowQuality),
    E_PLACE_FIELD_NAMED("_canPanAndRotateAroundHero", eGlobalSettings, canPanAndRotateAroundHero),
};

// Lists the same classes as DATA_CLASSES, so a new class belongs in both tables. A binding without
// a second element places no fields.
const eClassBinding DATA_BINDINGS[] = {
    {eRegistrationOf<eLang>()},
    {eRegistrationOf<eGlobalSettings>(), GLOBAL_SETTINGS_FIELDS},
    {eRegistrationOf<ePfaPool>()},
};

} // namespace

std::span<const eClassRegistration> dataClassRegistrations() {
    return DATA_CLASSES;
}

void bindDataClasses() {
    ClassTable::bind(std::span<const eClassBinding>(DATA_BINDINGS));
    ClassTable::bindEnumDescriptor(eEnumKey::PFA_POOL, &pfaPool);
    ClassTable::bindEnumDescriptor(eEnumKey::AID_POOL, &aidPool);
}

void registerDataClasses() {
    registerScriptRuntimeClasses();
    // A class id of zero marks a class not yet registered; skipping the others makes repeated
    // calls harmless.
    for (const eClassRegistration& registration : DATA_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
