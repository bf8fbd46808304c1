/*
 * Tests how a bitmap's pixels or image file become a device texture, and what happens to that
 * texture on refresh, device loss, release and shutdown. Helpers build bitmaps and DDS files in
 * memory; results are read back through the device object (levelBytes), from OpenGL (glTexels) or
 * from a drawn picture (drawnCentre). The tests share the renderer behind DXRDR, whose texture
 * manager lists the uploaded bitmaps, and some flip process-wide switches that must be put back
 * before the next test.
 */
#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/material.h"
#include "engine/render/bitmap_texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/tests/gl_texels.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace gfx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bitmap whose pixels are the given bytes, repeated over its whole pixel memory.
eRef<eBitmap> filled(int width, int height, std::int32_t format, const Bytes& pixel) {
    eRef<eBitmap> bitmap = new eBitmap(width, height, format);
    // pixel must hold at least this many bytes; for a paletted format that is the index, not the
    // colour.
    int bytes = bitmap->getBytesPerPixel();
    for (int i = 0; i < width * height; ++i)
        std::memcpy(bitmap->getPixels() + i * bytes, pixel.data(), std::size_t(bytes));
    return bitmap;
}

// The bytes of a texture level as the device keeps them.
Bytes levelBytes(eGfxTexture* texture, int level) {
    int w = texture->getLevelWidth(level);
    int h = texture->getLevelHeight(level);
    // DXT1 stores each 4 x 4 block in 8 bytes, with sizes rounded up: 8 x 8 takes 2 x 2 x 8 = 32
    // bytes and 2 x 2 still a whole block of 8. Other formats are taken as 32-bit texels.
    int bytes = texture->getFormat() == FMT_DXT1 ? ((w + 3) / 4) * ((h + 3) / 4) * 8 : w * h * 4;
    LockedRect rect{};
    // A failed lock gives an empty result, so the caller's comparison fails instead of reading
    // through a null pointer.
    if (failed(texture->lockRect(level, rect, LOCK_READONLY)))
        return {};
    Bytes out(rect.bits, rect.bits + bytes);
    texture->unlockRect(level);
    return out;
}

// Level 0 of a texture as OpenGL holds it, in blue, green, red, alpha.
Bytes glTexels(eGfxTexture* texture) {
    // Without the leading :: the name would find this one-argument function and hide the helper of
    // gl_texels.h.
    return ::glTexels(texture->getGLName(), 0, texture->getWidth(), texture->getHeight());
}

bool isListed(eBitmap* bitmap) {
    // find gives an index, so 0 is a hit and a negative value means absent.
    return DXRDR->textureManager.bitmaps().find(bitmap) >= 0;
}

// DDS headers store numbers low byte first: 0x1007 at offset 8 becomes 07 10 00 00. The four bytes
// must already exist in b.
void put32(Bytes& b, int offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[std::size_t(offset + i)] = std::uint8_t(v >> (8 * i));
}

