// Format conversions of eBitmap, DXT1 compression through squish and palette quantisation
// included.
#include "engine/material/bitmap.h"
#include "engine/material/bitmap_layout.h"
#include "engine/material/internal/bitmap_memory.h"
#include "engine/material/palette_quantizer.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <squish.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr eErrorSite UNKNOWN_COMBINATION{"Bitmap", 1185};

// Range fit, 1-bit alpha, and the perceptual weighting of the colour channels (a metric
// argument in this squish rather than a flag).
constexpr int SQUISH_FLAGS = squish::kDxt1 | squish::kColourRangeFit;
// Weights for red, green and blue, adding up to 1; an error in green counts about ten times as
// much as one in blue.
float perceptualMetric[3] = {0.2126f, 0.7152f, 0.0722f};

bool isFourByte(std::int32_t format) {
    return format == eBitmap::RGBA8 || format == eBitmap::RGBX8;
}
// The two IDTEX8 forms are left out on purpose of the branches below: converting them to a 4-byte
// format, RGB8 or DXT1 ends in the fatal error.
bool isPal(std::int32_t format) {
    return format == eBitmap::PAL8_RGBA8 || format == eBitmap::PAL8_RGBX8;
}

} // namespace

// Picks a branch by the pair of formats, rewrites pixels or palette there and sets the format code
// last. A branch that needs a new block fills it completely before setPixels frees the old one.
// Some pairs go through an intermediate format by calling this method again, which is why the
// starting format is kept in a local.
void eBitmap::convertTo(std::int32_t to) {
    const std::int32_t from = _format;
    if (from == to)
        return;
    // Mip levels sit behind level 0 in the same block. They survive where that block stays in
    // place or, for DXT1, where each level is compressed; the other branches build level 0 only,
    // so the counts are cleared first.
    bool keepsMips = (from == RGBA8 && to == RGBX8) || (from == RGBX8 && to == RGBA8) ||
                     (from == PAL8_RGBA8 && to == PAL8_RGBX8) || (from == PAL8_RGBX8 && to == PAL8_RGBA8) ||
                     to == DXT1;
    if (_mipCount > 0 && !keepsMips)
        setMipLevels(0, 0);
    // Widened before multiplying, so that large sides do not overflow 32 bits.
    const std::int64_t storage = std::int64_t(_storageWidth) * _storageHeight;
    const std::int64_t pixelCount = std::int64_t(_width) * _height;

    if (isFourByte(from) && to == RGB8) {
        auto* rgb = new std::uint8_t[std::size_t(storage * 3 + IMAGE_SLACK)]();
        // Covers the whole storage, not just the visible width, so the row spacing in pixels stays
        // the same.
        for (std::int64_t i = 0; i < storage; ++i)
            std::memcpy(rgb + 3 * i, _pixels + 4 * i, 3);
        setPixels(rgb);
    } else if (isFourByte(from) && isFourByte(to)) {
        // Works in place, and the old alpha is lost: going from RGBA8 to RGBX8 and back gives an
        // opaque picture.
        for (std::int64_t i = 0; i < pixelCount; ++i)
            _pixels[4 * i + 3] = 255;
    } else if (from == RGB8 && isFourByte(to)) {
        auto* rgba = new std::uint8_t[std::size_t(storage * 4 + IMAGE_SLACK)]();
        for (std::int64_t i = 0; i < pixelCount; ++i) {
            std::memcpy(rgba + 4 * i, _pixels + 3 * i, 3);
            rgba[4 * i + 3] = 255;
        }
        setPixels(rgba);
    } else if (isPal(from) && (isFourByte(to) || to == RGB8)) {
        int bytes = to == RGB8 ? 3 : 4;
        auto* direct = new std::uint8_t[std::size_t(storage * bytes + IMAGE_SLACK)]();
        // Palette entries are four bytes wide whatever the target. Index 7 starts at byte 28, and
        // RGB8 takes bytes 28 to 30, leaving out the alpha.
        for (std::int64_t i = 0; i < storage; ++i)
            std::memcpy(direct + bytes * i, _palette + 4 * _pixels[i], std::size_t(bytes));
        setPixels(direct);
        // Freed only now, because the loop above still looks colours up in it.
        bitmap_internal::freeOwned(_palette);
        _palette = nullptr;
    } else if (isPal(from) && isPal(to)) {
        // The indices stay valid, so only the alpha of the palette entries changes.
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            _palette[4 * i + 3] = 255;
    } else if ((from == PAL8_RGBA8_IDTEX8 && to == PAL8_RGBA8) ||
               (from == PAL8_RGBX8_IDTEX8 && to == PAL8_RGBX8)) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "WARNING: not supported: eBitmap::convertTo: unknown combination (%i -> %i)\n", from,
                      to);
        std::cout << text;
    } else if ((isFourByte(from) || from == RGB8) && isPal(to)) {
        convertToPalette(to);
    } else if ((isFourByte(from) || isPal(from)) && to == DXT1) {
        // squish reads four bytes per pixel. A palettised picture loses its mip levels in this
        // inner call, while RGBA8 and RGBX8 keep theirs.
        convertTo(RGBA8);
        if (_mipCount > MAX_DXT1_MIPS)
            eErrorf("eBitmap::convertTo: \"%s\" has %i mip levels, DXT1 keeps at most %i.", _name.c_str(),
                    _mipCount, MAX_DXT1_MIPS);
        // Measured after the step to RGBA8, so getDataSize counts four bytes per pixel.
        std::int64_t sourceBytes = std::int64_t(getDataSize()) + _extraDataSize;
        std::int64_t sourceOffset = 0, total = 0;
        std::int64_t levelSizes[MAX_DXT1_MIPS + 1] = {};
        // First pass: add up what the levels need and produce before anything is allocated. A 64 x
        // 64 picture with two mip levels needs 16384 + 4096 + 1024 = 21504 source bytes. A level
        // with a side shifted down to 0 adds no source bytes.
        for (int level = 0; level <= _mipCount; ++level) {
            int w = _width >> level, h = _height >> level;
            levelSizes[level] = bitmap_layout::dxt1LevelBytes(w, h);
            sourceOffset += std::int64_t(w) * h * 4;
            total += levelSizes[level];
        }
        // Without this check a mip count larger than the data would make the second pass read past
        // the pixel block.
        if (sourceOffset > sourceBytes)
            eErrorf("eBitmap::convertTo: \"%s\": its mip levels need %lld bytes, it holds %lld.",
                    _name.c_str(), static_cast<long long>(sourceOffset), static_cast<long long>(sourceBytes));
        auto* blocks = new std::uint8_t[std::size_t(total + IMAGE_SLACK)]();
        sourceOffset = 0;
        std::int64_t blockOffset = 0;
        for (int level = 0; level <= _mipCount; ++level) {
            int w = _width >> level, h = _height >> level;
            if (levelSizes[level] > 0)
                squish::CompressImage(_pixels + sourceOffset, w, h, blocks + blockOffset, SQUISH_FLAGS,
                                      perceptualMetric);
            // Source and target advance by different amounts, since a compressed level is smaller
            // than its pixels, and both must follow the order of the first pass.
            sourceOffset += std::int64_t(w) * h * 4;
            blockOffset += levelSizes[level];
        }
        setPixels(blocks);
        // The count stays, but the extra size has to be restated in compressed bytes: everything
        // after level 0.
        if (_mipCount > 0)
            setMipLevels(_mipCount, int(total - levelSizes[0]));
    } else if (from == DXT1 && (isFourByte(to) || isPal(to))) {
        auto* rgba = new std::uint8_t[std::size_t(pixelCount * 4 + IMAGE_SLACK)]();
        squish::DecompressImage(rgba, _width, _height, _pixels, SQUISH_FLAGS);
        setPixels(rgba);
        // The texels now lie width pixels apart.
        setSize(_width, _height);
        // Describes the decoded four-byte pixels truthfully for the inner call, which returns at
        // once for RGBX8, sets alpha to 255 for RGBA8 and quantises for the palettised forms.
        _format = RGBX8;
        convertTo(to);
    } else if (from == FILE_IMAGE && isFourByte(to)) {
        // Only the code changes: the file image stays as it is.
    } else {
        eErrorfAt(UNKNOWN_COMBINATION, "eBitmap::convertTo: unknown combination (%i -> %i)", from, to);
    }
    _format = to;
}

// Expects four-byte or RGB8 pixels and replaces both the pixel block and the palette.
void eBitmap::convertToPalette(std::int32_t to) {
    // The quantiser is given four-byte pixels, so three-byte ones are widened first; this also
    // replaces _pixels before it is read below.
    if (_format == RGB8)
        convertTo(RGBX8);
    ePaletteQuantizer quantizer;
    quantizer.quantize(_pixels, _storageWidth, _storageHeight, ePaletteQuantizer::MAX_COLOURS);
    const std::int64_t count = std::int64_t(_storageWidth) * _storageHeight;
    auto* indices = new std::uint8_t[std::size_t(count + IMAGE_SLACK)]();
    // Indices and palette are copied out because the quantiser is a local and ends with this
    // method.
    std::memcpy(indices, quantizer.indices(), std::size_t(count));
    setPixels(indices);
    bitmap_internal::freeOwned(_palette);
    _palette = new std::uint8_t[PALETTE_ALLOCATION]();
    std::memcpy(_palette, quantizer.palette(), PALETTE_BYTES);
    _format = to;
}
