/*
 * Checks what eBitmap::load makes of a name under different material settings, and how colour
 * adjustment works on the pixels. The fixture writes small pictures, DDS files and built archives
 * under the remote folder; a test then puts settings in force with ScopedMaterialSettings, loads
 * by name and compares format, size and pixels. The settings have to be in place before the load,
 * since they decide which file is read and how its pixels are treated. The colour test at the end
 * needs no files and calls adjustColours directly.
 */
#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/tests/material_test_support.h"
#include "engine/material/texture.h"
#include "io/resource_cache.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <filesystem>

namespace {

// Packs red into the lowest byte and alpha into the highest, so rgba(1, 2, 3, 255) is 0xFF030201.
// Arguments must lie in 0..255, or they spill into the neighbouring channels.
constexpr std::uint32_t rgba(int r, int g, int b, int a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

class BitmapLoading : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        installArchiveFileAccess();
        registerMaterialClasses();
    }
    void TearDown() override {
        theFactory.clear();
        FileLayerTest::TearDown();
    }

    // A picture of one colour written under the media fallback folder in a format of its own.
    void putPicture(const std::string& name, int width, int height, std::int32_t format,
                    std::uint32_t colour) {
        eRef<eBitmap> bitmap = new eBitmap(width, height, format);
        bitmap->clear(colour);
        std::string path = root + "/remote/" + name;
        // The savers get a plain path instead of going through put, so the folder is made here
        // first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (name.ends_with(".bmp"))
            bmpSaveFile(path.c_str(), *bitmap);
        else
            tgaSave(path.c_str(), *bitmap);
    }

    // Writes the smallest DXT1 file: a 128-byte header with height and width 4 and the
    // four-character code flag set, then the 8 bytes of a single 4 x 4 block.
    void putDds(const std::string& name) {
        Bytes dds(128 + 8);
        std::memcpy(dds.data(), "DDS ", 4);
        dds[12] = dds[16] = 4;
        dds[80] = 4;
        std::memcpy(dds.data() + 84, "DXT1", 4);
        put("remote/" + name, dds);
    }

    void putBuilt(const std::string& name, eObject* root) { put("remote/" + name, archiveBytes(root, 170)); }
};

TEST_F(BitmapLoading, BuiltBitmapsAreReadByTarget) {
    // No tex/a.tga is ever written, so loading that name can succeed only if another file is read
    // in its place.
    putDds("tex/a.dds");
    putPicture("tex/b.tga", 2, 2, eBitmap::RGBX8, rgba(1, 2, 3, 255));
    put("remote/tex/list.ifl", "a.tga\n");
    // This colour differs from that of tex/b.tga, so a matching pixel proves that the archive was
    // read.
    eRef<eBitmap> built = new eBitmap(2, 2, eBitmap::RGBX8);
    built->clear(rgba(7, 8, 9, 255));
    putBuilt("tex/a.ebt_ps2", built);
    putBuilt("tex/a.ebb", built);
    putBuilt("tex/a.ebt", built);

    struct Case {
        const char* what;
        eMaterialSettings settings;
        const char* name;
        std::int32_t format;
    };
    eMaterialSettings pc{.useBuiltBitmaps = true};
    eMaterialSettings xbox{.xbox = true, .useBuiltBitmaps = true};
    eMaterialSettings ps2{.ps2 = true, .useBuiltBitmaps = true};
    eMaterialSettings wii{.wii = true, .useBuiltBitmaps = true};
    for (const Case& c :
         {Case{"PC: a .tga name reads the .dds", pc, "tex/a.tga", eBitmap::FILE_IMAGE},
          Case{"Xbox: likewise", xbox, "tex/A.TGA", eBitmap::FILE_IMAGE},
          Case{"PS2: the .ebt_ps2 archive", ps2, "tex/a.tga", eBitmap::RGBX8},
          Case{"Wii: the .ebb archive", wii, "tex/a.bmp", eBitmap::RGBX8},
          Case{"without -useeb the file itself", eMaterialSettings{}, "tex/b.tga", eBitmap::RGBX8}}) {
        ScopedMaterialSettings settings(c.settings);
        eRef<eBitmap> bitmap = eBitmap::load(c.name);
        EXPECT_EQ(bitmap->getFormat(), c.format) << c.what;
        // The pixel is compared for built archives alone: the .dds stays a file image, and
        // tex/b.tga has a colour of its own.
        if (c.format == eBitmap::RGBX8 && c.settings.useBuiltBitmaps) {
            EXPECT_EQ(bitmap->getPixel(1, 1, false, false), rgba(7, 8, 9, 255)) << c.what;
        }
    }
    // An image list keeps its own treatment under built bitmaps: the .ifl name still yields an
    // eIflBitmap.
    for (eMaterialSettings s : {pc, wii}) {
        ScopedMaterialSettings settings(s);
        EXPECT_TRUE(eBitmap::load("tex/list.ifl")->isKindOf(&eIflBitmap::typeInfo));
    }

    setErrorfQuiet(true);
    ScopedMaterialSettings settings(wii);
    EXPECT_EQ(fatalMessage([] { eBitmap::load("photo.png"); }),
              "eBitmap::load: invalid bitmap name \"photo.png\".");
    eRef<eTexture> notABitmap = new eTexture(nullptr);
    // Just an .ebt is written for this name and the message must name it, so the Wii settings turn
    // to the .ebt where there is no .ebb. The archive holds a texture, which is an object of the
    // wrong class.
    putBuilt("tex/c.ebt", notABitmap);
    EXPECT_EQ(fatalMessage([] { eBitmap::load("tex/c.tga"); }),
              "tex/c.ebt: a built bitmap archive holds no bitmap.");
}