// A DDS file of the given size and pixel format, followed by its data.
Bytes ddsFile(int width, int height, int mips, std::uint32_t formatFlags, const char* fourCC, int bits,
              std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha,
              const Bytes& data) {
    // The 4-byte magic and the 124-byte header, zeroed, so fields not written below read as 0.
    Bytes b(128);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    // The mip count flag is added only for more than one level, though the count itself is written
    // in either case.
    put32(b, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    // The height comes before the width in a DDS header.
    put32(b, 12, std::uint32_t(height));
    put32(b, 16, std::uint32_t(width));
    put32(b, 28, std::uint32_t(mips));
    put32(b, 76, 32);
    put32(b, 80, formatFlags);
    // Null for uncompressed files, which are described by the bit count and the four masks
    // instead.
    if (fourCC)
        std::memcpy(b.data() + 84, fourCC, 4);
    put32(b, 88, std::uint32_t(bits));
    put32(b, 92, red);
    put32(b, 96, green);
    put32(b, 100, blue);
    put32(b, 104, alpha);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A bitmap holding nothing but an image file, as the DDS reader makes it.
eRef<eBitmap> fileBitmap(const char* name, int width, int height, const Bytes& file) {
    eRef<eBitmap> bitmap = new eBitmap;
    bitmap->setName(name);
    bitmap->setSize(width, height);
    // Tests that want decoded pixels replace this with RGBA8 before the upload.
    bitmap->setFormat(eBitmap::FILE_IMAGE);
    // The callers often pass a temporary vector, so the bytes go into a buffer of their own, which
    // the bitmap is handed and nothing here frees.
    std::uint8_t* image = eFS::allocBuffer(int(file.size()));
    std::memcpy(image, file.data(), file.size());
    bitmap->setFileImage(image, int(file.size()));
    return bitmap;
}

class BitmapTexture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        setErrorfQuiet(true);
    }
    // Runs even when a failed ASSERT leaves a test early, so the switches do not leak into the
    // next one. The exit flag must drop before the base class tears down, because releaseTexture
    // does nothing while it is set.
    void TearDown() override {
        eBitmap::setCheckPowerOfTwo(true);
        setExiting(false);
        RenderFixture::TearDown();
    }

    // The bitmap stretched over the whole picture, one texel per pixel block, without filtering
    // across texels; the picture's centre pixel.
    const std::uint8_t* drawnCentre(eBitmap* bitmap) {
        // Black is a colour no caller expects, so a rectangle that was not drawn cannot pass for a
        // drawn one.
        beginFrame(0.0f, 0.0f, 0.0f);
        eRef<eMaterial> material = new eMaterial(bitmap);
        // The projection below turns y downward and so reverses the winding; two-sided drawing
        // makes that irrelevant.
        material->flags = eMaterial::TWO_SIDED;
        material->layers[0]->flags = eTexture::NO_MIPMAPS | eTexture::CLAMP_U | eTexture::CLAMP_V;
        context->setMaterial(material, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel with y = 0 at the top, so the rectangle from 0, 0 to WIDTH, HEIGHT
        // covers the picture exactly.
        glOrtho(0.0f, float(WIDTH), float(HEIGHT), 0.0f, 0.0f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        drawTexturedRectUV(0.0f, 0.0f, float(WIDTH), float(HEIGHT), 0.0f, 0.0f, 1.0f, 1.0f);
        context->setMaterial(nullptr, 0);
        _picture = readPicture();
        return _picture.at(WIDTH / 2, HEIGHT / 2);
    }

    // Owns the pixels that drawnCentre points into. The next call replaces them, so a returned
    // pointer has to be used before that.
    Picture _picture;
};

// Runs each source format through upload, a second upload and release, then checks that the
// manager's list follows the bitmaps' lifetimes.
TEST_F(BitmapTexture, UploadConvertsToRGBA8AndEntersTheTextureManager) {
    struct Case {
        std::int32_t format;
        Bytes pixel;
        Bytes texel; // blue, green, red, alpha
    } cases[] = {
        {eBitmap::RGBA8, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {eBitmap::RGBX8, {10, 20, 30, 7}, {30, 20, 10, 255}},
        {eBitmap::RGB8, {10, 20, 30}, {30, 20, 10, 255}},
        {eBitmap::PAL8_RGBA8, {1}, {70, 60, 50, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        eRef<eBitmap> bitmap = filled(4, 2, c.format, c.pixel);
        // The pixels hold index 1, whose four-byte palette entry starts at byte 4. It gets 50, 60,
        // 70, 80, which the texture returns as 70, 60, 50, 80.
        if (bitmap->isPaletted())
            std::memcpy(bitmap->getPalette() + 4, "\x32\x3C\x46\x50", 4);
        bitmap->upload();
        eGfxTexture* texture = bitmap->getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(bitmap->isUploaded());
        // The upload converts the bitmap itself, not just the copy it sends.
        EXPECT_EQ(bitmap->getFormat(), eBitmap::RGBA8);
        EXPECT_EQ(texture->getWidth(), 4);
        EXPECT_EQ(texture->getHeight(), 2);
        // 4 x 2, 2 x 1 and 1 x 1.
        EXPECT_EQ(texture->getLevelCount(), 3);
        EXPECT_EQ(texture->getFormat(), FMT_A8R8G8B8);
        EXPECT_EQ(texture->getPool(), POOL_MANAGED);
        Bytes level0 = levelBytes(texture, 0);
        ASSERT_EQ(level0.size(), 32u);
        // The last of the 8 texels, bytes 28 to 31 of 32, so a conversion that stopped early would
        // show.
        EXPECT_EQ(Bytes(level0.begin() + 28, level0.end()), c.texel);
        EXPECT_TRUE(isListed(bitmap));
        // A second upload keeps the texture.
        bitmap->upload();
        EXPECT_EQ(bitmap->getTexture(), texture);

        bitmap->releaseTexture();
        EXPECT_FALSE(bitmap->isUploaded());
        EXPECT_EQ(bitmap->getTexture(), nullptr);
        EXPECT_FALSE(isListed(bitmap));
    }

    // Counts are compared with this starting value, because the list belongs to the renderer and
    // not to this test.
    int listed = DXRDR->textureManager.bitmaps().count();
    eRef<eBitmap> first = filled(2, 2, eBitmap::RGBA8, {1, 2, 3, 4});
    eRef<eBitmap> second = filled(2, 2, eBitmap::RGBA8, {1, 2, 3, 4});
    // No upload was called on these two: textureOfBitmap does it on demand.
    ASSERT_NE(textureOfBitmap(*first), nullptr);
    ASSERT_NE(textureOfBitmap(*second), nullptr);
    EXPECT_EQ(DXRDR->textureManager.bitmaps().count(), listed + 2);
    // Dropping the last reference takes the bitmap off the list, which would otherwise keep a
    // pointer to a destroyed object.
    first = nullptr;
    EXPECT_EQ(DXRDR->textureManager.bitmaps().count(), listed + 1);
    EXPECT_TRUE(isListed(second));
    // Copying other pixels in gives the texture back.
    second->copy(*filled(4, 4, eBitmap::RGBA8, {9, 9, 9, 9}));
    EXPECT_FALSE(second->isUploaded());
    EXPECT_EQ(DXRDR->textureManager.bitmaps().count(), listed);
}

// Render-to-bitmap uploads: a one-level target of the bitmap's size, even without pixels.
TEST_F(BitmapTexture, UploadAsRenderTargetMakesAnEmptyTarget) {
    eRef<eBitmap> bitmap(new eBitmap());
    bitmap->setSize(64, 32);
    // A process-wide switch, held only around this one upload: TearDown does not reset it.
    eBitmap::setUploadAsRenderTarget(true);
    bitmap->upload();
    eBitmap::setUploadAsRenderTarget(false);
    eGfxTexture* texture = bitmap->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_EQ(texture->getHeight(), 32);
    // A full chain for 64 x 32 would have 7 levels.
    EXPECT_EQ(texture->getLevelCount(), 1);
    EXPECT_EQ(texture->getUsage(), gfx::USAGE_RENDERTARGET);
    EXPECT_EQ(texture->getPool(), gfx::POOL_DEFAULT);
    EXPECT_EQ(texture->getFormat(), gfx::FMT_A8R8G8B8);
    // The surface comes with a reference that this test releases, as does the back buffer below.
    eGfxSurface* surface = texture->getSurfaceLevel(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(DXRDR->getDevice()->setRenderTarget(0, surface), gfx::OK) << "it can be drawn into";
    surface->release();
    eGfxSurface* back = nullptr;
    DXRDR->getDevice()->getBackBuffer(&back);
    // The back buffer becomes the target again before the texture goes, so the device is not left
    // drawing into a released one.
    DXRDR->getDevice()->setRenderTarget(0, back);
    back->release();
    bitmap->releaseTexture();
}

// Three kinds of refusal: a bitmap without a size quietly gets no texture, one with a size but no
// source is a fatal error, and one whose sides are not powers of two is fatal while the check is
// on.
TEST_F(BitmapTexture, WhatCannotBeUploaded) {
    eRef<eBitmap> empty = new eBitmap;
    empty->upload();
    // Asking again must be as harmless as the first time.
    empty->upload();
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(textureOfBitmap(*empty), nullptr);

    eRef<eBitmap> lost = new eBitmap;
    lost->setName("lost.tga");
    // The size alone turns the quiet refusal above into the fatal one.
    lost->setSize(4, 4);
    EXPECT_EQ(fatalMessage([&] { lost->upload(); }),
              "Could not upload texture. File nor image buffer available. File: 'lost.tga'");

    eRef<eBitmap> odd = filled(100, 64, eBitmap::RGBA8, {1, 2, 3, 4});
    odd->setName("odd.tga");
    EXPECT_EQ(
        fatalMessage([&] { odd->upload(); }),
        "Bitmapa 'odd.tga'\nmusi mieć wymiary, które są potęgami 2ki (np: 64x128).\nTeraz ta bitmapa ma "
        "wymiary 100x64.");
    EXPECT_FALSE(odd->isUploaded());
    // The same bitmap can be uploaded after the captured error, and at its true width of 100, not
    // rounded to 128. TearDown switches the check on again.
    eBitmap::setCheckPowerOfTwo(false);
    odd->upload();
    ASSERT_NE(odd->getTexture(), nullptr);
    EXPECT_EQ(odd->getTexture()->getWidth(), 100);
    EXPECT_EQ(odd->getTexture()->getHeight(), 64);
}

// Each DXT1 level starts on a 32-byte boundary of the pixel memory, as the conversion lays them out.
TEST_F(BitmapTexture, Dxt1KeepsItsBlocksAndItsMipLevels) {
    constexpr int LEVEL_BYTES[] = {8 * 8 * 4, 4 * 4 * 4, 2 * 2 * 4, 1 * 1 * 4};
    // 256 + 64 + 16 + 4 = 340 bytes for the four levels, plus the slack. The bitmap is given the
    // array, so it is not deleted here.
    auto* pixels = new std::uint8_t[340 + IMAGE_SLACK]();
    // The step adds the size of the level just filled before i moves on; the other order would put
    // the levels at wrong offsets. Even levels are red and odd ones green, so swapped levels are
    // noticed.
    for (int i = 0, offset = 0; i < 4; offset += LEVEL_BYTES[i], ++i)
        for (int p = 0; p < LEVEL_BYTES[i] / 4; ++p)
            std::memcpy(pixels + offset + 4 * p, i % 2 ? "\x00\xFF\x00\xFF" : "\xFF\x00\x00\xFF", 4);
    eRef<eBitmap> bitmap = new eBitmap(8, 8, pixels, eBitmap::RGBA8);
    // The 3 levels below level 0 take 64 + 16 + 4 = 84 bytes.
    bitmap->setMipLevels(3, 84);
    bitmap->convertTo(eBitmap::DXT1);
    ASSERT_EQ(bitmap->getMipCount(), 3);

    bitmap->upload();
    eGfxTexture* texture = bitmap->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(bitmap->getFormat(), eBitmap::DXT1);
    EXPECT_EQ(texture->getFormat(), FMT_DXT1);
    // One more than getMipCount, which leaves out level 0.
    ASSERT_EQ(texture->getLevelCount(), 4);
    // Level 0 is 4 blocks of 8 bytes and fills its 32 exactly; the smaller levels are one block
    // each and use 8 of their 32, so the offsets are not the running sum of the sizes.
    const int OFFSETS[] = {0, 32, 64, 96};
    const int SIZES[] = {32, 8, 8, 8};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        const std::uint8_t* blocks = bitmap->getPixels() + OFFSETS[level];
        EXPECT_EQ(levelBytes(texture, level), Bytes(blocks, blocks + SIZES[level]));
    }
}

TEST_F(BitmapTexture, AnOpacityBitmapGivesItsRedAsAlpha) {
    eRef<eBitmap> bitmap = filled(4, 4, eBitmap::RGBA8, {200, 100, 50, 255});
    // Starting from compressed blocks, the upload has to expand the bitmap to RGBA8 before it can
    // give each pixel its own alpha.
    bitmap->convertTo(eBitmap::DXT1);
    eRef<eBitmap> opacity = new eBitmap(4, 4, eBitmap::RGB8);
    // Red runs from 0 to 240 in steps of 16, a different value per pixel, so a shifted or repeated
    // row shows.
    for (int i = 0; i < 16; ++i)
        opacity->getPixels()[3 * i] = std::uint8_t(i * 16);
    bitmap->setOpacityBitmap(opacity);
    bitmap->upload();
    ASSERT_NE(bitmap->getTexture(), nullptr);
    EXPECT_EQ(bitmap->getFormat(), eBitmap::RGBA8);
    EXPECT_EQ(bitmap->getTexture()->getFormat(), FMT_A8R8G8B8);
    // The opacity bitmap is converted too, as a side effect of the other one's upload.
    EXPECT_EQ(opacity->getFormat(), eBitmap::RGBX8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bitmap->getPixels()[4 * i + 3], i * 16) << i;
    // The alpha of texel 5 is byte 4 x 5 + 3 = 23 and must be 80.
    EXPECT_EQ(levelBytes(bitmap->getTexture(), 0)[4 * 5 + 3], 5 * 16);

    eRef<eBitmap> other = filled(4, 4, eBitmap::RGBA8, {1, 2, 3, 4});
    other->setName("other.tga");
    // An opacity bitmap of another size is a fatal error; it is not stretched to fit.
    eRef<eBitmap> small = filled(2, 2, eBitmap::RGB8, {1, 2, 3});
    small->setName("small_OP.tga");
    other->setOpacityBitmap(small);
    EXPECT_EQ(fatalMessage([&] { other->upload(); }),
              "Bitmap 'other.tga' (4x4) can not take its alpha from 'small_OP.tga' (2x2).");
}

TEST_F(BitmapTexture, ImageFilesInMemoryAreDecodedAndThenFreed) {
    // Three DXT1 levels one after another, each one block of its own.
    Bytes blocks;
    // Level n holds the bytes from 16n to 16n + 7, so level 2 starts with 32 and is found at bytes
    // 16 to 23 of the 24.
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < 8; ++i)
            blocks.push_back(std::uint8_t(level * 16 + i));
    eRef<eBitmap> compressed =
        fileBitmap("stone.dds", 4, 4, ddsFile(4, 4, 3, 0x4, "DXT1", 0, 0, 0, 0, 0, blocks));
    compressed->upload();
    eGfxTexture* texture = compressed->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getFormat(), FMT_DXT1);
    ASSERT_EQ(texture->getLevelCount(), 3);
    EXPECT_EQ(levelBytes(texture, 2), Bytes(blocks.begin() + 16, blocks.end()));
    // The image is gone and no pixels replace it: after this upload the picture exists only in the
    // texture, while the format still says FILE_IMAGE.
    EXPECT_EQ(compressed->getFileImage(), nullptr);
    EXPECT_EQ(compressed->getFormat(), eBitmap::FILE_IMAGE);
    EXPECT_EQ(compressed->getPixels(), nullptr);
    EXPECT_TRUE(isListed(compressed));

    // Uncompressed files, one of them asked for as RGBA8: it keeps level 0 as its pixels.
    struct Case {
        int bits;
        // Bit 0x1 declares that the alpha mask counts. The second case has a mask but not the bit,
        // so its stored 40 is ignored and the alpha becomes 255.
        std::uint32_t formatFlags;
        std::uint32_t alphaMask;
        std::int32_t format;
        Bytes texel;    // as stored in the file
        Bytes expected; // blue, green, red, alpha
    } cases[] = {
        {32, 0x41, 0xFF000000, eBitmap::FILE_IMAGE, {30, 20, 10, 40}, {30, 20, 10, 40}},
        {32, 0x40, 0xFF000000, eBitmap::RGBA8, {30, 20, 10, 40}, {30, 20, 10, 255}},
        {24, 0x40, 0, eBitmap::FILE_IMAGE, {30, 20, 10}, {30, 20, 10, 255}},
        {16, 0x40, 0, eBitmap::RGBA8, {0x00, 0xF8}, {0, 0, 255, 255}}, // 5:6:5, red full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, format " << c.format);
        Bytes data;
        // Four texels fill the 2 x 2 picture. Rows are not padded, so a 24-bit row is 6 bytes.
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), c.texel.begin(), c.texel.end());
        // The 16-bit texel 0x00 0xF8 reads as 0xF800, which sets all five red bits; 31 of 31
        // widens to 255.
        std::uint32_t red = c.bits == 16 ? 0xF800 : 0xFF0000;
        std::uint32_t green = c.bits == 16 ? 0x07E0 : 0xFF00;
        std::uint32_t blue = c.bits == 16 ? 0x001F : 0xFF;
        eRef<eBitmap> bitmap =
            fileBitmap("plain.dds", 2, 2,
                       ddsFile(2, 2, 1, c.formatFlags, nullptr, c.bits, red, green, blue, c.alphaMask, data));
        bitmap->setFormat(c.format);
        bitmap->upload();
        ASSERT_NE(bitmap->getTexture(), nullptr);
        EXPECT_EQ(bitmap->getTexture()->getFormat(), FMT_A8R8G8B8);
        Bytes first = levelBytes(bitmap->getTexture(), 0);
        // 2 x 2 x 4 bytes, whatever the depth in the file.
        ASSERT_EQ(first.size(), 16u);
        EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), c.expected);
        if (c.format == eBitmap::RGBA8) {
            // The kept pixels are in red, green, blue, alpha order, hence the swapped first and
            // third bytes in the comparison.
            ASSERT_NE(bitmap->getPixels(), nullptr);
            EXPECT_EQ(Bytes(bitmap->getPixels(), bitmap->getPixels() + 4),
                      (Bytes{c.expected[2], c.expected[1], c.expected[0], c.expected[3]}));
        } else {
            EXPECT_EQ(bitmap->getPixels(), nullptr);
        }
    }

    // A DXT1 file asked for as RGBA8 draws from 32-bit texels.
    Bytes white(8, 0);
    white[0] = white[1] = 0xFF; // colour 0 white, every index 0
    eRef<eBitmap> decoded =
        fileBitmap("white.dds", 4, 4, ddsFile(4, 4, 1, 0x4, "DXT1", 0, 0, 0, 0, 0, white));
    // This request alone changes the outcome: left as FILE_IMAGE, the DXT1 file above kept its
    // blocks and gave no pixels.
    decoded->setFormat(eBitmap::RGBA8);
    decoded->upload();
    ASSERT_NE(decoded->getTexture(), nullptr);
    EXPECT_EQ(decoded->getTexture()->getFormat(), FMT_A8R8G8B8);
    ASSERT_NE(decoded->getPixels(), nullptr);
    EXPECT_EQ(Bytes(decoded->getPixels(), decoded->getPixels() + 4), (Bytes{255, 255, 255, 255}));

    // Long enough for a header but without the opening "DDS " mark.
    eRef<eBitmap> broken = fileBitmap("broken.dds", 4, 4, Bytes(200, 0x44));
    EXPECT_EQ(fatalMessage([&] { broken->upload(); }), "Could not create D3D texture: 'broken.dds'");
    // 8 x 8 in DXT5 needs 4 blocks of 16 bytes, 64 in all, and the file brings only 16.
    eRef<eBitmap> truncated =
        fileBitmap("short.dds", 8, 8, ddsFile(8, 8, 1, 0x4, "DXT5", 0, 0, 0, 0, 0, Bytes(16, 0)));
    EXPECT_EQ(fatalMessage([&] { truncated->upload(); }), "Could not create D3D texture: 'short.dds'");
}

