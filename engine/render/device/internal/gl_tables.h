// The device's numbers in OpenGL's terms, one table per device enumeration. Every row names the
// device constant it stands for, and the compiler checks each table against those constants:
// a dense table must hold them in order without a gap, so that a value indexes its own row.
#pragma once

#include "engine/render/device/gfx_types.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace gltables {

template <class T>
struct Row {
    int from;
    T to;
};

// The rows give the constants first .. last, each once and in order.
template <class T, std::size_t N>
constexpr bool covers(const Row<T> (&rows)[N], int first, int last) {
    if (int(N) != last - first + 1)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].from != first + int(i))
            return false;
    return true;
}

// The row of a value of a dense table, or the fallback for a value outside it.
template <class T, std::size_t N>
constexpr T lookup(const Row<T> (&rows)[N], std::uint32_t value, T fallback) {
    std::uint32_t index = value - std::uint32_t(rows[0].from);
    return index < N ? rows[index].to : fallback;
}

using namespace gfx;

constexpr Row<GLenum> COMPARE[] = {
    {CMP_NEVER, GL_NEVER},         {CMP_LESS, GL_LESS},       {CMP_EQUAL, GL_EQUAL},
    {CMP_LESSEQUAL, GL_LEQUAL},    {CMP_GREATER, GL_GREATER}, {CMP_NOTEQUAL, GL_NOTEQUAL},
    {CMP_GREATEREQUAL, GL_GEQUAL}, {CMP_ALWAYS, GL_ALWAYS},
};
static_assert(covers(COMPARE, CMP_NEVER, CMP_ALWAYS));

