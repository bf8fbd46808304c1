// eBitmap: the engine's image. A block of pixels in one of a small set of formats (top row
// first, rows storage width pixels apart), an optional 256-entry palette, an optional image file
// kept whole in memory (DDS), a name (the path it was loaded from) and the device texture made
// from it. The bitmap owns its pixel, palette and file-image memory and frees it, except memory
// inside the temporary arena. Bitmaps are loaded by file name (the name's suffix decides how the
// pixels are treated, the run's settings whether built bitmap archives are read), shared through
// theFactory (loadSharedBitmap), read and written pixel by pixel, stored in archives and
// converted between formats, DXT1 and 256-colour palettes included. A damaged archive or an
// unreadable file is a fatal error naming it. The device texture is the renderer's business: upload,
// refresh, release and bind reach it through the installed eMaterialDevice (material_device.h),
// and do nothing while none is installed. A bitmap with a texture is on the renderer's texture
// manager until it releases the texture, which its destructor does. Main thread only.
#pragma once

#include "io/image_data.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class Archive;
class eDrawContext;
class eGfxTexture;

class eBitmap : public eRefCounter {
    E_CLASS(eBitmap)

    static constexpr std::int32_t RGBA8 = ImageFormat::RGBA8;
    static constexpr std::int32_t RGB8 = ImageFormat::RGB8;
    static constexpr std::int32_t PAL8_RGBA8 = ImageFormat::PAL8_RGBA8;
    static constexpr std::int32_t PAL8_RGBX8 = ImageFormat::PAL8_RGBX8;
    static constexpr std::int32_t RGBX8 = ImageFormat::RGBX8;
    static constexpr std::int32_t PAL8_RGBA8_IDTEX8 = ImageFormat::PAL8_RGBA8_IDTEX8;
    static constexpr std::int32_t PAL8_RGBX8_IDTEX8 = ImageFormat::PAL8_RGBX8_IDTEX8;
    static constexpr std::int32_t DXT1 = ImageFormat::DXT1;
    static constexpr std::int32_t FILE_IMAGE = ImageFormat::FILE_IMAGE;
    // The conversion to DXT1 keeps level 0 and at most this many mip levels.
    static constexpr int MAX_DXT1_MIPS = 10;

    // Live bitmaps, for memory reports.
    static const std::int32_t& liveCount() noexcept;
    // Process-wide switches. On at start: uploading a bitmap with pixels whose sides are not
    // powers of two is fatal.
    static bool checkPowerOfTwo() noexcept;
    static void setCheckPowerOfTwo(bool on) noexcept;
    // While on, upload makes an empty render-target texture instead of sending the pixels.
    static bool uploadAsRenderTarget() noexcept;
    static void setUploadAsRenderTarget(bool on) noexcept;
    // While on, named bitmaps go into archives with their pixels (else only with their name).
    static bool storeNamedPixels() noexcept;
    static void setStoreNamedPixels(bool on) noexcept;

    // Empty: no size, format RGBA8, no memory.
    eBitmap();
    // New zero-filled pixel memory (and a palette for palettised formats).
    eBitmap(int width, int height, std::int32_t format);
    // Takes over pixels, a new[] block of at least the data size; no palette.
    eBitmap(int width, int height, std::uint8_t* pixels, std::int32_t format);
    // Takes over what an image reader produced, name included.
    explicit eBitmap(ImageData&& image);
    // The clone: sizes, format, name, a copy of level 0 of the pixels, of the palette and of a
    // kept image file; no texture, no mip levels, no opacity bitmap.
    eBitmap(const eBitmap& source, eCloner& cloner);
    eBitmap(const eBitmap&) = delete;
    eBitmap& operator=(const eBitmap&) = delete;
    ~eBitmap() override;

    eObject* clone(eCloner& cloner) override;
    // A named bitmap is written without its pixels unless storeNamedPixels is on; it then comes
    // back 0 x 0 with its name. Sizes, counts or a format that disagree with the data are fatal.
    void serialize(Archive& archive) override;
    // "%3ix%3i/%2i %30s - %s": size, bits per pixel, name and format name.
    eString describe() const override;

    // A power-of-two size and pixels present.
    virtual bool isUploadable() const;
    // Does nothing here; image lists start their clock.
    virtual void startAnimation();
    // Releases the texture and copies the other bitmap's pixels, palette, file image, sizes
    // and format.
    virtual void copy(const eBitmap& other);
    // Makes the texture on the renderer's device and enters the bitmap into the texture
    // manager; nothing when it has a texture, when its size is 0 x 0 or without a device. A
    // bitmap other than DXT1 (without an opacity bitmap) and without an image file becomes
    // RGBA8 for good; an image file kept in memory is decoded and then freed. Failures are fatal.
    // (Through the material device.)
    virtual void upload();
    // Gives the texture back and leaves the texture manager; nothing while the process exits.
    // (Through the material device.)
    virtual void releaseTexture();
    // The bitmap to draw now: itself here; an image list's frame for the context's time.
    virtual eBitmap* getFrame(eDrawContext* context);