// Checks that only rows marked as changed are sent, by altering one row without marking it and
// looking for its old colour in the texture.
TEST_F(BitmapTexture, ARefreshSendsTheBandOfChangedRows) {
    eRef<eBitmap> bitmap = filled(4, 4, eBitmap::RGBA8, {255, 0, 0, 255});
    bitmap->makeDynamic();
    bitmap->upload();
    ASSERT_NE(bitmap->getTexture(), nullptr);
    // Rows 1 and 2 change through setPixel (one pixel clear), row 3 behind the bitmap's back.
    bitmap->setPixel(0, 1, 0xFF00FF00);
    bitmap->setPixel(3, 2, 0x0000FF00);
    // Row 3 starts at byte 3 x 16 = 48. Writing straight to the memory marks nothing, so the band
    // below stays at rows 1 and 2.
    std::memcpy(bitmap->getPixels() + 3 * 16, "\x00\x00\xFF\xFF", 4);
    EXPECT_EQ(bitmap->getDirtyTop(), 1);
    // The bottom is exclusive: the band is rows 1 and 2.
    EXPECT_EQ(bitmap->getDirtyBottom(), 3);
    DXRDR->uploadDirtyTextures();
    EXPECT_EQ(bitmap->getDirtyMask(), 0u);
    auto texel = [&](const Bytes& texels, int x, int y) {
        // Rows are 4 texels wide: texel 3, 2 starts at byte (2 x 4 + 3) x 4 = 44.
        const std::uint8_t* p = texels.data() + (y * 4 + x) * 4;
        return Bytes(p, p + 4);
    };
    // In the texture's byte order, blue first, so the bitmap's 255, 0, 0, 255 is RED here.
    const Bytes RED{0, 0, 255, 255}, GREEN{0, 255, 0, 255}, BLUE{255, 0, 0, 255};
    Bytes texels = glTexels(bitmap->getTexture());
    EXPECT_EQ(texel(texels, 0, 1), GREEN);
    EXPECT_EQ(texel(texels, 3, 2), (Bytes{0, 255, 0, 0}));
    EXPECT_EQ(texel(texels, 1, 1), RED);
    // The bitmap already holds blue here; the old red proves that row 3 was not sent.
    EXPECT_EQ(texel(texels, 0, 3), RED);
    // Marking everything sends every row again.
    bitmap->markAllDirty();
    DXRDR->uploadDirtyTextures();
    texels = glTexels(bitmap->getTexture());
    EXPECT_EQ(texel(texels, 0, 3), BLUE);
    EXPECT_EQ(texel(texels, 0, 1), GREEN);
}

