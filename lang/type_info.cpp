#include "lang/type_info.h"

#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

eArray<const eTypeInfo*>* typeInfoRegistry = nullptr;

namespace {

std::uint32_t nameHash(const char* name) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c; ++c)
        hash = (hash ^ std::uint8_t(*c)) * 16777619u;
    return hash;
}

std::uint32_t idHash(std::uint32_t classId) noexcept {
    return (classId * 2654435769u) ^ (classId >> 15);
}

// The registry's records by name and by id, first registered first, so that a start-up that
// registers every class checks each once instead of against all before it. It follows the
// registry: rebuilt whenever the registry is not the one, or not the length, it was built for.
// Two open-addressed arrays of positions: a node per entry made every start-up allocate, hash
// and free twice per class.
struct RegistryIndex {
    const eArray<const eTypeInfo*>* registry = nullptr;
    int count = 0;
    // Registry positions, -1 for a free slot; at most half full.
    std::vector<int> byName;
    std::vector<int> byId;

    std::size_t mask() const noexcept { return byName.size() - 1; }

    // The slot holding the first position with that name, or the free slot where it would go.
    std::size_t nameSlot(const char* name) const noexcept {
        for (std::size_t slot = nameHash(name) & mask();; slot = (slot + 1) & mask()) {
            int at = byName[slot];
            if (at < 0 || std::strcmp((*registry)[at]->name(), name) == 0)
                return slot;
        }
    }
    std::size_t idSlot(std::uint32_t classId) const noexcept {
        for (std::size_t slot = idHash(classId) & mask();; slot = (slot + 1) & mask()) {
            int at = byId[slot];
            if (at < 0 || (*registry)[at]->classId() == classId)
                return slot;
        }
    }
    void grow(std::size_t slots) {
        byName.assign(slots, -1);
        byId.assign(slots, -1);
        for (int i = 0; i < count; ++i)
            place(i);
    }
    // An earlier holder of the name or the id keeps its slot, as with the first registered first.
    void place(int position) {
        const eTypeInfo* record = (*registry)[position];
        std::size_t slot = nameSlot(record->name());
        if (byName[slot] < 0)
            byName[slot] = position;
        slot = idSlot(record->classId());
        if (byId[slot] < 0)
            byId[slot] = position;
    }
    // Indexes the record just appended at position.
    void add(int position) {
        count = position + 1;
        if (std::size_t(count) * 2 > byName.size())
            grow(std::max<std::size_t>(1024, byName.size() * 2));
        else
            place(position);
    }
    void follow() {
        if (registry == typeInfoRegistry && count == (registry ? registry->count() : 0))
            return;
        registry = typeInfoRegistry;
        count = registry ? registry->count() : 0;
        std::size_t slots = 1024;
        while (std::size_t(count) * 2 > slots)
            slots *= 2;
        grow(slots);
    }
    int positionOfName(const char* name) const noexcept { return registry ? byName[nameSlot(name)] : -1; }
    int positionOf(std::uint32_t classId) const noexcept { return registry ? byId[idSlot(classId)] : -1; }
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
    int sameName = theIndex.positionOfName(record->name());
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
    theIndex.add(typeInfoRegistry->count() - 1);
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
    int position = theIndex.positionOfName(name);
    return position < 0 ? nullptr : (*typeInfoRegistry)[position];
}

void releaseRegistry() {
    delete typeInfoRegistry;
    typeInfoRegistry = nullptr;
    theIndex = RegistryIndex();
}

} // namespace TypeInfo
