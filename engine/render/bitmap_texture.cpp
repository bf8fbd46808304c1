/*
 * Gives bitmaps their device textures, keeps them current, releases them and binds them for
 * drawing. An upload takes one of four ways: an empty render target, DXT1 blocks from the pixel
 * memory, an image file held in memory, or plain texels converted to blue-first order. The texture
 * attached to the bitmap is the shared state: upload does nothing while one is attached, refresh
 * writes into it or replaces it, and release detaches it. The renderer's texture manager lists the
 * bitmap from upload to release. Without a device, upload and bind simply return.
 */
#include "engine/render/bitmap_texture.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/bitmap_layout.h"
#include "engine/render/device/dx_report.h"
#include "engine/render/dx_renderer.h"
#include "platform/fatal_error.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

using namespace gfx;
using bitmap_layout::dxt1LevelBytes;
using bitmap_layout::storageBytes;

namespace {

constexpr const char* SOURCE = "engine\\Bitmap_dx";
constexpr eErrorSite NOT_POWER_OF_TWO{SOURCE, 257};
constexpr eErrorSite DXTN_TEXTURE_FAILED{SOURCE, 228};
constexpr eErrorSite RENDER_TARGET_FAILED{SOURCE, 288};
constexpr eErrorSite NO_IMAGE_TO_UPLOAD{SOURCE, 293};
constexpr eErrorSite FILE_TEXTURE_FAILED{SOURCE, 312};
constexpr eErrorSite TEXEL_TEXTURE_FAILED{SOURCE, 426};

// The image file kept in memory.
constexpr int DDS_HEADER_BYTES = 128;
constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;
// Also bounds the memory for a decoded file: 16384 x 16384 texels of 4 bytes are 1 GiB.
constexpr std::uint32_t MAX_FILE_SIDE = 16384;

// Reads byte by byte, so p needs no alignment. The casts come before the shifts so that a high top
// byte does not run into the sign bit of an int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Texels are converted here on their way to the device; it only grows, so refreshing a dynamic
// bitmap every frame allocates nothing.
std::uint8_t* scratch(std::int64_t bytes) {
    // One buffer shared by all callers: its contents last only until the next call, so texels have
    // to be uploaded before anyone asks again.
    static std::vector<std::uint8_t> buffer;
    if (std::int64_t(buffer.size()) < bytes)
        buffer.resize(std::size_t(bytes));
    return buffer.data();
}

// Rows [top, bottom) of an RGBA8 or RGBX8 bitmap (rows storage width apart) as blue, green, red,
// alpha texels.
void toBgraRows(const eBitmap& bitmap, int top, int bottom, std::uint8_t* out) {
    bool opaque = bitmap.getFormat() == eBitmap::RGBX8;
    for (int y = top; y < bottom; ++y) {
        // The source steps by storage width while the output is packed by width. With width 100
        // and storage width 128, row 2 is read from byte 1024 but lies at byte 800 of a whole
        // picture's output. The first row written is top, at the start of out.
        const std::uint8_t* p = bitmap.getPixels() + std::int64_t(y) * bitmap.getStorageWidth() * 4;
        for (int x = 0; x < bitmap.getWidth(); ++x, p += 4, out += 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            // The fourth byte of RGBX8 carries no alpha, so it is replaced by 255 rather than
            // copied.
            out[3] = opaque ? 255 : p[3];
        }
    }
}

void toBgra(const eBitmap& bitmap, std::uint8_t* out) {
    toBgraRows(bitmap, 0, bitmap.getHeight(), out);
}

// Red and blue change places, in either direction.
void swapRedBlue(std::uint8_t* texels, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        std::swap(texels[4 * i], texels[4 * i + 2]);
}

// Copies DXT1 levels into the texture's levels. In a bitmap's pixel memory each level starts on
// a 32-byte boundary; in an image file the levels follow one another.
void uploadDxt1Levels(eGfxTexture* texture, const std::uint8_t* blocks, bool padded) {
    // Nothing here knows how many bytes blocks holds. Callers have to make sure that it covers the
    // texture's levels, as the size check in uploadBitmapTexture and the level count in
    // decodeFileImage do.
    for (int level = 0; level < texture->getLevelCount(); ++level) {
        int w = texture->getLevelWidth(level);
        int h = texture->getLevelHeight(level);
        texture->uploadLevel(level, blocks);
        // A 4x4 level is one block of 8 bytes: the next level follows 32 bytes on in pixel memory,
        // but 8 bytes on in a file.
        blocks += padded ? dxt1LevelBytes(w, h) : storageBytes(ImageFormat::DXT1, w, h);
    }
}

eGfxTexture* createTextureFromDXTn(eGfxDevice* device, const std::uint8_t* blocks, int width, int height,
                                   int levels, bool padded) {
    eGfxTexture* texture = nullptr;
    device->createTexture(width, height, levels, 0, FMT_DXT1, POOL_MANAGED, &texture);
    if (!texture)
        eErrorfAt(DXTN_TEXTURE_FAILED, "Failed to createTextureFromDXTn.");
    uploadDxt1Levels(texture, blocks, padded);
    return texture;
}

// A texture with a full mip chain built from level 0 (blue, green, red, alpha texels).
eGfxTexture* createTexelTexture(eGfxDevice* device, const std::uint8_t* texels, int width, int height,
                                bool dynamic, const eString& name) {
    eGfxTexture* texture = nullptr;
    // A level count of 0 asks for the whole chain down to 1x1. Direct3D 9 does not allow dynamic
    // textures in the managed pool, hence the default pool for them.
    Result result = device->createTexture(width, height, 0, dynamic ? USAGE_DYNAMIC : 0, FMT_A8R8G8B8,
                                          dynamic ? POOL_DEFAULT : POOL_MANAGED, &texture);
    if (!texture)
        dxFatal(TEXEL_TEXTURE_FAILED, result,
                eString::format("Could not create DirectX Texture (%ix%i - %s).", width, height, name.c_str())
                    .c_str());
    texture->uploadLevel(0, texels);
    // Must follow the upload, since the smaller levels are computed from level 0.
    texture->generateMipLevels();
    return texture;
}

// An image file in memory, decoded: DXT1 keeps its blocks (and as many of its mip levels as the
// file holds); every other kind becomes level 0 in blue, green, red, alpha.
struct DecodedFile {
    int width = 0;
    int height = 0;
    // Points into the file image and owns nothing, so it is valid only while the bitmap keeps that
    // image. Null means that the texels are in bgra.
    const std::uint8_t* blocks = nullptr;
    int levels = 0;
    std::vector<std::uint8_t> bgra;
};

// A channel of an uncompressed texel, widened to 8 bits.
std::uint8_t maskedChannel(std::uint32_t texel, std::uint32_t mask, std::uint8_t otherwise) {
    // A mask of 0 must leave early: it would make top 0 and divide by it.
    if (mask == 0)
        return otherwise;
    // The largest value the channel can hold. A 5-bit mask 0xF800 gives 31, so a texel of 0x8000
    // has channel value 16 and becomes 16 * 255 / 31 = 131. The arithmetic is 64 bits wide because
    // a 32-bit mask would overflow otherwise. The bits of a mask have to be adjacent.
    std::uint64_t top = (std::uint64_t(1) << std::popcount(mask)) - 1;
    return std::uint8_t(std::uint64_t((texel & mask) >> std::countr_zero(mask)) * 255 / top);
}

// False when the file is not a DDS file of a kind the device takes, or holds too few bytes.
bool decodeFileImage(const std::uint8_t* file, int size, DecodedFile& out) {
    // The size test comes first, so the header reads below stay inside the buffer.
    if (!file || size < DDS_HEADER_BYTES || std::memcmp(file, "DDS ", 4) != 0)
        return false;
    std::uint32_t height = le32(file + 12);
    std::uint32_t width = le32(file + 16);
    if (width == 0 || height == 0 || width > MAX_FILE_SIDE || height > MAX_FILE_SIDE)
        return false;
    out.width = int(width);
    out.height = int(height);
    std::uint32_t flags = le32(file + 8);
    std::uint32_t formatFlags = le32(file + 80);
    // The fifth byte stays 0 and ends the string for strcmp.
    char fourCC[5] = {};
    std::memcpy(fourCC, file + 84, 4);
    const std::uint8_t* data = file + DDS_HEADER_BYTES;
    std::int64_t available = size - DDS_HEADER_BYTES;
    std::int64_t pixels = std::int64_t(width) * height;

    if (formatFlags & DDPF_FOURCC) {
        if (std::strcmp(fourCC, "DXT1") == 0) {
            // Levels down to 1x1: a 256x64 image has bit_width(256) = 9. A larger count in the
            // header is cut to this, and a count of 0 is taken as 1.
            int chain = int(std::bit_width(std::max(width, height)));
            int wanted =
                (flags & DDSD_MIPMAPCOUNT) ? int(std::clamp<std::uint32_t>(le32(file + 28), 1, 32)) : 1;
            std::int64_t offset = 0;
            int levels = 0;
            for (; levels < std::min(wanted, chain); ++levels) {
                std::int64_t bytes = storageBytes(ImageFormat::DXT1, std::max(1, out.width >> levels),
                                                  std::max(1, out.height >> levels));
                // Stops at the first level that is not wholly there, so a shortened file still
                // gives its larger levels. An 8x8 file with 45 data bytes holds levels of 32 and 8
                // bytes; the third would end at 48, so two are kept.
                if (offset + bytes > available)
                    break;
                offset += bytes;
            }
            out.blocks = data;
            out.levels = levels;
            return levels > 0;
        }
        // DXT2 differs from DXT3, and DXT4 from DXT5, only in having colour multiplied by alpha,
        // so each pair decodes the same way. Other codes give 0 and are refused.
        int kind = std::strcmp(fourCC, "DXT2") == 0 || std::strcmp(fourCC, "DXT3") == 0   ? squish::kDxt3
                   : std::strcmp(fourCC, "DXT4") == 0 || std::strcmp(fourCC, "DXT5") == 0 ? squish::kDxt5
                                                                                          : 0;
        // Blocks cover 4x4 texels, with sides rounded up, and take 16 bytes: 10x6 needs 3 * 2 = 6
        // blocks, 96 bytes. This is checked here because squish is not told how much data there
        // is.
        std::int64_t blocks = std::int64_t((width + 3) / 4) * ((height + 3) / 4);
        if (kind == 0 || available < blocks * 16)
            return false;
        out.bgra.resize(std::size_t(pixels * 4));
        squish::DecompressImage(out.bgra.data(), out.width, out.height, data, kind);
        // squish writes red first, while the device texture wants blue first.
        swapRedBlue(out.bgra.data(), pixels);
        return true;
    }

    std::uint32_t bits = le32(file + 88);
    if (!(formatFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32))
        return false;
    int bytes = int(bits / 8);
    // Only level 0 is read, with its rows back to back and no padding between them.
    if (available < pixels * bytes)
        return false;
    std::uint32_t red = le32(file + 92), green = le32(file + 96), blue = le32(file + 100);
    // The alpha mask counts only if the flag says so. Otherwise it is 0 and maskedChannel returns
    // 255, fully opaque.
    std::uint32_t alpha = (formatFlags & DDPF_ALPHAPIXELS) ? le32(file + 104) : 0;
    out.bgra.resize(std::size_t(pixels * 4));
    std::uint8_t* to = out.bgra.data();
    for (std::int64_t i = 0; i < pixels; ++i, data += bytes, to += 4) {
        std::uint32_t texel = 0;
        // Puts the texel together lowest byte first, so the same masks work for 2, 3 and 4 bytes.
        for (int b = 0; b < bytes; ++b)
            texel |= std::uint32_t(data[b]) << (8 * b);
        to[0] = maskedChannel(texel, blue, 0);
        to[1] = maskedChannel(texel, green, 0);
        to[2] = maskedChannel(texel, red, 0);
        to[3] = maskedChannel(texel, alpha, 255);
    }
    return true;
}

eGfxDevice* currentDevice() {
    return DXRDR ? DXRDR->getDevice() : nullptr;
}

} // namespace

