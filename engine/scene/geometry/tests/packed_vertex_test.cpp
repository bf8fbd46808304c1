/*
 * Checks how a geometry set's float arrays turn into fixed-point vertex records: the number
 * conversions first, then the choice of fraction bits, the exact bytes of the static, lightmap and
 * skinned records, and which sets stay in floats. The tests build sets by hand, pack them and read
 * the raw block back. Packing releases the float arrays it has consumed, so several tests also
 * look at which pointers are null afterwards. Skinned sets are reordered by link count on the way,
 * and their index list has to follow the moved vertices.
 */
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PackedVertexTest : public GeometryTest {};

TEST(PackedVertex, FixedPointConversions) {
    EXPECT_EQ(packS16(1.0f, 10), 1024);
    // 40 * 1024 is 40960, past the 16-bit range, so the result stops at the limit instead of
    // wrapping round to a negative number.
    EXPECT_EQ(packS16(40.0f, 10), 32767);
    EXPECT_EQ(packS16(-40.0f, 10), -32768);
    EXPECT_EQ(packS8(-3.0f, 6), -128);
    EXPECT_EQ(packS8(0.5f, 6), 32);
    EXPECT_EQ(packU8(-1.0f, 7), 0);
    // 0.4 * 128 is 51.2, which rounds to 51.
    EXPECT_EQ(packU8(0.4f, 7), 51);
    // Halves go away from zero on both sides, so a value and its negative pack to the same
    // magnitude.
    EXPECT_EQ(roundHalfAway(-2.5f), -3);
    EXPECT_EQ(roundHalfAway(2.5f), 3);
    EXPECT_EQ(roundHalfAway(-2.4f), -2);
    EXPECT_EQ(fixedS16ToFloat(-512, 10), -0.5f);
    EXPECT_EQ(fixedS8ToFloat(64, 6), 1.0f);
    EXPECT_EQ(fixedU8ToFloat(128, 7), 1.0f);
    // Colours are cut off rather than rounded: 0.5 * 255 is 127.5 and gives 127.
    EXPECT_EQ(colorByte(0.5f), 127);
    EXPECT_EQ(colorByte(2.0f), 255);
    EXPECT_EQ(colorByte(-1.0f), 0);
}

eRef<eGeoSet> setWithPositions(std::initializer_list<ePoint3> positions) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = int(positions.size());
    set->points[0] = pointArray(positions);
    return set;
}

TEST_F(PackedVertexTest, PositionBitsFollowTheLargestCoordinate) {
    // The largest magnitude decides, whatever its sign: 100 * 256 is 25600 and fits 16 signed
    // bits, while one more fraction bit would give 51200.
    EXPECT_EQ(setWithPositions({{0, 0, 0}, {-100, 20, 3}})->computePositionBits(), 8);
    EXPECT_EQ(setWithPositions({{1, 2, 3}})->computePositionBits(), 13);
    EXPECT_EQ(setWithPositions({{0.01f, 0, 0}})->computePositionBits(), 21) << "small sets gain precision";
    // With nothing but zeros there is no magnitude to scale by, and the answer is a fixed 15. The
    // next case shows the upper limit of 30 for tiny coordinates.
    EXPECT_EQ(setWithPositions({{0, 0, 0}})->computePositionBits(), 15);
    EXPECT_EQ(setWithPositions({{1e-20f, 0, 0}})->computePositionBits(), 30);
    // A negative count means whole units are lost: 100000 / 4 is 25000 and fits, while 100000 / 2
    // does not.
    EXPECT_EQ(setWithPositions({{100000, 0, 0}})->computePositionBits(), -2);
    EXPECT_EQ(setWithPositions({})->computePositionBits(), 0);
}

// One textured, coloured, lit vertex.
eRef<eGeoSet> oneVertexSet() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
    set->numVertices = 1;
    set->points[0] = pointArray({{1.0f, -2.0f, 0.5f}});
    set->normals[0] = pointArray({{0, 0.6f, -0.8f}});
    set->texCoords[0] = coordArray({{0.5f, -1.0f}});
    set->colors = colorArray({{1.0f, 0.5f, 0.0f, 1.0f}});
    set->tangents = vectorArray({{1, 0, 0}});
    return set;
}

std::vector<std::uint8_t> bytesOf(const std::uint8_t* block, int n) {
    return std::vector<std::uint8_t>(block, block + n);
}

