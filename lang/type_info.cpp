#include "lang/type_info.h"

#include "platform/fatal_error.h"

#include <cstring>
#include <iostream>

eArray<const eTypeInfo*>* typeInfoRegistry = nullptr;

int noMsgHandler(eObject*, eMsg*) {
    return -1;
}

bool eTypeInfo::isDerivedFrom(const eTypeInfo* type) const noexcept {
    for (const eTypeInfo* record = this; record; record = record->_parent)
        if (record == type)
            return true;
    return false;
}

namespace Object {

std::uint32_t registerTypeInfo(const eTypeInfo* record) {
    if (!typeInfoRegistry)
        typeInfoRegistry = new eArray<const eTypeInfo*>();
    for (const eTypeInfo* known : *typeInfoRegistry) {
        if (known == record) {
            std::cout << "Object::registerTypeInfo(): class/interface " << record->name()
                      << " is registered more than once.\n";
            return record->classId();
        }
        if (std::strcmp(known->name(), record->name()) == 0)
            eErrorf("Object::registerTypeInfo(): class/interface %s is duplicated.", record->name());
        if (record->classId() != eTypeInfo::NO_CLASS_ID && record->classId() == known->classId())
            eErrorf("Object::registerTypeInfo(): class/interface %s has duplicated uid 0x%04X (see "
                    "class/interface "
                    "%s).",
                    record->name(), record->classId(), known->name());
    }
    typeInfoRegistry->push(record);
    return record->classId();
}

void registerClass(const eClassRegistration& registration) {
    *registration.classId = registerTypeInfo(registration.record);
}

} // namespace Object

namespace TypeInfo {

const eTypeInfo* getTypeInfo(std::uint32_t classId) {
    if (typeInfoRegistry)
        for (const eTypeInfo* record : *typeInfoRegistry)
            if (record->classId() == classId)
                return record;
    eErrorf("TypeInfo::getTypeInfo(): TypeInfo for Index 0x%08X not found.", classId);
}

const eTypeInfo* getTypeInfoByName(const char* name) {
    if (typeInfoRegistry)
        for (const eTypeInfo* record : *typeInfoRegistry)
            if (std::strcmp(record->name(), name) == 0)
                return record;
    return nullptr;
}

void releaseRegistry() {
    delete typeInfoRegistry;
    typeInfoRegistry = nullptr;
}

} // namespace TypeInfo
