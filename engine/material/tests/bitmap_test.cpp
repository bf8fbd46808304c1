/*
 * Checks the bitmap class itself: reported sizes, cloning and copying, conversion between formats,
 * and loading through the file layer and the shared cache. Most tests fill a bitmap with known
 * bytes, run one operation and compare the raw pixels or palette afterwards; bytesOf takes copies
 * so that a state can be kept across a conversion. Error cases compare the exact text caught by
 * fatalMessage or printed to standard output. The tests that read files share the global factory,
 * which their fixture clears before and after each one.
 */
#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "testing/file_layer_test.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A TGA file of one grey value per pixel, top row first.
Bytes greyTga(int width, int height, std::uint8_t first) {
    // Type 3 in byte 2 is uncompressed greyscale, byte 16 gives 8 bits per pixel, and 0x20 in byte
    // 17 puts the top row first. The sides are stored in one byte each here, so they must stay
    // below 256.
    Bytes b(18);
    b[2] = 3;
    b[12] = std::uint8_t(width);
    b[14] = std::uint8_t(height);
    b[16] = 8;
    b[17] = 0x20;
    for (int i = 0; i < width * height; ++i)
        b.push_back(std::uint8_t(first + i));
    return b;
}

// An RGBA8 bitmap with a distinct value in every byte.
eRef<eBitmap> patterned(int width, int height, std::int32_t format = eBitmap::RGBA8) {
    eRef<eBitmap> bitmap = new eBitmap(width, height, format);
    // 13 is odd, so the values repeat only after 256 bytes; larger bitmaps see the pattern again.
    for (int i = 0; i < bitmap->getDataSize(); ++i)
        bitmap->getPixels()[i] = std::uint8_t(i * 13 + 1);
    // Formats without a palette have no palette memory to fill.
    if (bitmap->isPaletted())
        for (int i = 0; i < PALETTE_BYTES; ++i)
            bitmap->getPalette()[i] = std::uint8_t(i * 3);
    return bitmap;
}

Bytes bytesOf(const std::uint8_t* p, int n) {
    return Bytes(p, p + n);
}

TEST(Bitmap, SizesAndFormatsAsReported) {
    eRef<eBitmap> thumbnail = new eBitmap(512, 336, eBitmap::DXT1);
    // DXT1 takes half a byte per pixel: 512 x 336 / 2 = 86016. getBytesPerPixel still reports 1,
    // so it cannot be used to work out the data size.
    EXPECT_EQ(thumbnail->getDataSize(), 86016);
    EXPECT_EQ(thumbnail->getBytesPerPixel(), 1);
    EXPECT_STREQ(thumbnail->getFormatName(), "DXT1");
    EXPECT_FALSE(thumbnail->isPaletted());

    eRef<eBitmap> paletted = new eBitmap(16, 8, eBitmap::PAL8_RGBA8);
    ASSERT_NE(paletted->getPalette(), nullptr);
    // One index byte for each of the 16 x 8 pixels, plus 256 palette entries of 4 bytes.
    EXPECT_EQ(paletted->getMemorySize(), 128 + 1024);
    EXPECT_TRUE(paletted->hasAlpha());
    // A new bitmap starts with all pixels zero.
    EXPECT_EQ(bytesOf(paletted->getPixels(), 128), Bytes(128));

    eRef<eBitmap> rgba = new eBitmap(8, 4, eBitmap::RGBA8);
    rgba->setName("tex/a.tga");
    EXPECT_STREQ(rgba->describe().c_str(), "  8x  4/32                      tex/a.tga - RGBA8");
    eRef<eBitmap> odd = new eBitmap(1, 1, 77);
    EXPECT_STREQ(odd->getFormatName(), "unknown");
    EXPECT_EQ(odd->getBytesPerPixel(), 0);
}

