/*
 * Checks how eArray grows, shrinks, copies and searches, and how eRef counts the objects it holds.
 * Tracked adds to a counter of its test when it is deleted, so a test can tell which step dropped
 * the last reference. That counter has to be declared before the arrays and refs that own such
 * objects, because it must outlive them. Observer looks back into its array while leaving it, to
 * show that the array is updated before its elements go.
 */
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

static_assert(eIsRelocatable<int> && eIsRelocatable<eString> && eIsRelocatable<eRef<eRefCounter>>);
static_assert(!eIsRelocatable<std::string>, "a string that points into itself must not be byte-moved");

// Counts its destructions through a flag its test owns.
class Tracked : public eRefCounter {
public:
    explicit Tracked(int* destroyed) : _destroyed(destroyed) {}
    ~Tracked() override { ++*_destroyed; }

private:
    int* _destroyed;
};

// A full array of n elements grows to 2 * n + 2: 0 gives 2, 2 gives 6, 6 gives 14 and 14 gives 30.
// The returned index is the count before the push.
TEST(Array, SinglePushesGrowCapacityToTwiceCountPlusTwo) {
    // capacity after each of 15 pushes
    const int expected[] = {2, 2, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 30};
    eArray<int> array;
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(array.push(i * 10), i);
        EXPECT_EQ(array.capacity(), expected[i]) << "after push " << i + 1;
    }
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(array[i], i * 10);
}

TEST(Array, BulkGrowthReservesTwiceTheNeededCount) {
    struct Case {
        int count, reserve, capacityBefore, capacityAfter;
    };
    const Case cases[] = {
        {0, 3, 0, 6},   // short: 2 * (0 + 3)
        {2, 1, 2, 6},   // short by one: 2 * (2 + 1)
        {2, 4, 14, 14}, // room enough: unchanged
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        eArray<int> array;
        array.setCapacity(c.capacityBefore);
        array.addUninitialised(c.count);
        ASSERT_EQ(array.capacity(), c.capacityBefore);
        array.reserve(c.reserve);
        EXPECT_EQ(array.capacity(), c.capacityAfter) << c.count << " + " << c.reserve;
        EXPECT_EQ(array.count(), c.count);
    }

    eArray<int> copies;
    copies.push(1);
    // The return value is the index of the first copy. One element and three copies need 4 places
    // where 2 exist, so the capacity becomes 2 * 4 = 8.
    EXPECT_EQ(copies.addCopies(7, 3), 1);
    EXPECT_EQ(copies.capacity(), 8);
    EXPECT_EQ(copies.count(), 4);
    EXPECT_EQ(copies[3], 7);
}

TEST(Array, AddUninitialisedGrowsAsSinglePushesAndNullsReferenceElements) {
    eArray<int> plain;
    EXPECT_EQ(plain.addUninitialised(3), 0);
    EXPECT_EQ(plain.capacity(), 6);
    EXPECT_EQ(plain.addUninitialised(4), 3);
    EXPECT_EQ(plain.capacity(), 14);

    // Reference elements must start null even here, because assigning to one later releases what
    // it held.
    eArray<eRef<eRefCounter>> refs;
    refs.addUninitialised(5);
    eArray<eString> strings;
    strings.addUninitialised(2);
    for (const eRef<eRefCounter>& ref : refs)
        EXPECT_EQ(ref.get(), nullptr);
    for (const eString& string : strings)
        EXPECT_TRUE(string.isEmpty());
}

TEST(Array, SetCapacityBelowCountReleasesExactlyTheDroppedReferences) {
    int destroyed = 0;
    eRef<Tracked> kept(new Tracked(&destroyed));
    eArray<eRef<eRefCounter>> array;
    array.pushRef(new Tracked(&destroyed)); // only the array owns it
    array.pushRef(kept.get());
    array.pushRef(kept.get());
    array.pushRef(new Tracked(&destroyed));
    ASSERT_EQ(kept->refCount(), 3);

    array.setCapacity(2);
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.capacity(), 2);
    EXPECT_EQ(destroyed, 1);        // the fourth element's last owner was the array
    EXPECT_EQ(kept->refCount(), 2); // the third element's reference went
    EXPECT_EQ(array[1].get(), kept.get());

    const eRef<eRefCounter>* storage = array.items();
    array.setCapacity(2);
    EXPECT_EQ(array.items(), storage) << "the same capacity must not reallocate";
}

TEST(Array, PushRefHoldsExactlyOneReference) {
    int destroyed = 0;
    Tracked* fresh = new Tracked(&destroyed);
    eArray<eRef<Tracked>> array;
    array.pushRef(fresh);
    // A new object starts with no reference, so the array's is the first; mine and the second
    // element make 3.
    EXPECT_EQ(fresh->refCount(), 1);
    eRef<Tracked> mine(fresh);
    array.pushRef(mine);
    EXPECT_EQ(fresh->refCount(), 3);
}

TEST(Array, ClearingTheOnlyOwnersDeletesEveryElementAndZeroesTheFields) {
    int destroyed = 0;
    eArray<eRef<Tracked>> array;
    for (int i = 0; i < 5; ++i)
        array.pushRef(new Tracked(&destroyed));
    array.clear();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.items(), nullptr);
}

// An element that looks at its array while it leaves, as a child node unregistering
// itself from its parent would.
class Observer : public eRefCounter {
public:
    explicit Observer(eArray<eRef<Observer>>* array, int* seenCount) : _array(array), _seenCount(seenCount) {}
    ~Observer() override { *_seenCount = _array->count(); }

private:
    eArray<eRef<Observer>>* _array;
    int* _seenCount;
};