void uploadBitmapTexture(eBitmap& bitmap) {
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    const eString& name = bitmap.getName();
    // An attached texture is kept as it is; changed pixels reach it through refreshBitmapTexture.
    if (bitmap.getTexture() || (width == 0 && height == 0))
        return;
    eGfxDevice* device = currentDevice();
    if (!device)
        return;
    // Only bitmaps with pixels in memory are held to this rule; one that has just a file image
    // passes.
    if (eBitmap::checkPowerOfTwo() && bitmap.getPixels() && !bitmap.isPowerOfTwo())
        eErrorfAt(NOT_POWER_OF_TWO,
                  "Bitmapa '%s'\nmusi mieć wymiary, które są potęgami 2ki (np: 64x128).\nTeraz ta bitmapa ma "
                  "wymiary %ix%i.",
                  name.c_str(), width, height);
    // A render target needs no source, since it is drawn into. Otherwise there must be pixels or a
    // file.
    if (!eBitmap::uploadAsRenderTarget() && !bitmap.getPixels() && !bitmap.getFileImage())
        eErrorfAt(NO_IMAGE_TO_UPLOAD, "Could not upload texture. File nor image buffer available. File: '%s'",
                  name.c_str());
    eBitmap* opacity = bitmap.getOpacityBitmap();
    // DXT1 without an opacity bitmap goes to the device as blocks. With one it has to be unpacked,
    // because the alpha is written texel by texel below. A bitmap with a file image keeps its
    // format, which later decides whether pixels are kept.
    if (bitmap.getPixels() && !bitmap.getFileImage() && (bitmap.getFormat() != eBitmap::DXT1 || opacity))
        bitmap.convertTo(eBitmap::RGBA8);
    if (opacity && bitmap.getPixels() && bitmap.getFormat() == eBitmap::RGBA8) {
        // The loop below uses one index for both pictures, so their storage sizes must match, not
        // just their visible sizes.
        if (!opacity->getPixels() || opacity->getStorageWidth() != bitmap.getStorageWidth() ||
            opacity->getStorageHeight() != bitmap.getStorageHeight())
            eErrorf("Bitmap '%s' (%ix%i) can not take its alpha from '%s' (%ix%i).", name.c_str(), width,
                    height, opacity->getName().c_str(), opacity->getWidth(), opacity->getHeight());
        // Changes the opacity bitmap itself, so that its texels are 4 bytes wide like those they
        // are copied to.
        opacity->convertTo(eBitmap::RGBX8);
        std::int64_t count = std::int64_t(bitmap.getStorageWidth()) * bitmap.getStorageHeight();
        std::uint8_t* pixels = bitmap.getPixels();
        const std::uint8_t* red = opacity->getPixels();
        // Covers the whole storage, padding included. The opacity's red becomes the alpha: a red
        // of 200 gives an alpha of 200.
        for (std::int64_t i = 0; i < count; ++i)
            pixels[4 * i + 3] = red[4 * i];
    }

    eGfxTexture* texture = nullptr;
    if (eBitmap::uploadAsRenderTarget()) {
        // A target to draw into: the pixels are not sent.
        Result result =
            device->createTexture(width, height, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture);
        if (!texture)
            dxFatal(RENDER_TARGET_FAILED, result, "render target texture creation");
    } else if (bitmap.getFormat() == eBitmap::DXT1 && bitmap.getPixels()) {
        // Levels with a side of 0 hold no blocks.
        int levels =
            std::min(1 + bitmap.getMipCount(), int(std::bit_width(std::uint32_t(std::min(width, height)))));
        // The level count above ends before a side reaches 0: 64x16 allows bit_width(16) = 5
        // levels, the last 4x1. The sum pads all levels but the last, which nothing follows: 8x8
        // with three levels needs 32 + 32 + 8 = 72 bytes.
        std::int64_t needed = 0;
        for (int level = 0; level < levels; ++level)
            needed += level + 1 < levels ? dxt1LevelBytes(width >> level, height >> level)
                                         : storageBytes(eBitmap::DXT1, width >> level, height >> level);
        std::int64_t held = storageBytes(eBitmap::DXT1, bitmap.getStorageWidth(), bitmap.getStorageHeight()) +
                            bitmap.getExtraDataSize();
        // Has to come before the upload, which moves through the memory without knowing where it
        // ends.
        if (needed > held)
            eErrorf("Bitmap '%s': %i DXT1 levels need %lld bytes, it holds %lld.", name.c_str(), levels,
                    static_cast<long long>(needed), static_cast<long long>(held));
        texture = createTextureFromDXTn(device, bitmap.getPixels(), width, height, levels, true);
    } else if (bitmap.getFileImage()) {
        DecodedFile decoded;
        if (!decodeFileImage(bitmap.getFileImage(), bitmap.getFileImageSize(), decoded))
            eErrorfAt(FILE_TEXTURE_FAILED, "Could not create D3D texture: '%s'", name.c_str());
        // From here on the file's own size counts, whatever size the bitmap had before.
        bitmap.setSize(decoded.width, decoded.height);
        std::int64_t count = std::int64_t(decoded.width) * decoded.height;
        if (decoded.blocks)
            texture = createTextureFromDXTn(device, decoded.blocks, decoded.width, decoded.height,
                                            decoded.levels, false);
        else
            texture =
                createTexelTexture(device, decoded.bgra.data(), decoded.width, decoded.height, false, name);
        // The 4-byte formats draw from 32-bit texels and keep level 0 as their pixels.
        if (bitmap.getFormat() == eBitmap::RGBA8 || bitmap.getFormat() == eBitmap::RGBX8) {
            // A 4-byte format needs a 32-bit texture, because refreshBitmapTexture accepts no
            // other for it. The DXT1 texture just made is released, and one from the unpacked
            // blocks takes its place, with mip levels computed anew instead of those in the file.
            if (decoded.blocks) {
                decoded.bgra.resize(std::size_t(count * 4));
                squish::DecompressImage(decoded.bgra.data(), decoded.width, decoded.height, decoded.blocks,
                                        squish::kDxt1);
                swapRedBlue(decoded.bgra.data(), count);
                texture->release();
                texture = createTexelTexture(device, decoded.bgra.data(), decoded.width, decoded.height,
                                             false, name);
            }
            // Pixels the bitmap already has are left alone.
            if (!bitmap.getPixels()) {
                // Zeroed, with IMAGE_SLACK bytes past the last texel. The array is handed to
                // setPixels and is not freed here.
                auto* pixels = new std::uint8_t[std::size_t(count * 4 + IMAGE_SLACK)]();
                std::memcpy(pixels, decoded.bgra.data(), std::size_t(count * 4));
                // Only the copy is turned back to red first; the texture has already been made
                // from the blue-first texels.
                swapRedBlue(pixels, count);
                bitmap.setPixels(pixels);
            }
        }
        // Has to stay last in this branch: decoded.blocks points into the file image and is read
        // until here.
        bitmap.setFileImage(nullptr, 0);
    } else {
        std::uint8_t* texels = scratch(std::int64_t(width) * height * 4);
        toBgra(bitmap, texels);
        texture = createTexelTexture(device, texels, width, height, bitmap.isDynamic(), name);
    }
    bitmap.attachTexture(texture);
    // Paired with the remove call in releaseBitmapTexture.
    DXRDR->textureManager.add(&bitmap);
}

