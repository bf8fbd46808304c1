#include "engine/render/bitmap_texture.h"

#include "engine/render/bitmap.h"
#include "engine/render/dx_renderer.h"
#include "io/image_file.h"
#include "io/input_stream.h"
#include "platform/fatal_error.h"

#include <cstring>
#include <unordered_map>
#include <vector>

using namespace gfx;

namespace {

// A bitmap's texture, valid while the bitmap still counts as uploaded (a bitmap that releases
// its texture or changes its pixels wholesale does not). The entry holds a reference, so the
// bitmap outlives it; bitmaps nobody else holds any more are dropped at the end of a frame.
struct Entry {
    eRef<eBitmap> bitmap;
    eGfxTexture* texture;
};

std::unordered_map<const eBitmap*, Entry>& table() {
    static std::unordered_map<const eBitmap*, Entry> textures;
    return textures;
}

// Blue, green, red, alpha bytes of one pixel of a decoded picture.
void toBgra(int format, const std::uint8_t* pixels, const std::uint8_t* palette, int count,
            std::uint8_t* out) {
    for (int i = 0; i < count; ++i, out += 4) {
        const std::uint8_t* p;
        std::uint8_t alpha = 255;
        switch (format) {
        case ImageFormat::RGB8:
            p = pixels + 3 * i;
            break;
        case ImageFormat::RGBX8:
            p = pixels + 4 * i;
            break;
        case ImageFormat::PAL8_RGBA8:
        case ImageFormat::PAL8_RGBA8_IDTEX8:
            p = palette + 4 * pixels[i];
            alpha = p[3];
            break;
        case ImageFormat::PAL8_RGBX8:
        case ImageFormat::PAL8_RGBX8_IDTEX8:
            p = palette + 4 * pixels[i];
            break;
        default:
            p = pixels + 4 * i;
            alpha = p[3];
            break;
        }
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = alpha;
    }
}

eGfxTexture* createTexture(eBitmap& bitmap) {
    eGfxDevice* device = DXRDR->getDevice();
    int width = bitmap.getWidth();
    int height = bitmap.getHeight();
    int format = bitmap.getFormat();
    const std::uint8_t* pixels = bitmap.getPixels();
    const std::uint8_t* palette = bitmap.getPalette();
    ImageData decoded;
    if (!pixels && bitmap.getFileImage()) {
        InputStream in(bitmap.getName().c_str(), bitmap.getFileImage(), bitmap.getFileImageSize());
        decoded = ddsLoad(in, false);
        width = decoded.width;
        height = decoded.height;
        format = decoded.format;
        pixels = decoded.pixels.get();
        palette = decoded.palette.get();
    }
    if (!pixels || width <= 0 || height <= 0)
        eErrorfAt("BitmapTexture", __LINE__,
                  "Could not upload texture. File nor image buffer available. File: '%s'",
                  bitmap.getName().c_str());
    eGfxTexture* texture = nullptr;
    if (format == ImageFormat::DXT1) {
        int levels = 1 + (pixels == bitmap.getPixels() ? bitmap.getMipCount() : 0);
        if (failed(device->createTexture(width, height, levels, 0, FMT_DXT1, POOL_MANAGED, &texture)))
            eErrorfAt("BitmapTexture", __LINE__, "Could not create D3D texture: '%s'",
                      bitmap.getName().c_str());
        const std::uint8_t* level = pixels;
        for (int i = 0; i < texture->getLevelCount(); ++i) {
            texture->uploadLevel(i, level);
            int w = texture->getLevelWidth(i);
            int h = texture->getLevelHeight(i);
            level += ((w + 3) / 4) * ((h + 3) / 4) * 8;
        }
        return texture;
    }
    if (failed(device->createTexture(width, height, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture)))
        eErrorfAt("BitmapTexture", __LINE__, "Could not create D3D texture: '%s'", bitmap.getName().c_str());
    std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
    toBgra(format, pixels, palette, width * height, bgra.data());
    texture->uploadLevel(0, bgra.data());
    texture->generateMipLevels();
    return texture;
}

} // namespace

eGfxTexture* textureOfBitmap(eBitmap& bitmap) {
    if (!DXRDR->getDevice())
        return nullptr;
    auto& textures = table();
    auto found = textures.find(&bitmap);
    if (found != textures.end()) {
        if (bitmap.isUploaded())
            return found->second.texture;
        found->second.texture->release();
        textures.erase(found);
    }
    eGfxTexture* texture = createTexture(bitmap);
    bitmap.upload();
    textures[&bitmap] = Entry{eRef<eBitmap>(&bitmap), texture};
    return texture;
}

void uploadDirtyBitmapTextures() {
    auto& textures = table();
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.bitmap->refCount() == 1 || !it->second.bitmap->isUploaded()) {
            it->second.texture->release();
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, entry] : textures) {
        eBitmap* changed = entry.bitmap;
        eGfxTexture* texture = entry.texture;
        if (changed->getDirtyMask() == 0)
            continue;
        if (changed->getPixels() && changed->getFormat() != ImageFormat::DXT1 &&
            texture->getWidth() == changed->getWidth() && texture->getHeight() == changed->getHeight()) {
            std::vector<std::uint8_t> bgra(std::size_t(changed->getWidth()) *
                                           std::size_t(changed->getHeight()) * 4);
            toBgra(changed->getFormat(), changed->getPixels(), changed->getPalette(),
                   changed->getWidth() * changed->getHeight(), bgra.data());
            texture->uploadLevel(0, bgra.data());
            texture->generateMipLevels();
        }
        changed->clearDirty();
    }
}

void releaseBitmapTextures() {
    // The entries go first: a bitmap released here may release its texture in turn.
    std::unordered_map<const eBitmap*, Entry> entries;
    entries.swap(table());
    for (auto& [key, entry] : entries)
        entry.texture->release();
}

int getBitmapTextureCount() {
    return int(table().size());
}
