// The checks stay on even where the standard assert is compiled out.
#define NDEBUG 1

#include "lang/array.h"
#include "lang/assertion.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertionDeathTest, ABrokenInvariantAbortsNamingTheConditionEvenWithNdebug) {
    int count = -1;
    EXPECT_DEATH(
        E_ASSERT(count >= 0 && "a count is never negative"),
        "assertion_test.cpp:[0-9]+: .*: assertion failed: count >= 0 && \"a count is never negative\"");
    eArray<int> items;
    items.push(1);
    EXPECT_DEATH(items[1] = 2, "assertion failed: 0 <= index && index < _count");
    E_ASSERT(items.count() == 1);
}

} // namespace
