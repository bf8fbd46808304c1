#include "lang/type_info.h"

#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string_view>
#include <unordered_map>

eArray<const eTypeInfo*>* typeInfoRegistry = nullptr;

namespace {

// The registry's records by name and by id, first registered first, so that a start-up that
// registers every class checks each once instead of against all before it. It follows the
// registry: rebuilt whenever the registry is not the one, or not the length, it was built for.
struct RegistryIndex {
    const eArray<const eTypeInfo*>* registry = nullptr;
    int count = 0;
    std::unordered_map<std::string_view, int> byName;
    std::unordered_map<std::uint32_t, int> byId;

    void add(const eTypeInfo* record, int position) {
        byName.try_emplace(std::string_view(record->name()), position);
        byId.try_emplace(record->classId(), position);
    }
    void follow() {
        if (registry == typeInfoRegistry && count == (registry ? registry->count() : 0))
            return;
        registry = typeInfoRegistry;
        count = registry ? registry->count() : 0;
        byName.clear();
        byId.clear();
        for (int i = 0; i < count; ++i)
            add((*registry)[i], i);
    }
    int positionOf(const std::unordered_map<std::string_view, int>& map, std::string_view key) const {
        auto found = map.find(key);
        return found == map.end() ? -1 : found->second;
    }
    int positionOf(std::uint32_t classId) const {
        auto found = byId.find(classId);
        return found == byId.end() ? -1 : found->second;
    }
};

RegistryIndex theIndex;

} // namespace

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
    theIndex.follow();
    // The first earlier record that shares the name or the id decides, as a scan in order would.
    int sameName = theIndex.positionOf(theIndex.byName, record->name());
    int sameId = record->classId() == eTypeInfo::NO_CLASS_ID ? -1 : theIndex.positionOf(record->classId());
    int first = sameName < 0 ? sameId : (sameId < 0 ? sameName : std::min(sameName, sameId));
    if (first >= 0 && (*typeInfoRegistry)[first] == record) {
        std::cout << "Object::registerTypeInfo(): class/interface " << record->name()
                  << " is registered more than once.\n";
        return record->classId();
    }
    if (first >= 0) {
        const eTypeInfo* known = (*typeInfoRegistry)[first];
        if (first == sameName)
            eErrorf("Object::registerTypeInfo(): class/interface %s is duplicated.", record->name());
        eErrorf("Object::registerTypeInfo(): class/interface %s has duplicated uid 0x%04X (see "
                "class/interface "
                "%s).",
                record->name(), record->classId(), known->name());
    }
    typeInfoRegistry->push(record);
    theIndex.add(record, typeInfoRegistry->count() - 1);
    theIndex.count = typeInfoRegistry->count();
    return record->classId();
}

void registerClass(const eClassRegistration& registration) {
    *registration.classId = registerTypeInfo(registration.record);
}

} // namespace Object

namespace TypeInfo {

const eTypeInfo* getTypeInfo(std::uint32_t classId) {
    if (typeInfoRegistry) {
        theIndex.follow();
        int position = theIndex.positionOf(classId);
        if (position >= 0)
            return (*typeInfoRegistry)[position];
    }
    eErrorf("TypeInfo::getTypeInfo(): TypeInfo for Index 0x%08X not found.", classId);
}

const eTypeInfo* getTypeInfoByName(const char* name) {
    if (!typeInfoRegistry)
        return nullptr;
    theIndex.follow();
    int position = theIndex.positionOf(theIndex.byName, name);
    return position < 0 ? nullptr : (*typeInfoRegistry)[position];
}

void releaseRegistry() {
    delete typeInfoRegistry;
    typeInfoRegistry = nullptr;
    theIndex = RegistryIndex();
}

} // namespace TypeInfo
