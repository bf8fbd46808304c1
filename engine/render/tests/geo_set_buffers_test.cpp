/*
 * These tests follow a geometry set from its index strips to the device's draw call. Strips are
 * joined into one long strip by adding repeated indices, that strip is replicated with shifted
 * indices for several instances, and vertices are converted from float arrays or packed records
 * into one common layout. The later tests create real buffers from a set, draw them with the
 * emulation effect and compare the device's counters with the expected triangles and vertices.
 * Buffers are stored in the set's staticBuffer, through which destroying the set frees them.
 */
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/scene/geo_set.h"
#include "lang/exception.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

eRef<eGeoArray<ushort>> array(const std::vector<int>& values) {
    eRef<eGeoArray<ushort>> a(new eGeoArray<ushort>(int(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        (*a)[int(i)] = ushort(values[i]);
    return a;
}

// Copies into a vector so that the test framework can compare whole lists and print them on a
// mismatch.
std::vector<int> values(const eGeoArray<ushort>* a) {
    return std::vector<int>(a->data, a->data + a->count);
}

// A set of n vertices along x with the given strips over its indices (or none).
eRef<eGeoSet> stripSet(int vertices, const std::vector<int>& strips, const std::vector<int>& indices) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = vertices;
    set->points[0] = new e3fXArray(vertices);
    // The y coordinate alternates between 0 and 1, so three consecutive vertices form a triangle
    // with an area instead of lying on a line.
    for (int i = 0; i < vertices; ++i)
        (*set->points[0])[i] = ePoint4(float(i), float(i % 2), 0.0f, 1.0f);
    if (!strips.empty())
        set->strips = array(strips);
    if (!indices.empty())
        set->indices = array(indices);
    return set;
}

} // namespace

// Triangles in a strip alternate their winding, so a strip moved to an odd position would face the
// other way. After the even strip 0 1 2 3, the link repeats 3 and 4, and the next strip starts at
// position 6. After the odd strip 0 1 2, the link is 1 1 3, one index longer, which again gives
// position 6. Each triangle touching the link repeats an index and so has no area.
TEST(GeoSetStrips, JoinKeepsEveryStripOnAnEvenPosition) {
    // a..g = 0..6
    struct Case {
        std::vector<int> lengths;
        std::vector<int> joined;
    } cases[] = {
        {{4, 3}, {0, 1, 2, 3, 3, 4, 4, 5, 6}},
        {{3, 4}, {0, 1, 2, 1, 1, 3, 3, 4, 5, 6}},
        {{7}, {0, 1, 2, 3, 4, 5, 6}},
    };
    eRef<eGeoArray<ushort>> indices = array({0, 1, 2, 3, 4, 5, 6});
    for (const Case& c : cases) {
        eRef<eGeoArray<ushort>> joined(joinStrips(array(c.lengths), indices, nullptr));
        EXPECT_EQ(values(joined), c.joined);
    }
}

TEST(GeoSetStrips, JoinFollowsTheGivenOrder) {
    // The third argument lists strip numbers in drawing order. Strip 1, with indices 3 to 6, comes
    // first, then the link 6 0, then strip 0.
    eRef<eGeoArray<ushort>> joined(joinStrips(array({3, 4}), array({0, 1, 2, 3, 4, 5, 6}), array({1, 0})));
    EXPECT_EQ(values(joined), (std::vector<int>{3, 4, 5, 6, 6, 0, 0, 1, 2}));
}

TEST(GeoSetStrips, ReplicationMovesEachCopyByTheVertexOffset) {
    eRef<eGeoArray<ushort>> strip = array({0, 1, 2});
    eRef<eGeoArray<ushort>> two(replicateStrip(strip, 10, 2));
    // The copies are linked as separate strips are: three indices, the odd-length link 1 1 10,
    // then the strip moved by 10.
    EXPECT_EQ(values(two), (std::vector<int>{0, 1, 2, 1, 1, 10, 10, 11, 12}));
    // A single copy needs no new array, and the strip passed in is returned itself.
    EXPECT_EQ(replicateStrip(strip, 10, 1), strip.get());
    // Sixty copies of an even strip: n + 59 (n + 2) indices, the last copy moved by 59 offsets.
    eRef<eGeoArray<ushort>> sixty(replicateStrip(array({0, 1, 2, 3}), 1000, 60));
    ASSERT_EQ(sixty->count, 4 + 59 * 6);
    // The last index is 3 + 59 * 1000 = 59003, which still fits in the 16 bits of an index.
    EXPECT_EQ((*sixty)[sixty->count - 1], 59003);
}

TEST(GeoSetStrips, MoreThan4096StripsIsFatal) {
    // Turns a fatal error into an exception, so that the test can catch it and read its message.
    installErrorfThrower();
    std::vector<int> lengths(4097, 3);
    // There are enough indices for all the strips, which leaves the number of strips as the one
    // thing to refuse.
    std::vector<int> indices(4097 * 3, 0);
    try {
        eRef<eGeoArray<ushort>> joined(joinStrips(array(lengths), array(indices), nullptr));
        FAIL();
    } catch (const eErrorfException& e) {
        EXPECT_STREQ(e.getMessage().c_str(), "too many strips 4097\n");
    }
}

TEST(GeoSetVertices, FormatsFillTheirFieldsAndTheCopyNumber) {
    eRef<eGeoSet> floats = stripSet(2, {}, {});
    floats->vertexFormat = 0;
    GeoSetVertex out[2];
    fillGeoSetVertices(out, floats, 7);
    EXPECT_EQ(out[1].position[0], 1.0f);
    // A set without colours gets opaque black, and one without normals gets a normal along z.
    EXPECT_EQ(out[0].color, 0xFF000000u);
    EXPECT_EQ(out[0].normal[2], 1.0f);
    // The copy number goes into the third byte, and the other three stay zero.
    EXPECT_EQ(out[1].copy[2], 7);
    EXPECT_EQ(out[1].copy[0] | out[1].copy[1] | out[1].copy[3], 0);

    floats->flags |= eGeoSet::COLORS;
    floats->colors = new eGeoArray<ePoint4>(2);
    (*floats->colors)[0] = ePoint4(1.0f, 0.5f, 0.0f, 1.0f);
    (*floats->colors)[1] = ePoint4(0.0f, 0.0f, 1.0f, 0.25f);
    fillGeoSetVertices(out, floats, 0);
    // Colours are packed as alpha, red, green, blue, and fractions are cut off: 0.5 * 255 = 127.5
    // becomes 7F, and in the next vertex 0.25 * 255 = 63.75 becomes 3F.
    EXPECT_EQ(out[0].color, 0xFFFF7F00u);
    EXPECT_EQ(out[1].color, 0x3F0000FFu);

    // Packed records: positions at 8 fraction bits, normals at 6, texture coordinates at 10.
    std::uint8_t records[2 * 18] = {};
    // Writes a 16-bit value low byte first into an 18-byte record; negative values are stored in
    // two's complement.
    auto put16 = [&](int record, int offset, int value) {
        records[18 * record + offset] = std::uint8_t(value & 0xFF);
        records[18 * record + offset + 1] = std::uint8_t((value >> 8) & 0xFF);
    };
    // The values are chosen to come out round: 256 / 256 = 1 and -256 / 256 = -1 for the position,
    // 64 / 64 = 1 for the normal, and 512 / 1024 = 0.5 for the texture coordinate.
    put16(0, 0, 256);
    put16(0, 2, -256);
    records[6] = 64;
    put16(0, 10, 512);
    records[14] = 10, records[15] = 20, records[16] = 30, records[17] = 40;
    eRef<eGeoSet> packed(new eGeoSet());
    packed->numVertices = 2;
    packed->positionBits = 8;
    packed->packedVertices = new std::uint8_t[sizeof records + 32];
    std::memcpy(packed->packedVertices, records, sizeof records);
    packed->vertexFormat = 1;
    fillGeoSetVertices(out, packed, 0);
    EXPECT_EQ(out[0].position[0], 1.0f);
    EXPECT_EQ(out[0].position[1], -1.0f);
    EXPECT_EQ(out[0].normal[0], 1.0f);
    EXPECT_EQ(out[0].tex0[0], 0.5f);
    // The record stores red, green, blue and alpha as 10, 20, 30 and 40; the packed word puts
    // alpha first, giving 28 0A 14 1E.
    EXPECT_EQ(out[0].color, 0x280A141Eu);
    EXPECT_EQ(out[0].tangent[0], 1.0f);
    EXPECT_EQ(out[0].binormal[1], 1.0f);
    // Format 2 reads the same records but gives opaque white instead of the stored colour bytes.
    packed->vertexFormat = 2;
    fillGeoSetVertices(out, packed, 0);
    EXPECT_EQ(out[0].color, 0xFFFFFFFFu);
}

TEST(GeoSetVertices, AnUnknownFormatIsFatal) {
    installErrorfThrower();
    eRef<eGeoSet> set = stripSet(1, {}, {});
    set->vertexFormat = 9;
    GeoSetVertex out[1];
    try {
        fillGeoSetVertices(out, set, 0);
        FAIL();
    } catch (const eErrorfException& e) {
        EXPECT_STREQ(e.getMessage().c_str(), "Unsupported vertex format '9'.");
    }
}

class GeoSetBuffersTest : public RenderFixture {
protected:
    // Draws with the emulation effect and answers the device's record of the last draw.
    eGfxDevice::Counters draw(GeoSetBuffers* buffers, int instances) {
        beginFrame(0.0f, 0.0f, 0.0f);
        eFXFFPEmulator* ffp = DXRDR->getFFPEffect();
        DXRDR->setCurrentEffect(ffp, false);
        ffp->selectTechnique(eFXFFPEmulator::NO_TEXTURE | eFXFFPEmulator::NO_LIGHTING);
        // Reset after the effect and technique are set, so the counters describe the draw below
        // and nothing before it.
        DXRDR->getDevice()->resetCounters();
        drawGeoSetBuffers(buffers, instances);
        return DXRDR->getDevice()->getCounters();
    }
};

TEST_F(GeoSetBuffersTest, AJoinedStripDrawsEveryInstanceInOneCall) {
    // The strips of 4 and 3 join into 4 + 2 + 3 = 9 indices, which make 9 - 2 = 7 triangles,
    // counting those without area.
    eRef<eGeoSet> set = stripSet(5, {4, 3}, {0, 1, 2, 3, 2, 3, 4});
    GeoSetBuffers* buffers = createGeoSetBuffers(set, true);
    set->staticBuffer = buffers;
    EXPECT_TRUE(buffers->instanced);
    EXPECT_EQ(buffers->joinedIndexCount, 9);
    eGfxDevice::Counters one = draw(buffers, 1);
    EXPECT_EQ(one.draws, 1);
    EXPECT_EQ(one.lastPrimitives, 7);
    eGfxDevice::Counters two = draw(buffers, 2);
    EXPECT_EQ(two.lastType, gfx::PT_TRIANGLESTRIP);
    // The joined strip has an odd length, so two copies take 9 + 3 + 9 = 21 indices and 19
    // triangles. The vertices double from 5 to 10.
    EXPECT_EQ(two.lastPrimitives, 19);
    EXPECT_EQ(two.lastVertices, 10);
    EXPECT_EQ(context->currentStats->counters[DrawStats::INDEXED_DRAWS], 2);
}

// Instancing is asked for in each case, but without indexed strips there is nothing to join, so
// the buffers hold one copy. The expected triangles follow from the seven vertices: the last strip
// of 3 gives 1, the plain list gives 7 / 3 = 2 with one vertex left over, and six indices give 2.
TEST_F(GeoSetBuffersTest, SetsWithoutAJoinedStripDrawAsStoredAndOneCopy) {
    struct Case {
        std::vector<int> strips;
        std::vector<int> indices;
        int draws;
        int lastType;
        int lastPrimitives;
        int counter;
    } cases[] = {
        // Strips without indices: one non-indexed strip per stored strip.
        {{4, 3}, {}, 2, gfx::PT_TRIANGLESTRIP, 1, DrawStats::NON_INDEXED_DRAWS},
        // A plain list of vertices, and an indexed list.
        {{}, {}, 1, gfx::PT_TRIANGLELIST, 2, DrawStats::NON_INDEXED_DRAWS},
        {{}, {0, 1, 2, 2, 1, 3}, 1, gfx::PT_TRIANGLELIST, 2, DrawStats::INDEXED_DRAWS},
    };
    for (const Case& c : cases) {
        eRef<eGeoSet> set = stripSet(7, c.strips, c.indices);
        GeoSetBuffers* buffers = createGeoSetBuffers(set, true);
        set->staticBuffer = buffers;
        EXPECT_FALSE(buffers->instanced);
        EXPECT_EQ(buffers->joinedIndexCount, 0);
        // One copy of seven vertices at 80 bytes each.
        EXPECT_EQ(buffers->vertexBuffer->getSize(), 7u * 80u);
        // The context's statistics add up across draws, so they are cleared for each case before
        // its own count is checked.
        context->resetStatistics();
        eGfxDevice::Counters counters = draw(buffers, 1);
        EXPECT_EQ(counters.draws, c.draws);
        EXPECT_EQ(counters.lastType, c.lastType);
        EXPECT_EQ(counters.lastPrimitives, c.lastPrimitives);
        EXPECT_EQ(context->currentStats->counters[c.counter], c.draws);
    }
}

TEST_F(GeoSetBuffersTest, DestroyingTheSetFreesItsBuffers) {
    // Taken before the buffers exist, so an equal count after destroy shows that everything they
    // registered with the device is gone.
    int before = DXRDR->getDevice()->getDeviceDependentCount();
    eRef<eGeoSet> set = stripSet(3, {3}, {0, 1, 2});
    set->staticBuffer = createGeoSetBuffers(set, false);
    set->destroy();
    EXPECT_EQ(set->staticBuffer, nullptr);
    EXPECT_EQ(DXRDR->getDevice()->getDeviceDependentCount(), before);
}