    // Chooses the reader by the name's last three characters, without regard to case: "tga",
    // "bmp", "dds" or "ifl" (an eIflBitmap); anything else is fatal. With "-useeb" built bitmaps
    // are read instead: the DDS file of the name on the PC and Xbox targets, the built bitmap
    // archive (".ebt", ".ebb", ".ebd", "_ps2" appended on the PS2 target) on PS2 and Wii. Then the
    // name decides: light maps ("_LM"), normal maps ("_NM"), opacity maps ("_OP") and shadow masks
    // ("_SM") keep their colours, every other picture takes the level's colour settings; a shadow
    // mask without alpha becomes one; with "-lqt" a picture with a side of 256 or more is halved.
    static eRef<eBitmap> load(const char* name);
    // load in the form theFactory takes.
    static void factoryLoad(eRef<eRefCounter>& result, const char* name);

    // The frame for the context's time on the texture stage, uploaded first when it is not.
    // (Through the material device.)
    void bind(eDrawContext* context, int stage);
    // Copies the pixels into the existing texture (the texture manager's end-of-frame refresh).
    // (Through the material device.)
    void refreshTexture();
    // The texture is then made in the device's default pool, refreshed whenever dirty bit 0 is
    // set, and released before a device reset; a bitmap other than DXT1 becomes RGBA8.
    void makeDynamic();
    bool isDynamic() const noexcept { return _dynamic != 0; }
    eGfxTexture* getTexture() const noexcept { return _texture; }
    // The material device's record of the texture it made (null: none): the bitmap then counts
    // as uploaded, or no longer.
    void attachTexture(eGfxTexture* texture) noexcept;
    // 1 for the first bitmap that got a device texture in this process, 2 for the next, ...; 0
    // before its first upload. A texture made again after a device reset keeps its number, so
    // orders built on it are the same from run to run (unlike the texture's address).
    std::uint32_t getUploadNumber() const noexcept { return _uploadNumber; }
    // Its red channel becomes this bitmap's alpha at upload; the two must have the same size.
    eBitmap* getOpacityBitmap() const noexcept { return _opacityBitmap; }
    void setOpacityBitmap(eBitmap* opacity) { _opacityBitmap = opacity; }

    int getWidth() const noexcept { return _width; }
    int getHeight() const noexcept { return _height; }
    int getStorageWidth() const noexcept { return _storageWidth; }
    int getStorageHeight() const noexcept { return _storageHeight; }
    std::int32_t getFormat() const noexcept { return _format; }
    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    std::uint8_t* getPixels() noexcept { return _pixels; }
    const std::uint8_t* getPixels() const noexcept { return _pixels; }
    std::uint8_t* getPalette() noexcept { return _palette; }
    const std::uint8_t* getPalette() const noexcept { return _palette; }
    const std::uint8_t* getFileImage() const noexcept { return _fileImage; }
    int getFileImageSize() const noexcept { return _fileImageSize; }
    int getMipCount() const noexcept { return _mipCount; }
    int getExtraDataSize() const noexcept { return _extraDataSize; }
    bool isUploaded() const noexcept { return _uploaded != 0; }
    std::uint32_t getDirtyMask() const noexcept { return _dirtyMask; }

    int getBytesPerPixel() const noexcept { return ImageFormat::bytesPerPixel(_format); }
    // Storage width x storage height x bytes per pixel (half a byte for DXT1).
    int getDataSize() const noexcept;
    // The data size, the palette and the mip levels.
    int getMemorySize() const noexcept;
    bool hasAlpha() const noexcept { return ImageFormat::hasAlpha(_format); }
    bool isPaletted() const noexcept { return ImageFormat::isPaletted(_format); }
    const char* getFormatName() const noexcept;
    // Both sides one of 1, 2, 4 ... 2048.
    bool isPowerOfTwo() const noexcept;

    void setFormat(std::int32_t format) noexcept { _format = format; }
    // Replaces the pixel memory (a new[] block), freeing the old one.
    void setPixels(std::uint8_t* pixels);
    // Replaces the kept image file (a block from eFS::allocBuffer), freeing the old one.
    void setFileImage(std::uint8_t* image, int size);
    // Sets the logical and the storage size.
    void setSize(int width, int height) noexcept;
    // Mip levels stored after level 0 in the pixel memory.
    void setMipLevels(int count, int extraDataSize) noexcept;
    void beginModify() noexcept { _modifying = 1; }
    void endModify() noexcept;
    void markAllDirty() noexcept {
        _dirtyMask = 0xFFFFFFFF;
        _dirtyTop = 0;
        _dirtyBottom = INT32_MAX;
    }
    void clearDirty() noexcept {
        _dirtyMask = 0;
        _dirtyTop = _dirtyBottom = 0;
    }
    // Sets dirty bit 0 for the rows [top, bottom): the band of changed rows grows to hold them,
    // and the refresh of a dynamic bitmap sends only that band. markAllDirty and endModify mark
    // every row, clearDirty none.
    void markRowsDirty(int top, int bottom) noexcept;
    int getDirtyTop() const noexcept { return _dirtyTop; }
    int getDirtyBottom() const noexcept { return _dirtyBottom; }
    void setMipsPending(bool pending) noexcept { _mipsPending = pending; }
    bool isMipsPending() const noexcept { return _mipsPending != 0; }
    bool isModifying() const noexcept { return _modifying != 0; }

