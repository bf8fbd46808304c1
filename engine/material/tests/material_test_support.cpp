/*
 * Supplies the material tests with registered classes and with settings that last for one scope.
 * The scope object fills two file variables and installs functions that read them, then undoes
 * both when it ends.
 */
#include "engine/material/tests/material_test_support.h"

#include "engine/material/material_classes.h"
#include "lang/type_info.h"

namespace {

eMaterialSettings testSettings;
std::map<std::string, std::string> testMisc;

eMaterialSettings currentSettings() {
    return testSettings;
}

eString miscString(const char* key, const char* fallback) {
    auto found = testMisc.find(key);
    return found == testMisc.end() ? eString(fallback) : eString(found->second.c_str());
}

} // namespace

// Not once per process on a flag: a test of the class table releases the registry in between.
void registerMaterialClasses() {
    // Registers only what the table lacks, so repeated calls are harmless.
    for (const eClassRegistration& registration : materialClassRegistrations())
        if (!TypeInfo::getTypeInfoByName(registration.record->name()))
            Object::registerClass(registration);
}

ScopedMaterialSettings::ScopedMaterialSettings(const eMaterialSettings& settings,
                                               std::map<std::string, std::string> misc) {
    testSettings = settings;
    testMisc = std::move(misc);
    setMaterialSettingsSource(eMaterialSettingsSource{currentSettings, miscString});
}

// Goes back to the defaults and not to the previous values, so an inner scope would also end the
// settings of an outer one.
ScopedMaterialSettings::~ScopedMaterialSettings() {
    setMaterialSettingsSource(eMaterialSettingsSource{});
    testSettings = eMaterialSettings{};
    testMisc.clear();
}
