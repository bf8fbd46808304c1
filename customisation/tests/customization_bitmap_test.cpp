/*
 * Tests a customisation layer on its own, from the file on disk to the palettised image a bake
 * works with. Pictures are painted in memory for the cropping tests; the load tests save them as
 * TGA files in a media folder and read them back, which runs resizing, optional cropping and the
 * palette conversion together. The cropping rule pinned by the small rectangles also explains the
 * sizes expected when load is asked to crop.
 */
#include "customisation/customization_bitmap.h"
#include "customisation/tests/customisation_test_support.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// The bounds are ordered x0, x1, y0, y1: both columns, then both rows.
struct Opaque {
    int x0, x1, y0, y1;
};

// A transparent w x h image with the given inclusive rectangles opaque red.
eRef<eBitmap> picture(int w, int h, std::initializer_list<Opaque> opaque) {
    eRef<eBitmap> image(new eBitmap(w, h, eBitmap::RGBA8));
    for (const Opaque& r : opaque)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                image->setPixel(x, y, 0xFF0000FFu);
    return image;
}

struct CropCase {
    const char* what;
    int w, h;
    std::initializer_list<Opaque> opaque;
    // Expected: stored size and corner; cut false keeps x, y as they were.
    bool cut;
    int cw, ch, x, y;
};

class CustomizationBitmap : public MediaFolderTest {
protected:
    void SetUp() override { registerCustomisationTestClasses(); }
};

TEST_F(CustomizationBitmap, CropsToTheVisiblePixelsOnFourPixelSteps) {
    // The left and top edges go down to a multiple of 4 and then one step of 4 further, but not
    // below 0; the right and bottom edges go up to the next multiple. In the first case columns
    // 20..30 become 16..31, 16 wide, and rows 5..9 become 0..11, 12 high. With nothing visible a 4
    // x 4 piece remains, for 30 x 22 at (28 - 4, 20 - 4) = (24, 16).
    const CropCase cases[] = {
        {"a block inside", 64, 64, {{20, 30, 5, 9}}, true, 16, 12, 16, 0},
        {"touching every border band", 64, 48, {{3, 3, 3, 3}, {61, 61, 45, 45}}, false, 64, 48, 0, 0},
        {"one pixel inside the bands", 64, 48, {{4, 4, 4, 4}, {59, 59, 43, 43}}, true, 60, 44, 0, 0},
        {"fully transparent", 30, 22, {}, true, 4, 4, 24, 16},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.what);
        eRef<eCustomizationBitmap> layer(new eCustomizationBitmap);
        // 7 and 9 are not multiples of 4, so an untouched corner can be told from a computed one.
        // A cut replaces them and does not add to them: the first case expects 16, not 23.
        layer->_x = 7;
        layer->_y = 9;
        layer->_image = picture(c.w, c.h, c.opaque);
        layer->_image->setName(eString("layer.tga"));
        layer->_secondaryImage = picture(c.w, c.h, c.opaque);
        layer->cropToContent();
        EXPECT_EQ(layer->_width, c.w);
        EXPECT_EQ(layer->_height, c.h);
        EXPECT_EQ(layer->_image->getWidth(), c.cw);
        EXPECT_EQ(layer->_image->getHeight(), c.ch);
        EXPECT_EQ(layer->_image->getName(), "layer.tga");
        EXPECT_EQ(layer->_secondaryImage->getWidth(), c.cw);
        EXPECT_EQ(layer->_secondaryImage->getHeight(), c.ch);
        EXPECT_EQ(layer->_x, c.cut ? c.x : 7);
        EXPECT_EQ(layer->_y, c.cut ? c.y : 9);
    }
}

TEST_F(CustomizationBitmap, TheCutKeepsThePixelsInPlace) {
    eRef<eCustomizationBitmap> layer(new eCustomizationBitmap);
    layer->_image = picture(64, 64, {{20, 30, 5, 9}});
    layer->_image->setPixel(25, 7, 0xFF00FF00u);
    layer->cropToContent();
    // Stored pixel (x, y) is full-layer pixel (x + 16, y + 0).
    EXPECT_EQ(layer->_image->getPixel(9, 7, false, false), 0xFF00FF00u);
    // This is the rectangle's first pixel, (20, 5) in the full layer. The next two checks look
    // just left of the rectangle and just below it.
    EXPECT_EQ(layer->_image->getPixel(4, 5, false, false), 0xFF0000FFu);
    EXPECT_EQ(layer->_image->getPixel(3, 5, false, false) >> 24, 0u);
    EXPECT_EQ(layer->_image->getPixel(4, 10, false, false) >> 24, 0u);
}

TEST_F(CustomizationBitmap, ThePaletteBecomesHueSaturationValue) {
    struct Entry {
        std::uint8_t rgba[4];
        std::uint8_t hsva[4];
    };
    // Hue runs from 0 to 255 and is cut off, not rounded: 255, 0, 1 lies at 254.8 and gives 254.
    // For 200, 100, 50 the hue is 20 / 360 * 255 = 14, the saturation 150 / 200 * 255 = 191 and
    // the value the largest channel, 200. Grey and black get hue and saturation 0; alpha passes
    // through.
    const Entry entries[] = {
        {{255, 0, 0, 77}, {0, 255, 255, 77}},       {{0, 255, 0, 255}, {85, 255, 255, 255}},
        {{0, 0, 255, 0}, {170, 255, 255, 0}},       {{128, 128, 128, 255}, {0, 0, 128, 255}},
        {{255, 0, 1, 255}, {254, 255, 255, 255}},   {{0, 0, 0, 9}, {0, 0, 0, 9}},
        {{200, 100, 50, 255}, {14, 191, 200, 255}},
    };
    eBitmap bitmap(4, 4, eBitmap::PAL8_RGBA8);
    int i = 0;
    for (const Entry& e : entries)
        std::memcpy(bitmap.getPalette() + 4 * i++, e.rgba, 4);
    paletteToHsv(bitmap);
    i = 0;
    for (const Entry& e : entries) {
        const std::uint8_t* got = bitmap.getPalette() + 4 * i++;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(got[k]), int(e.hsva[k])) << "entry " << i - 1 << " byte " << k;
    }
}