void refreshBitmapTexture(eBitmap& bitmap) {
    eGfxTexture* texture = bitmap.getTexture();
    if (!texture)
        return;
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    const std::int32_t format = bitmap.getFormat();
    bool dxt1 = format == eBitmap::DXT1;
    // The texture can be written in place only if there are pixels, the size is the same and the
    // formats pair up: DXT1 with DXT1, the 4-byte formats with 32-bit texels.
    bool fits = bitmap.getPixels() && texture->getWidth() == width && texture->getHeight() == height &&
                (dxt1 ? texture->getFormat() == FMT_DXT1
                      : (format == eBitmap::RGBA8 || format == eBitmap::RGBX8) &&
                            texture->getFormat() == FMT_A8R8G8B8);
    // Pixels that no longer match the texture (resized, converted) need a texture of their own.
    if (!fits) {
        // The old texture has to go first, since uploadBitmapTexture returns at once while one is
        // attached.
        bitmap.releaseTexture();
        bitmap.upload();
        return;
    }
    if (dxt1) {
        // Compressed bitmaps are sent whole, with all their levels; the changed rows are not
        // looked at.
        uploadDxt1Levels(texture, bitmap.getPixels(), true);
        return;
    }
    // A band of changed rows goes alone (a brush stroke touches a few rows of a large picture).
    const int top = std::max(bitmap.getDirtyTop(), 0);
    const int bottom = std::min(bitmap.getDirtyBottom(), height);
    // bottom is the row after the last changed one, so rows 40 to 48 of 256 send eight rows. An
    // empty range does not mean nothing changed: like a full one, it falls through to the whole
    // upload below. The range is only read here, not reset.
    if (top < bottom && (top > 0 || bottom < height)) {
        // Red-first pixels go to the driver as they lie; an opaque format's alpha is forced first.
        if (format == eBitmap::RGBA8) {
            texture->uploadRedFirstRows(0, top, bottom - top, bitmap.getStorageWidth(),
                                        bitmap.getPixels() +
                                            std::int64_t(top) * bitmap.getStorageWidth() * 4);
        } else {
            // Holds only the band, packed from its first row, as uploadRows is given it.
            std::uint8_t* texels = scratch(std::int64_t(width) * (bottom - top) * 4);
            toBgraRows(bitmap, top, bottom, texels);
            texture->uploadRows(0, top, bottom - top, texels);
        }
        // The smaller levels are rebuilt even for a narrow band, or they would still show the old
        // rows at a distance.
        texture->generateMipLevels();
        return;
    }
    std::uint8_t* texels = scratch(std::int64_t(width) * height * 4);
    toBgra(bitmap, texels);
    texture->uploadLevel(0, texels);
    texture->generateMipLevels();
}

void releaseBitmapTexture(eBitmap& bitmap) {
    // At exit the device may be gone before the last bitmaps.
    eGfxTexture* texture = bitmap.getTexture();
    // While exiting, nothing is touched and the pointer stays attached.
    if (!texture || isExiting())
        return;
    // Off the list before the texture goes, so the manager does not keep a bitmap whose texture
    // has been released.
    if (DXRDR)
        DXRDR->textureManager.remove(&bitmap);
    texture->release();
    // Without this, the next upload would take the released texture for a live one and return
    // early.
    bitmap.attachTexture(nullptr);
}

void bindBitmapTexture(eBitmap& bitmap, eDrawContext* context, int stage) {
    eGfxDevice* device = currentDevice();
    if (!device)
        return;
    // What is bound is the frame the bitmap picks for this context, which need not be the bitmap
    // itself. With no frame the stage is cleared, so that the texture of an earlier draw does not
    // stay on it.
    eBitmap* frame = bitmap.getFrame(context);
    device->setTexture(stage, frame ? textureOfBitmap(*frame) : nullptr);
}