TEST(Bitmap, PowerOfTwoSidesUpTo2048) {
    struct Case {
        int width, height;
        bool expected;
    };
    // 4096 is a power of two but lies above the limit, and a side of 0 does not count as one,
    // while a side of 1 does.
    for (const Case& c : {Case{2048, 1, true}, Case{256, 128, true}, Case{4096, 4096, false},
                          Case{3, 4, false}, Case{0, 4, false}}) {
        eBitmap bitmap;
        bitmap.setSize(c.width, c.height);
        EXPECT_EQ(bitmap.isPowerOfTwo(), c.expected) << c.width << "x" << c.height;
    }
}

TEST(Bitmap, CloneCopiesPixelsPaletteAndAKeptFile) {
    eRef<eBitmap> source = patterned(4, 4, eBitmap::PAL8_RGBA8);
    source->setName("p.bmp");
    eCloner cloner;
    eRef<eBitmap> copy = static_cast<eBitmap*>(cloner.clone(source.get()));
    ASSERT_NE(copy.get(), source.get());
    EXPECT_NE(copy->getPixels(), source->getPixels());
    EXPECT_EQ(bytesOf(copy->getPixels(), 16), bytesOf(source->getPixels(), 16));
    EXPECT_EQ(bytesOf(copy->getPalette(), 1024), bytesOf(source->getPalette(), 1024));
    // The same block address means that the clone shares the string memory of the name, whereas
    // pixels and palette are copied.
    EXPECT_EQ(copy->getName().block(), source->getName().block());

    eRef<eBitmap> dds = new eBitmap;
    // A bitmap kept as a file image holds the raw file instead of pixels. The buffer comes from
    // eFS::allocBuffer and is not freed here after setFileImage has taken it.
    std::uint8_t* file = eFS::allocBuffer(200);
    std::memset(file, 0x44, 200);
    dds->setFileImage(file, 200);
    dds->setFormat(eBitmap::FILE_IMAGE);
    eCloner another;
    eRef<eBitmap> ddsCopy = static_cast<eBitmap*>(another.clone(dds.get()));
    ASSERT_EQ(ddsCopy->getFileImageSize(), 200);
    EXPECT_NE(ddsCopy->getFileImage(), dds->getFileImage());
    // The last of the 200 bytes shows that the file was copied to its full length.
    EXPECT_EQ(ddsCopy->getFileImage()[199], 0x44);
}

TEST(Bitmap, CopyTakesEverythingOfTheOther) {
    // The two differ in size, format and palette, so none of the target's old state can pass for
    // the copied one.
    eRef<eBitmap> target = patterned(2, 2);
    eRef<eBitmap> other = patterned(4, 2, eBitmap::PAL8_RGBX8);
    target->copy(*other);
    EXPECT_EQ(target->getWidth(), 4);
    EXPECT_EQ(target->getFormat(), eBitmap::PAL8_RGBX8);
    EXPECT_EQ(bytesOf(target->getPixels(), 8), bytesOf(other->getPixels(), 8));
    EXPECT_EQ(bytesOf(target->getPalette(), 1024), bytesOf(other->getPalette(), 1024));
}