TEST_F(BitmapTexture, TheLowerLevelsFollowABandRefresh) {
    eRef<eBitmap> bitmap = filled(4, 4, eBitmap::RGBA8, {255, 0, 0, 255});
    bitmap->makeDynamic();
    bitmap->upload();
    eGfxTexture* texture = bitmap->getTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getLevelCount(), 3);
    // The lower right 2 x 2 block, rows 2 and 3 only, turns green: level 1's lower right texel
    // is that block alone, so its box filter is exact.
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            bitmap->setPixel(x, y, 0xFF00FF00);
    // The band starts at the first changed row, so the upper half of level 0 is not sent again.
    ASSERT_EQ(bitmap->getDirtyTop(), 2);
    DXRDR->uploadDirtyTextures();
    // Handing out a level runs the rebuild the refresh asked for.
    texture->getSurfaceLevel(1)->release();
    // The global helper is called directly because the local one reads level 0 only. The 2 x 2
    // level has 16 bytes: 12 to 15 are its lower right texel, 0 to 3 its upper left, which must
    // stay red.
    Bytes level1 = ::glTexels(texture->getGLName(), 1, 2, 2);
    EXPECT_EQ(Bytes(level1.begin() + 12, level1.end()), (Bytes{0, 255, 0, 255}));
    EXPECT_EQ(Bytes(level1.begin(), level1.begin() + 4), (Bytes{0, 0, 255, 255}));
}

