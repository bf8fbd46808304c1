#include "io/image_file.h"
#include "io/input_stream.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A BMP header of the one supported layout, followed by body.
Bytes bmpFile(std::int32_t width, std::int32_t height, int bits, const Bytes& body, int coloursUsed = 0) {
    Bytes b(54);
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, std::uint32_t(54 + body.size()));
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, unsigned(bits));
    put32(b, 46, std::uint32_t(coloursUsed));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes tgaFile(int mapType, int imageType, int width, int height, int bits, int descriptor, const Bytes& body,
              int mapFirst = 0, int mapLength = 0, int mapBits = 0) {
    Bytes b(18);
    b[1] = std::uint8_t(mapType);
    b[2] = std::uint8_t(imageType);
    put16(b, 3, unsigned(mapFirst));
    put16(b, 5, unsigned(mapLength));
    b[7] = std::uint8_t(mapBits);
    put16(b, 12, unsigned(width));
    put16(b, 14, unsigned(height));
    b[16] = std::uint8_t(bits);
    b[17] = std::uint8_t(descriptor);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes ddsFile(int width, int height, std::uint32_t formatFlags, const char* fourCC, std::size_t pixelBytes) {
    Bytes b(128 + pixelBytes);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 12, std::uint32_t(height));
    put32(b, 16, std::uint32_t(width));
    put32(b, 76, 32);
    put32(b, 80, formatFlags);
    std::memcpy(b.data() + 84, fourCC, 4);
    return b;
}

// A picture with a distinct value in every byte.
ImageData picture(int width, int height, std::int32_t format) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.pixels = allocateImageBuffer(ImageFormat::dataSize(format, width, height));
    for (std::int64_t i = 0; i < ImageFormat::dataSize(format, width, height); ++i)
        image.pixels[i] = std::uint8_t(i * 7 + 3);
    if (ImageFormat::isPaletted(format)) {
        image.palette = ImageBuffer(new std::uint8_t[PALETTE_ALLOCATION]());
        for (int i = 0; i < 256; ++i) {
            image.palette[4 * i] = std::uint8_t(i);
            image.palette[4 * i + 1] = std::uint8_t(255 - i);
            image.palette[4 * i + 2] = std::uint8_t(i / 2);
            image.palette[4 * i + 3] = 7;
        }
    }
    return image;
}

ImageView viewOf(const ImageData& image) {
    return {image.width, image.height, image.format, image.pixels.get(), image.palette.get()};
}

// The fatal report of reading bytes as the named file.
std::string readError(ImageData (*reader)(InputStream&), const char* name, const Bytes& bytes) {
    return fatalMessage([&] {
        InputStream in(name, bytes.data(), int(bytes.size()));
        reader(in);
    });
}

ImageData readBytes(ImageData (*reader)(InputStream&), const char* name, const Bytes& bytes) {
    InputStream in(name, bytes.data(), int(bytes.size()));
    return reader(in);
}

Bytes pixelsOf(const ImageData& image, int bytesPerPixel) {
    return Bytes(image.pixels.get(),
                 image.pixels.get() + std::size_t(image.width) * image.height * bytesPerPixel);
}

using ImageFiles = FileLayerTest;

TEST_F(ImageFiles, AnEightBitBmpRoundTripKeepsIndicesAndPalette) {
    ImageData source = picture(256, 128, ImageFormat::PAL8_RGBA8);
    bmpSaveFile((root + "/local/pal.bmp").c_str(), viewOf(source));
    Bytes file = fileBytes("local/pal.bmp");
    ASSERT_EQ(file.size(), 1078u + 32768u);
    EXPECT_EQ(file[10] | file[11] << 8, 1078);
    EXPECT_EQ(file[28], 8);
    EXPECT_EQ(file[46] | file[47] << 8, 256);
    // Palette entries B, G, R, A; the last row of the picture comes first.
    EXPECT_EQ(file[54 + 4 * 5], 5 / 2);
    EXPECT_EQ(file[54 + 4 * 5 + 2], 5);
    EXPECT_EQ(file[54 + 4 * 5 + 3], 7);
    EXPECT_EQ(file[1078], source.pixels[127 * 256]);

    ImageData loaded = bmpLoad("pal.bmp");
    EXPECT_EQ(loaded.format, ImageFormat::PAL8_RGBX8);
    EXPECT_STREQ(loaded.name.c_str(), "pal.bmp");
    EXPECT_EQ(pixelsOf(loaded, 1), pixelsOf(source, 1));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(std::memcmp(loaded.palette.get() + 4 * i, source.palette.get() + 4 * i, 3), 0) << i;
        ASSERT_EQ(loaded.palette[4 * i + 3], 255) << i;
    }
}

