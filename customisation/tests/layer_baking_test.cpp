/*
 * Checks the pixel arithmetic of baking against worked values: lookup tables, colour factors,
 * compositing at full and half size, the mip chain and its DXT1 compression. Layers are palette
 * images in hue, saturation, value and alpha; their factors pick table entries that turn them into
 * RGBA, which is then written or blended into a work image. The first layer replaces colour and
 * alpha, later ones blend over it. Most expected numbers come from integer shifts, so rounding
 * down is part of what is pinned.
 */
#include "customisation/customization_bitmap.h"
#include "customisation/layer_baking.h"
#include "customisation/tests/customisation_test_support.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <vector>

namespace {

using namespace layer_baking;

struct Hsva {
    std::uint8_t h, s, v, a;
};

// A layer of w x h pixels whose every pixel is palette entry 0 = colour, placed at (x, y).
struct LayerFixture {
    eRef<eCustomizationBitmap> item;
    CustomisationLayer layer;

    // The layer holds plain pointers into the item's image, so the fixture must outlive any copy
    // of the layer. Later calls of setEntry() and setIndex() show through such copies, as they
    // write to that same image. The factors start neutral.
    LayerFixture(int w, int h, Hsva colour, int x = 0, int y = 0, int blendMode = 0) {
        item = new eCustomizationBitmap;
        item->_x = x;
        item->_y = y;
        item->_blendMode = blendMode;
        item->_image = new eBitmap(w, h, eBitmap::PAL8_RGBA8);
        setEntry(0, colour);
        layer.bitmapItem = item.get();
        layer.bitmap = item->_image.get();
        layer.pixels = item->_image->getPixels();
        setFactors(layer, nullptr);
    }
    void setEntry(int index, Hsva colour) {
        // Palette entries are four bytes each, stored here in the order hue, saturation, value,
        // alpha, although the bitmap format is called RGBA.
        std::uint8_t* e = item->_image->getPalette() + 4 * index;
        e[0] = colour.h, e[1] = colour.s, e[2] = colour.v, e[3] = colour.a;
    }
    void setIndex(int x, int y, int index) {
        item->_image->getPixels()[y * item->_image->getWidth() + x] = std::uint8_t(index);
    }
};

const Hsva RED = {0, 255, 255, 255};

eRef<eBitmap> workImage(int w, int h, std::uint32_t fill) {
    eRef<eBitmap> work(new eBitmap(w, h, eBitmap::RGBA8));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            work->setPixel(x, y, fill);
    return work;
}

std::uint32_t pixel(const eBitmap& work, int x, int y) {
    return work.getPixel(x, y, false, false);
}

// Red is the lowest byte and alpha the highest.
constexpr std::uint32_t rgba(int r, int g, int b, int a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

TEST(LayerBakingTables, HoldTheirDefiningValues) {
    const std::uint8_t* scale = scaleTable();
    // The entries fit row * column / 8, rounded down and capped at 255: 31 * 63 / 8 = 244.125
    // gives 244, and 63 * 32 / 8 = 252. On row 63 the cap begins at column 33, where the product
    // would be 259.
    EXPECT_EQ(scale[31 * SCALE_COLUMNS + 63], 244);
    EXPECT_EQ(scale[31 * SCALE_COLUMNS + 8], 31);
    EXPECT_EQ(scale[63 * SCALE_COLUMNS + 32], 252);
    for (int i = 33; i < SCALE_COLUMNS; ++i)
        EXPECT_EQ(scale[63 * SCALE_COLUMNS + i], 255) << i;
    EXPECT_EQ(scale[0 * SCALE_COLUMNS + 63], 0);

    const std::uint32_t* hsv = hsvTable();
    // Rows are saturation and columns hue. The weaker channels fit 255 - 2 * row: 127 on row 64,
    // 11 on row 122, 1 on row 127. Row 0 is white at any hue, and alpha stays 0 for the caller to
    // fill in. Column 64 is cyan, half way round, so the circle has 128 columns.
    EXPECT_EQ(hsv[0 * HSV_COLUMNS + 77], rgba(255, 255, 255, 0));
    EXPECT_EQ(hsv[64 * HSV_COLUMNS + 0], rgba(255, 127, 127, 0));
    EXPECT_EQ(hsv[122 * HSV_COLUMNS + 0], rgba(255, 11, 11, 0));
    EXPECT_EQ(hsv[127 * HSV_COLUMNS + 64], rgba(1, 255, 255, 0));
}

TEST(LayerBakingFactors, ComeFromTheColourChangeAndStayInTheTables) {
    registerCustomisationTestClasses();
    struct Case {
        float hue, lightness, saturation;
        int hueShift, lightnessFactor, saturationFactor;
    };
    // Hue fits degrees * 255 / 360 cut to an integer and wrapped to a byte: 720 gives 510, which
    // wraps to 254, and -10 gives -7, which wraps to 249. The percentages fit p * 127 / 200: 150
    // gives 95.25, so 95.
    const Case cases[] = {
        {0, 100, 100, 0, 63, 63},
        {360, 200, 0, 255, 127, 0},
        {180, 50, 150, 127, 31, 95},
        {720, 100, 100, 254, 63, 63},
        {-10, 100, 100, 249, 63, 63},
        // Outside 0..200 percent the factor is clamped rather than leaving the table.
        {0, 250, 300, 0, 127, 127},
        {0, -20, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.lightness << " " << c.saturation);
        eRef<eCustomizationHLS> hls(new eCustomizationHLS);
        hls->_hue = c.hue;
        hls->_lightness = c.lightness;
        hls->_saturation = c.saturation;
        CustomisationLayer layer;
        setFactors(layer, hls.get());
        EXPECT_EQ(layer.hueShift, c.hueShift);
        EXPECT_EQ(layer.lightness, c.lightnessFactor);
        EXPECT_EQ(layer.saturation, c.saturationFactor);
    }
    CustomisationLayer neutral;
    // A leftover shift is put in first, so the 0 below shows that a null colour change resets the
    // layer and does not merely leave it alone.
    neutral.hueShift = 9;
    setFactors(neutral, nullptr);
    EXPECT_EQ(neutral.hueShift, 0);
    EXPECT_EQ(neutral.lightness, 63);
}

class LayerBaking : public FatalReportTest {
protected:
    void SetUp() override { registerCustomisationTestClasses(); }
};

TEST_F(LayerBaking, TheFirstLayerSetsColourAndAlpha) {
    LayerFixture red(4, 4, RED);
    eRef<eBitmap> work = workImage(4, 4, rgba(9, 9, 9, 9));
    compositeLayers(*work, &red.layer, 1, 0);
    // Red is not quite pure: a full byte at the neutral factor scales to 244, the hue table then
    // gives 255 and 11, and multiplying by 244 / 256 leaves 243 and 10. The old 9s vanish, alpha
    // included.
    EXPECT_EQ(pixel(*work, 3, 3), rgba(243, 10, 10, 255));

    // Lightness 200 doubles the level up to the cap; hue 120 degrees turns red green.
    red.layer.lightness = 127;
    red.setEntry(0, {0, 255, 128, 77});
    compositeLayers(*work, &red.layer, 1, 0);
    // Level 128 at factor 127 matches table entry 252, and 255 * 252 >> 8 = 251. Alpha is the
    // layer's own 77, untouched by lightness.
    EXPECT_EQ(pixel(*work, 0, 0), rgba(251, 10, 10, 77));
    red.layer.lightness = 63;
    red.layer.hueShift = 85;
    red.setEntry(0, RED);
    compositeLayers(*work, &red.layer, 1, 0);
    // With 128 hue columns a shift of 85 lands on column 42, slightly short of 120 degrees, so a
    // little more red (18) than blue (10) remains.
    EXPECT_EQ(pixel(*work, 0, 0), rgba(18, 243, 10, 255));
}

TEST_F(LayerBaking, LaterLayersBlendNormallyOrMultiply) {
    struct Case {
        const char* what;
        Hsva colour;
        int blendMode;
        std::uint32_t under;
        std::uint32_t expected;
    };
    const std::uint32_t white = rgba(255, 255, 255, 200), black = rgba(0, 0, 0, 200),
                        grey = rgba(100, 100, 100, 50);
    // Normal blending is (source * a + under * (255 - a)) >> 8, so even an opaque layer loses a
    // step: 243 * 255 >> 8 = 242. Alpha up to 8 is skipped and 9 is the first to blend. The work
    // image keeps its own alpha in all cases.
    const Case cases[] = {
        {"opaque normal", RED, 0, grey, rgba(242, 9, 9, 50)},
        {"half alpha",
         {0, 255, 255, 128},
         0,
         grey,
         rgba((243 * 128 + 100 * 127) >> 8, (10 * 128 + 100 * 127) >> 8, (10 * 128 + 100 * 127) >> 8, 50)},
        {"alpha 8 leaves it", {0, 255, 255, 8}, 0, grey, grey},
        {"alpha 9 blends",
         {0, 255, 255, 9},
         0,
         grey,
         rgba((243 * 9 + 100 * 246) >> 8, (10 * 9 + 100 * 246) >> 8, (10 * 9 + 100 * 246) >> 8, 50)},
        {"multiply over white", RED, 1, white, rgba(242, 9, 9, 200)},
        {"multiply over black", RED, 1, black, black},
        {"faint multiply leaves it", {0, 255, 255, 3}, 1, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerFixture base(4, 4, {0, 0, 0, 0});
        LayerFixture top(4, 4, c.colour, 0, 0, c.blendMode);
        CustomisationLayer layers[] = {base.layer, top.layer};
        eRef<eBitmap> work = workImage(4, 4, c.under);
        // Two layers, starting at index 1: the base is passed over and the work image keeps the
        // colour under test. Started at 0, the base would overwrite it as a first layer does.
        compositeLayers(*work, layers, 2, 1);
        EXPECT_EQ(pixel(*work, 2, 1), c.expected);
    }
}

TEST_F(LayerBaking, PlacesLayersAndSkipsThoseThatDoNotFit) {
    struct Case {
        const char* what;
        int w, h, x, y;
        bool drawn;
    };
    // The image is 8 x 8, so a 4 x 4 patch fits up to position 4. At 5 it would end at 9, and the
    // whole patch is dropped, not clipped, which is why the count below is either 16 or 0.
    const Case cases[] = {
        {"at the far corner", 4, 4, 4, 4, true}, {"one too far right", 4, 4, 5, 0, false},
        {"one too far down", 4, 4, 0, 5, false}, {"left of the image", 4, 4, -1, 0, false},
        {"above the image", 4, 4, 0, -4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerFixture base(8, 8, {0, 0, 0, 0});
        LayerFixture patch(c.w, c.h, RED, c.x, c.y);
        CustomisationLayer layers[] = {base.layer, patch.layer};
        eRef<eBitmap> work = workImage(8, 8, rgba(0, 0, 0, 255));
        compositeLayers(*work, layers, 2, 1);
        int inside = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                inside += pixel(*work, x, y) != rgba(0, 0, 0, 255);
        EXPECT_EQ(inside, c.drawn ? c.w * c.h : 0);
        if (c.drawn) {
            EXPECT_EQ(pixel(*work, c.x, c.y), rgba(242, 9, 9, 255));
        }
    }
}

TEST_F(LayerBaking, ASecondaryImageCutsAlphaOnlyWhenItMatchesTheLayer) {
    for (int secondarySize : {4, 8}) {
        SCOPED_TRACE(secondarySize);
        LayerFixture base(4, 4, {0, 0, 0, 0});
        // The layer's own alpha is 0, so it adds no colour and any change comes from the secondary
        // image.
        LayerFixture top(4, 4, {0, 255, 255, 0});
        top.item->_hasSecondary = true;
        top.item->_secondaryImage = new eBitmap(secondarySize, secondarySize, eBitmap::PAL8_RGBA8);
        std::uint8_t* palette = top.item->_secondaryImage->getPalette();
        palette[3] = 255;
        palette[4 + 3] = 99;
        // Index 1 is the pixel (1, 0) for both sizes. Its alpha of 99 cuts the work image to 0
        // where the sizes match, while the 255 around it leaves 180; an 8 x 8 secondary is
        // ignored.
        top.item->_secondaryImage->getPixels()[1] = 1;
        CustomisationLayer layers[] = {base.layer, top.layer};
        eRef<eBitmap> work = workImage(4, 4, rgba(50, 50, 50, 180));
        compositeLayers(*work, layers, 2, 1);
        EXPECT_EQ(pixel(*work, 1, 0), rgba(50, 50, 50, secondarySize == 4 ? 0 : 180));
        EXPECT_EQ(pixel(*work, 0, 0), rgba(50, 50, 50, 180));
    }
}

TEST_F(LayerBaking, HalfSizeAveragesBlocksAndWalksTheHue) {
    // Block hues 10 (lower left), 250 (upper left), 30 (lower right), 0 (upper right): the walk
    // gives 2, then 16, then 8.
    LayerFixture block(2, 2, {250, 255, 255, 255});
    block.setEntry(1, {10, 251, 255, 255});
    block.setEntry(2, {30, 255, 251, 255});
    block.setEntry(3, {0, 255, 255, 251});
    block.setIndex(0, 1, 1);
    block.setIndex(1, 1, 2);
    block.setIndex(1, 0, 3);
    eRef<eBitmap> half = workImage(1, 1, 0);
    compositeLayersHalf(*half, &block.layer, 1, 0);

    LayerFixture peer(1, 1, {8, 254, 254, 254});
    eRef<eBitmap> full = workImage(1, 1, 0);
    compositeLayers(*full, &peer.layer, 1, 0);
    EXPECT_EQ(pixel(*half, 0, 0), pixel(*full, 0, 0));
    // Rules out that both images match merely because neither was drawn.
    EXPECT_NE(pixel(*half, 0, 0) & 0xFFFFFF, 0u);
}

TEST_F(LayerBaking, HalfSizeBlendsFaintLayersNormallyAndHalvesPositions) {
    LayerFixture base(8, 8, {0, 0, 0, 0});
    // Alpha 6 would be skipped at full size, but the half-size path still blends it. Over 100 it
    // gives 102 for red and 97 for the others.
    LayerFixture faint(4, 4, {0, 255, 255, 6}, 4, 2, 1);
    CustomisationLayer layers[] = {base.layer, faint.layer};
    eRef<eBitmap> work = workImage(4, 4, rgba(100, 100, 100, 255));
    compositeLayersHalf(*work, layers, 2, 1);
    // A faint multiply layer falls back to a normal blend of alpha 6, at (2, 1) over 2 x 2 pixels.
    const std::uint32_t blended =
        rgba((243 * 6 + 100 * 249) >> 8, (10 * 6 + 100 * 249) >> 8, (10 * 6 + 100 * 249) >> 8, 255);
    EXPECT_EQ(pixel(*work, 2, 1), blended);
    EXPECT_EQ(pixel(*work, 3, 2), blended);
    EXPECT_EQ(pixel(*work, 1, 1), rgba(100, 100, 100, 255));
    EXPECT_EQ(pixel(*work, 2, 3), rgba(100, 100, 100, 255));
}

TEST(LayerBakingMips, CountsLevelsDownToSixteen) {
    struct Case {
        int w, h, levels, bytes;
    };
    // A level is added while both sides are above 16: 17 x 17 still gets one, of 8 x 8 since
    // halving rounds down, while 16 x 512 gets none. The byte count covers the added levels
    // without the full-size image.
    const Case cases[] = {
        {512, 512, 5, 4 * (256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16)},
        {64, 32, 1, 32 * 16 * 4},
        {16, 512, 0, 0},
        {17, 17, 1, 8 * 8 * 4},
        // 17 x 9 x 4 = 612 bytes, rounded up to 640.
        {34, 18, 1, 640},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mipLevelCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(mipChainBytes(c.w, c.h, c.levels), c.bytes) << c.w << "x" << c.h;
    }
}

TEST(LayerBakingMips, EachLevelAveragesTwoByTwoBlocksOfTheOneBefore) {
    const int w = 64, h = 32;
    const int levels = mipLevelCount(w, h);
    // One buffer holds the full image followed directly by its smaller levels, the layout
    // buildMipChain() fills in place.
    std::vector<std::uint8_t> chain(std::size_t(w) * h * 4 + std::size_t(mipChainBytes(w, h, levels)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                chain[(std::size_t(y) * w + x) * 4 + k] = std::uint8_t((x + y) % 2 ? 200 : 1 + k);
    buildMipChain(chain.data(), w, h, levels);
    const std::uint8_t* level1 = chain.data() + std::size_t(w) * h * 4;
    EXPECT_EQ(level1[0], (200 + 200 + 1 + 1) >> 2);
    EXPECT_EQ(level1[3], (200 + 200 + 4 + 4) >> 2);
    EXPECT_EQ(level1[(std::size_t(15) * 32 + 31) * 4 + 2], (200 + 200 + 3 + 3) >> 2);
}

TEST_F(LayerBaking, CompressesEveryLevelAsSquishDoesPerLevel) {
    const int w = 64, h = 64;
    const int levels = mipLevelCount(w, h);
    std::vector<std::uint8_t> chain(std::size_t(w) * h * 4 + std::size_t(mipChainBytes(w, h, levels)));
    for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i)
        chain[i] = std::uint8_t(i * 7 % 251);
    buildMipChain(chain.data(), w, h, levels);

    int blockBytes = 0;
    for (int level = 0, lw = w, lh = h; level <= levels; ++level, lw /= 2, lh /= 2)
        blockBytes += lw * lh / 2;
    eRef<eBitmap> target(new eBitmap(w, h, new std::uint8_t[std::size_t(blockBytes) + 32](), eBitmap::DXT1));
    target->setMipLevels(levels, blockBytes - w * h / 2);
    compressMipChain(*target, chain.data());
    // Every bit is set, so the whole bitmap counts as changed after compression.
    EXPECT_EQ(target->getDirtyMask(), 0xFFFFFFFFu);

    const std::uint8_t* source = chain.data();
    const std::uint8_t* blocks = target->getPixels();
    for (int level = 0, lw = w, lh = h; level <= levels; ++level, lw /= 2, lh /= 2) {
        std::vector<std::uint8_t> expected(std::size_t(lw) * lh / 2);
        // Compresses each level on its own with the same flags and metric, so the blocks must
        // match byte for byte. The two pointers then advance at different rates, four bytes per
        // pixel in the source and half a byte in the blocks.
        squish::CompressImage(source, lw, lh, expected.data(), squish::kDxt1 | squish::kColourRangeFit,
                              perceptualMetric());
        EXPECT_EQ(std::memcmp(blocks, expected.data(), expected.size()), 0) << "level " << level;
        source += std::size_t(lw) * lh * 4;
        blocks += expected.size();
    }
}

} // namespace