// Follows two dynamic bitmaps and a fixed one through drawing, a pixel change and a device loss;
// the fixed one shows what must not happen to ordinary textures.
TEST_F(BitmapTexture, DynamicTexturesFollowTheirPixelsAndGoBeforeAReset) {
    eRef<eBitmap> first = filled(2, 2, eBitmap::RGB8, {255, 0, 0});
    eRef<eBitmap> second = filled(2, 2, eBitmap::RGBA8, {0, 0, 255, 255});
    eRef<eBitmap> fixed = filled(2, 2, eBitmap::RGBA8, {0, 0, 255, 255});
    first->makeDynamic();
    second->makeDynamic();
    // makeDynamic converts at once, before any upload, and the 4-byte writes below depend on it.
    EXPECT_EQ(first->getFormat(), eBitmap::RGBA8);
    first->upload();
    second->upload();
    fixed->upload();
    ASSERT_NE(first->getTexture(), nullptr);
    EXPECT_EQ(first->getTexture()->getPool(), POOL_DEFAULT);
    EXPECT_EQ(first->getTexture()->getUsage(), USAGE_DYNAMIC);

    const std::uint8_t* centre = drawnCentre(first);
    EXPECT_EQ(Bytes(centre, centre + 3), (Bytes{255, 0, 0}));
    // New pixels reach the texture after the frame; only dynamic bitmaps are refreshed.
    for (eBitmap* changed : {first.get(), fixed.get()}) {
        // Both bitmaps are marked as changed in the same way, so the difference afterwards comes
        // from makeDynamic alone.
        changed->beginModify();
        for (int i = 0; i < 4; ++i)
            std::memcpy(changed->getPixels() + 4 * i, "\x00\xFF\x00\xFF", 4);
        changed->endModify();
    }
    DXRDR->uploadDirtyTextures();
    EXPECT_EQ(first->getDirtyMask(), 0u);
    // The fixed bitmap stays marked, and drawing it does not send its pixels either: it still
    // shows blue below.
    EXPECT_NE(fixed->getDirtyMask(), 0u);
    centre = drawnCentre(first);
    EXPECT_EQ(Bytes(centre, centre + 3), (Bytes{0, 255, 0}));
    centre = drawnCentre(fixed);
    EXPECT_EQ(Bytes(centre, centre + 3), (Bytes{0, 0, 255}));

    // A reset fails while textures of the default pool exist: the loss lets both dynamic ones go.
    DXRDR->simulateDeviceLoss();
    DXRDR->getDevice()->testCooperativeLevel();
    // Must come between the loss and the reset, since it is what releases the textures that would
    // make the reset fail.
    DXRDR->onLostDevice();
    EXPECT_FALSE(first->isUploaded());
    EXPECT_FALSE(second->isUploaded());
    EXPECT_TRUE(fixed->isUploaded());
    // Only the fixed bitmap is still listed.
    EXPECT_EQ(DXRDR->textureManager.bitmaps().count(), 1);
    ASSERT_EQ(DXRDR->reset(), OK);
    DXRDR->onResetDevice();
    // The reset does not bring the texture back; the next draw uploads it from the bitmap's
    // pixels, which still hold the green written before the loss.
    EXPECT_FALSE(first->isUploaded());
    centre = drawnCentre(first);
    EXPECT_EQ(Bytes(centre, centre + 3), (Bytes{0, 255, 0}));
    EXPECT_TRUE(first->isUploaded());
}

