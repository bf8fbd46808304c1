/*
 * Compares the pool's hashed lookup with a plain scan over its entries. The pool is program-wide
 * and never shrinks, so what it holds depends on the tests run before; expected indices are
 * therefore worked out from the scan and the current count just before each add.
 */
#include "script/runtime/code/string_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The pool's old search, kept as the reference the index must agree with.
int scanFind(const eString& text) {
    for (int i = 0; i < StringPool::count(); ++i) {
        const eString& entry = StringPool::at(i);
        // Compares by length and bytes because strcmp would stop at a NUL: two of the 12-byte
        // texts below share their first 11 bytes and differ only in the last.
        if (entry.length() == text.length() &&
            std::memcmp(entry.c_str(), text.c_str(), std::size_t(text.length())) == 0)
            return i;
    }
    return -1;
}

TEST(StringPool, AddAndFindGiveTheScansIndices) {
    // Repeats, the fixed first entries, prefixes of one another, texts differing only after a NUL.
    eString table[] = {
        eString(""),
        eString("disable"),
        eString("enable"),
        eString("poolTest.a"),
        eString("poolTest.b"),
        eString("poolTest.a"),
        eString("poolTest.ab"),
        eString("poolTest."),
        eString("poolTest.a\0x", 12),
        eString("poolTest.a\0y", 12),
        eString("poolTest.a\0x", 12),
        eString("enable"),
        eString("poolTest.b"),
        eString("poolTest.ab"),
    };
    for (const eString& text : table) {
        int expected = scanFind(text);
        int countBefore = StringPool::count();
        EXPECT_EQ(StringPool::find(text), expected) << text.c_str();
        int index = StringPool::add(text);
        // A text already present keeps its index and the count; a new one lands at the old count,
        // which grows by one.
        EXPECT_EQ(index, expected >= 0 ? expected : countBefore) << text.c_str();
        EXPECT_EQ(StringPool::count(), countBefore + (expected >= 0 ? 0 : 1));
        EXPECT_EQ(StringPool::find(text), index);
        EXPECT_EQ(scanFind(text), index);
    }
    EXPECT_EQ(StringPool::find(eString("poolTest.absent")), -1);
}

TEST(StringPool, ManyAddsWithRepeatsKeepFirstIndices) {
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            // The 500 steps use only 200 names, so step 200 repeats step 0 and the later rounds
            // add nothing.
            eString text(("poolTest.many" + std::to_string(i % 200)).c_str());
            int expected = scanFind(text);
            int countBefore = StringPool::count();
            EXPECT_EQ(StringPool::add(text), expected >= 0 ? expected : countBefore);
        }
    }
    for (int i = 0; i < 200; ++i) {
        eString text(("poolTest.many" + std::to_string(i)).c_str());
        // Looks each text up again after the pool has grown, so an index entry left pointing at
        // moved text would show here.
        EXPECT_EQ(StringPool::at(StringPool::find(text)), text);
    }
}

} // namespace