TEST_F(ImageFiles, TrueColourBmpRoundTripsComeBackAsRgbx) {
    for (std::int32_t format : {ImageFormat::RGBA8, ImageFormat::RGBX8, ImageFormat::RGB8}) {
        SCOPED_TRACE(format);
        ImageData source = picture(8, 3, format);
        bmpSaveFile((root + "/local/rgb.bmp").c_str(), viewOf(source));
        Bytes file = fileBytes("local/rgb.bmp");
        ASSERT_EQ(file.size(), 54u + 3 * 8 * 3);
        // The bottom-left pixel first, as B, G, R.
        int bpp = ImageFormat::bytesPerPixel(format);
        const std::uint8_t* bottomLeft = source.pixels.get() + 2 * 8 * bpp;
        EXPECT_EQ(file[54], bottomLeft[2]);
        EXPECT_EQ(file[56], bottomLeft[0]);

        ImageData loaded = bmpLoad("rgb.bmp");
        EXPECT_EQ(loaded.format, ImageFormat::RGBX8);
        for (int i = 0; i < 8 * 3; ++i) {
            ASSERT_EQ(std::memcmp(loaded.pixels.get() + 4 * i, source.pixels.get() + bpp * i, 3), 0) << i;
            ASSERT_EQ(loaded.pixels[4 * i + 3], 255);
        }
    }
}