TEST_F(BitmapTexture, ReleasingWhileTheProcessExitsLeavesTheTextureAlone) {
    eRef<eBitmap> bitmap = filled(2, 2, eBitmap::RGBA8, {1, 2, 3, 4});
    bitmap->upload();
    setExiting(true);
    // With the exit flag up this returns without touching the texture or the list.
    bitmap->releaseTexture();
    setExiting(false);
    EXPECT_TRUE(bitmap->isUploaded());
    EXPECT_TRUE(isListed(bitmap));
    // The same call with the flag down does the release, so nothing is left over from this test.
    bitmap->releaseTexture();
    EXPECT_FALSE(isListed(bitmap));
}

TEST_F(BitmapTexture, ShutdownReleasesEveryTextureAndUploadsWaitForADevice) {
    eRef<eBitmap> bitmap = filled(2, 2, eBitmap::RGBA8, {1, 2, 3, 4});
    bitmap->upload();
    stopRenderer();
    EXPECT_FALSE(bitmap->isUploaded());
    EXPECT_EQ(bitmap->getTexture(), nullptr);
    EXPECT_TRUE(DXRDR->textureManager.bitmaps().isEmpty());
    // Without a device the upload does nothing and raises no error, and the bitmap keeps its
    // pixels for later.
    bitmap->upload();
    EXPECT_EQ(bitmap->getTexture(), nullptr);
    EXPECT_EQ(textureOfBitmap(*bitmap), nullptr);

    // The first request after the restart uploads those pixels, with no other call on the bitmap.
    startRenderer(WIDTH, HEIGHT, false);
    EXPECT_NE(textureOfBitmap(*bitmap), nullptr);
}