TEST_F(PackedVertexTest, StaticRecordsAreByteExact) {
    eRef<eGeoSet> set = oneVertexSet();
    set->pack(nullptr);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_STATIC);
    // Six bytes of position, three of normal, one zero byte, four of texture coordinates and four
    // of colour.
    EXPECT_EQ(set->packedStride, 18);
    // The largest coordinate is 2, and 2 * 8192 is 16384; with 14 bits it would be 32768, one more
    // than a signed 16-bit value holds.
    EXPECT_EQ(set->positionBits, 13);
    // x 1 << 13, y -2 << 13, z 0.5 << 13; normal 0, 38, -51; 0; u 512, v -1024; 255, 127, 0, 255.
    std::vector<std::uint8_t> expected = {0x00, 0x20, 0x00, 0xC0, 0x00, 0x10, 0x00, 0x26, 0xCD,
                                          0x00, 0x00, 0x02, 0x00, 0xFC, 0xFF, 0x7F, 0x00, 0xFF};
    EXPECT_EQ(bytesOf(set->packedVertices, 18), expected);
    // The packed block now holds this data, so the float arrays are released and the flags that
    // announce them are cleared with them.
    EXPECT_FALSE(set->colors);
    EXPECT_FALSE(set->normals[0]);
    EXPECT_FALSE(set->texCoords[0]);
    EXPECT_FALSE(set->tangents);
    EXPECT_EQ(set->flags & (eGeoSet::NORMALS | eGeoSet::COLORS), 0u);
    EXPECT_TRUE(set->points[0]) << "a set of fewer than two triangles keeps its positions";
}

TEST_F(PackedVertexTest, LightmapRecordsCarryTwoCoordinateSets) {
    eRef<eGeoSet> set = oneVertexSet();
    // The second coordinate array and the lightmap shader go together here; two arrays without a
    // material leave the set in floats, as WhichSetsArePacked shows.
    set->numTexCoordArrays = 2;
    set->texCoords[1] = coordArray({{0.25f, 2.0f}});
    eRef<eMaterial> material(new eMaterial());
    eRef<eShaderDesc> shader(new eShaderDesc("lightmap2_wall"));
    material->shaderData = new eShaderData(shader);
    set->pack(material);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_LIGHTMAP);
    // The first 14 bytes are those of the static record. The second coordinate pair takes the
    // place of the colour: 0.25 * 1024 is 0x0100 and 2 * 1024 is 0x0800, low byte first.
    std::vector<std::uint8_t> expected = {0x00, 0x20, 0x00, 0xC0, 0x00, 0x10, 0x00, 0x26, 0xCD,
                                          0x00, 0x00, 0x02, 0x00, 0xFC, 0x00, 0x01, 0x00, 0x08};
    EXPECT_EQ(bytesOf(set->packedVertices, 18), expected);
    EXPECT_FALSE(set->texCoords[1]);
}

TEST_F(PackedVertexTest, WhichSetsArePacked) {
    struct Case {
        const char* shader; // null: no material
        int texCoordArrays;
        std::uint32_t extraFlags;
        bool alreadyPacked;
        std::uint8_t format;
    } cases[] = {
        {nullptr, 2, 0, false, VERTEX_FORMAT_FLOAT},
        {"", 1, 0, false, VERTEX_FORMAT_FLOAT},
        {"Water", 1, 0, false, VERTEX_FORMAT_FLOAT},
        {"GRASS1+S_meadow", 1, 0, false, VERTEX_FORMAT_STATIC},
        {"base1", 1, 0, false, VERTEX_FORMAT_STATIC},
        {nullptr, 1, eGeoSet::INSTANCED, false, VERTEX_FORMAT_FLOAT},
        {nullptr, 1, 0, true, VERTEX_FORMAT_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader ? c.shader : "no material");
        eRef<eGeoSet> set = oneVertexSet();
        set->numTexCoordArrays = c.texCoordArrays;
        set->flags |= c.extraFlags;
        if (c.alreadyPacked) {
            // A one-byte block is enough to mark the set as packed; pack has to leave such a set
            // in the format it had.
            set->packedStride = 1;
            set->packedVertices = eGeoSet::newPackedBlock(1);
        }
        eRef<eMaterial> material;
        if (c.shader) {
            material = new eMaterial();
            // An empty name in the table stands for shader data made without a description, which
            // is a different case from having no material at all.
            if (*c.shader)
                material->shaderData = new eShaderData(eRef<eShaderDesc>(new eShaderDesc(c.shader)));
            else
                material->shaderData = new eShaderData();
        }
        set->pack(material);
        EXPECT_EQ(set->vertexFormat, c.format);
        EXPECT_FALSE(set->tangents) << "tangents go in every case";
        EXPECT_EQ(bool(set->colors), c.format == VERTEX_FORMAT_FLOAT);
    }
}

