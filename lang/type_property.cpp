/*
 * Searches the property tables along a class's chain, lists the enum descriptors those tables use,
 * and posts node-graph connections as events. The public lookups all end in one chain walk that
 * takes a predicate, so they differ only in what they match. The descriptor list is a snapshot of
 * the registry, so it must be collected after the classes and their tables are registered. Firing
 * an output goes through one replaceable event link, with a do-nothing link as fallback.
 */
#include "lang/type_property.h"

#include "lang/object.h"
#include "lang/type_info.h"

#include <cstring>

// Indexed by type code, so the order is fixed: PROPERTY_ENUM is 10 and row 10 is "enum". The array
// flag must be stripped first, since 0x20 + 10 = 42 is past the 25 rows.
const ePropertyTypeName propertyTypeNames[PROPERTY_TYPE_COUNT] = {
    {"void", 0},     {"bool", 1},     {"int", 4},           {"quat", 16},        {"float", 4},
    {"float2", 8},   {"float3", 12},  {"float4", 16},       {"string", 4},       {"objectRef", 4},
    {"enum", 4},     {"weakPtr", 4},  {"rgb_alpha_4ub", 4}, {"rgb_alpha_4f", 4}, {"rgb_3ub", 4},
    {"color3f", 12}, {"alpha_ub", 4}, {"alpha_f", 4},       {"interval", 8},     {"count", 4},
    {"time", 4},     {"box", 12},     {"bitmap", 4},        {"model", 4},        {"sound", 4},
};

namespace {

bool nameIs(const eString& name, const char* text) {
    return std::strcmp(name.c_str(), text) == 0;
}

template <class Match>
const eTypeProperty* searchChain(const eTypeInfo* type, Match match) {
    for (; type; type = type->parent()) {
        const eTypeProperty* table = type->propertyTable();
        // A class without a table must not end the search; continue still steps to the parent.
        if (!table)
            continue;
        // Index 0 is already a real property. The class entry lies at table[-1] and is not
        // visited.
        for (std::int32_t i = 0; i < type->propertyCount(); ++i)
            if (match(table[i]))
                return &table[i];
    }
    return nullptr;
}

eNgEventLink theDroppingEvents;
eNgEventLink* theInstalledEvents = nullptr;

} // namespace

const eTypeProperty* findProperty(const eTypeInfo* type, const char* name, std::int32_t kind,
                                  std::int32_t propertyType) {
    // The type must match with its array flag: asking for PROPERTY_INT (2) does not find an array
    // of ints (0x22).
    return searchChain(type, [&](const eTypeProperty& entry) {
        return entry.kind == kind && entry.type == propertyType && nameIs(entry.name, name);
    });
}

const eTypeProperty* findDataProperty(const eTypeInfo* type, const char* name) {
    return searchChain(type, [&](const eTypeProperty& entry) {
        return entry.kind == PROPERTY_DATA && nameIs(entry.name, name);
    });
}

const eTypeProperty* findProperty(const eObject* object, const char* name, std::int32_t kind,
                                  std::int32_t type) {
    return findProperty(object->getTypeInfo(), name, kind, type);
}

const eTypeProperty* findOutputProperty(const eObject* object, const char* name, std::int32_t type) {
    return findProperty(object, name, PROPERTY_OUTPUT, type);
}

const eTypeProperty* findInputProperty(const eObject* object, const char* name, std::int32_t type) {
    return findProperty(object, name, PROPERTY_INPUT, type);
}

const eTypeProperty* findDataProperty(const eObject* object, const char* name) {
    return findDataProperty(object->getTypeInfo(), name);
}

// The result points into name and lives only as long as it does. "_speed" gives "speed", "__x"
// gives "_x", and an empty name comes back unchanged.
const char* propertyDisplayName(const char* name) noexcept {
    return name[0] == '_' ? name + 1 : name;
}

eArray<const eINgEnumDesc*> enumDescriptorList;

void collectEnumDescriptors() {
    releaseEnumDescriptors();
    if (!typeInfoRegistry)
        return;
    for (const eTypeInfo* type : *typeInfoRegistry) {
        const eTypeProperty* table = type->propertyTable();
        for (std::int32_t i = 0; i < type->propertyCount(); ++i) {
            const eTypeProperty& entry = table[i];
            // elementType drops the array flag, so arrays of enums (0x2A) count as well.
            if (entry.kind != PROPERTY_DATA || entry.elementType() != PROPERTY_ENUM)
                continue;
            const eINgEnumDesc* desc = entry.enumDesc();
            // A descriptor whose owner is not built yet is not there to list.
            if (!desc || desc->getName().isEmpty())
                continue;
            // Fields may share a descriptor, so duplicates are found by address. Two descriptors
            // with equal names both stay, and findEnumDescriptor returns the earlier one.
            bool listed = false;
            for (const eINgEnumDesc* known : enumDescriptorList)
                listed = listed || known == desc;
            if (!listed)
                enumDescriptorList.push(desc);
        }
    }
}

const eINgEnumDesc* findEnumDescriptor(const eString& name) {
    for (const eINgEnumDesc* desc : enumDescriptorList)
        if (desc->getName() == name)
            return desc;
    return nullptr;
}

void releaseEnumDescriptors() {
    enumDescriptorList.clear();
}

// Walks the links rather than the nodes, so an empty list needs no special case. The node is owned
// by this list until clear.
void eNgOutput::append(eObject* target, const eTypeProperty* input) {
    Node* node = new Node{target, input, nullptr};
    Node** link = &_head;
    while (*link)
        link = &(*link)->next;
    *link = node;
}

void eNgOutput::fire() {
    _firing = true;
    // node->next is read after post returns, so a link's post must not clear this output.
    for (const Node* node = _head; node; node = node->next)
        ngEventLink().post(0, node->target, node->input, 0.0f, 0);
    _firing = false;
}

void eNgOutput::clear() noexcept {
    while (_head) {
        Node* next = _head->next;
        delete _head;
        _head = next;
    }
}

eNgEventLink::~eNgEventLink() = default;

void eNgEventLink::post(int, eObject*, const eTypeProperty*, float, int) {}

eNgEventLink& ngEventLink() noexcept {
    return theInstalledEvents ? *theInstalledEvents : theDroppingEvents;
}

// Only the pointer is kept, so a link must be replaced, or reset with null, before it is
// destroyed.
void setNgEventLink(eNgEventLink* link) noexcept {
    theInstalledEvents = link;
}
