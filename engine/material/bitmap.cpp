/*
 * Manages an eBitmap's lifetime, its archive form and its bookkeeping. Pixel, palette and
 * file-image memory is allocated, adopted or deep-copied here, and freeMemory gives it all back.
 * Texture work is handed to the installed material device, which reports its result through
 * attachTexture. Where the whole contents are replaced or destroyed, the texture is released
 * before the memory goes. The small setters change only their own fields, so a caller that swaps
 * pixels must also bring size, format and mip counts into line.
 */
#include "engine/material/bitmap.h"

#include "engine/material/bitmap_layout.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/internal/bitmap_memory.h"
#include "engine/material/material_device.h"
#include "io/file_system.h"
#include "io/image_file.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

E_TABLE_CLASS_RECORD(eBitmap, eRefCounter, eCreate<eBitmap>, noMsgHandler);

namespace {

// Every constructor adds one and the destructor takes one off; a plain integer is enough because
// bitmaps live on the main thread.
std::int32_t theLiveCount = 0;

} // namespace

// Hands out a reference, so a report that keeps it sees the count move as bitmaps come and go.
const std::int32_t& eBitmap::liveCount() noexcept {
    return theLiveCount;
}
namespace {

bool theCheckPowerOfTwo = true;
bool theUploadAsRenderTarget = false;
// Consulted only when writing. A reader needs no switch, because both archive forms have the same
// field order.
bool theStoreNamedPixels = false;
// Only ever grows, so a number is not given out twice; it is raised before use, which leaves 0 to
// mean "never uploaded".
std::uint32_t theUploadsSoFar = 0;

} // namespace

bool eBitmap::checkPowerOfTwo() noexcept {
    return theCheckPowerOfTwo;
}

void eBitmap::setCheckPowerOfTwo(bool on) noexcept {
    theCheckPowerOfTwo = on;
}

bool eBitmap::uploadAsRenderTarget() noexcept {
    return theUploadAsRenderTarget;
}

void eBitmap::setUploadAsRenderTarget(bool on) noexcept {
    theUploadAsRenderTarget = on;
}

bool eBitmap::storeNamedPixels() noexcept {
    return theStoreNamedPixels;
}

void eBitmap::setStoreNamedPixels(bool on) noexcept {
    theStoreNamedPixels = on;
}

// Stores the pointer and the uploaded flag only; the texture passed in before is not freed here.
// Passing null clears both but keeps the upload number: a bitmap that got 3, lost its texture and
// gets a new one is still 3.
void eBitmap::attachTexture(eGfxTexture* texture) noexcept {
    _texture = texture;
    _uploaded = texture ? 1 : 0;
    if (texture && _uploadNumber == 0)
        _uploadNumber = ++theUploadsSoFar;
}

using bitmap_internal::freeOwned;
using bitmap_layout::storageBytes;

namespace {

// Returns a new[] block that the caller owns, or null for a null source, so bitmaps without pixels
// or palette can be copied without a special case. The slack bytes after the n copied ones stay
// zero.
std::uint8_t* copyBlock(const std::uint8_t* from, std::int64_t n) {
    if (!from)
        return nullptr;
    auto* block = new std::uint8_t[std::size_t(n + IMAGE_SLACK)]();
    std::memcpy(block, from, std::size_t(n));
    return block;
}

} // namespace

eBitmap::eBitmap() {
    ++theLiveCount;
}

eBitmap::eBitmap(int width, int height, std::int32_t format)
    : _width(width), _height(height), _storageWidth(width), _storageHeight(height), _format(format) {
    ++theLiveCount;
    // The block is sized by format and storage size plus slack, and zeroed, so a new picture
    // starts with every byte 0.
    _pixels = new std::uint8_t[std::size_t(storageBytes(format, width, height) + IMAGE_SLACK)]();
    if (isPaletted())
        _palette = new std::uint8_t[PALETTE_ALLOCATION]();
}

eBitmap::eBitmap(int width, int height, std::uint8_t* pixels, std::int32_t format)
    : _width(width), _height(height), _storageWidth(width), _storageHeight(height), _pixels(pixels),
      _format(format) {
    ++theLiveCount;
}

// The release calls move ownership of the three blocks out of the image, so its own destructor no
// longer frees them.
eBitmap::eBitmap(ImageData&& image)
    : _width(image.width), _height(image.height), _storageWidth(image.width), _storageHeight(image.height),
      _pixels(image.pixels.release()), _palette(image.palette.release()), _format(image.format),
      _name(image.name), _fileImage(image.fileImage.release()), _fileImageSize(image.fileImageSize) {
    ++theLiveCount;
}

