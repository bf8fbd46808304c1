#include "engine/material/bitmap.h"

#include "engine/material/bitmap_layout.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/internal/bitmap_memory.h"
#include "engine/material/material_device.h"
#include "io/file_system.h"
#include "io/image_file.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"
#include "xml/asset_type_registry.h"

#include <cctype>
#include <cstring>

E_TABLE_CLASS_RECORD(eBitmap, eRefCounter, eCreate<eBitmap>, noMsgHandler);

std::int32_t eBitmap::liveCount = 0;
bool eBitmap::checkPowerOfTwo = true;

using bitmap_internal::freeOwned;
using bitmap_layout::storageBytes;

namespace {

std::uint8_t* copyBlock(const std::uint8_t* from, std::int64_t n) {
    if (!from)
        return nullptr;
    auto* block = new std::uint8_t[std::size_t(n + IMAGE_SLACK)]();
    std::memcpy(block, from, std::size_t(n));
    return block;
}

} // namespace

eBitmap::eBitmap() {
    ++liveCount;
}

eBitmap::eBitmap(int width, int height, std::int32_t format)
    : _width(width), _height(height), _storageWidth(width), _storageHeight(height), _format(format) {
    ++liveCount;
    _pixels = new std::uint8_t[std::size_t(storageBytes(format, width, height) + IMAGE_SLACK)]();
    if (isPaletted())
        _palette = new std::uint8_t[PALETTE_ALLOCATION]();
}

eBitmap::eBitmap(int width, int height, std::uint8_t* pixels, std::int32_t format)
    : _width(width), _height(height), _storageWidth(width), _storageHeight(height), _pixels(pixels),
      _format(format) {
    ++liveCount;
}

eBitmap::eBitmap(ImageData&& image)
    : _width(image.width), _height(image.height), _storageWidth(image.width), _storageHeight(image.height),
      _pixels(image.pixels.release()), _palette(image.palette.release()), _format(image.format),
      _name(image.name), _fileImage(image.fileImage.release()), _fileImageSize(image.fileImageSize) {
    ++liveCount;
}

eBitmap::eBitmap(const eBitmap& source, eCloner& cloner)
    : eRefCounter(source, cloner), _width(source._width), _height(source._height),
      _storageWidth(source._storageWidth), _storageHeight(source._storageHeight), _format(source._format),
      _name(source._name) {
    ++liveCount;
    _pixels =
        copyBlock(source._pixels, storageBytes(source._format, source._storageWidth, source._storageHeight));
    _palette = copyBlock(source._palette, PALETTE_BYTES);
    // A DDS bitmap is nothing but its file: a clone without it could never be drawn.
    if (source._fileImage) {
        _fileImage = eFS::allocBuffer(source._fileImageSize);
        std::memcpy(_fileImage, source._fileImage, std::size_t(source._fileImageSize));
        _fileImageSize = source._fileImageSize;
    }
}

eBitmap::~eBitmap() {
    releaseTexture();
    freeMemory();
    --liveCount;
}

void eBitmap::freeMemory() noexcept {
    freeOwned(_pixels);
    freeOwned(_palette);
    if (_fileImage && !tempArea_isInArea(_fileImage))
        eFS::freeBuffer(_fileImage);
    _pixels = _palette = _fileImage = nullptr;
    _fileImageSize = 0;
}

eObject* eBitmap::clone(eCloner& cloner) {
    return new eBitmap(*this, cloner);
}

eString eBitmap::describe() const {
    return eString::format("%3ix%3i/%2i %30s - %s", _width, _height, getBytesPerPixel() * 8, _name.c_str(),
                           getFormatName());
}

bool eBitmap::isUploadable() const {
    return isPowerOfTwo() && _pixels != nullptr;
}

void eBitmap::startAnimation() {}

void eBitmap::copy(const eBitmap& other) {
    releaseTexture();
    std::uint8_t* pixels =
        copyBlock(other._pixels, storageBytes(other._format, other._storageWidth, other._storageHeight));
    std::uint8_t* palette = copyBlock(other._palette, PALETTE_BYTES);
    std::uint8_t* fileImage = nullptr;
    if (other._fileImage) {
        fileImage = eFS::allocBuffer(other._fileImageSize + IMAGE_SLACK);
        std::memcpy(fileImage, other._fileImage, std::size_t(other._fileImageSize));
    }
    int fileImageSize = other._fileImageSize;
    freeMemory();
    _pixels = pixels;
    _palette = palette;
    _fileImage = fileImage;
    _fileImageSize = fileImageSize;
    _width = other._width;
    _height = other._height;
    _storageWidth = other._storageWidth;
    _storageHeight = other._storageHeight;
    _format = other._format;
    _mipCount = 0;
    _extraDataSize = 0;
}

eBitmap* eBitmap::getFrame(eDrawContext*) {
    return this;
}

void eBitmap::upload() {
    materialDevice().uploadBitmap(*this);
}

