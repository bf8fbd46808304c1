#include "engine/material/bitmap.h"
#include "engine/material/tests/material_test_support.h"
#include "engine/material/texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr std::uint32_t rgba(int r, int g, int b, int a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// A 4 x 2 picture whose rows lie 8 pixels apart, as only an archive can make it: the stored
// width and height are patched in the archive of an 8 x 2 picture.
eRef<eBitmap> narrowerThanItsRows() {
    registerMaterialClasses();
    eRef<eBitmap> wide = new eBitmap(8, 2, eBitmap::RGBA8);
    for (int i = 0; i < 16; ++i)
        std::memcpy(wide->getPixels() + 4 * i, "\x01\x02\x03\x04", 4);
    std::vector<std::uint8_t> bytes = archiveBytes(wide, 177);
    // Header (12 bytes), tag and class id, then width and height.
    std::int32_t four = 4;
    std::memcpy(&bytes[20], &four, 4);
    return readArchive<eBitmap>(bytes);
}

TEST(BitmapPixels, RowsAreStorageWidthApart) {
    eRef<eBitmap> bitmap = narrowerThanItsRows();
    ASSERT_EQ(bitmap->getWidth(), 4);
    ASSERT_EQ(bitmap->getStorageWidth(), 8);
    bitmap->clearDirty();
    bitmap->setPixel(1, 1, rgba(9, 8, 7, 6));
    // Row 1 starts at pixel 8 of the memory.
    EXPECT_EQ(std::memcmp(bitmap->getPixels() + 4 * 9, "\x09\x08\x07\x06", 4), 0);
    EXPECT_EQ(std::memcmp(bitmap->getPixels() + 4 * 5, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(bitmap->getPixel(1, 1, false, false), rgba(9, 8, 7, 6));
    EXPECT_EQ(bitmap->getDirtyMask() & 1, 1u);
}

// The band of changed rows: each mark widens it to hold the new rows; marking everything or
// ending a modification covers every row, so a refresh sends the whole picture.
TEST(BitmapPixels, TheDirtyBandGrowsToHoldEveryMarkedRow) {
    eRef<eBitmap> bitmap = new eBitmap(4, 16, eBitmap::RGBA8);
    struct Mark {
        int top, bottom;
        int expectTop, expectBottom;
    };
    bitmap->clearDirty();
    for (const Mark& m : {Mark{5, 7, 5, 7}, Mark{9, 9, 5, 7}, Mark{2, 3, 2, 7}, Mark{6, 12, 2, 12}}) {
        bitmap->markRowsDirty(m.top, m.bottom);
        EXPECT_EQ(bitmap->getDirtyTop(), m.expectTop) << m.top << ".." << m.bottom;
        EXPECT_EQ(bitmap->getDirtyBottom(), m.expectBottom) << m.top << ".." << m.bottom;
        EXPECT_EQ(bitmap->getDirtyMask(), 1u);
    }
    // An empty range marks nothing.
    bitmap->clearDirty();
    bitmap->markRowsDirty(4, 4);
    EXPECT_EQ(bitmap->getDirtyMask(), 0u);
    bitmap->setPixel(0, 11, 0);
    EXPECT_EQ(bitmap->getDirtyTop(), 11);
    EXPECT_EQ(bitmap->getDirtyBottom(), 12);
    for (bool byModify : {false, true}) {
        bitmap->clearDirty();
        bitmap->markRowsDirty(3, 4);
        if (byModify) {
            bitmap->beginModify();
            bitmap->endModify();
        } else {
            bitmap->markAllDirty();
        }
        bitmap->markRowsDirty(8, 9);
        EXPECT_EQ(bitmap->getDirtyTop(), 0);
        EXPECT_GE(bitmap->getDirtyBottom(), bitmap->getHeight());
    }
}

TEST(BitmapPixels, CoordinatesWrapOrClampPerAxis) {
    eRef<eBitmap> bitmap = new eBitmap(4, 4, eBitmap::RGBA8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap->setPixel(x, y, rgba(x, y, 0, 255));
    struct Case {
        int x, y;
        bool wrapU, wrapV;
        int expectX, expectY;
    };
    for (const Case& c : {Case{5, 6, true, true, 1, 2}, Case{5, 6, false, false, 3, 3},
                          Case{-1, -2, true, false, 3, 0}, Case{4, 1, true, true, 0, 1}}) {
        EXPECT_EQ(bitmap->getPixel(c.x, c.y, c.wrapU, c.wrapV), rgba(c.expectX, c.expectY, 0, 255))
            << c.x << "," << c.y;
    }
    // u = 1.0 reads texel x = width, which wraps to 0.
    EXPECT_EQ(bitmap->getPixelUV(1.0f, 0.0f, true, true), rgba(0, 0, 0, 255));
}

TEST(BitmapPixels, EachFormatReadsAsRgba) {
    eRef<eBitmap> rgb = new eBitmap(1, 1, eBitmap::RGB8);
    rgb->setPixel(0, 0, rgba(1, 2, 3, 4));
    EXPECT_EQ(rgb->getPixel(0, 0, false, false), rgba(1, 2, 3, 255));

    eRef<eBitmap> paletted = new eBitmap(2, 1, eBitmap::PAL8_RGBX8);
    paletted->getPixels()[1] = 7;
    std::memcpy(paletted->getPalette() + 28, "\x0A\x0B\x0C\x0D", 4);
    EXPECT_EQ(paletted->getPixel(1, 0, false, false), rgba(10, 11, 12, 13));

    // A DXT1 block in three-colour mode: colour 0 (pure blue) not above colour 1 (pure red).
    eRef<eBitmap> dxt = new eBitmap(4, 4, eBitmap::DXT1);
    const std::uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0, 0, 0};
    std::memcpy(dxt->getPixels(), block, 8);
    EXPECT_EQ(dxt->getPixel(0, 0, false, false), rgba(0, 0, 255, 255));
    EXPECT_EQ(dxt->getPixel(1, 0, false, false), rgba(255, 0, 0, 255));
    EXPECT_EQ(dxt->getPixel(2, 0, false, false), rgba(127, 0, 127, 255));
    EXPECT_EQ(dxt->getPixel(3, 0, false, false), rgba(0, 0, 0, 0));
    // Four-colour mode: the thirds by integer division.
    const std::uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0};
    std::memcpy(dxt->getPixels(), four, 8);
    EXPECT_EQ(dxt->getPixel(2, 0, false, false), rgba(170, 0, 85, 255));
    EXPECT_EQ(dxt->getPixel(3, 0, false, false), rgba(85, 0, 170, 255));

    eBitmap unknown;
    unknown.setSize(2, 2);
    unknown.setFormat(77);
    EXPECT_EQ(unknown.getPixel(0, 0, false, false), 0xFFFFFFFFu);
}

TEST(BitmapPixels, ClearFillsByFormat) {
    eRef<eBitmap> x8 = new eBitmap(2, 2, eBitmap::RGBX8);
    x8->clearRGBA(1, 2, 3, 4);
    EXPECT_EQ(x8->getPixel(1, 1, false, false), rgba(1, 2, 3, 255));
    eRef<eBitmap> pal = new eBitmap(2, 2, eBitmap::PAL8_RGBA8);
    pal->getPixels()[3] = 9;
    pal->clear(rgba(5, 6, 7, 8));
    EXPECT_EQ(pal->getPixels()[3], 0);
    EXPECT_EQ(pal->getPixel(0, 0, false, false), rgba(5, 6, 7, 8));
    EXPECT_EQ(std::memcmp(pal->getPalette() + 4 * 255, "\x05\x06\x07\x08", 4), 0);
    eRef<eBitmap> dxt = new eBitmap(4, 4, eBitmap::DXT1);
    ::testing::internal::CaptureStdout();
    dxt->clear(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "eBitmap::clear(): not supported texture format.\n");
}

TEST(BitmapPixels, ResizeAveragesShrinksAndRepeatsGrowth) {
    eRef<eBitmap> bitmap = new eBitmap(4, 2, eBitmap::RGBA8);
    for (int x = 0; x < 4; ++x) {
        bitmap->setPixel(x, 0, rgba(x * 10, 0, 0, 255));
        bitmap->setPixel(x, 1, rgba(x * 10 + 2, 100, 0, 255));
    }
    bitmap->resize(2, 1);
    EXPECT_EQ(bitmap->getStorageWidth(), 2);
    EXPECT_EQ(bitmap->getPixel(0, 0, false, false), rgba(6, 50, 0, 255));
    EXPECT_EQ(bitmap->getPixel(1, 0, false, false), rgba(26, 50, 0, 255));
    bitmap->resize(4, 2);
    EXPECT_EQ(bitmap->getPixel(3, 1, false, false), rgba(26, 50, 0, 255));
    bitmap->resize(0, 0);
    EXPECT_EQ(bitmap->getPixels(), nullptr);
    EXPECT_EQ(bitmap->getWidth(), 0);

    // One-byte formats take the nearest pixel even when they shrink.
    eRef<eBitmap> paletted = new eBitmap(4, 1, eBitmap::PAL8_RGBA8);
    std::memcpy(paletted->getPixels(), "\x01\x02\x03\x04", 4);
    paletted->resize(2, 1);
    EXPECT_EQ(paletted->getPixels()[1], 3);

    // A caller's buffer larger than the pixels does not overrun them.
    eRef<eBitmap> small = new eBitmap(2, 2, eBitmap::RGBA8);
    small->clearRGBA(1, 2, 3, 4);
    std::vector<std::uint8_t> buffer(8 * 8 * 4 + 32);
    small->resize(8, 8, buffer.data());
    EXPECT_EQ(small->getPixel(7, 7, false, false), rgba(1, 2, 3, 4));

    // DXT1 stays DXT1 at its new size, alpha kept.
    eRef<eBitmap> dxt = new eBitmap(8, 8, eBitmap::RGBA8);
    dxt->clearRGBA(255, 0, 0, 0);
    dxt->convertTo(eBitmap::DXT1);
    dxt->resize(4, 4);
    EXPECT_EQ(dxt->getFormat(), eBitmap::DXT1);
    EXPECT_EQ(dxt->getPixel(3, 3, false, false) >> 24, 0u);
}

TEST(BitmapPixels, CheckerboardCellsAlternate) {
    eCheckerboard board(16, 16, 8, 8, eBitmap::RGBX8, rgba(255, 255, 255, 255), rgba(0, 0, 0, 255));
    EXPECT_EQ(board.getTypeInfo(), &eBitmap::typeInfo);
    EXPECT_EQ(board.getPixel(0, 0, false, false), rgba(255, 255, 255, 255));
    EXPECT_EQ(board.getPixel(8, 8, false, false), rgba(255, 255, 255, 255));
    EXPECT_EQ(board.getPixel(8, 0, false, false), rgba(0, 0, 0, 255));
    EXPECT_EQ(board.getPixel(0, 8, false, false), rgba(0, 0, 0, 255));
    eCheckerboard paletted(4, 4, 2, 2, eBitmap::PAL8_RGBA8, rgba(1, 2, 3, 4), rgba(5, 6, 7, 8));
    EXPECT_EQ(paletted.getPixels()[0], 1);
    EXPECT_EQ(paletted.getPixels()[2], 2);
    EXPECT_EQ(paletted.getPixel(3, 0, false, false), rgba(5, 6, 7, 8));
    EXPECT_EQ(paletted.getPalette()[100], 255);
}

TEST(TextureSampling, NearestAndBilinearFollowTheClampBits) {
    eRef<eBitmap> bitmap = new eBitmap(2, 1, eBitmap::RGBA8);
    bitmap->setPixel(0, 0, rgba(0, 0, 0, 0));
    bitmap->setPixel(1, 0, rgba(200, 100, 40, 255));
    eRef<eTexture> texture = new eTexture(bitmap);
    EXPECT_EQ(texture->sample(0.75f, 0.0f), rgba(200, 100, 40, 255));
    // Halfway between the texels: the sum of the 11-bit weights, shifted back.
    EXPECT_EQ(texture->sampleBilinear(0.25f, 0.0f), rgba(100, 50, 20, 127));
    // Past the right edge: wrapping blends back to texel 0, clamping stays on texel 1.
    EXPECT_EQ(texture->sampleBilinear(0.75f, 0.0f), rgba(100, 50, 20, 127));
    texture->flags |= eTexture::CLAMP_U;
    EXPECT_EQ(texture->sampleBilinear(0.75f, 0.0f), rgba(200, 100, 40, 255));
    eTexture empty;
    EXPECT_EQ(empty.sample(0.5f, 0.5f), 0xFFFFFFFFu);
}

} // namespace