// The mip fields keep their defaults of 0, which matches the copied block: it holds level 0 alone.
// The upload number also starts at 0, so the clone earns its own at its first upload.
eBitmap::eBitmap(const eBitmap& source, eCloner& cloner)
    : eRefCounter(source, cloner), _width(source._width), _height(source._height),
      _storageWidth(source._storageWidth), _storageHeight(source._storageHeight), _format(source._format),
      _name(source._name) {
    ++theLiveCount;
    _pixels =
        copyBlock(source._pixels, storageBytes(source._format, source._storageWidth, source._storageHeight));
    _palette = copyBlock(source._palette, PALETTE_BYTES);
    // A DDS bitmap is nothing but its file: a clone without it could never be drawn.
    if (source._fileImage) {
        // The block must come from eFS::allocBuffer, because freeMemory returns it through
        // eFS::freeBuffer.
        _fileImage = eFS::allocBuffer(source._fileImageSize);
        std::memcpy(_fileImage, source._fileImage, std::size_t(source._fileImageSize));
        _fileImageSize = source._fileImageSize;
    }
}

// The device is handed the bitmap itself to release the texture, so that comes first, while the
// object and its memory are still whole.
eBitmap::~eBitmap() {
    releaseTexture();
    freeMemory();
    --theLiveCount;
}

// The file image has a different allocator from the pixels and goes back to it, except inside the
// temporary arena, which owns its own memory. The pointers are cleared so that a later call, such
// as the destructor's after a reload, frees nothing twice. Sizes, format and mip counts are left
// for the caller to set.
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

// Fields are read and written in one fixed order, with the version deciding which exist: storage
// sizes from 107, mip fields from 156, the opacity bitmap from 160. A change to the order must be
// made in the short named form and in the full form alike.
void eBitmap::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    const int version = archive.version();
    if (archive.isWriting() && _name.length() > 0 && !theStoreNamedPixels) {
        // The name alone: reading gives a 0 x 0 bitmap that the texture reload replaces.
        std::int32_t zero = 0;
        // Width, height, storage width and storage height.
        for (int i = 0; i < 4; ++i)
            archive.serialize(zero);
        if (version >= 160) {
            eBitmap* none = nullptr;
            archive.serializeObject(none);
        }
        if (version >= 156) {
            // One byte and two integers, the same widths as the pending flag, mip count and extra
            // data size that the reader expects here.
            std::uint8_t notPending = 0;
            archive.serialize(notPending);
            archive.serialize(zero);
            archive.serialize(zero);
        }
        // The format code. At size 0 x 0 no pixel bytes follow it, so the name comes next.
        archive.serialize(zero);
        archive.serializeString(_name);
        eRef<eRefCounter> none;
        archive.serializeRef(none);
        return;
    }

    // The object may already hold a picture, so its texture and memory go before the sizes that
    // describe them are overwritten.
    if (archive.isReading()) {
        releaseTexture();
        freeMemory();
    }
    archive.serialize(_width);
    archive.serialize(_height);
    if (version >= 107) {
        archive.serialize(_storageWidth);
        archive.serialize(_storageHeight);
    } else if (archive.isReading()) {
        // Older archives store no separate storage size: rows lie exactly width pixels apart.
        _storageWidth = _width;
        _storageHeight = _height;
    }
    if (version >= 160)
        archive.serializeRef(_opacityBitmap);
    if (version >= 156) {
        archive.serialize(_mipsPending);
        archive.serialize(_mipCount);
        archive.serialize(_extraDataSize);
    }
    archive.serialize(_format);

    // The product of two stored sides fits 62 bits; a pixel's bytes could take it past 64.
    const bool sidesSane = _width >= 0 && _height >= 0 && _storageWidth >= _width &&
                           _storageHeight >= _height &&
                           std::int64_t(_storageWidth) * _storageHeight <= INT_MAX;
    // Insane sides count as 0 bytes, so the size is never computed from an overflowing product.
    // For example 65536 x 65536 is 4294967296, above INT_MAX, and is rejected.
    std::int64_t dataBytes = sidesSane ? ImageFormat::dataSize(_format, _storageWidth, _storageHeight) : 0;
    if (archive.isReading()) {
        // Every later pixel operation trusts these: sizes that disagree with the data end here.
        bool sane = sidesSane && _mipCount >= 0 && _mipCount <= 16 && _extraDataSize >= 0 &&
                    (_mipCount > 0 || _extraDataSize == 0) &&
                    dataBytes + _extraDataSize <= std::min<long long>(INT_MAX, archive.bytesLeft());
        // Stops before anything is allocated from the stored numbers. A 256 x 128 RGBA8 picture,
        // for instance, needs 131072 bytes still unread in the archive, and extra bytes are
        // accepted only together with at least one mip level.
        if (!sane)
            eErrorf("%s: bitmap of %ix%i (stored %ix%i, format %i, %i mip levels of %i bytes) does not match "
                    "its data.",
                    archive.name(), _width, _height, _storageWidth, _storageHeight, _format, _mipCount,
                    _extraDataSize);
        // The larger of the two sizes is taken so that the read below always fits; the mip levels
        // follow directly after level 0 in the same block.
        std::int64_t allocation = std::max(storageBytes(_format, _storageWidth, _storageHeight), dataBytes);
        _pixels = new std::uint8_t[std::size_t(allocation + _extraDataSize + IMAGE_SLACK)]();
        if (isPaletted())
            _palette = new std::uint8_t[PALETTE_ALLOCATION]();
    }
    // Level 0 and the mip levels are contiguous and travel as one run of bytes. An empty bitmap
    // has nothing to transfer and skips the call.
    if (dataBytes + _extraDataSize > 0)
        archive.serializeBytes(_pixels, int(dataBytes + _extraDataSize));
    if (isPaletted())
        archive.serializeBytes(_palette, PALETTE_BYTES);
    archive.serializeString(_name);
    // Written null. Whatever an archive holds there is read past but never released: it may be
    // an object still being read further up (the material holding this bitmap, say), which a
    // reference taken and dropped here would delete under its reader.
    eObject* ignored = nullptr;
    archive.serializeObject(ignored);
}

