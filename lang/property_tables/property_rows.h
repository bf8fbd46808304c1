// The published property tables and fixed enumerations as data: per class, its entries in
// declaration order (kind, type, name, referenced class or enumeration, attribute). The
// names, types, enumerations and order are the keys of the XML object files, so they are
// fixed; field positions are not, and each class places its own fields when it binds its
// row (lang/registration.h). Compile-time data only.
#pragma once

#include "lang/type_property.h"

#include <cstdint>
#include <span>
#include <string_view>

// The enumerations that property tables refer to. The fixed ones are described by
// FIXED_ENUMERATIONS; the persistent-float pools are run-time descriptors that their owner
// binds (ClassTable::bindEnumDescriptor).
enum class eEnumKey : std::uint8_t {
    NONE,
    ALIGNMENT_TYPE,
    PIVOT_TYPE,
    INTERPOLATION_TYPE,
    TEXT_ALIGN_TYPE,
    FLIP,
    BUTTON_ALIGN_TYPE,
    SCROLL_TYPE,
    ACTIVATION_DIRECTION,
    PLATFORM_ID,
    COMPARE_FN,
    MEANING,
    PFA_POOL,
    AID_POOL,
    COUNT
};

struct eEnumSpec {
    eEnumKey key;
    const char* name;
    std::int32_t first;
    std::int32_t count;
    // May hold more names than count: two enumerations can share one names array.
    const char* const* items;
};

struct eAttributeSpec {
    enum Kind : std::uint8_t { NONE, HIDDEN, INT_RANGE, FLOAT_RANGE };
    Kind kind = NONE;
    double min = 0;
    double max = 0;
    double step = 0;
};

struct ePropertyRow {
    std::int32_t kind;
    std::int32_t type;
    const char* name;
    // objectRef and weakPtr entries (and arrays of them): the class referred to.
    const char* referencedClass = nullptr;
    eEnumKey enumeration = eEnumKey::NONE;
    eAttributeSpec attribute = {};
};

struct ePropertyTableSpec {
    const char* className;
    std::span<const ePropertyRow> rows;
    // The attribute of entry 0, the class itself.
    eAttributeSpec classAttribute = {};
};

namespace PropertyRows {

constexpr eAttributeSpec hidden() {
    return {eAttributeSpec::HIDDEN};
}
constexpr eAttributeSpec intRange(int min, int max, int step) {
    return {eAttributeSpec::INT_RANGE, double(min), double(max), double(step)};
}
constexpr eAttributeSpec floatRange(double min, double max, double step) {
    return {eAttributeSpec::FLOAT_RANGE, min, max, step};
}

constexpr ePropertyRow field(std::int32_t type, const char* name, eAttributeSpec attribute = {}) {
    return {PROPERTY_DATA, type, name, nullptr, eEnumKey::NONE, attribute};
}
constexpr ePropertyRow reference(std::int32_t type, const char* name, const char* referencedClass) {
    return {PROPERTY_DATA, type, name, referencedClass};
}
constexpr ePropertyRow enumeration(const char* name, eEnumKey key, eAttributeSpec attribute = {}) {
    return {PROPERTY_DATA, PROPERTY_ENUM, name, nullptr, key, attribute};
}
constexpr ePropertyRow input(const char* name) {
    return {PROPERTY_INPUT, PROPERTY_VOID, name};
}
constexpr ePropertyRow output(const char* name) {
    return {PROPERTY_OUTPUT, PROPERTY_VOID, name};
}

inline constexpr std::int32_t BOOL = PROPERTY_BOOL;
inline constexpr std::int32_t INT = PROPERTY_INT;
inline constexpr std::int32_t FLOAT = PROPERTY_FLOAT;
inline constexpr std::int32_t FLOAT2 = PROPERTY_FLOAT2;
inline constexpr std::int32_t FLOAT3 = PROPERTY_FLOAT3;
inline constexpr std::int32_t FLOAT4 = PROPERTY_FLOAT4;
inline constexpr std::int32_t STRING = PROPERTY_STRING;
inline constexpr std::int32_t COLOR3F = PROPERTY_COLOR3F;
inline constexpr std::int32_t OBJECT_REF = PROPERTY_OBJECT_REF;
inline constexpr std::int32_t OBJECT_REF_ARRAY = PROPERTY_OBJECT_REF | PROPERTY_ARRAY;
inline constexpr std::int32_t WEAK_PTR = PROPERTY_WEAK_PTR;

#include "lang/property_tables/enumerations.inc"
#include "lang/property_tables/tables.inc"

inline constexpr int PROPERTY_TABLE_COUNT = int(sizeof(PROPERTY_TABLES) / sizeof(PROPERTY_TABLES[0]));

// The table spec of a class, null when the class publishes none.
constexpr const ePropertyTableSpec* tableOf(std::string_view className) {
    for (const ePropertyTableSpec& table : PROPERTY_TABLES)
        if (className == table.className)
            return &table;
    return nullptr;
}

// The fixed enumeration of a key, null for the run-time ones and NONE.
constexpr const eEnumSpec* enumerationOf(eEnumKey key) {
    for (const eEnumSpec& spec : FIXED_ENUMERATIONS)
        if (spec.key == key)
            return &spec;
    return nullptr;
}

} // namespace PropertyRows