TEST(BitmapConversion, DirectFormatsConvertPixelByPixel) {
    eRef<eBitmap> rgb = new eBitmap(2, 1, eBitmap::RGB8);
    std::memcpy(rgb->getPixels(), "\x01\x02\x03\x04\x05\x06", 6);
    rgb->convertTo(eBitmap::RGBA8);
    EXPECT_EQ(bytesOf(rgb->getPixels(), 8), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    // An alpha other than 255 is planted so that the next conversion has something to overwrite:
    // RGBX8 must hold 255 in its fourth byte.
    rgb->getPixels()[3] = 9;
    rgb->convertTo(eBitmap::RGBX8);
    EXPECT_EQ(rgb->getPixels()[3], 255);
    rgb->convertTo(eBitmap::RGB8);
    EXPECT_EQ(bytesOf(rgb->getPixels(), 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rgb->getFormat(), eBitmap::RGB8);

    eRef<eBitmap> paletted = new eBitmap(2, 1, eBitmap::PAL8_RGBA8);
    paletted->getPixels()[0] = 1;
    paletted->getPixels()[1] = 2;
    // The eight bytes fill entries 1 and 2, the ones the two pixels use.
    std::memcpy(paletted->getPalette() + 4, "\x0A\x0B\x0C\x0D\x14\x15\x16\x17", 8);
    eRef<eBitmap> toRgb = new eBitmap(2, 1, eBitmap::PAL8_RGBA8);
    // Copied before the first bitmap is converted, so that the direct route to RGB8 starts from
    // the original palette.
    toRgb->copy(*paletted);
    paletted->convertTo(eBitmap::PAL8_RGBX8);
    // Byte 7 is the alpha of entry 1, raised from 13 to 255. The step to RGBA8 below therefore
    // yields 255 as alpha and not the 13 and 23 written above.
    EXPECT_EQ(paletted->getPalette()[7], 255);
    paletted->convertTo(eBitmap::RGBA8);
    EXPECT_EQ(paletted->getPalette(), nullptr);
    EXPECT_EQ(bytesOf(paletted->getPixels(), 8), (Bytes{10, 11, 12, 255, 20, 21, 22, 255}));
    toRgb->convertTo(eBitmap::RGB8);
    EXPECT_EQ(bytesOf(toRgb->getPixels(), 6), (Bytes{10, 11, 12, 20, 21, 22}));
}

// The numbers in the messages are the source and target formats. An impossible pair is fatal,
// while the ID texture pair prints a warning and still ends in the target format.
TEST(BitmapConversion, UnsupportedPairsAreFatalOrWarn) {
    setErrorfQuiet(true);
    eRef<eBitmap> dxt = new eBitmap(4, 4, eBitmap::DXT1);
    EXPECT_EQ(fatalMessage([&] { dxt->convertTo(eBitmap::RGB8); }),
              "eBitmap::convertTo: unknown combination (78 -> 1)");
    eRef<eBitmap> rgba = new eBitmap(4, 4, eBitmap::RGBA8);
    EXPECT_EQ(fatalMessage([&] { rgba->convertTo(eBitmap::FILE_IMAGE); }),
              "eBitmap::convertTo: unknown combination (0 -> 79)");

    eRef<eBitmap> idTexture = new eBitmap(4, 4, eBitmap::PAL8_RGBA8_IDTEX8);
    ::testing::internal::CaptureStdout();
    idTexture->convertTo(eBitmap::PAL8_RGBA8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WARNING: not supported: eBitmap::convertTo: unknown combination (5 -> 2)\n");
    EXPECT_EQ(idTexture->getFormat(), eBitmap::PAL8_RGBA8);
}

TEST(BitmapConversion, Dxt1RoundTripsDecodeToTheSamePicture) {
    // Four solid blocks of colours that 5:6:5 holds exactly come back exactly.
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    eRef<eBitmap> solid = new eBitmap(8, 8, eBitmap::RGBX8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = solid->getPixels() + 4 * (8 * y + x);
            // The colour index follows the 4 x 4 block: pixel (5, 2) gives 2 * 0 + 1 = 1, which is
            // green. Each block is thus one colour, and channels of 0 or 255 survive 5:6:5
            // unchanged.
            std::memcpy(p, colours[2 * (y / 4) + x / 4], 3);
            // The fourth byte must be 255, because decoding an opaque block to RGBA8 gives alpha
            // 255 and all four bytes are compared.
            p[3] = 255;
        }
    Bytes original = bytesOf(solid->getPixels(), 256);
    solid->convertTo(eBitmap::DXT1);
    EXPECT_EQ(solid->getFormat(), eBitmap::DXT1);
    // Four blocks of 8 bytes replace the 256 bytes of pixels.
    EXPECT_EQ(solid->getDataSize(), 32);
    solid->convertTo(eBitmap::RGBA8);
    EXPECT_EQ(bytesOf(solid->getPixels(), 256), original);

    // So do blocks of two such colours, one on each half.
    eRef<eBitmap> halves = new eBitmap(4, 4, eBitmap::RGBA8);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* p = halves->getPixels() + 4 * i;
        bool left = i % 4 < 2;
        // Magenta on the left and green on the right: a block stores two end colours, so both are
        // kept exactly and no blended colour is needed.
        p[0] = p[2] = left ? 255 : 0, p[1] = left ? 0 : 255, p[3] = 255;
    }
    Bytes before = bytesOf(halves->getPixels(), 64);
    halves->convertTo(eBitmap::DXT1);
    halves->convertTo(eBitmap::RGBX8);
    EXPECT_EQ(bytesOf(halves->getPixels(), 64), before);
}

TEST(BitmapConversion, MipLevelsAreCompressedWithTheFirstOrDropped) {
    // Levels of 8x8, 4x4, 2x2 and 1x1 after each other.
    auto withMips = [] {
        // The levels have 64 + 16 + 4 + 1 = 85 pixels, which is 340 bytes at 4 bytes each.
        auto* pixels = new std::uint8_t[340 + 32]();
        for (int i = 0; i < 340; ++i)
            pixels[i] = std::uint8_t(i);
        eRef<eBitmap> bitmap = new eBitmap(8, 8, pixels, eBitmap::RGBA8);
        // The count leaves out level 0, and 84 is the size of the three levels after it: (16 + 4 +
        // 1) * 4.
        bitmap->setMipLevels(3, 84);
        return bitmap;
    };
    eRef<eBitmap> compressed = withMips();
    compressed->convertTo(eBitmap::DXT1);
    EXPECT_EQ(compressed->getMipCount(), 3);
    // Every level rounded up to 32 bytes: 32 for level 0 and 3 x 32 after it.
    EXPECT_EQ(compressed->getExtraDataSize(), 96);

    eRef<eBitmap> kept = withMips();
    // RGBX8 has the same pixel size as RGBA8 and keeps the mip levels; the 3-byte RGB8 drops them
    // along with their extra bytes.
    kept->convertTo(eBitmap::RGBX8);
    EXPECT_EQ(kept->getMipCount(), 3);
    kept->convertTo(eBitmap::RGB8);
    EXPECT_EQ(kept->getMipCount(), 0);
    EXPECT_EQ(kept->getExtraDataSize(), 0);

    setErrorfQuiet(true);
    eRef<eBitmap> tooMany = new eBitmap(4096, 1, eBitmap::RGBA8);
    tooMany->setName("long.tga");
    // The levels are declared with no bytes behind them, yet the message is about their number, so
    // the count is checked before the size.
    tooMany->setMipLevels(11, 0);
    EXPECT_EQ(fatalMessage([&] { tooMany->convertTo(eBitmap::DXT1); }),
              "eBitmap::convertTo: \"long.tga\" has 11 mip levels, DXT1 keeps at most 10.");
    eRef<eBitmap> missing = new eBitmap(8, 8, eBitmap::RGBA8);
    missing->setName("short.tga");
    // Three levels are declared but just level 0 is there: 8 x 8 x 4 = 256 bytes of the 340
    // needed.
    missing->setMipLevels(3, 0);
    EXPECT_EQ(fatalMessage([&] { missing->convertTo(eBitmap::DXT1); }),
              "eBitmap::convertTo: \"short.tga\": its mip levels need 340 bytes, it holds 256.");
}

class BitmapFiles : public FileLayerTest {
protected:
    void SetUp() override { theFactory.clear(); }
    void TearDown() override { theFactory.clear(); }
};

TEST_F(BitmapFiles, TheExtensionChoosesTheReader) {
    put("remote/tex/Grey.TGA", greyTga(2, 2, 10));
    // The file is found although its name differs in case, and the bitmap keeps the name as it was
    // asked for.
    eRef<eBitmap> tga = eBitmap::load("tex/grey.TGA");
    EXPECT_EQ(tga->getFormat(), eBitmap::RGBX8);
    // Grey is widened to 4 bytes per pixel, so byte 4 is the red of the second pixel: 10 + 1 = 11.
    EXPECT_EQ(tga->getPixels()[4], 11);
    EXPECT_STREQ(tga->getName().c_str(), "tex/grey.TGA");

    ImageData grey;
    grey.width = 4, grey.height = 1, grey.format = eBitmap::RGB8;
    // Four RGB8 pixels in one row take 12 bytes. The image data is moved into the bitmap, so it
    // must not be used afterwards.
    grey.pixels = allocateImageBuffer(12);
    eRef<eBitmap> fromData = new eBitmap(std::move(grey));
    bmpSaveFile((root + "/remote/b.bmp").c_str(), *fromData);
    EXPECT_EQ(eBitmap::load("b.bmp")->getWidth(), 4);

    Bytes dds(128 + 8);
    std::memcpy(dds.data(), "DDS ", 4);
    dds[12] = dds[16] = 4;
    dds[80] = 4;
    std::memcpy(dds.data() + 84, "DXT1", 4);
    put("remote/d.dds", dds);
    eRef<eBitmap> fileImage = eBitmap::load("d.dds");
    EXPECT_EQ(fileImage->getFormat(), eBitmap::FILE_IMAGE);
    // A .dds is kept whole, header included: 128 + 8 = 136 bytes.
    EXPECT_EQ(fileImage->getFileImageSize(), 136);

    setErrorfQuiet(true);
    EXPECT_EQ(fatalMessage([] { eBitmap::load("photo.png"); }),
              "eBitmap::load: invalid bitmap name \"photo.png\".");
    // An extension that is accepted elsewhere is not enough when no name stands before it.
    EXPECT_EQ(fatalMessage([] { eBitmap::load(".tga"); }), "eBitmap::load: invalid bitmap name \".tga\".");
}

TEST_F(BitmapFiles, SharedBitmapsAreCachedAndImageListsCopied) {
    put("remote/anim/a.tga", greyTga(1, 1, 1));
    put("remote/anim/b.tga", greyTga(1, 1, 2));
    // The 2 after a.tga makes it fill two frames, so the list has three in all, with b.tga at
    // index 2.
    put("remote/anim/list.ifl", "a.tga 2\nb.tga\n");
    eRef<eBitmap> first = loadSharedBitmap("Anim\\A.tga");
    EXPECT_EQ(loadSharedBitmap("anim/a.TGA").get(), first.get());

    eRef<eBitmap> one = loadSharedBitmap("anim/list.ifl");
    eRef<eBitmap> two = loadSharedBitmap("anim/list.ifl");
    ASSERT_TRUE(one->isKindOf(&eIflBitmap::typeInfo));
    ASSERT_TRUE(two->isKindOf(&eIflBitmap::typeInfo));
    EXPECT_NE(one.get(), two.get());
    // The cache holds a third list object besides the two handed out, and callers get copies of
    // it.
    auto* cached = static_cast<eIflBitmap*>(theFactory.find("anim/list.ifl", eBitmap::factoryLoad));
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, one.get());
    const auto& frames = static_cast<eIflBitmap*>(one.get())->frames();
    ASSERT_EQ(frames.count(), 3);
    // The frames are the shared pictures, not copies.
    EXPECT_EQ(frames[0].get(), first.get());
    // Copying a list copies the references to its frames, so the copy and the cached list point to
    // the same b.tga.
    EXPECT_EQ(static_cast<eIflBitmap*>(two.get())->frames()[2].get(), cached->frames()[2].get());
}

} // namespace
