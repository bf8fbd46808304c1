/*
 * Exercises the global object table, where each registered object keeps its slot index in the top
 * 17 bits of its own reference word. Registering appends a slot, unregistering sets the slot to
 * null, and compacting or clearing shortens the table. The table outlives the single test, so the
 * fixture empties it before and after each one.
 */
#include "lang/object_table.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives each test an empty table and four objects. The teardown unregisters all four whether or
// not the test registered them, so that call has to accept an object without a slot.
class ObjectTable : public ::testing::Test {
protected:
    void SetUp() override { clearTheObjects(); }
    void TearDown() override {
        for (eRefCounter& object : objects)
            unregisterObjectInTheObjects(&object);
        clearTheObjects();
    }
    // The table stores plain pointers, so the vector must not be resized while its objects are
    // registered.
    std::vector<eRefCounter> objects = std::vector<eRefCounter>(4);
};

TEST_F(ObjectTable, RegistrationIsIdempotentAndFreedSlotsAreNotReused) {
    registerObjectInTheObjects(&objects[0]);
    registerObjectInTheObjects(&objects[1]);
    // The object already has an index, so the second call adds nothing.
    registerObjectInTheObjects(&objects[1]);
    EXPECT_EQ(theObjects.count(), 2);
    EXPECT_EQ(objects[1].objectIndex(), 1);
    EXPECT_EQ(theObjects[1], &objects[1]);

    unregisterObjectInTheObjects(&objects[0]);
    EXPECT_EQ(objects[0].objectIndex(), -1);
    // All 17 bits set means no slot, which objectIndex reports as -1.
    EXPECT_EQ(objects[0].refWord() >> 15, 0x1FFFFu);
    EXPECT_EQ(theObjects[0], nullptr);
    EXPECT_EQ(objects[1].objectIndex(), 1);

    // Slot 0 is free, yet the object goes to the end and gets 2.
    registerObjectInTheObjects(&objects[0]);
    EXPECT_EQ(objects[0].objectIndex(), 2);
    EXPECT_EQ(theObjects.count(), 3);
}

TEST_F(ObjectTable, RegistrationKeepsCountAndScriptBit) {
    objects[0].setScriptOwned();
    objects[0].addRef();
    // Takes slot 0, so the object under test lands in slot 1 and its index bits are not all zero.
    registerObjectInTheObjects(&objects[1]);
    registerObjectInTheObjects(&objects[0]);
    EXPECT_EQ(objects[0].refWord(), (1u << 15) | 0x4001u);
    unregisterObjectInTheObjects(&objects[0]);
    // 0xFFFF8000 for no slot, 0x4000 for the script bit and 1 for the count.
    EXPECT_EQ(objects[0].refWord(), 0xFFFFC001u);
}

TEST_F(ObjectTable, CompactionDropsTrailingNullsOrFreesAll) {
    for (eRefCounter& object : objects)
        registerObjectInTheObjects(&object);
    unregisterObjectInTheObjects(&objects[1]);
    unregisterObjectInTheObjects(&objects[2]);
    unregisterObjectInTheObjects(&objects[3]);
    // Registering again appends a fifth slot rather than filling the old one.
    registerObjectInTheObjects(&objects[3]);
    unregisterObjectInTheObjects(&objects[3]); // slots: A, null, null, null, null
    // Only nulls at the end are cut off. Live objects stay in place, as the index in their word
    // would otherwise point to the wrong slot.
    compactTheObjects();
    EXPECT_EQ(theObjects.count(), 1);
    EXPECT_EQ(theObjects.capacity(), 1);
    EXPECT_EQ(objects[0].objectIndex(), 0);

    unregisterObjectInTheObjects(&objects[0]);
    compactTheObjects();
    EXPECT_EQ(theObjects.count(), 0);
    EXPECT_EQ(theObjects.items(), nullptr);
}

TEST_F(ObjectTable, UnregisteringAfterTheTableWasClearedTouchesNoSlot) {
    registerObjectInTheObjects(&objects[0]);
    registerObjectInTheObjects(&objects[1]);
    clearTheObjects();
    // The object still carries index 1 while the table has no slots, so the index has to be
    // checked against the count before the slot is written.
    unregisterObjectInTheObjects(&objects[1]); // the sanitizer build catches a stray write
    EXPECT_EQ(objects[1].objectIndex(), -1);
    EXPECT_EQ(theObjects.count(), 0);
}

TEST_F(ObjectTable, TheSlotThatWouldBeAllOnesIsFatal) {
    // 131,071 objects fill slots 0 to 131,070. The next index, 0x1FFFF, has all 17 bits set and
    // could not be told from no slot.
    std::vector<eRefCounter> many(MAX_OBJECTS);
    for (eRefCounter& object : many)
        registerObjectInTheObjects(&object);
    EXPECT_EQ(many.back().objectIndex(), MAX_OBJECTS - 1);
    eRefCounter oneTooMany;
    EXPECT_EQ(fatalMessage([&] { registerObjectInTheObjects(&oneTooMany); }),
              "registerObjectInTheObjects: too many objects. Max: 131071.");
    EXPECT_EQ(oneTooMany.objectIndex(), -1);
    EXPECT_EQ(theObjects.count(), MAX_OBJECTS);
    // Has to happen here, because these objects are destroyed before the fixture's teardown runs.
    for (eRefCounter& object : many)
        unregisterObjectInTheObjects(&object);
}

TEST_F(ObjectTable, PrintsItsLength) {
    registerObjectInTheObjects(&objects[0]);
    registerObjectInTheObjects(&objects[2]);
    unregisterObjectInTheObjects(&objects[0]);
    ::testing::internal::CaptureStdout();
    printTheObjectsLength();
    // The emptied slot still counts towards the length.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "theObjects.length() = 2\n");
}

} // namespace