TEST_F(CustomizationBitmap, SecondaryImagesAreNamedWithSaBeforeTheExtension) {
    EXPECT_EQ(secondaryImagePath(eString("a\\_customization\\coat.tga")), "a\\_customization\\coat_sa.tga");
    // The dots in the folder and within the name show that the last dot is the one that counts.
    EXPECT_EQ(secondaryImagePath(eString("a.b\\coat.x.tga")), "a.b\\coat.x_sa.tga");
}

class LayerLoad : public CustomizationBitmap {
protected:
    // A w x h layer "coat.tga" of asset folder "horse", opaque in columns 2..5, and its companion.
    void putLayer(int w, int h) {
        for (const char* name : {"coat.tga", "coat_sa.tga"}) {
            std::string path = "horse/_customization/" + std::string(name);
            put(path, std::string());
            tgaSave(pathOf(path).c_str(), *picture(w, h, {{2, 5, 0, h - 1}}));
        }
    }
};

TEST_F(LayerLoad, LoadsResizesAndPalettisesTheLayer) {
    struct Case {
        bool halfSize;
        int w, h;
    };
    putLayer(10, 40);
    // Width 10 becomes 16 in both cases while the height halves from 40 to 20, so the half-size
    // width is not simply half of the full-size one.
    for (Case c : {Case{false, 16, 40}, Case{true, 16, 20}}) {
        SCOPED_TRACE(c.halfSize);
        eRef<eCustomizationBitmap> layer = item<eCustomizationBitmap>("coat.tga", 1);
        layer->_hasSecondary = true;
        std::string out = stdoutOf([&] { layer->load(eString("horse"), c.halfSize, false); });
        EXPECT_TRUE(contains(out, " Load bitmap from disk horse\\_customization\\coat.tga\n")) << out;
        ASSERT_TRUE(layer->_image);
        EXPECT_EQ(layer->_image->getWidth(), c.w);
        EXPECT_EQ(layer->_image->getHeight(), c.h);
        EXPECT_EQ(layer->_image->getFormat(), eBitmap::PAL8_RGBA8);
        ASSERT_TRUE(layer->_secondaryImage);
        EXPECT_EQ(layer->_secondaryImage->getWidth(), c.w);
        EXPECT_GT(layer->_imageTime, 0);
        EXPECT_GT(layer->_secondaryTime, 0);
        // Red is hue 0, full saturation and value in the rewritten palette.
        const std::uint8_t* palette = layer->_image->getPalette();
        // Red may land at any index when the picture is reduced to 256 colours, so the whole
        // palette is searched.
        bool red = false;
        for (int i = 0; i < 256 && !red; ++i)
            red = palette[4 * i] == 0 && palette[4 * i + 1] == 255 && palette[4 * i + 2] == 255 &&
                  palette[4 * i + 3] == 255;
        EXPECT_TRUE(red);
    }
}

TEST_F(LayerLoad, CropsWhenAsked) {
    putLayer(64, 32);
    eRef<eCustomizationBitmap> layer = item<eCustomizationBitmap>("coat.tga", 1);
    layer->_hasSecondary = true;
    stdoutOf([&] { layer->load(eString("horse"), false, true); });
    ASSERT_TRUE(layer->_image);
    // _width and _height keep the full layer size while the images shrink: the opaque columns 2..5
    // widen to 0..7, 8 pixels, and the rows are opaque from end to end, so 32 stays.
    EXPECT_EQ(layer->_width, 64);
    EXPECT_EQ(layer->_height, 32);
    EXPECT_EQ(layer->_image->getWidth(), 8);
    EXPECT_EQ(layer->_image->getHeight(), 32);
    EXPECT_EQ(layer->_image->getFormat(), eBitmap::PAL8_RGBA8);
    EXPECT_EQ(layer->_secondaryImage->getWidth(), 8);
    EXPECT_EQ(layer->_secondaryImage->getFormat(), eBitmap::PAL8_RGBA8);
}

TEST_F(LayerLoad, AMissingFileLeavesTheLayerWithoutImage) {
    eRef<eCustomizationBitmap> layer = item<eCustomizationBitmap>("gone.tga", 1);
    // An image from before has to be dropped when loading fails, or the layer would go on showing
    // outdated pixels. The error is continuable: load returns and leaves the time at 0.
    layer->_image = new eBitmap(4, 4, eBitmap::RGBA8);
    std::string errors = stderrOf([&] { stdoutOf([&] { layer->load(eString("horse"), false, false); }); });
    EXPECT_FALSE(layer->_image);
    EXPECT_TRUE(contains(errors, "Unable to _stat file <horse\\_customization\\gone.tga>.")) << errors;
    EXPECT_TRUE(contains(errors, "Continuable Error")) << errors;
    EXPECT_TRUE(contains(errors, "gone.tga")) << errors;
    EXPECT_EQ(layer->_imageTime, 0);
}

} // namespace
