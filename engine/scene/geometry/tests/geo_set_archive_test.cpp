/*
 * Tests how geometry sets are written to and read from archives across format versions. Sets built
 * in memory make round trips at version 177, while oldFormBytes lays out the bytes of a chosen
 * version by hand, so reader and writer are checked against an independent description of the
 * format. The same hand-made bytes are then damaged at computed offsets to provoke each expected
 * error message. A change of the layout therefore has to be matched in oldFormBytes and in the
 * offsets derived from it.
 */
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

class GeoSetArchiveTest : public GeometryTest {};

// Gives null for a null root or an object of another class, so callers assert on the result before
// using it. The pointer is borrowed: the root reference has to stay alive as long as the set is
// used.
eGeoSet* setOf(const eRef<eRefCounter>& root) {
    return root && root->isKindOf(&eGeoSet::typeInfo) ? static_cast<eGeoSet*>(root.get()) : nullptr;
}

// A float set with every stream, skinning data and a shared array.
eRef<eGeoSet> makeFloatSet() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
    set->numVertices = 4;
    set->indices = ushortArray({0, 1, 2, 2, 1, 3});
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    set->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    set->numTexCoordArrays = 2;
    set->texCoords[0] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // Both slots hold the same array, as do skinPoints and points[0] below. The sharing has to
    // survive the round trip instead of turning into two equal arrays.
    set->texCoords[1] = set->texCoords[0];
    set->texCoordGen[1] = 1;
    set->colors = colorArray({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}});
    set->strips = ushortArray({6});
    set->skinPoints = set->points[0];
    // This stream and the physique, tangent and binormal arrays hold one element although the set
    // has four vertices. That is enough to see them stored and restored.
    set->skinNormals = pointArray({{0, 1, 0}});
    auto* physique = new eGeoArray<ePhyVertex>(1);
    physique->data[0] = ePhyVertex{{1, 2, 3}, 2, {0.5f, 0.5f, 0.0f}};
    set->physique = physique;
    set->tangents = vectorArray({{1, 0, 0}});
    set->binormals = vectorArray({{0, 1, 0}});
    return set;
}

// Builds a set whose vertices exist just as packed blocks, with no float arrays. The sizes follow
// from two vertices: 2 x 8 = 16 bytes of packed vertices and 2 x 20 = 40 bytes of skin vertices.
// The influence counts 1 + 1 + 0 add up to the same two vertices.
eRef<eGeoSet> makePackedSet() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 2;
    set->vertexFormat = VERTEX_FORMAT_SKINNED;
    set->packedStride = 8;
    set->positionBits = 4;
    set->packedVertices = eGeoSet::newPackedBlock(16);
    set->packedSkinVertices = eGeoSet::newPackedBlock(40);
    for (int i = 0; i < 16; ++i)
        set->packedVertices[i] = std::uint8_t(i * 3);
    // The bytes run down from 200 to 161, so they differ from the other block and the last one
    // identifies itself in a later check.
    for (int i = 0; i < 40; ++i)
        set->packedSkinVertices[i] = std::uint8_t(200 - i);
    set->influenceCounts[0] = 1;
    set->influenceCounts[1] = 1;
    set->influenceCounts[2] = 0;
    return set;
}

TEST_F(GeoSetArchiveTest, SetsWrittenAtTheNewestVersionReadBackByteIdentical) {
    for (eRef<eGeoSet> set : {makeFloatSet(), makePackedSet()}) {
        std::vector<std::uint8_t> bytes = archiveBytes(set, 177);
        eRef<eRefCounter> root = readArchive(bytes);
        eGeoSet* loaded = setOf(root);
        ASSERT_NE(loaded, nullptr);
        // Writing the loaded set again and comparing bytes covers the stored fields without naming
        // them one by one.
        EXPECT_EQ(archiveBytes(loaded, 177), bytes);
        EXPECT_EQ(loaded->currentCopy, 0);
    }
}

