#include "lang/type_info.h"

#include "lang/internal/record_table.h"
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
// A leading table registered whole answers for its own rows; the records after it are kept in
// two open-addressed arrays of positions (a node per entry made every start-up allocate, hash and
// free twice per class).
struct RegistryIndex {
    const eArray<const eTypeInfo*>* registry = nullptr;
    int count = 0;
    int tableCount = 0;
    int (*tableRowOfName)(const char*) = nullptr;
    int (*tableRowOfId)(std::uint32_t) = nullptr;
    // Registry positions, -1 for a free slot; at most half full.
    std::vector<int> byName;
    std::vector<int> byId;

    static constexpr std::size_t FIRST_SLOTS = 1024;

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
    void rebuild(std::size_t slots) {
        byName.assign(slots, -1);
        byId.assign(slots, -1);
        for (int i = tableCount; i < count; ++i)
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
    std::size_t slotsFor(int entries) const noexcept {
        std::size_t slots = FIRST_SLOTS;
        while (std::size_t(entries) * 2 > slots)
            slots *= 2;
        return slots;
    }
    // Indexes the record just appended at position.
    void add(int position) {
        count = position + 1;
        if (std::size_t(count - tableCount) * 2 > byName.size())
            rebuild(slotsFor(count - tableCount));
        else
            place(position);
    }
    void useTable(const eArray<const eTypeInfo*>* table, const TypeInfo::eRecordTable& rows) {
        registry = table;
        count = tableCount = rows.count;
        tableRowOfName = rows.rowOfName;
        tableRowOfId = rows.rowOfId;
        rebuild(FIRST_SLOTS);
    }
    void follow() {
        if (registry == typeInfoRegistry && count == (registry ? registry->count() : 0))
            return;
        if (registry != typeInfoRegistry || (registry ? registry->count() : 0) < tableCount)
            tableCount = 0;
        registry = typeInfoRegistry;
        count = registry ? registry->count() : 0;
        rebuild(slotsFor(count - tableCount));
    }
    int positionOfName(const char* name) const noexcept {
        if (!registry)
            return -1;
        if (tableCount > 0)
            if (int row = tableRowOfName(name); row >= 0 && row < tableCount)
                return row;
        return byName[nameSlot(name)];
    }
    int positionOf(std::uint32_t classId) const noexcept {
        if (!registry)
            return -1;
        if (tableCount > 0)
            if (int row = tableRowOfId(classId); row >= 0 && row < tableCount)
                return row;
        return byId[idSlot(classId)];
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

void registerTable(const eRecordTable& table) {
    if (!typeInfoRegistry)
        typeInfoRegistry = new eArray<const eTypeInfo*>();
    if (typeInfoRegistry->count() > 0)
        eErrorf("TypeInfo::registerTable(): the registry already holds %d classes.",
                typeInfoRegistry->count());
    for (int i = 0; i < table.count; ++i)
        typeInfoRegistry->push(table.records[i]);
    theIndex.useTable(typeInfoRegistry, table);
}

void releaseRegistry() {
    delete typeInfoRegistry;
    typeInfoRegistry = nullptr;
    theIndex = RegistryIndex();
}

} // namespace TypeInfo
