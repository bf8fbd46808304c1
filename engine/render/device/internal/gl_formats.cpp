/*
 * Translates the device's texture formats into OpenGL's storage and transfer terms, and its
 * vertex-element usages into shader input locations. One table, checked at compile time, drives
 * the format functions: formatOf finds the row, and the size and upload functions read it. The
 * uploads act on the texture bound to GL_TEXTURE_2D on the active unit, so the caller binds it
 * first.
 */
#include "engine/render/device/internal/gl_formats.h"

#include "engine/render/device/gfx_types.h"
#include "engine/render/device/internal/gl_tables.h"

#include <epoxy/gl.h>
#include <squish.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace gfx;

namespace glformat {

namespace {

// The texture formats and how OpenGL stores them; DXT1 is decoded here (blocks of 4 x 4 texels in
// 8 bytes), so that drivers without block compression show the same picture.
struct TextureFormat {
    int format;
    // Zero marks a format stored in blocks, whose sizes are counted in blocks and not in texels.
    int bytesPerTexel;
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    // The format has no alpha of its own; a 32-bit one still carries a fourth byte, which sampling
    // must ignore.
    bool opaque;
};
constexpr TextureFormat TEXTURE_FORMATS[] = {
    {FMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {FMT_X8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true},
    {FMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
    {FMT_DXT1, 0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
};

// Compares each pair of rows once. formatOf returns the first match, so a second row for the same
// format would never be reached.
constexpr bool formatsAreDistinct() {
    for (std::size_t i = 0; i < std::size(TEXTURE_FORMATS); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (TEXTURE_FORMATS[i].format == TEXTURE_FORMATS[j].format)
                return false;
    return true;
}
static_assert(formatsAreDistinct());

// A format outside the table is stored as the first.
constexpr const TextureFormat& formatOf(int format) {
    for (const TextureFormat& row : TEXTURE_FORMATS)
        if (row.format == format)
            return row;
    return TEXTURE_FORMATS[0];
}
static_assert(formatOf(FMT_DXT1).bytesPerTexel == 0 && formatOf(FMT_R5G6B5).bytesPerTexel == 2);

} // namespace

bool isTextureFormat(int format) {
    for (const TextureFormat& row : TEXTURE_FORMATS)
        if (row.format == format)
            return true;
    return false;
}

// A DXT1 level of 6 x 5 texels takes 2 blocks across and 2 down: a pitch of 16 bytes times 2 rows
// gives 32.
int levelBytes(int format, int width, int height) {
    return rowPitch(format, width) *
           (formatOf(format).bytesPerTexel ? height : std::max(1, (height + 3) / 4));
}

// Five texels of FMT_R5G6B5 take 10 bytes; five of DXT1 round up to 2 blocks, 16 bytes.
int rowPitch(int format, int width) {
    int bytes = formatOf(format).bytesPerTexel;
    return bytes ? width * bytes : std::max(1, (width + 3) / 4) * 8;
}

int internalFormat(int format) {
    return formatOf(format).internalFormat;
}

void upload(int format, int level, int width, int height, const std::uint8_t* pixels) {
    const TextureFormat& row = formatOf(format);
    std::vector<std::uint8_t> rgba;
    if (format == FMT_DXT1 && pixels) {
        // squish writes red, green, blue, alpha bytes, which is the layout the DXT1 row names for
        // the transfer. The vector is declared outside this block because pixels points into it
        // until glTexImage2D has read it.
        rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        squish::DecompressImage(rgba.data(), width, height, pixels, squish::kDxt1);
        pixels = rgba.data();
    }
    // The fourth byte of such a texel is not alpha, so sampling is made to return one. FMT_R5G6B5
    // needs no swizzle: OpenGL already reads alpha as one where a format has none.
    if (row.opaque && row.bytesPerTexel == 4)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glTexImage2D(GL_TEXTURE_2D, level, row.internalFormat, width, height, 0, row.pixelFormat, row.pixelType,
                 pixels);
}

void uploadRows(int format, int level, int width, int top, int count, const std::uint8_t* pixels) {
    const TextureFormat& row = formatOf(format);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, top, width, count, row.pixelFormat, row.pixelType, pixels);
}

void uploadRedFirstRows(int level, int width, int top, int count, int rowLength, const std::uint8_t* pixels) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, top, width, count, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The row length is context state, not the texture's. Back at 0 it means tightly packed rows,
    // which upload and uploadRows count on.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// A usage outside the table gets NO_ATTRIBUTE, whose last index of -1 makes the test below reject
// it. Texture coordinate 1 reads ATTRIB_TEXCOORD0 + 1, while a usage with step 0, such as the
// tangent, reads one location for each index it accepts.
int attributeLocation(int usage, int usageIndex) {
    gltables::AttributeSlot slot =
        gltables::lookup(gltables::USAGE, std::uint32_t(usage), gltables::NO_ATTRIBUTE);
    if (usageIndex < 0 || usageIndex > slot.lastIndex)
        return -1;
    return slot.first + slot.step * usageIndex;
}

} // namespace glformat