TEST_F(GeoSetArchiveTest, ReadingKeepsSharingAndTheFieldsOfEachStream) {
    eRef<eGeoSet> set = makeFloatSet();
    // Set by hand on a set that has skinning data, so that the round trip has something to clear.
    set->flags |= eGeoSet::PRIVATE_POINTS;
    eRef<eRefCounter> root = readArchive(archiveBytes(set, 177));
    eGeoSet* loaded = setOf(root);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->skinPoints.get(), loaded->points[0].get()) << "one array written once is shared again";
    EXPECT_EQ(loaded->texCoords[1].get(), loaded->texCoords[0].get());
    EXPECT_EQ(loaded->texCoordGen[1], 1);
    EXPECT_EQ(valuesOf(loaded->indices), (std::vector<int>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(pointAt(loaded->skinNormals, 0), ePoint3(0, 1, 0));
    ASSERT_TRUE(loaded->physique);
    EXPECT_EQ(loaded->physique->data[0].bone[2], 3);
    EXPECT_EQ(loaded->flags & eGeoSet::PRIVATE_POINTS, 0u) << "a skinned set never needs private positions";

    eRef<eRefCounter> packedRoot = readArchive(archiveBytes(makePackedSet(), 177));
    eGeoSet* packed = setOf(packedRoot);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->packedSkinVertices[39], 161);
    EXPECT_EQ(packed->influenceCounts[1], 1);
}

// An older archive form, written field by field as that version lays it out.
struct OldForm {
    // The tests fill this struct by position: {177, 1, 2, 9, 18, 2} means version 177, tag 1, two
    // coordinate arrays, 9 position bits, stride 18 and format 2. Reordering the fields would
    // silently change those rows.
    int version;
    // Written only for versions before 158. The default 1 is the tag of a null reference; 0
    // announces an object in that slot, which the reader refuses.
    std::int32_t obsoleteTag = 1;
    std::int32_t texCoordArrays = 1;
    // Signed, so that a row can also store the invalid value -1.
    std::int8_t positionBits = 0;
    std::uint8_t stride = 0;
    std::uint8_t format = 0;
};

// Lays out one set the way the given version stores it, each version test adding or replacing
// fields. The float arrays hold two elements whatever vertices says, so passing -2 or 1 << 30
// yields a count that contradicts the data. Only the packed blocks scale with vertices, and with
// stride 0 and format 0 they are empty, which keeps even the huge count cheap to write.
std::vector<std::uint8_t> oldFormBytes(const OldForm& form, std::int32_t vertices = 2) {
    ByteWriter w;
    w.header(form.version).i32(0).u32(0x3004);
    w.u32(eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS).i32(vertices);
    w.i32(1); // indices
    // An array is stored as tag 0, class id, element count and raw elements. Points and normals
    // take four floats each, so two of them fill 32 bytes; the offsets in the damage tests rely on
    // that.
    w.i32(0).u32(0xEEEEEEDF).i32(2).f32(0).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0);
    w.i32(0).u32(0xEEEEEEDF).i32(2).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    w.i32(form.texCoordArrays);
    for (int i = 0; i < form.texCoordArrays; ++i) {
        w.i32(0).u32(0xEEEEEEE1).i32(2).f32(0).f32(0).f32(1).f32(0);
        // Versions before 99 carry no generator value per coordinate array, and the reader then
        // leaves it at 0.
        if (form.version >= 99)
            w.i32(7);
    }
    w.i32(1).i32(1).i32(1); // colors, strips, tree
    if (form.version < 158)
        w.i32(form.obsoleteTag);
    else
        w.i32(1).i32(1).i32(1); // skin normals, skin points, physique
    if (form.version >= 155) {
        // Tangents leaning towards the normal (0, 0, 1).
        w.i32(0).u32(0xEEEEEEE2).i32(2).f32(1).f32(0).f32(1).f32(1).f32(0).f32(1);
    }
    // The binormal points to -y, while normal (0, 0, 1) cross tangent (1, 0, 1) gives +y. The sign
    // thus tells a stored binormal from a computed one.
    if (form.version >= 157)
        w.i32(0).u32(0xEEEEEEE2).i32(2).f32(0).f32(-1).f32(0).f32(0).f32(-1).f32(0);
    // Although this field came later than the stride and format, it stands before them in the
    // stream.
    if (form.version >= 173)
        w.u8(std::uint8_t(form.positionBits));
    if (form.version >= 171) {
        w.u8(form.stride).u8(form.format);
        for (int i = 0; i < form.stride * vertices; ++i)
            w.u8(std::uint8_t(i));
        // Format 3 adds a second block of 20 bytes per vertex and three 16-bit influence counts,
        // here 2 + 0 + 0 for the two vertices.
        if (form.format == 3) {
            for (int i = 0; i < 20 * vertices; ++i)
                w.u8(std::uint8_t(i));
            w.u16(2).u16(0).u16(0);
        }
    }
    return w.bytes;
}

