/*
 * Exercises the ref-counted element array on its own: resizing, appending, remapping, cloning and
 * its archive form. Most cases build small arrays from literal lists, run one operation and
 * compare count and contents. The archive cases compare written bytes with hand-made ones, read an
 * empty array back, and feed in a count that the data cannot satisfy. Errors are observed as the
 * text that fatalMessage returns.
 */
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"

#include <gtest/gtest.h>

namespace {

class GeoArrayTest : public GeometryTest {};

// Growing and shrinking both keep the first min(old, new) elements. A negative size such as -4
// ends like zero, with count 0 and a null data pointer. Values in newly grown slots are not
// checked.
TEST_F(GeoArrayTest, ResizeKeepsTheCommonPrefixAndFreesAtZero) {
    struct Case {
        std::vector<int> before;
        int size;
        std::vector<int> keptPrefix;
        int count;
    } cases[] = {
        {{}, 5, {}, 5},
        {{1, 2, 3, 4, 5}, 3, {1, 2, 3}, 3},
        {{1, 2, 3}, 6, {1, 2, 3}, 6},
        {{1, 2, 3}, 0, {}, 0},
        {{1, 2, 3}, -4, {}, 0},
    };
    for (const Case& c : cases) {
        eRef<eGeoArray<ushort>> array(new eGeoArray<ushort>(int(c.before.size())));
        for (int i = 0; i < int(c.before.size()); ++i)
            array->data[i] = ushort(c.before[std::size_t(i)]);
        array->resize(c.size);
        EXPECT_EQ(array->count, c.count) << c.size;
        EXPECT_EQ(array->data == nullptr, c.count == 0) << "an empty array holds no block";
        for (int i = 0; i < int(c.keptPrefix.size()); ++i)
            EXPECT_EQ(array->data[i], c.keptPrefix[std::size_t(i)]);
    }
}

TEST_F(GeoArrayTest, AppendAndAppendOffset) {
    eRef<eGeoArray<ushort>> list(ushortArray({7}));
    eRef<eGeoArray<ushort>> empty(new eGeoArray<ushort>());
    list->append(*empty);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{7}));
    eRef<eGeoArray<ushort>> more(ushortArray({0, 1, 2}));
    list->appendOffset(*more, 10);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{7, 10, 11, 12}));
    eRef<eGeoArray<ushort>> high(ushortArray({65535}));
    // The sum is stored back as ushort: 65535 + 2 = 65537, which leaves 1.
    list->appendOffset(*high, 2);
    EXPECT_EQ(list->data[4], 1) << "offsets wrap around at 16 bits";
}

TEST_F(GeoArrayTest, RemapPicksElementsByIndexAndChecksTheIndices) {
    eRef<eGeoArray<ePoint2>> coords(coordArray({{1, 1}, {2, 2}, {3, 3}}));
    // Index 2 appears twice and index 0 comes last, so elements are both duplicated and reordered.
    // Overwriting in place would fail here: slot 0 would already hold (3, 3) when slot 2 asks for
    // the old element 0.
    eRef<eGeoArray<ushort>> list(ushortArray({2, 2, 0}));
    coords->remap(*list);
    ASSERT_EQ(coords->count, 3);
    EXPECT_EQ(coords->data[0], ePoint2(3, 3));
    EXPECT_EQ(coords->data[1], ePoint2(3, 3));
    EXPECT_EQ(coords->data[2], ePoint2(1, 1));

    eRef<eGeoArray<ushort>> none(new eGeoArray<ushort>());
    coords->remap(*none);
    EXPECT_EQ(coords->count, 3) << "an empty list changes nothing";

    // 3 equals the count and is therefore the first index out of range. The valid 0 ahead of it
    // shows that one good index is not enough to let the list through.
    eRef<eGeoArray<ushort>> beyond(ushortArray({0, 3}));
    EXPECT_EQ(fatalMessage([&] { coords->remap(*beyond); }),
              "eGeoArray::remap(): index 3 names no element of an array of 3.");
    EXPECT_EQ(coords->count, 3) << "a refused remap leaves the array as it was";
}

TEST_F(GeoArrayTest, CloneOwnsACopy) {
    eRef<e3fXArray> points(pointArray({{1, 2, 3}, {4, 5, 6}}));
    eCloner cloner;
    eRef<e3fXArray> copy(static_cast<e3fXArray*>(cloner.clone(points.get())));
    ASSERT_EQ(copy->getTypeInfo(), &e3fXArray::typeInfo);
    ASSERT_EQ(copy->count, 2);
    EXPECT_NE(copy->data, points->data);
    EXPECT_EQ(pointAt(copy, 1), ePoint3(4, 5, 6));
}

TEST_F(GeoArrayTest, ArchiveFormIsCountThenRawElements) {
    eRef<eGeoArray<ushort>> list(ushortArray({5, 6}));
    std::vector<std::uint8_t> bytes = archiveBytes(list, 177);
    ByteWriter expected;
    // After the header come tag 0 for a new object, its class id, the element count and the two
    // 16-bit values.
    expected.header(177).i32(0).u32(0xEEEEEEE0).i32(2).u16(5).u16(6);
    // The entry count word is filled in when the writing ends.
    expected.bytes[8] = 1;
    expected.bytes[9] = expected.bytes[10] = expected.bytes[11] = 0;
    EXPECT_EQ(bytes, expected.bytes);

    eRef<eGeoArray<ushort>> empty(new eGeoArray<ushort>());
    eRef<eRefCounter> read = readArchive(archiveBytes(empty, 177));
    auto* loaded = static_cast<eGeoArray<ushort>*>(read.get());
    EXPECT_EQ(loaded->count, 0);
    EXPECT_EQ(loaded->data, nullptr);
}

TEST_F(GeoArrayTest, ACountBeyondTheDataIsAnError) {
    ByteWriter w;
    // The count claims 1000 elements while just one pair of floats follows.
    w.header(177).i32(0).u32(0xEEEEEEE1).i32(1000).f32(1).f32(2);
    [[maybe_unused]] LeaksIgnored leaks;
    std::string message = fatalMessage([&] { readArchive(w.bytes); });
    EXPECT_NE(message.find("<memory>: bad element count 1000"), std::string::npos) << message;
}

} // namespace