TEST_F(PackedVertexTest, DefaultColourIsTheMaterialsEmission) {
    eRef<eGeoSet> set = oneVertexSet();
    set->colors = nullptr;
    eRef<eMaterial> material(new eMaterial());
    material->materialState = new eMaterialState();
    material->materialState->emissive = ePoint4(0, 1, 0, 0);
    set->pack(material);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_STATIC);
    // The colour starts at byte 14. Its alpha comes out as 255 although the emission's fourth
    // component is 0.
    EXPECT_EQ(bytesOf(set->packedVertices + 14, 4), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

TEST_F(PackedVertexTest, PositionsStayWhenTheSetFeedsAShadowVolume) {
    for (bool shadow : {false, true}) {
        eRef<eGeoSet> set = oneVertexSet();
        // Six vertices without an index list make two triangles, the smallest number at which the
        // positions may be dropped. The arrays must be resized before the loops below write
        // elements 1 to 5.
        set->setNumVertices(6);
        for (int i = 0; i < 6; ++i)
            set->points[0]->data[i] = set->normals[0]->data[i] = ePoint4(0, 0, 1, 0);
        for (int i = 0; i < 6; ++i)
            set->texCoords[0]->data[i] = ePoint2(0, 0);
        if (shadow)
            set->flags |= eGeoSet::SHADOW_VOLUME;
        set->pack(nullptr);
        ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_STATIC);
        EXPECT_EQ(bool(set->points[0]), shadow);
    }
}

ePhyVertex skin(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t links, float w1, float w2) {
    // The first weight is what the other two leave of 1, so the three add up to one: 0.4 and 0.4
    // leave 0.2.
    return ePhyVertex{{b0, b1, b2}, links, {1.0f - w1 - w2, w1, w2}};
}

eRef<eGeoSet> skinnedSet(std::initializer_list<ePhyVertex> records) {
    int n = int(records.size());
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    set->numVertices = n;
    set->setNumVertices(n);
    set->skinPoints = new e3fXArray(n);
    set->skinNormals = new e3fXArray(n);
    auto* physique = new eGeoArray<ePhyVertex>(n);
    int i = 0;
    for (const ePhyVertex& r : records) {
        // Each vertex has its own number as its x coordinate, so a test can tell after a reorder
        // which vertex ended up where.
        set->points[0]->data[i] = set->skinPoints->data[i] = ePoint4(float(i), 0, 0, 0);
        set->normals[0]->data[i] = set->skinNormals->data[i] = ePoint4(0, 1, 0, 0);
        physique->data[i++] = r;
    }
    set->physique = physique;
    return set;
}

ePackedSkinRecord skinRecord(const eGeoSet& set, int i) {
    ePackedSkinRecord record;
    // Records lie 20 bytes apart in a byte block; copying one out avoids reading it through a
    // pointer that may not be aligned for its type.
    std::memcpy(&record, set.packedSkinVertices + 20 * i, 20);
    return record;
}