// Each row names a version and what a reader has to supply where that version lacks a field.
// Version 156 is the special one: it has tangents but no binormals, so the frame is repaired.
TEST_F(GeoSetArchiveTest, EveryOlderFormReadsWithItsDefaults) {
    struct Case {
        OldForm form;
        int texCoordGen;
        bool tangents;
        bool binormalsRepaired;
        std::int8_t positionBits;
        std::uint8_t format;
    } cases[] = {
        {{98}, 0, false, false, 0, 0},
        {{150}, 7, false, false, 0, 0},
        {{156}, 7, true, true, 0, 0},
        {{157}, 7, true, false, 0, 0},
        {{158}, 7, true, false, 0, 0},
        {{171, 1, 1, 9, 18, 1}, 7, true, false, 0, 1},
        {{172, 1, 1, 0, 8, 3}, 7, true, false, 0, 3},
        {{173, 1, 1, 9, 18, 2}, 7, true, false, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.version);
        eRef<eRefCounter> root = readArchive(oldFormBytes(c.form), 0, 177);
        eGeoSet* set = setOf(root);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->texCoordGen[0], c.texCoordGen);
        EXPECT_EQ(bool(set->tangents), c.tangents);
        // The row for 171 asks for 9 position bits but expects 0, because the byte is written only
        // from version 173 on.
        EXPECT_EQ(set->positionBits, c.positionBits);
        EXPECT_EQ(set->vertexFormat, c.format);
        EXPECT_EQ(set->packedVertices != nullptr, c.form.stride > 0);
        EXPECT_EQ(set->packedSkinVertices != nullptr, c.format == 3);
        if (c.format == 3) {
            EXPECT_EQ(set->influenceCounts[0], 2);
        }
        if (c.form.stride > 0) {
            // Each packed byte equals its own index, so with stride 18 the last byte of the second
            // vertex is 35. Reaching it shows that the whole block was read.
            EXPECT_EQ(set->packedVertices[c.form.stride * 2 - 1], c.form.stride * 2 - 1);
        }
        if (!c.tangents)
            continue;
        ePoint3 t = set->tangents->data[1];
        ASSERT_TRUE(set->binormals);
        ePoint3 b = set->binormals->data[1];
        // The tangent (1, 0, 1) loses its part along the normal, (0, 0, 1), and becomes (1, 0, 0).
        // With no stored binormal to choose a side, the cross product gives +y.
        if (c.binormalsRepaired) {
            // Tangent made orthogonal to the normal, binormal its cross product, both unit length.
            EXPECT_NEAR(t.x, 1.0f, 1e-6f);
            EXPECT_NEAR(t.z, 0.0f, 1e-6f);
            EXPECT_NEAR(b.y, 1.0f, 1e-6f);
        } else {
            EXPECT_EQ(t, ePoint3(1, 0, 1)) << "stored tangents are kept";
            EXPECT_EQ(b, ePoint3(0, -1, 0));
        }
    }
}

