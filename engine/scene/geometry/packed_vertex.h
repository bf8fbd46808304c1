// The packed vertex formats of a geometry set and their fixed-point rules. Format 0 is the float
// arrays; 1 (static, one texture layer) and 2 (static with a light map) are 18-byte records in
// packedVertices; 3 (skinned) is an 8-byte record in packedVertices plus a 20-byte record in
// packedSkinVertices. Records are little-endian and byte-exact; sN.F means a signed N-bit integer
// with F fraction bits.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "packed records are written as they lie in memory");

enum eVertexFormat : std::uint8_t {
    VERTEX_FORMAT_FLOAT = 0,
    VERTEX_FORMAT_STATIC = 1,
    VERTEX_FORMAT_LIGHTMAP = 2,
    VERTEX_FORMAT_SKINNED = 3,
};

constexpr int NORMAL_BITS = 6;
constexpr int TEXCOORD_BITS = 10;
constexpr int SKIN_POSITION_BITS = 4;
constexpr int SKIN_NORMAL_BITS = 8;
constexpr int WEIGHT_BITS = 7;
// Positions of formats 1 and 2 never use more fraction bits (readers scale by 2^-bits in 32 bits).
constexpr int MAX_POSITION_BITS = 30;
// The longest run of vertices sharing one skinning key that a record can name.
constexpr int MAX_SKIN_RUN = 255;

// Record 1: position s16.P (P = positionBits), normal s8.6, a zero byte, texture coordinate
// s16.10, colour r, g, b, a bytes.
struct ePackedStaticVertex {
    std::int16_t position[3];
    std::int8_t normal[3];
    std::uint8_t unused;
    std::int16_t texCoord[2];
    std::uint8_t color[4];
};
static_assert(sizeof(ePackedStaticVertex) == 18);

// Record 2: as record 1 up to the zero byte, then the coordinates of texture arrays 0 and 1.
// Readers use white for its colour.
struct ePackedLightmapVertex {
    std::int16_t position[3];
    std::int8_t normal[3];
    std::uint8_t unused;
    std::int16_t texCoord0[2];
    std::int16_t texCoord1[2];
};
static_assert(sizeof(ePackedLightmapVertex) == 18);

// Record 3a: texture coordinate s16.10, colour r, g, b, a bytes.
struct ePackedSkinnedVertex {
    std::int16_t texCoord[2];
    std::uint8_t color[4];
};
static_assert(sizeof(ePackedSkinnedVertex) == 8);

// Record 3b: rest-pose position s16.4 and normal s16.8, weights with 7 fraction bits summing to
// 128 (w0 = 128 - w1 - w2, 8-bit wrap), bone numbers, and how many vertices from this one on
// share its skinning key.
struct ePackedSkinRecord {
    std::int16_t position[3];
    std::int16_t normal[3];
    std::uint8_t weight[3];
    std::uint8_t unused;
    std::uint8_t bone[3];
    std::uint8_t runLength;
};
static_assert(sizeof(ePackedSkinRecord) == 20);

// x - 0.5 truncated for negative x, x + 0.5 truncated otherwise.
int roundHalfAway(float x);
// roundHalfAway(x * 2^F), clamped to the integer's range.
std::int16_t packS16(float x, int fractionBits);
std::int8_t packS8(float x, int fractionBits);
std::uint8_t packU8(float x, int fractionBits);
// The stored integer times the single-precision 2^-F.
float fixedS16ToFloat(std::int16_t v, int fractionBits);
float fixedS8ToFloat(std::int8_t v, int fractionBits);
float fixedU8ToFloat(std::uint8_t v, int fractionBits);
// A colour component clamped to 0..1, times 255, truncated.
std::uint8_t colorByte(float component);
