// Pixel access of eBitmap: reading and writing single pixels, clearing and resizing.
#include "engine/material/bitmap.h"
#include "engine/material/bitmap_layout.h"
#include "engine/material/internal/bitmap_memory.h"
#include "engine/material/internal/dxt1_block.h"
#include "lang/assertion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// What getPixel answers when it has no texel to read: an empty bitmap, missing memory or a format
// it cannot decode.
constexpr std::uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
// The four magic bytes and the 124-byte DDS header; the largest level's data follows directly.
constexpr int DDS_HEADER_BYTES = 128;
// Set in the header's pixel format flags when the four-character code after them is valid.
constexpr std::uint32_t DDPF_FOURCC = 0x4;

std::uint32_t le32(const std::uint8_t* p) {
    // Put together byte by byte, so neither the alignment of p nor the machine's byte order
    // matters. Each byte is widened before the shift because p[3] << 24 could overflow an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint32_t packed(const std::uint8_t* rgba) {
    return le32(rgba);
}

int coordinate(int value, int size, bool wrap) {
    // The mask wraps correctly only for a power-of-two size: with 256, 260 becomes 4 and -1
    // becomes 255. Size must be at least 1, which getPixel checks first.
    return wrap ? value & (size - 1) : std::clamp(value, 0, size - 1);
}

} // namespace

const std::uint8_t* eBitmap::pixelAt(int x, int y) const noexcept {
    // The bounds are those of the storage, not of the logical picture, so the padding can be
    // addressed as well.
    if (!_pixels || x < 0 || y < 0 || x >= _storageWidth || y >= _storageHeight)
        return nullptr;
    return _pixels + (std::int64_t(y) * _storageWidth + x) * getBytesPerPixel();
}

void eBitmap::setPixel(int x, int y, std::uint32_t colour) {
    E_ASSERT(x >= 0 && y >= 0 && x < _storageWidth && y < _storageHeight);
    // Rows lie storage width pixels apart, whatever the logical width.
    std::uint8_t* p = const_cast<std::uint8_t*>(pixelAt(x, y));
    if (!p)
        return;
    if (_format == RGBA8 || _format == RGBX8)
        std::memcpy(p, &colour, 4);
    else if (_format == RGB8)
        std::memcpy(p, &colour, 3);
    markRowsDirty(y, y + 1);
}

std::uint32_t eBitmap::getPixel(int x, int y, bool wrapU, bool wrapV) const {
    if (_width <= 0 || _height <= 0)
        return OPAQUE_WHITE;
    // Coordinates are brought into the logical size before any format is read, so padding to the
    // right or below is never returned.
    x = coordinate(x, _width, wrapU);
    y = coordinate(y, _height, wrapV);
    switch (_format) {
    case RGBA8:
    case RGBX8:
        if (const std::uint8_t* p = pixelAt(x, y))
            return packed(p);
        break;
    case RGB8:
        // There is no alpha byte to read here, so full alpha is filled in. RGBX8 above returns its
        // fourth byte just as stored.
        if (const std::uint8_t* p = pixelAt(x, y))
            return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | 0xFF000000u;
        break;
    case PAL8_RGBA8:
    case PAL8_RGBX8:
    case PAL8_RGBA8_IDTEX8:
    case PAL8_RGBX8_IDTEX8:
        // The pixel byte is an index, and palette entries are four bytes each, so index 10 reads
        // from byte 40.
        if (const std::uint8_t* p = pixelAt(x, y); p && _palette)
            return packed(_palette + 4 * *p);
        break;
    case DXT1:
        if (_pixels) {
            // Blocks lie row by row. With a storage width of 16, texel (5, 9) is in block 2 x 4 +
            // 1 = 9, at byte 72; dxt1Texel then uses the low two bits of x and y.
            std::int64_t block = std::int64_t(y / 4) * ((_storageWidth + 3) / 4) + x / 4;
            return bitmap_internal::dxt1Texel(_pixels + block * 8, x, y);
        }
        break;
    case FILE_IMAGE:
        if (_fileImage && _fileImageSize >= DDS_HEADER_BYTES && std::memcmp(_fileImage, "DDS ", 4) == 0 &&
            (le32(_fileImage + 80) & DDPF_FOURCC) && std::memcmp(_fileImage + 84, "DXT1", 4) == 0) {
            // The block rows follow the width in the file's own header, at byte 16, since the file
            // image is not laid out by the bitmap's storage width.
            std::int64_t fileWidth = le32(_fileImage + 16);
            std::int64_t offset =
                DDS_HEADER_BYTES + (std::int64_t(y / 4) * ((fileWidth + 3) / 4) + x / 4) * 8;
            // The whole block must lie inside the file; a truncated file gives opaque white
            // instead of a read past its end.
            if (offset + 8 <= _fileImageSize)
                return bitmap_internal::dxt1Texel(_fileImage + offset, x, y);
        }
        break;
    default:
        break;
    }
    return OPAQUE_WHITE;
}

std::uint32_t eBitmap::getPixelUV(float u, float v, bool wrapU, bool wrapV) const {
    // The casts cut towards zero. For a width of 256, u = 0.5 gives 128, and u = 1 gives 256,
    // which getPixel wraps to 0 or clamps to 255.
    return getPixel(int(float(_width) * u), int(float(_height) * v), wrapU, wrapV);
}