// Reads each hand-made form and writes it back at the same version. Fields that the version does
// not know must be left out again, or the sizes differ.
TEST_F(GeoSetArchiveTest, WritingLaysOutEachVersionsFormAsTheTestWriterDoes) {
    // 156 is left out: its tangents are repaired on reading.
    for (const OldForm& form :
         {OldForm{98}, OldForm{150}, OldForm{157}, OldForm{158}, OldForm{171, 1, 1, 9, 18, 1},
          OldForm{172, 1, 1, 0, 8, 3}, OldForm{177, 1, 2, 9, 18, 2}}) {
        SCOPED_TRACE(form.version);
        std::vector<std::uint8_t> expected = oldFormBytes(form);
        eRef<eRefCounter> root = readArchive(expected, 0, 177);
        ASSERT_NE(setOf(root), nullptr);
        std::vector<std::uint8_t> written = archiveBytes(root, form.version);
        // Past the header, whose entry count the test writer does not know.
        ASSERT_EQ(written.size(), expected.size());
        // The size assertion above has to come first, since std::equal takes the length of the
        // second range on trust. The 12 bytes skipped are the magic, the version and the entry
        // count, 4 bytes each.
        EXPECT_TRUE(std::equal(written.begin() + 12, written.end(), expected.begin() + 12));
    }
}

// Normal cross tangent would point to +y, but the binormal given points to -y, as on mirrored
// texture coordinates. The repair has to keep that side while bringing the lengths 2 and 3 down to
// 1.
TEST_F(GeoSetArchiveTest, TheRepairKeepsTheSideOfAnExistingBinormal) {
    eRef<eGeoSet> set(new eGeoSet());
    set->texCoords[0] = coordArray({{0, 0}});
    set->normals[0] = pointArray({{0, 0, 1}});
    set->tangents = vectorArray({{2, 0, 0}});
    set->binormals = vectorArray({{0, -3, 0}});
    set->repairTangentFrame();
    EXPECT_EQ(set->tangents->data[0], ePoint3(1, 0, 0));
    EXPECT_EQ(set->binormals->data[0], ePoint3(0, -1, 0));
}

