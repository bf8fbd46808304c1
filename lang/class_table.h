// The ordered table of all registered classes (lang/class_table.inc): name, class id,
// parent and flags per class, row order = registration order. Pure data, usable at
// compile time; the registration that follows it is lang/registration.h.
#pragma once

#include "lang/type_info.h"

#include <array>
#include <cstdint>
#include <string_view>

struct eClassRow {
    // 1-based place in registration order.
    std::int32_t position;
    const char* name;
    std::uint32_t classId;
    // Null for the three roots.
    const char* parent;
    std::uint32_t flags;
};

namespace ClassTable {

inline constexpr std::uint32_t CONCRETE = eTypeInfo::CONCRETE;
inline constexpr std::uint32_t INTERFACE = eTypeInfo::INTERFACE;
inline constexpr std::uint32_t ABSTRACT = eTypeInfo::ABSTRACT;

#include "lang/class_table.inc"

inline constexpr int CLASS_COUNT = int(sizeof(CLASS_TABLE) / sizeof(CLASS_TABLE[0]));

// The row index of a class name, -1 when the table has no such class.
constexpr int indexOf(std::string_view name) {
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (name == CLASS_TABLE[i].name)
            return i;
    return -1;
}

// Row index of every row's parent, -1 for the roots. Computed once, in class_table.cpp: evaluating it
// in every file that includes this header would cost each of them seconds of compile time.
extern const std::array<int, CLASS_COUNT> PARENT_INDEX;

} // namespace ClassTable