TEST_F(PackedVertexTest, SkinnedRecordsPackWeightsAndRuns) {
    eRef<eGeoSet> set =
        skinnedSet({skin(1, 2, 3, 3, 0.4f, 0.4f), skin(4, 0, 0, 1, 0, 0), skin(1, 2, 3, 3, 0.25f, 0.25f)});
    set->indices = ushortArray({0, 1, 2});
    set->pack(nullptr);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_SKINNED);
    EXPECT_EQ(set->packedStride, 8);
    // Skinned positions get 4 fraction bits here, although a largest coordinate of 2 would allow
    // 13 in a static record.
    EXPECT_EQ(set->positionBits, 4);
    EXPECT_FALSE(set->physique);
    EXPECT_FALSE(set->skinPoints);
    // Element 0 counts the vertices with one link and element 2 those with three, so the counts
    // add up to the vertex count.
    EXPECT_EQ(set->influenceCounts[0], 1);
    EXPECT_EQ(set->influenceCounts[2], 2);
    // The one-link vertex moves first; the index list follows its vertices.
    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{1, 0, 2}));
    ePackedSkinRecord first = skinRecord(*set, 0);
    EXPECT_EQ(first.bone[0], 4);
    EXPECT_EQ(first.position[0], 16) << "vertex 1 at x = 1, four fraction bits";
    EXPECT_EQ(first.normal[1], 256);
    EXPECT_EQ(first.runLength, 1);
    ePackedSkinRecord second = skinRecord(*set, 1);
    // Weights are scaled by 128: 0.2 gives 25.6 and rounds to 26, 0.4 gives 51.2 and rounds to 51,
    // and the three again add up to 128.
    EXPECT_EQ(second.weight[0], 26);
    EXPECT_EQ(second.weight[1], 51);
    EXPECT_EQ(second.weight[2], 51);
    // The run length counts this record and those after it with the same bones. Differing weights
    // do not end a run: the next vertex has the same bones 1, 2, 3 but other weights.
    EXPECT_EQ(second.runLength, 2);
    ePackedSkinRecord third = skinRecord(*set, 2);
    EXPECT_EQ(third.weight[0], 64);
    EXPECT_EQ(third.weight[1], 32);
    EXPECT_EQ(third.runLength, 1);
    // Position in bytes 0 to 5 (x is 2 * 16), normal in 6 to 11, weights in 12 to 14, a zero byte,
    // bones in 16 to 18 and the run length last.
    std::vector<std::uint8_t> expectedThird = {0x20, 0, 0,  0,  0,  0, 0, 0, 0, 1,
                                               0,    0, 64, 32, 32, 0, 1, 2, 3, 1};
    EXPECT_EQ(bytesOf(set->packedSkinVertices + 40, 20), expectedThird);
    // Record 3a: no coordinates, the default colour black.
    EXPECT_EQ(bytesOf(set->packedVertices, 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255}));
}

TEST_F(PackedVertexTest, SkinRunsCountDownAndStopAt255) {
    eRef<eGeoSet> six = skinnedSet({skin(1, 0, 0, 1, 0, 0), skin(1, 0, 0, 1, 0, 0), skin(1, 0, 0, 1, 0, 0),
                                    skin(1, 0, 0, 1, 0, 0), skin(1, 0, 0, 1, 0, 0), skin(1, 0, 0, 1, 0, 0)});
    six->pack(nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(skinRecord(*six, i).runLength, 6 - i);

    eRef<eGeoSet> many = skinnedSet({});
    many->numVertices = 300;
    many->setNumVertices(300);
    many->physique = new eGeoArray<ePhyVertex>(300);
    for (int i = 0; i < 300; ++i)
        many->physique->data[i] = skin(2, 0, 0, 1, 0, 0);
    many->skinPoints = nullptr;
    many->pack(nullptr);
    // The run length is one byte, so 300 equal vertices split into a run of 255 and, from vertex
    // 255 on, one of 45.
    EXPECT_EQ(skinRecord(*many, 0).runLength, 255);
    EXPECT_EQ(skinRecord(*many, 254).runLength, 1);
    EXPECT_EQ(skinRecord(*many, 255).runLength, 45);
}

TEST_F(PackedVertexTest, ReorderingBySkinningSortsByLinksAndCounts) {
    eRef<eGeoSet> set = skinnedSet({skin(0, 0, 0, 3, 0, 0), skin(0, 0, 0, 1, 0, 0), skin(0, 0, 0, 2, 0, 0)});
    // This reference keeps the old array alive, so that the last check can see that the reorder
    // left its contents alone.
    eRef<e3fXArray> before = set->points[0];
    set->reorderBySkinning();
    EXPECT_EQ(set->physique->data[0].links, 1);
    EXPECT_EQ(set->physique->data[2].links, 3);
    EXPECT_EQ(set->influenceCounts[0], 1);
    EXPECT_EQ(set->influenceCounts[1], 1);
    EXPECT_EQ(set->influenceCounts[2], 1);
    // Old vertex 1, the one with a single link, now comes first; its x coordinate of 1 identifies
    // it.
    EXPECT_EQ(pointAt(set->points[0], 0), ePoint3(1, 0, 0));
    EXPECT_EQ(pointAt(before, 0), ePoint3(0, 0, 0)) << "arrays are replaced, not edited";
}

} // namespace