TEST_F(GeoSetArchiveTest, DamagedSetsAreErrorsNamingTheArchive) {
    auto withPoint = [](std::uint32_t classId) {
        std::vector<std::uint8_t> bytes = oldFormBytes({177});
        // The first point array's class id follows the set's header, flags, count and index tag.
        std::size_t at = 12 + 8 + 8 + 4 + 4;
        // The sum is 36: 12 for the file header, 8 for the set's tag and class id, 8 for flags and
        // count, 4 for the null index tag and 4 for the point array's own tag.
        std::memcpy(&bytes[at], &classId, 4);
        return bytes;
    };
    std::vector<std::uint8_t> backReference = oldFormBytes({177});
    // The normals slot names entry 0, the set itself.
    {
        // Starts from the 36 of the point array's class id and adds 4 for that id, 4 for the count
        // and 32 for the eight floats, which gives 76.
        std::size_t normalsAt = 12 + 8 + 8 + 4 + 4 + 4 + 4 + 32;
        // Tags 0 and 1 mean a new object and null, so entry n is named by n + 2.
        std::int32_t tag = 2;
        std::memcpy(&backReference[normalsAt], &tag, 4);
        // A back reference has no body, so the class id, count and floats of the old normals must
        // go, or the following fields would be misread.
        backReference.erase(backReference.begin() + std::ptrdiff_t(normalsAt) + 4,
                            backReference.begin() + std::ptrdiff_t(normalsAt) + 4 + 4 + 4 + 32);
    }
    // Two vertices of 18 bytes need 36. In format 1 the packed block ends the stream, so cutting
    // 20 bytes leaves exactly 16 of it.
    std::vector<std::uint8_t> shortPacked = oldFormBytes({177, 1, 1, 0, 18, 1});
    shortPacked.erase(shortPacked.end() - 20, shortPacked.end());
    // Messages are compared in full, including the trailing newline where there is one.
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {oldFormBytes({177, 1, 5}), "invalid number of tex coord arrays: 5\n"},
        {oldFormBytes({177, 1, -1}), "invalid number of tex coord arrays: -1\n"},
        {oldFormBytes({150, 0}),
         "ModifierDpr not supported after archive version 158.\nPlease reexport '<memory>'."},
        {oldFormBytes({177}, -2), "<memory>: geometry set with -2 vertices."},
        // Refused before a later edit sizes every array by it (gigabytes for a declared 2^30).
        {oldFormBytes({177}, 1 << 30),
         "<memory>: geometry set of 1073741824 vertices, but its largest vertex array holds 2."},
        {withPoint(0x3004), "<memory>: class id 0x00003004 where a point array is expected."},
        {backReference, "<memory>: object of class eGeoSet where e3fXArray is expected."},
        {shortPacked, "<memory>: packed vertex block of 36 bytes, but only 16 bytes are left."},
        {oldFormBytes({177, 1, 1, 9, 8, 1}),
         "<memory>: packed vertices of 8 bytes for vertex format 1 (18 expected)."},
        {oldFormBytes({177, 1, 1, 9, 18, 3}),
         "<memory>: packed vertices of 18 bytes for vertex format 3 (8 expected)."},
        {oldFormBytes({177, 1, 1, 9, 18, 7}), "<memory>: geometry set with unknown vertex format 7."},
        {oldFormBytes({177, 1, 1, 31, 18, 2}),
         "<memory>: packed positions with 31 fraction bits (0..30 expected)."},
        {oldFormBytes({177, 1, 1, -1, 18, 1}),
         "<memory>: packed positions with -1 fraction bits (0..30 expected)."},
    };
    for (const Case& c : cases) {
        [[maybe_unused]] LeaksIgnored leaks;
        EXPECT_EQ(fatalMessage([&] { readArchive(c.bytes, 0, 177); }), c.message);
    }
}

// Both array classes store four floats per element, so exchanging the class id alone leaves a
// readable stream. The result must still be of the point array class, because points[0] is typed
// that way.
TEST_F(GeoSetArchiveTest, APointArrayStoredAsAColourArrayReadsAsAPointArray) {
    std::vector<std::uint8_t> bytes = oldFormBytes({177});
    std::uint32_t colourId = 0xEEEEEEE3;
    std::memcpy(&bytes[12 + 8 + 8 + 4 + 4], &colourId, 4);
    eRef<eRefCounter> root = readArchive(bytes);
    eGeoSet* set = setOf(root);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->points[0]->getTypeInfo(), &e3fXArray::typeInfo);
    EXPECT_EQ(pointAt(set->points[0], 1), ePoint3(1, 0, 0));
}

TEST_F(GeoSetArchiveTest, ReadingIntoASetReleasesTheSlotsBeyondTheCount) {
    std::vector<std::uint8_t> bytes = oldFormBytes({177, 1, 2});
    eRef<eGeoSet> set(new eGeoSet());
    // Fills all slots with arrays of one element. The archive holds two arrays of two elements, so
    // a count of 2 in slot 1 proves replacement, and slots 2 and 3 must end up null.
    for (auto& coords : set->texCoords)
        coords = coordArray({{9, 9}});
    set->texCoordGen[3] = 1;
    set->points[1] = pointArray({{1, 1, 1}});
    readRootInto(set, bytes);
    EXPECT_EQ(set->numTexCoordArrays, 2);
    EXPECT_EQ(set->texCoords[1]->count, 2);
    EXPECT_FALSE(set->texCoords[2]);
    EXPECT_FALSE(set->texCoords[3]);
    EXPECT_EQ(set->texCoordGen[3], 0);
}

} // namespace