TEST(ImageReaders, ThirtyTwoBitBmpKeepsAlpha) {
    Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ImageData image = readBytes(bmpLoad, "a.bmp", bmpFile(4, 1, 32, body));
    EXPECT_EQ(image.format, ImageFormat::RGBX8);
    EXPECT_EQ(pixelsOf(image, 4), (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

TEST(ImageReaders, BrokenBmpFilesAreClearErrors) {
    Bytes pixels(48);
    Bytes notBm = bmpFile(4, 4, 24, pixels);
    notBm[0] = 'X';
    Bytes compressed = bmpFile(4, 4, 24, pixels);
    compressed[30] = 1;
    Bytes otherHeader = bmpFile(4, 4, 24, pixels);
    otherHeader[14] = 108;
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    };
    const Case cases[] = {
        {"not BM", notBm, "bmpLoad: \"bad.bmp\": not supported BMP format!"},
        {"compressed", compressed, "bmpLoad: \"bad.bmp\": not supported BMP format!"},
        {"other header", otherHeader, "bmpLoad: \"bad.bmp\": not supported BMP format!"},
        {"width 6", bmpFile(6, 4, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap width."},
        {"width 0", bmpFile(0, 4, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap width."},
        {"width -4", bmpFile(-4, 4, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap width."},
        {"width 8196", bmpFile(8196, 4, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap width."},
        {"height 0", bmpFile(4, 0, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap height."},
        {"top-down", bmpFile(4, -4, 24, pixels), "bmpLoad: \"bad.bmp\": invalid bitmap height."},
        {"16 bits", bmpFile(4, 4, 16, pixels), "bad.bmp: unsupported bmp bpp: 16"},
        {"short pixels", bmpFile(4, 4, 24, Bytes(10)),
         "bad.bmp: reading failure at 54 (requested size is 48)."},
        {"huge height", bmpFile(8192, 1000000, 24, pixels),
         "bad.bmp: reading failure at 54 (requested size is 24576000000)."},
        {"short palette", bmpFile(4, 4, 8, Bytes(70), 16),
         "bad.bmp: reading failure at 54 (requested size is 80)."},
        {"cut header", Bytes(notBm.begin(), notBm.begin() + 20),
         "bad.bmp: reading failure at 0 (requested size is 54)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readError(bmpLoad, "bad.bmp", c.file), c.error);
    }
}

TEST_F(ImageFiles, TgaRoundTripsForEachWriterLayout) {
    struct Case {
        std::int32_t format;
        std::int32_t readFormat;
        int bits;
        int descriptor;
    };
    for (const Case& c : {Case{ImageFormat::PAL8_RGBX8, ImageFormat::PAL8_RGBX8, 8, 0x20},
                          Case{ImageFormat::RGBA8, ImageFormat::RGBA8, 32, 0x28},
                          Case{ImageFormat::RGBX8, ImageFormat::RGBX8, 32, 0x20},
                          Case{ImageFormat::RGB8, ImageFormat::RGBX8, 24, 0x20}}) {
        SCOPED_TRACE(c.format);
        ImageData source = picture(5, 3, c.format);
        tgaSave((root + "/local/out.tga").c_str(), viewOf(source));
        Bytes file = fileBytes("local/out.tga");
        EXPECT_EQ(file[16], c.bits);
        EXPECT_EQ(file[17], c.descriptor);

        ImageData loaded = tgaLoad("out.tga");
        EXPECT_EQ(loaded.format, c.readFormat);
        int bpp = ImageFormat::bytesPerPixel(c.format);
        for (int i = 0; i < 15; ++i) {
            if (bpp == 1) {
                ASSERT_EQ(loaded.pixels[i], source.pixels[i]);
                continue;
            }
            ASSERT_EQ(std::memcmp(loaded.pixels.get() + 4 * i, source.pixels.get() + bpp * i, 3), 0) << i;
            ASSERT_EQ(loaded.pixels[4 * i + 3], bpp == 4 ? source.pixels[4 * i + 3] : 255) << i;
        }
        if (bpp == 1)
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(std::memcmp(loaded.palette.get() + 4 * i, source.palette.get() + 4 * i, 3), 0);
                ASSERT_EQ(loaded.palette[4 * i + 3], 255);
            }
    }
}

TEST(ImageReaders, SixteenBitTgaPixelsWiden) {
    unsigned red = 0x8000 + (31u << 10);
    Bytes body = {std::uint8_t(red), std::uint8_t(red >> 8), 0x1F, 0x00};
    ImageData image = readBytes(tgaLoad, "a.tga", tgaFile(0, 2, 2, 1, 16, 0x21, body));
    EXPECT_EQ(image.format, ImageFormat::RGBA8);
    EXPECT_EQ(pixelsOf(image, 4), (Bytes{248, 0, 0, 255, 0, 0, 248, 0}));
}

TEST(ImageReaders, TgaOriginsTurnThePicture) {
    const Bytes grey = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int descriptor;
        Bytes order;
    };
    const Case cases[] = {
        {0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, // top left
        {0x30, {3, 2, 1, 6, 5, 4, 9, 8, 7}}, // top right
        {0x00, {7, 8, 9, 4, 5, 6, 1, 2, 3}}, // bottom left
        {0x10, {9, 8, 7, 6, 5, 4, 3, 2, 1}}, // bottom right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        ImageData image = readBytes(tgaLoad, "g.tga", tgaFile(0, 3, 3, 3, 8, c.descriptor, grey));
        ASSERT_EQ(image.format, ImageFormat::RGBX8);
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(image.pixels[4 * i], c.order[i]) << i;
            ASSERT_EQ(image.pixels[4 * i + 1], c.order[i]);
            ASSERT_EQ(image.pixels[4 * i + 3], 255);
        }
    }
}

TEST(ImageReaders, ColourMappedTgaFillsThePaletteFromItsFirstIndex) {
    Bytes body = {'i', 'd', 10, 20, 30, 40, 50, 60, 2, 3, 3, 2};
    Bytes file = tgaFile(1, 1, 2, 2, 8, 0x20, body, 2, 2, 24);
    file[0] = 2; // image id length
    ImageData image = readBytes(tgaLoad, "p.tga", file);
    EXPECT_EQ(image.format, ImageFormat::PAL8_RGBX8);
    EXPECT_EQ(Bytes(image.palette.get(), image.palette.get() + 16),
              (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 30, 20, 10, 255, 60, 50, 40, 255}));
    EXPECT_EQ(pixelsOf(image, 1), (Bytes{2, 3, 3, 2}));

    // 32-bit entries stay in file order; the first such file of the run warns, so a repeated run of
    // the test in one process sees no warning at all.
    static bool firstRun = true;
    Bytes body32 = {1, 2, 3, 4, 0};
    ::testing::internal::CaptureStderr();
    ImageData first = readBytes(tgaLoad, "p32.tga", tgaFile(1, 1, 1, 1, 8, 0x20, body32, 0, 1, 32));
    readBytes(tgaLoad, "p32.tga", tgaFile(1, 1, 1, 1, 8, 0x20, body32, 0, 1, 32));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Bytes(first.palette.get(), first.palette.get() + 4), (Bytes{1, 2, 3, 4}));
    std::string warning = "32bit indexed TARGA - please check color order\nFile: 'p32.tga'.";
    std::size_t first32 = printed.find(warning);
    if (std::exchange(firstRun, false)) {
        ASSERT_NE(first32, std::string::npos) << printed;
        EXPECT_EQ(printed.find(warning, first32 + 1), std::string::npos);
    } else {
        EXPECT_EQ(first32, std::string::npos) << printed;
    }
}

TEST(ImageReaders, UnsupportedOrBrokenTgaFilesAreClearErrors) {
    Bytes pixels(64);
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    };
    const Case cases[] = {
        {"run-length", tgaFile(0, 10, 2, 2, 24, 0, pixels),
         "tgaLoad: \"bad.tga\": compression not supported! (cmaptype=0, imagetype=10)"},
        {"map with true colour", tgaFile(1, 2, 2, 2, 24, 0, pixels),
         "tgaLoad: \"bad.tga\": compression not supported! (cmaptype=1, imagetype=2)"},
        {"width 0", tgaFile(0, 2, 0, 2, 24, 0, pixels), "tgaLoad: \"bad.tga\": invalid bitmap width."},
        {"height 0", tgaFile(0, 2, 2, 0, 24, 0, pixels), "tgaLoad: \"bad.tga\": invalid bitmap height."},
        {"interleave", tgaFile(0, 2, 2, 2, 24, 0x40, pixels),
         "tgaLoad: \"bad.tga\": interleave is not supported."},
        {"16-bit indices", tgaFile(1, 1, 2, 2, 16, 0, pixels, 0, 4, 24),
         "tgaLoad: \"bad.tga\": need 8 bit indexed color (bpp=16)\n"},
        {"16-bit palette", tgaFile(1, 1, 2, 2, 8, 0, pixels, 0, 4, 16),
         "tgaLoad: \"bad.tga\": need 24 / 32 bits per pallette! (bpcmap=16)\n"},
        {"palette past 256", tgaFile(1, 1, 2, 2, 8, 0, pixels, 200, 100, 24),
         "tgaLoad: \"bad.tga\": palette too large! (cmapid(200)+cmapcount(100)>256)\n"},
        {"4 alpha bits", tgaFile(0, 2, 2, 2, 32, 4, pixels),
         "tgaLoad: \"bad.tga\": not supported TGA format! (bpp=32, bpa=4)"},
        {"16 bits without alpha", tgaFile(0, 2, 2, 2, 16, 0, pixels),
         "tgaLoad: \"bad.tga\": not supported TGA format! (bpp=16, bpa=0)"},
        {"16-bit grey", tgaFile(0, 3, 2, 2, 16, 0, pixels),
         "tgaLoad: \"bad.tga\": not supported TGA format! (bpp=16, bpa=0, head.bpcmap=0)"},
        {"short pixels", tgaFile(0, 2, 4, 4, 24, 0, Bytes(10)),
         "bad.tga: reading failure at 18 (requested size is 48)."},
        {"huge picture", tgaFile(0, 2, 65535, 65535, 32, 8, pixels),
         "bad.tga: reading failure at 18 (requested size is 17179344900)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readError(tgaLoad, "bad.tga", c.file), c.error);
    }
}

// The DDS reader with everything the warnings print.
std::string ddsWarnings(const Bytes& file) {
    ::testing::internal::CaptureStderr();
    readBytes([](InputStream& in) { return ddsLoad(in, true); }, "t.dds", file);
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(ImageFiles, DdsFilesAreKeptWholeUnderTheNameGiven) {
    Bytes file = ddsFile(256, 128, 0x4, "DXT1", 256 * 128 / 2);
    put("remote/tex/Wall.dds", file);
    ::testing::internal::CaptureStderr();
    ImageData image = ddsLoad("Tex\\Wall.TGA", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(image.format, ImageFormat::FILE_IMAGE);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 128);
    EXPECT_STREQ(image.name.c_str(), "Tex\\Wall.TGA");
    ASSERT_EQ(image.fileImageSize, int(file.size()));
    EXPECT_EQ(std::memcmp(image.fileImage.get(), file.data(), file.size()), 0);
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(ImageReaders, DdsProblemsOfFormatAndSizeOnlyWarn) {
    std::string printed = ddsWarnings(ddsFile(64, 64, 0x4, "DXT5", 64 * 64));
    EXPECT_NE(printed.find("Wczytano plik w formacie 'DXT5'.\n\nPlik: t.dds"), std::string::npos) << printed;
    printed = ddsWarnings(ddsFile(100, 128, 0x4, "DXT1", 25 * 32 * 8));
    EXPECT_NE(printed.find("Niewlaściwe wymiary textury 100 x 128\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("DDS."), std::string::npos);
}

TEST(ImageReaders, DdsFilesSmallerThanTheirHeaderSaysAreErrors) {
    auto dds = [](const Bytes& file) {
        return readError([](InputStream& in) { return ddsLoad(in, true); }, "t.dds", file);
    };
    EXPECT_EQ(dds(ddsFile(256, 256, 0x4, "DXT1", 1000)),
              "ddsLoad: \"t.dds\": the file holds 1000 bytes of pixels, its header describes 32768.");
    EXPECT_EQ(dds(ddsFile(64, 64, 0x4, "DXT5", 64 * 64 - 1)),
              "ddsLoad: \"t.dds\": the file holds 4095 bytes of pixels, its header describes 4096.");
    Bytes rgb = ddsFile(4, 4, 0x40, "\0\0\0\0", 60);
    put32(rgb, 88, 32);
    EXPECT_EQ(dds(rgb), "ddsLoad: \"t.dds\": the file holds 60 bytes of pixels, its header describes 64.");
    Bytes cut = ddsFile(4, 4, 0x4, "DXT1", 8);
    cut.resize(100);
    EXPECT_EQ(dds(cut), "ddsLoad: \"t.dds\": not a DDS file (100 bytes, the header alone takes 128).");
    Bytes wrongMagic = ddsFile(4, 4, 0x4, "DXT1", 8);
    wrongMagic[3] = 'X';
    EXPECT_EQ(dds(wrongMagic), "ddsLoad: \"t.dds\": not a DDS file (136 bytes, the header alone takes 128).");
    EXPECT_EQ(dds(ddsFile(0, 4, 0x4, "DXT1", 8)), "ddsLoad: \"t.dds\": invalid size 0 x 4.");
}

TEST_F(ImageFiles, WritersRefusePicturesTheyCannotWriteAndSkipFilesTheyCannotOpen) {
    ImageData dxt = picture(8, 8, ImageFormat::DXT1);
    EXPECT_EQ(fatalMessage([&] { bmpSaveFile((root + "/local/x.bmp").c_str(), viewOf(dxt)); }),
              "bmpSave: a 8x8 picture of format 78 can not be written.");
    EXPECT_EQ(fatalMessage([&] { tgaSave((root + "/local/x.tga").c_str(), viewOf(dxt)); }),
              "tgaSave: a 8x8 picture of format 78 can not be written.");

    // Unattended, the Retry/Ignore question answers Ignore: no file and no error.
    ImageData rgb = picture(4, 4, ImageFormat::RGB8);
    std::string missingFolder = root + "/local/no/such/folder/x.bmp";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(openFileForWrite(missingFolder.c_str(), "wb"), nullptr);
    bmpSaveFile(missingFolder.c_str(), viewOf(rgb));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Can not open file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
    writeFileBytes("abc", 3, nullptr);
}

} // namespace