void eBitmap::clear(std::uint32_t colour) {
    std::int64_t count = std::int64_t(_storageWidth) * _storageHeight;
    if (!_pixels)
        count = 0;
    if (_format == RGBA8 || _format == RGBX8) {
        // RGBX8 has no alpha of its own, so its spare byte is made 255 whatever the caller passed.
        if (_format == RGBX8)
            colour |= 0xFF000000u;
        for (std::int64_t i = 0; i < count; ++i)
            std::memcpy(_pixels + 4 * i, &colour, 4);
    } else if (_format == RGB8) {
        for (std::int64_t i = 0; i < count; ++i)
            std::memcpy(_pixels + 3 * i, &colour, 3);
    } else if ((_format == PAL8_RGBA8 || _format == PAL8_RGBX8) && _palette) {
        // Every pixel is pointed at entry 0, and all entries then take the colour, so the picture
        // shows it whichever index is used.
        if (count > 0)
            std::memset(_pixels, 0, std::size_t(count));
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            std::memcpy(_palette + 4 * i, &colour, 4);
    } else {
        std::printf("eBitmap::clear(): not supported texture format.\n");
    }
}

void eBitmap::clearRGBA(int r, int g, int b, int a) {
    // Each part is masked, not clamped: 256 becomes 0 and -1 becomes 255.
    clear(std::uint32_t(r & 0xFF) | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF) << 16 |
          std::uint32_t(a & 0xFF) << 24);
}

void eBitmap::resize(int width, int height, std::uint8_t* buffer) {
    E_ASSERT(width >= 0 && height >= 0);
    // Zero for both sides empties the bitmap. The pointers are cleared by hand because freeOwned
    // only frees, and leaves blocks of the temporary arena alone.
    if (width == 0 && height == 0) {
        bitmap_internal::freeOwned(_pixels);
        bitmap_internal::freeOwned(_palette);
        _pixels = _palette = nullptr;
        setMipLevels(0, 0);
        setSize(0, 0);
        return;
    }
    // Nothing is written to buffer in this case, nor for a bitmap without pixels or in DXT1.
    if (width == _width && height == _height)
        return;
    if (!_pixels) {
        setSize(width, height);
        return;
    }
    if (_format == DXT1) {
        // Blocks cannot be scaled: the texels are, with their alpha, and then compressed again.
        convertTo(RGBX8);
        // Only the label changes: the bytes stay, but the fourth one now counts as alpha when the
        // result is compressed again.
        _format = RGBA8;
        resizePixels(width, height, nullptr);
        convertTo(DXT1);
        return;
    }
    resizePixels(width, height, buffer);
}

void eBitmap::resizePixels(int width, int height, std::uint8_t* buffer) {
    const int bpp = getBytesPerPixel();
    const std::int64_t bytes = std::int64_t(width) * height * bpp;
    // A caller's buffer must hold width x height x bpp bytes. A block made here starts zeroed,
    // slack included.
    std::uint8_t* out = buffer ? buffer : new std::uint8_t[std::size_t(bytes + IMAGE_SLACK)]();
    // One-byte pixels are palette indices, whose average would name an unrelated colour, so they
    // are picked, not blended. Growing along either axis picks the nearest source as well.
    if (bpp == 1 || width > _width || height > _height) {
        for (int y = 0; y < height; ++y) {
            // The division must come before the storage width is applied, or the result would not
            // be the start of a row. Going from 4 rows to 8, row 5 reads source row 5 x 4 / 8 = 2.
            const std::int64_t sourceRow = std::int64_t(y) * _height / height * _storageWidth;
            for (int x = 0; x < width; ++x) {
                const std::int64_t sourceX = std::int64_t(x) * _width / width;
                std::memcpy(out + (std::int64_t(y) * width + x) * bpp, _pixels + (sourceRow + sourceX) * bpp,
                            std::size_t(bpp));
            }
        }
    } else {
        // Shrinking averages boxes of whole pixels: 256 to 128 gives a factor of 2, and 2 x 2
        // boxes. Both new sides must be above 0 here, since they divide.
        const int factorX = std::max(1, _width / width);
        const int factorY = std::max(1, _height / height);
        const int area = factorX * factorY;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < bpp; ++c) {
                    int sum = 0;
                    for (int j = 0; j < factorY; ++j)
                        for (int i = 0; i < factorX; ++i)
                            sum += _pixels[((std::int64_t(y) * factorY + j) * _storageWidth +
                                            std::int64_t(x) * factorX + i) *
                                               bpp +
                                           c];
                    out[(std::int64_t(y) * width + x) * bpp + c] = std::uint8_t(sum / area);
                }
    }
    if (buffer) {
        // The pixel memory takes the result when it has room for it, else it is replaced.
        if (bytes <= bitmap_layout::storageBytes(_format, _storageWidth, _storageHeight)) {
            std::memcpy(_pixels, buffer, std::size_t(bytes));
        } else {
            auto* copy = new std::uint8_t[std::size_t(bytes + IMAGE_SLACK)]();
            std::memcpy(copy, buffer, std::size_t(bytes));
            setPixels(copy);
        }
    } else {
        setPixels(out);
    }
    // Levels made for the old size no longer fit.
    setMipLevels(0, 0);
    // The size changes last, because the loops and the room check above read the old width, height
    // and storage size.
    setSize(width, height);
}
