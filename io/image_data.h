// The plain pixel record that the image readers fill and the engine's bitmap adopts, and the
// borrowed view of a bitmap's pixels that the writers read. It keeps the file layer free of the
// renderer: a reader hands its buffers over whole, the bitmap frees them. Every buffer is a
// new[] block with 32 bytes of slack beyond its data (the file image excepted, which is the
// file as loaded).
#pragma once

#include "lang/string.h"

#include <cstdint>
#include <memory>

// Bitmap format codes, shared with the renderer's eBitmap.
namespace ImageFormat {
constexpr std::int32_t RGBA8 = 0;
constexpr std::int32_t RGB8 = 1;
constexpr std::int32_t PAL8_RGBA8 = 2;
constexpr std::int32_t PAL8_RGBX8 = 3;
constexpr std::int32_t RGBX8 = 4;
constexpr std::int32_t PAL8_RGBA8_IDTEX8 = 5;
constexpr std::int32_t PAL8_RGBX8_IDTEX8 = 6;
constexpr std::int32_t RGBA8_SWIZZLED = 44;
constexpr std::int32_t RGBX8_SWIZZLED = 45;
constexpr std::int32_t PAL8_UNKNOWN_46 = 46;
constexpr std::int32_t PAL8_UNKNOWN_47 = 47;
constexpr std::int32_t DXT1 = 78;
// The pixels are not decoded: the whole image file stays in memory.
constexpr std::int32_t FILE_IMAGE = 79;

// Bytes a pixel takes as reported (1 for DXT1 and file images), 0 for unknown codes.
int bytesPerPixel(std::int32_t format) noexcept;
bool isPaletted(std::int32_t format) noexcept;
bool hasAlpha(std::int32_t format) noexcept;
// width x height x bytes per pixel; half a byte a pixel for DXT1.
std::int64_t dataSize(std::int32_t format, std::int64_t width, std::int64_t height) noexcept;
} // namespace ImageFormat

constexpr int IMAGE_SLACK = 32;
constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_BYTES = 1024;
// A palette block: 256 entries of R, G, B, A and the slack.
constexpr int PALETTE_ALLOCATION = PALETTE_BYTES + IMAGE_SLACK;

using ImageBuffer = std::unique_ptr<std::uint8_t[]>;
// A whole file as the file layer loaded it, freed the way the file layer allocates.
struct FileBufferDeleter {
    void operator()(std::uint8_t* buffer) const noexcept;
};
using FileImageBuffer = std::unique_ptr<std::uint8_t[], FileBufferDeleter>;

// A decoded (or, for FILE_IMAGE, kept whole) picture. Rows are stored top row first.
struct ImageData {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = ImageFormat::RGBA8;
    // Data size + 32 bytes; null for FILE_IMAGE.
    ImageBuffer pixels;
    // PALETTE_ALLOCATION bytes for palettised formats, else null.
    ImageBuffer palette;
    // The whole file for FILE_IMAGE.
    FileImageBuffer fileImage;
    std::int32_t fileImageSize = 0;
    // The path the picture was read from, as given.
    eString name;
};

// A new zero-filled block of n bytes plus the slack.
ImageBuffer allocateImageBuffer(std::int64_t n);

// What the writers need of a bitmap; nothing is owned.
struct ImageView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = ImageFormat::RGBA8;
    const std::uint8_t* pixels = nullptr;
    const std::uint8_t* palette = nullptr;
};