eString eBitmap::describe() const {
    return eString::format("%3ix%3i/%2i %30s - %s", _width, _height, getBytesPerPixel() * 8, _name.c_str(),
                           getFormatName());
}

bool eBitmap::isUploadable() const {
    return isPowerOfTwo() && _pixels != nullptr;
}

void eBitmap::startAnimation() {}

// Copies are made into locals before the old memory is freed, so copying a bitmap onto itself
// works. The name, the dynamic flag and the opacity bitmap stay this bitmap's own.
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
    // Read before freeMemory, which sets the size to 0 and would wipe it when both bitmaps are the
    // same.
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
    // Only level 0 was copied, so the counts must not promise further levels.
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

// Slack bytes and a kept file image are not counted.
int eBitmap::getMemorySize() const noexcept {
    return getDataSize() + (isPaletted() ? PALETTE_BYTES : 0) + _extraDataSize;
}

// FILE_IMAGE has no case of its own and is reported as "unknown".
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
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is 64.
    // The range test is needed as well, since 0 would pass the bit test.
    auto side = [](int n) { return n >= 1 && n <= 2048 && (n & (n - 1)) == 0; };
    return side(_width) && side(_height);
}

// Takes ownership of the block. Passing the current pointer again keeps it instead of freeing
// memory still in use.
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

// The flag makes a second call do nothing. DXT1 stays compressed; the other formats go through
// convertTo, which may replace the pixel block, so pointers from getPixels must be fetched again.
void eBitmap::makeDynamic() {
    if (_dynamic)
        return;
    _dynamic = 1;
    if (_format != DXT1)
        convertTo(RGBA8);
}

// Code that writes through the raw pixel pointer does not say which rows it touched, so all of
// them count as changed.
void eBitmap::endModify() noexcept {
    _modifying = 0;
    markAllDirty();
}

// An empty range changes nothing, not even the mask.
void eBitmap::markRowsDirty(int top, int bottom) noexcept {
    if (top >= bottom)
        return;
    _dirtyMask |= 1;
    // An empty band, as clearDirty leaves it, is replaced rather than merged; merging with its 0
    // would stretch the band up to row 0.
    if (_dirtyTop >= _dirtyBottom) {
        _dirtyTop = top;
        _dirtyBottom = bottom;
        return;
    }
    // One band covers all changes, including untouched rows between them: [4, 8) and then [16, 20)
    // give [4, 20).
    _dirtyTop = std::min(_dirtyTop, std::int32_t(top));
    _dirtyBottom = std::max(_dirtyBottom, std::int32_t(bottom));
}

void bmpSaveFile(const char* path, const eBitmap& bitmap) {
    bmpSaveFile(path, bitmap.view());
}

void tgaSave(const char* path, const eBitmap& bitmap) {
    tgaSave(path, bitmap.view());
}