// An image list's frames are uploaded and released with it; binding it binds the frame of the time.
TEST_F(BitmapTexture, AnImageListBindsTheFrameOfTheTime) {
    // The path is process-wide, so it is kept here and put back at the end.
    eString previous = getRemoteCommonPath();
    TemporaryFolder folder("quill-render");
    std::string root = folder.string();
    std::filesystem::create_directories(root + "/anim");
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(root + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // One grey pixel each.
    for (const char* name : {"anim/a.tga", "anim/b.tga"}) {
        // An 18-byte TGA header: type 3 is uncompressed greyscale, the sides at 12 and 14 are 1
        // each, with 8 bits per pixel and the first row at the top. The single pixel follows.
        Bytes tga(18);
        tga[2] = 3;
        tga[12] = tga[14] = 1;
        tga[16] = 8;
        tga[17] = 0x20;
        // Character 5 is the letter after "anim/", so a.tga holds 1 and b.tga holds 2.
        tga.push_back(name[5] == 'a' ? 1 : 2);
        write(name, tga);
    }
    // The names carry no folder, although the frames lie beside the list in anim.
    write("anim/list.ifl", Bytes{'a', '.', 't', 'g', 'a', '\n', 'b', '.', 't', 'g', 'a', '\n'});
    setRemoteCommonPath(root.c_str());
    {
        // The enclosing block drops this reference before the factory is cleared below.
        eRef<eIflBitmap> list = new eIflBitmap("anim/list.ifl");
        ASSERT_EQ(list->frames().count(), 2);
        eBitmap* a = list->frames()[0];
        eBitmap* b = list->frames()[1];
        list->upload();
        EXPECT_TRUE(a->isUploaded());
        EXPECT_TRUE(b->isUploaded());
        // Slot 0 must get the first frame's texture, not one belonging to the list itself.
        list->bind(context, 0);
        EXPECT_EQ(DXRDR->getDevice()->getTexture(0), a->getTexture());
        list->releaseTexture();
        EXPECT_FALSE(a->isUploaded());
        EXPECT_FALSE(b->isUploaded());
        // The bind uploads the frame again.
        list->bind(context, 1);
        // Binding after a release is enough to get the current frame back, in whichever slot is
        // asked for.
        EXPECT_TRUE(a->isUploaded());
        EXPECT_EQ(DXRDR->getDevice()->getTexture(1), a->getTexture());
    }
    // Done once the list is gone and before the path changes back, so that later tests do not meet
    // resources loaded from the temporary folder.
    theFactory.clear();
    setRemoteCommonPath(previous.c_str());
}

} // namespace
