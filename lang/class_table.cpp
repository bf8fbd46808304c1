// The table's own consistency, checked once at compile time.
#include "lang/class_table.h"

namespace ClassTable {
namespace internal {

// Parent names resolved to row indices. Both a root and a parent name without a row give -1;
// parentsArePresent tells the two apart.
constexpr std::array<int, CLASS_COUNT> PARENTS = [] {
    std::array<int, CLASS_COUNT> parents{};
    for (int i = 0; i < CLASS_COUNT; ++i)
        parents[i] = CLASS_TABLE[i].parent ? indexOf(CLASS_TABLE[i].parent) : -1;
    return parents;
}();

constexpr bool positionsAreRowOrder() {
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (CLASS_TABLE[i].position != i + 1)
            return false;
    return true;
}

// indexOf returns the first match, so a name used in rows 3 and 7 gives 3 for row 7 and fails
// there.
constexpr bool namesAreUnique() {
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (indexOf(CLASS_TABLE[i].name) != i)
            return false;
    return true;
}

// Compares each pair of rows once; NO_CLASS_ID is exempt and may repeat.
constexpr bool idsAreUnique() {
    for (int i = 0; i < CLASS_COUNT; ++i)
        for (int j = i + 1; j < CLASS_COUNT; ++j)
            if (CLASS_TABLE[i].classId != eTypeInfo::NO_CLASS_ID &&
                CLASS_TABLE[i].classId == CLASS_TABLE[j].classId)
                return false;
    return true;
}

constexpr bool parentsArePresent() {
    for (int i = 0; i < CLASS_COUNT; ++i)
        if (CLASS_TABLE[i].parent && PARENTS[i] < 0)
            return false;
    return true;
}

// Following parent links from any class ends at a root within CLASS_COUNT steps.
constexpr bool parentChainsEnd() {
    for (int i = 0; i < CLASS_COUNT; ++i) {
        int steps = 0;
        // A chain without a cycle visits a row at most once, so taking more than CLASS_COUNT steps
        // proves a cycle. Without this limit the walk round a cycle would never end.
        for (int k = i; k >= 0; k = PARENTS[k])
            if (++steps > CLASS_COUNT)
                return false;
    }
    return true;
}

// Compares whole values, so a row must carry exactly one of the three.
constexpr bool flagsAreKnown() {
    for (const eClassRow& row : CLASS_TABLE)
        if (row.flags != CONCRETE && row.flags != INTERFACE && row.flags != ABSTRACT)
            return false;
    return true;
}

} // namespace internal

// Copied from a compile-time constant, so reading it costs no name search at run time.
const std::array<int, CLASS_COUNT> PARENT_INDEX = internal::PARENTS;

// Pins the row count: adding or removing a row means changing this number too.
static_assert(CLASS_COUNT == 554);
static_assert(internal::positionsAreRowOrder(), "a row's position must be its place in the table");
static_assert(internal::namesAreUnique(), "two rows share a class name");
static_assert(internal::idsAreUnique(), "two rows share a class id other than 0xFFFFFFFF");
static_assert(internal::parentsArePresent(), "a row names a parent that has no row");
static_assert(internal::parentChainsEnd(), "the parent links form a cycle");
static_assert(internal::flagsAreKnown(), "flags are CONCRETE, INTERFACE or ABSTRACT");

} // namespace ClassTable