void eBitmap::releaseTexture() {
    materialDevice().releaseBitmap(*this);
}

void eBitmap::bind(eDrawContext* context, int stage) {
    materialDevice().bindBitmap(*this, context, stage);
}

void eBitmap::refreshTexture() {
    materialDevice().refreshBitmap(*this);
}

eGfxTexture* textureOfBitmap(eBitmap& bitmap) {
    if (!bitmap.isUploaded())
        bitmap.upload();
    return bitmap.getTexture();
}

int eBitmap::getDataSize() const noexcept {
    return int(ImageFormat::dataSize(_format, _storageWidth, _storageHeight));
}

int eBitmap::getMemorySize() const noexcept {
    return getDataSize() + (isPaletted() ? PALETTE_BYTES : 0) + _extraDataSize;
}

const char* eBitmap::getFormatName() const noexcept {
    switch (_format) {
    case RGBA8:
        return "RGBA8";
    case RGB8:
        return "RGB8";
    case PAL8_RGBA8:
        return "PAL8_RGBA8";
    case PAL8_RGBX8:
        return "PAL8_RGBX8";
    case RGBX8:
        return "RGBX8";
    case PAL8_RGBA8_IDTEX8:
        return "PAL8_RGBA8_IDTEX8";
    case PAL8_RGBX8_IDTEX8:
        return "PAL8_RGBX8_IDTEX8";
    case ImageFormat::RGBA8_SWIZZLED:
        return "RGBA8_SWIZZLED";
    case ImageFormat::RGBX8_SWIZZLED:
        return "RGBX8_SWIZZLED";
    case DXT1:
        return "DXT1";
    default:
        return "unknown";
    }
}

bool eBitmap::isPowerOfTwo() const noexcept {
    auto side = [](int n) { return n >= 1 && n <= 2048 && (n & (n - 1)) == 0; };
    return side(_width) && side(_height);
}

void eBitmap::setPixels(std::uint8_t* pixels) {
    if (pixels != _pixels)
        freeOwned(_pixels);
    _pixels = pixels;
}

void eBitmap::setFileImage(std::uint8_t* image, int size) {
    if (image != _fileImage && _fileImage && !tempArea_isInArea(_fileImage))
        eFS::freeBuffer(_fileImage);
    _fileImage = image;
    _fileImageSize = size;
}

void eBitmap::setSize(int width, int height) noexcept {
    _width = _storageWidth = width;
    _height = _storageHeight = height;
}

void eBitmap::setMipLevels(int count, int extraDataSize) noexcept {
    _mipCount = count;
    _extraDataSize = extraDataSize;
}

void eBitmap::makeDynamic() {
    if (_dynamic)
        return;
    _dynamic = 1;
    if (_format != DXT1)
        convertTo(RGBA8);
}

void eBitmap::endModify() noexcept {
    _modifying = 0;
    _dirtyMask = 0xFFFFFFFF;
}

eRef<eBitmap> eBitmap::load(const char* name) {
    std::size_t length = std::strlen(name);
    char extension[4] = {};
    if (length >= 5)
        for (int i = 0; i < 3; ++i)
            extension[i] = char(std::tolower(static_cast<unsigned char>(name[length - 3 + i])));
    if (std::strcmp(extension, "tga") == 0)
        return new eBitmap(tgaLoad(name));
    if (std::strcmp(extension, "bmp") == 0)
        return new eBitmap(bmpLoad(name));
    if (std::strcmp(extension, "dds") == 0)
        return new eBitmap(ddsLoad(name, true));
    if (std::strcmp(extension, "ifl") == 0)
        return new eIflBitmap(name);
    eErrorfAt("Bitmap", 1604, "eBitmap::load: invalid bitmap name \"%s\".", name);
}

void eBitmap::factoryLoad(eRef<eRefCounter>& result, const char* name) {
    result = load(name).get();
}

eRef<eBitmap> loadSharedBitmap(const char* name) {
    eRef<eRefCounter> shared = theFactory.getShared(name, eBitmap::factoryLoad);
    if (shared && shared->isKindOf(&eIflBitmap::typeInfo)) {
        eCloner cloner;
        return static_cast<eBitmap*>(cloner.clone(shared.get()));
    }
    return static_cast<eBitmap*>(shared.get());
}

void registerBitmapAssetType() {
    theAssetTypeRegistry.registerType(
        &eBitmap::typeInfo, "Bitmap Files", "*.bmp;*.tga;*.dds;*.ifl",
        [](const eString& fileName, const eTypeInfo*) -> eRef<eRefCounter> {
            return loadSharedBitmap(fileName.c_str());
        },
        [](eRefCounter* asset) { return static_cast<eBitmap*>(asset)->getName(); });
}

void bmpSaveFile(const char* path, const eBitmap& bitmap) {
    bmpSaveFile(path, bitmap.view());
}

void tgaSave(const char* path, const eBitmap& bitmap) {
    tgaSave(path, bitmap.view());
}