TEST(Array, LeavingElementsSeeTheArrayAlreadyUpdated) {
    eArray<eRef<Observer>> array;
    int seen = -1;
    array.pushRef(new Observer(&array, &seen));
    array.pushRef(new Observer(&array, &seen));
    array.setCapacity(1);
    EXPECT_EQ(seen, 1);
    // seen is declared after the array and ends before it, so the array must be empty by then: an
    // element destroyed later would write to a dead variable.
    array.removeAt(0);
    EXPECT_EQ(seen, 0);
}

TEST(Array, PushOfOwnElementSurvivesGrowth) {
    eArray<eString> array;
    array.push(eString("first"));
    array.push(eString("second"));
    ASSERT_EQ(array.count(), array.capacity());
    array.push(array[0]); // reallocates while the value lives in the old storage
    EXPECT_EQ(array[2], "first");
    EXPECT_EQ(array[2].block(), array[0].block());
}

TEST(Array, FindComparesStringsByText) {
    eArray<eString> array;
    EXPECT_EQ(array.find(eString("x")), -1);
    array.push(eString("alpha"));
    array.push(eString("beta"));
    array.push(eString("beta"));
    // Built from two pieces, this string shares no block with the elements, so a match has to come
    // from its text. The first of two equal elements is reported, and a prefix such as bet is no
    // match.
    eString separateBlock = eString("be") + "ta";
    EXPECT_EQ(array.find(separateBlock), 1);
    EXPECT_EQ(array.find(eString("Beta")), -1);
    EXPECT_EQ(array.find(eString("bet")), -1);
}

TEST(Array, AssignStringsSharesBlocksInExactStorage) {
    eArray<eString> source;
    for (const char* text : {"a", "b", "c"})
        source.push(eString(text));
    eArray<eString> target;
    target.push(eString("old"));
    target.assignStrings(source);
    ASSERT_EQ(target.count(), 3);
    EXPECT_EQ(target.capacity(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target[i].block(), source[i].block());
}

TEST(Array, CopiesAddReferencesAndRemoveAtKeepsOrder) {
    int destroyed = 0;
    eArray<eRef<Tracked>> array;
    for (int i = 0; i < 4; ++i)
        array.pushRef(new Tracked(&destroyed));
    // Bare pointers add no reference, so the counts below are those of the arrays alone. second
    // dangles once removeAt has run and is not used after it.
    Tracked* second = array[1];
    Tracked* third = array[2];
    {
        eArray<eRef<Tracked>> copy(array);
        EXPECT_EQ(second->refCount(), 2);
    }
    EXPECT_EQ(second->refCount(), 1);
    array.removeAt(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(array.count(), 3);
    EXPECT_EQ(array[1].get(), third);
}

TEST(Array, StorageBeyondThirtyTwoBitsIsTheAllocatorsFatalError) {
    eArray<int> array;
    // 0x40000000 ints of 4 bytes need 4294967296 bytes, one more than 32 bits can hold, so the
    // request is held at 4294967295 and fails. The capacity stays 0 after it.
    EXPECT_EQ(fatalMessage([&] { array.setCapacity(0x40000000); }),
              "Failed to allocate 4294967295 bytes (new[]).\n");
    EXPECT_EQ(array.capacity(), 0);
}

TEST(Ref, AssignmentCountsAndReleases) {
    int destroyed = 0;
    Tracked* object = new Tracked(&destroyed);
    eRef<Tracked> ref(object);
    // The ref is the sole owner here: letting go before taking the new reference would delete the
    // object.
    ref.assign(object);
    EXPECT_EQ(object->refCount(), 1) << "assigning the held object changes no count";
    eRef<Tracked> copy(ref);
    EXPECT_EQ(object->refCount(), 2);
    eRef<Tracked> moved(static_cast<eRef<Tracked>&&>(copy));
    EXPECT_EQ(object->refCount(), 2);
    EXPECT_EQ(copy.get(), nullptr);
    moved = nullptr;
    ref.assign(nullptr);
    EXPECT_EQ(destroyed, 1);
}

// An object kept alive only by the one whose last reference is being replaced.
class Holder : public eRefCounter {
public:
    eRef<Tracked> child;
};

TEST(Ref, AssigningAnObjectOwnedByTheReleasedOneKeepsItAlive) {
    int destroyed = 0;
    eRef<eRefCounter> ref;
    Holder* holder = new Holder;
    holder->child = new Tracked(&destroyed);
    ref = holder;
    Tracked* child = holder->child;
    // The child must gain its new reference before the holder loses its last: the child's count
    // goes 1, 2 and back to 1. In the other order it would reach 0 and the object would be deleted
    // in between.
    ref = child; // releases the holder, which drops its reference to the child
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(child->refCount(), 1);
    ref = nullptr;
    EXPECT_EQ(destroyed, 1);
}

} // namespace

namespace {

TEST(Array, FindComparesRecordsWithoutOperatorByValue) {
    struct Pair {
        int first, second;
    };
    // Pair has no comparison operator of its own, and searching for {4, 3} shows that the order of
    // the fields matters.
    eArray<Pair> pairs;
    pairs.push({1, 2});
    pairs.push({3, 4});
    EXPECT_EQ(pairs.find({3, 4}), 1);
    EXPECT_EQ(pairs.find({4, 3}), -1);
}

} // namespace