TEST_F(BitmapLoading, TheNameDecidesTheTreatment) {
    // A hue of 120 degrees turns pure red into pure green, so a picture that is still red was left
    // unadjusted.
    ScopedMaterialSettings settings(eMaterialSettings{}, {{"hue", "120"}});
    const std::uint32_t red = rgba(255, 0, 0, 255);
    struct Case {
        const char* name;
        std::int32_t format;
        std::uint32_t colour;
        std::int32_t expectedFormat;
        std::uint32_t expected;
    };
    // The suffix before the extension decides, and bump_nm shows that its case does not matter.
    // For the shadow mask the mean of 30, 60 and 90 is 60, which gives alpha 255 - 60 = 195.
    for (const Case& c :
         {Case{"plain.tga", eBitmap::RGBX8, red, eBitmap::RGBX8, rgba(0, 255, 0, 255)},
          Case{"lit_LM.tga", eBitmap::RGBX8, red, eBitmap::RGBX8, red},
          Case{"bump_nm.TGA", eBitmap::RGBX8, red, eBitmap::RGBX8, red},
          Case{"mask_OP.bmp", eBitmap::RGB8, red, eBitmap::RGBX8, red},
          // A shadow mask: black, alpha 255 - mean(R, G, B); never colour-adjusted.
          Case{"shade_SM.bmp", eBitmap::RGB8, rgba(30, 60, 90, 255), eBitmap::RGBA8, rgba(0, 0, 0, 195)},
          // One with an alpha channel of its own is left alone.
          Case{"soft_SM.tga", eBitmap::RGBA8, rgba(30, 60, 90, 40), eBitmap::RGBA8, rgba(30, 60, 90, 40)}}) {
        putPicture(c.name, 4, 4, c.format, c.colour);
        eRef<eBitmap> bitmap = eBitmap::load(c.name);
        EXPECT_EQ(bitmap->getFormat(), c.expectedFormat) << c.name;
        EXPECT_EQ(bitmap->getPixel(0, 1, false, false), c.expected) << c.name;
    }
}