constexpr Row<GLenum> BLEND[] = {
    {BLEND_ZERO, GL_ZERO},           {BLEND_ONE, GL_ONE},
    {BLEND_SRCCOLOR, GL_SRC_COLOR},  {BLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR},
    {BLEND_SRCALPHA, GL_SRC_ALPHA},  {BLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {BLEND_DESTALPHA, GL_DST_ALPHA}, {BLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA},
    {BLEND_DESTCOLOR, GL_DST_COLOR}, {BLEND_INVDESTCOLOR, GL_ONE_MINUS_DST_COLOR},
};
static_assert(covers(BLEND, BLEND_ZERO, BLEND_INVDESTCOLOR));

// The saturating increments of the device are OpenGL's plain ones, its wrapping ones OpenGL's
// wrapping ones.
constexpr Row<GLenum> STENCIL_OPERATION[] = {
    {STENCILOP_KEEP, GL_KEEP},      {STENCILOP_ZERO, GL_ZERO},      {STENCILOP_REPLACE, GL_REPLACE},
    {STENCILOP_INCRSAT, GL_INCR},   {STENCILOP_DECRSAT, GL_DECR},   {STENCILOP_INVERT, GL_INVERT},
    {STENCILOP_INCR, GL_INCR_WRAP}, {STENCILOP_DECR, GL_DECR_WRAP},
};
static_assert(covers(STENCIL_OPERATION, STENCILOP_KEEP, STENCILOP_DECR));

constexpr Row<GLenum> PRIMITIVE[] = {
    {PT_POINTLIST, GL_POINTS},
    {PT_LINELIST, GL_LINES},
    {PT_LINESTRIP, GL_LINE_STRIP},
    {PT_TRIANGLELIST, GL_TRIANGLES},
    {PT_TRIANGLESTRIP, GL_TRIANGLE_STRIP},
    {PT_TRIANGLEFAN, GL_TRIANGLE_FAN},
};
static_assert(covers(PRIMITIVE, PT_POINTLIST, PT_TRIANGLEFAN));

constexpr Row<GLenum> ADDRESS[] = {
    {ADDRESS_WRAP, GL_REPEAT},
    {ADDRESS_MIRROR, GL_MIRRORED_REPEAT},
    {ADDRESS_CLAMP, GL_CLAMP_TO_EDGE},
};
static_assert(covers(ADDRESS, ADDRESS_WRAP, ADDRESS_CLAMP));

// How OpenGL reads a vertex element of each declaration type.
struct AttributeFormat {
    GLint components;
    GLenum type;
    GLboolean normalised;
};
constexpr Row<AttributeFormat> ELEMENT_TYPE[] = {
    {DECLTYPE_FLOAT1, {1, GL_FLOAT, GL_FALSE}},
    {DECLTYPE_FLOAT2, {2, GL_FLOAT, GL_FALSE}},
    {DECLTYPE_FLOAT3, {3, GL_FLOAT, GL_FALSE}},
    {DECLTYPE_FLOAT4, {4, GL_FLOAT, GL_FALSE}},
    // Colours are stored blue, green, red, alpha.
    {DECLTYPE_COLOR, {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}},
    {DECLTYPE_UBYTE4, {4, GL_UNSIGNED_BYTE, GL_FALSE}},
};
static_assert(covers(ELEMENT_TYPE, DECLTYPE_FLOAT1, DECLTYPE_UBYTE4));

// The shader input locations of the element usages: index i of a usage reads location
// first + i x step, for indices up to last (usages the shaders do not read have none).
struct AttributeSlot {
    int first;
    int step;
    int lastIndex;
};
constexpr AttributeSlot NO_ATTRIBUTE = {-1, 0, -1};
constexpr Row<AttributeSlot> USAGE[] = {
    {DECLUSAGE_POSITION, {ATTRIB_POSITION, 0, 0}},
    {DECLUSAGE_BLENDWEIGHT, {ATTRIB_BLENDWEIGHT, 0, 255}},
    {DECLUSAGE_BLENDINDICES, {ATTRIB_BLENDINDICES, 0, 255}},
    {DECLUSAGE_NORMAL, {ATTRIB_NORMAL, 0, 0}},
    {4, NO_ATTRIBUTE},
    {DECLUSAGE_TEXCOORD, {ATTRIB_TEXCOORD0, 1, ATTRIB_TEXCOORD2 - ATTRIB_TEXCOORD0}},
    {DECLUSAGE_TANGENT, {ATTRIB_TANGENT, 0, 255}},
    {DECLUSAGE_BINORMAL, {ATTRIB_BINORMAL, 0, 255}},
    {8, NO_ATTRIBUTE},
    {9, NO_ATTRIBUTE},
    {DECLUSAGE_COLOR, {ATTRIB_COLOR, 0, 0}},
};
static_assert(covers(USAGE, DECLUSAGE_POSITION, DECLUSAGE_COLOR));

// The render states flushed to OpenGL together before a draw, and those the shaders carry out.
constexpr std::uint32_t GROUP_DEPTH = 0x1;
constexpr std::uint32_t GROUP_BLEND = 0x2;
constexpr std::uint32_t GROUP_CULL = 0x4;
constexpr std::uint32_t GROUP_FILL = 0x8;
constexpr std::uint32_t GROUP_STENCIL = 0x10;
constexpr std::uint32_t GROUP_COLORMASK = 0x20;
constexpr std::uint32_t GROUP_SCISSOR = 0x40;
// Carried out by the shaders: the program's device uniforms are refreshed.
constexpr std::uint32_t GROUP_SHADER = 0x80;

constexpr Row<std::uint32_t> STATE_GROUP_ROWS[] = {
    {RS_ZENABLE, GROUP_DEPTH},
    {RS_ZWRITEENABLE, GROUP_DEPTH},
    {RS_ZFUNC, GROUP_DEPTH},
    {RS_ALPHABLENDENABLE, GROUP_BLEND},
    {RS_SRCBLEND, GROUP_BLEND},
    {RS_DESTBLEND, GROUP_BLEND},
    {RS_CULLMODE, GROUP_CULL},
    {RS_FILLMODE, GROUP_FILL},
    {RS_STENCILENABLE, GROUP_STENCIL},
    {RS_STENCILFAIL, GROUP_STENCIL},
    {RS_STENCILZFAIL, GROUP_STENCIL},
    {RS_STENCILPASS, GROUP_STENCIL},
    {RS_STENCILFUNC, GROUP_STENCIL},
    {RS_STENCILREF, GROUP_STENCIL},
    {RS_STENCILMASK, GROUP_STENCIL},
    {RS_STENCILWRITEMASK, GROUP_STENCIL},
    {RS_TWOSIDEDSTENCILMODE, GROUP_STENCIL},
    {RS_CCWSTENCILFAIL, GROUP_STENCIL},
    {RS_CCWSTENCILZFAIL, GROUP_STENCIL},
    {RS_CCWSTENCILPASS, GROUP_STENCIL},
    {RS_CCWSTENCILFUNC, GROUP_STENCIL},
    {RS_COLORWRITEENABLE, GROUP_COLORMASK},
    {RS_SCISSORTESTENABLE, GROUP_SCISSOR},
    {RS_ALPHATESTENABLE, GROUP_SHADER},
    {RS_ALPHAFUNC, GROUP_SHADER},
    {RS_ALPHAREF, GROUP_SHADER},
    {RS_FOGENABLE, GROUP_SHADER},
    {RS_FOGCOLOR, GROUP_SHADER},
    {RS_DIFFUSEMATERIALSOURCE, GROUP_SHADER},
    {RS_SPECULARMATERIALSOURCE, GROUP_SHADER},
    {RS_AMBIENTMATERIALSOURCE, GROUP_SHADER},
    {RS_EMISSIVEMATERIALSOURCE, GROUP_SHADER},
};

// The group of every render state (0: none), from the rows above.
struct StateGroups {
    std::uint32_t of[RS_COUNT] = {};
};
constexpr StateGroups stateGroups() {
    StateGroups groups;
    for (const Row<std::uint32_t>& row : STATE_GROUP_ROWS)
        groups.of[row.from] = row.to;
    return groups;
}
constexpr StateGroups STATE_GROUPS = stateGroups();

// Every row lies inside the state range and no state has two groups.
constexpr bool stateGroupRowsAreSound() {
    StateGroups seen;
    for (const Row<std::uint32_t>& row : STATE_GROUP_ROWS) {
        if (row.from < 0 || row.from >= RS_COUNT || seen.of[row.from] != 0)
            return false;
        seen.of[row.from] = row.to;
    }
    return true;
}
static_assert(stateGroupRowsAreSound());

} // namespace gltables