    // Converts the pixels to another format. Supported: among RGBA8, RGB8, RGBX8 and the two
    // palettised forms (to them through the palette quantiser), from RGBA8, RGBX8 and the
    // palettised forms to DXT1 (mip levels included), and from DXT1 back to the 4-byte and
    // palettised forms. Other pairs are fatal.
    void convertTo(std::int32_t format);

    // The colour holds R in its low byte, then G, B, A. RGBA8 and RGBX8 store four bytes, RGB8
    // three, other formats nothing; dirty bit 0 is set.
    void setPixel(int x, int y, std::uint32_t colour);
    // R, G, B, A as setPixel takes them. Per axis the coordinate wraps (masked with size - 1) or
    // is clamped. Palettised formats give the palette entry, DXT1 (and a DDS file of DXT1 blocks)
    // the decoded texel, formats without pixels to read opaque white.
    std::uint32_t getPixel(int x, int y, bool wrapU, bool wrapV) const;
    // getPixel at (width x u, height x v), truncated.
    std::uint32_t getPixelUV(float u, float v, bool wrapU, bool wrapV) const;
    // Every pixel (RGBA8, RGBX8 with alpha 255, RGB8), or for the palettised forms every index 0
    // and every palette entry the colour; other formats are left as they are, with a message.
    void clear(std::uint32_t colour);
    void clearRGBA(int r, int g, int b, int a);
    // New sizes: (0, 0) frees the pixels; a 1-byte format or a side that grows takes the nearest
    // source pixel, a shrink averages blocks. Built in buffer when one is given (then copied over
    // the pixels when they have room), else in new memory. DXT1 is decompressed, resized and
    // compressed again.
    void resize(int width, int height, std::uint8_t* buffer = nullptr);

    // The current level's misc.ini colour keys ("brightness", "saturation", "hue", "offsetR",
    // "offsetG", "offsetB") applied through adjustColours.
    void applyColourSettings();
    // Brightness and saturation scale value and saturation (at most 1), a hue of 0 or more turns
    // the hue, the offsets are added; palettised pictures change their palette. Nothing happens
    // at the neutral settings; formats other than RGBA8, RGBX8 and the two palettised ones are
    // fatal.
    void adjustColours(float brightness, float saturation, float hue, float offsetR, float offsetG,
                       float offsetB);
    // Every colour black with alpha 255 - mean(R, G, B); the picture becomes RGBA8 (or PAL8_RGBA8).
    void makeShadowMask();

    // The pixels as the image writers take them.
    ImageView view() const noexcept { return {_width, _height, _format, _pixels, _palette}; }

protected:
    void freeMemory() noexcept;

private:
    void convertToPalette(std::int32_t to);
    void resizePixels(int width, int height, std::uint8_t* buffer);
    // The bytes of the pixel at (x, y) inside the storage; null outside or without pixels.
    const std::uint8_t* pixelAt(int x, int y) const noexcept;

    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::int32_t _storageWidth = 0;
    std::int32_t _storageHeight = 0;
    eGfxTexture* _texture = nullptr;
    std::uint8_t* _pixels = nullptr;
    std::uint8_t* _palette = nullptr;
    std::int32_t _format = RGBA8;
    eString _name;
    std::uint8_t _uploaded = 0;
    std::uint8_t _dynamic = 0;
    std::uint32_t _dirtyMask = 0;
    std::int32_t _dirtyTop = 0;
    std::int32_t _dirtyBottom = 0;
    std::uint8_t _mipsPending = 0;
    std::int32_t _mipCount = 0;
    std::int32_t _extraDataSize = 0;
    eRef<eBitmap> _opacityBitmap;
    std::uint8_t* _fileImage = nullptr;
    std::int32_t _fileImageSize = 0;
    std::uint8_t _modifying = 0;
    std::uint32_t _uploadNumber = 0;
};

// The bitmap's texture, uploaded first when it has none; null while nothing makes textures (no
// device, or a bitmap of size 0 x 0).
eGfxTexture* textureOfBitmap(eBitmap& bitmap);

// The bitmap of that name from theFactory, loaded on first use. An image list comes back as a
// copy of the cached one, so that every user runs its own animation.
eRef<eBitmap> loadSharedBitmap(const char* name);

// Enters eBitmap into the asset type registry as "Bitmap Files" (*.bmp;*.tga;*.dds;*.ifl):
// object files then refer to bitmaps by the name they were loaded from, and load them through
// loadSharedBitmap. Part of the one-time start-up of the core modules.
void registerBitmapAssetType();

// The image writers over a bitmap.
void bmpSaveFile(const char* path, const eBitmap& bitmap);
void tgaSave(const char* path, const eBitmap& bitmap);