TEST_F(BitmapLoading, LowQualityTexturesHalveLargePictures) {
    ScopedMaterialSettings settings(eMaterialSettings{.lowQualityTextures = true});
    struct Case {
        int width, height;
        std::int32_t format;
        int expectedWidth, expectedHeight;
    };
    // One halving is made, not as many as would reach a limit: 512 x 128 becomes 256 x 64. A
    // longer side of 128 is left alone while 256 is halved, even when the other side is just 16.
    // The paletted picture keeps its size.
    for (const Case& c :
         {Case{512, 128, eBitmap::RGBX8, 256, 64}, Case{128, 128, eBitmap::RGBX8, 128, 128},
          Case{16, 256, eBitmap::RGBA8, 8, 128}, Case{256, 256, eBitmap::PAL8_RGBX8, 256, 256}}) {
        std::string name = "big" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                           std::to_string(c.format) + ".tga";
        putPicture(name, c.width, c.height, c.format, rgba(9, 9, 9, 255));
        eRef<eBitmap> bitmap = eBitmap::load(name.c_str());
        EXPECT_EQ(bitmap->getWidth(), c.expectedWidth) << name;
        EXPECT_EQ(bitmap->getHeight(), c.expectedHeight) << name;
        // The rows must be packed to the new width too, not left at their old distance.
        EXPECT_EQ(bitmap->getStorageWidth(), c.expectedWidth) << name;
    }
}

TEST(BitmapColours, SettingsScaleTurnAndShift) {
    struct Case {
        const char* what;
        float brightness, saturation, hue, r, g, b;
        std::uint32_t expected;
    };
    const std::uint32_t colour = rgba(200, 100, 50, 77);
    // Brightness scales the largest channel and clamps it with the ratios kept: 200 doubled stops
    // at 255, so 100 becomes 127 and 50 becomes 63. Saturation 0 raises all channels to the
    // largest, 200. Offsets are fractions of 255, so 200 + 127 clamps to 255 and 100 - 255 to 0.
    for (const Case& c : {Case{"neutral", 1, 1, -1, 0, 0, 0, colour},
                          Case{"half as bright", 0.5f, 1, -1, 0, 0, 0, rgba(100, 50, 25, 77)},
                          Case{"grey", 1, 0, -1, 0, 0, 0, rgba(200, 200, 200, 77)},
                          Case{"brightness saturates", 2, 1, -1, 0, 0, 0, rgba(255, 127, 63, 77)},
                          Case{"a full turn", 1, 1, 360, 0, 0, 0, colour},
                          Case{"offsets clamp", 1, 1, -1, 0.5f, -1, 0, rgba(255, 0, 50, 77)}}) {
        eRef<eBitmap> bitmap = new eBitmap(1, 1, eBitmap::RGBA8);
        bitmap->clear(colour);
        bitmap->adjustColours(c.brightness, c.saturation, c.hue, c.r, c.g, c.b);
        std::uint32_t got = bitmap->getPixel(0, 0, false, false);
        // Channels are compared one by one with a tolerance of 1, because results such as 127.5
        // may round either way.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 1) << c.what;
    }
    eRef<eBitmap> paletted = new eBitmap(1, 1, eBitmap::PAL8_RGBX8);
    paletted->clear(colour);
    paletted->adjustColours(0.5f, 1, -1, 0, 0, 0);
    // Clearing a paletted bitmap fills the palette and sets the pixels to index 0. Entry 200 is
    // used by no pixel, so its change shows that the palette itself is adjusted.
    const std::uint8_t* entry = paletted->getPalette() + 4 * 200;
    EXPECT_NEAR(entry[0], 100, 1);
    EXPECT_NEAR(entry[2], 25, 1);
    EXPECT_EQ(entry[3], 77);

    setErrorfQuiet(true);
    eRef<eBitmap> dxt = new eBitmap(4, 4, eBitmap::DXT1);
    EXPECT_EQ(fatalMessage([&] { dxt->adjustColours(0.5f, 1, -1, 0, 0, 0); }),
              "Bitmap format not supported - 78");
    // Neutral settings must return without the fatal error, even for a format that cannot be
    // adjusted.
    dxt->adjustColours(1, 1, -1, 0, 0, 0);
}

} // namespace
