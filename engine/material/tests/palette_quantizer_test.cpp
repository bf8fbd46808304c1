/*
 * Feeds small generated RGBA pictures to ePaletteQuantizer and compares the resulting palette and
 * indices with the source pixels. Pictures of up to 256 colours must come back exactly, while
 * richer ones are held to a mean error. Dithering is a static setting of the quantizer, so the
 * tests that depend on it choose the mode through a scoped guard before calling quantize. The last
 * test goes through eBitmap::convertTo and reads the colours back with getPixel.
 */
#include "engine/material/bitmap.h"
#include "engine/material/palette_quantizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

// width x height pixels cycling through `colours` distinct colours that differ in every channel,
// alpha included.
Pixels cycling(int width, int height, int colours) {
    Pixels p(std::size_t(width * height * 4));
    for (int i = 0; i < width * height; ++i) {
        // The factors 37, 11 and 3 are odd, so wrapping modulo 256 gives no two values of c below
        // 256 the same byte. For c = 7 the pixel is 3, 82, 248, 21.
        int c = i % colours;
        p[4 * i + 0] = std::uint8_t(c * 37);
        p[4 * i + 1] = std::uint8_t(c * 11 + 5);
        p[4 * i + 2] = std::uint8_t(255 - c);
        p[4 * i + 3] = std::uint8_t(c * 3);
    }
    return p;
}

// A smooth picture of far more than 256 colours.
Pixels gradient(int size) {
    Pixels p(std::size_t(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* q = &p[std::size_t((y * size + x) * 4)];
            // Dividing by size - 1 makes the last column reach exactly 255, so size must be at
            // least 2. At size 64 the blue sum peaks at 126 * 127 / 63 = 254 and stays within a
            // byte.
            q[0] = std::uint8_t(x * 255 / (size - 1));
            q[1] = std::uint8_t(y * 255 / (size - 1));
            q[2] = std::uint8_t((x + y) * 127 / (size - 1));
            q[3] = 255;
        }
    return p;
}

// Holds the static dithering switch for one scope. The old value is saved before the body changes
// it and put back on every exit, so a failed ASSERT can't leak the mode into later tests.
struct NoDither {
    explicit NoDither(bool on) : saved(ePaletteQuantizer::noDither()) { ePaletteQuantizer::setNoDither(on); }
    ~NoDither() { ePaletteQuantizer::setNoDither(saved); }
    bool saved;
};

// Every pixel's palette entry equals the pixel.
::testing::AssertionResult mapsExactly(const ePaletteQuantizer& q, const Pixels& pixels) {
    // Compares all four bytes, so a wrong alpha fails as well.
    for (std::size_t i = 0; i < pixels.size() / 4; ++i)
        if (std::memcmp(q.palette() + 4 * q.indices()[i], &pixels[4 * i], 4) != 0)
            return ::testing::AssertionFailure() << "pixel " << i << " maps to entry " << int(q.indices()[i]);
    return ::testing::AssertionSuccess();
}

TEST(PaletteQuantizer, AtMost256ColoursAreMappedWithoutLoss) {
    for (bool dither : {false, true}) {
        NoDither mode(!dither);
        // The 512 pixels show even 256 colours twice each; 255 and 256 test the edge of the
        // palette's capacity.
        for (int colours : {1, 2, 3, 17, 255, 256}) {
            Pixels pixels = cycling(32, 16, colours);
            ePaletteQuantizer q;
            q.quantize(pixels.data(), 32, 16, 256);
            EXPECT_EQ(q.colourCount(), colours) << colours << " colours, dither " << dither;
            EXPECT_TRUE(mapsExactly(q, pixels)) << colours << " colours, dither " << dither;
        }
    }
}

TEST(PaletteQuantizer, OneColourGivesOneEntryAndIndexZero) {
    Pixels pixels(8 * 8 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(&pixels[i], "\x10\x20\x30\x40", 4);
    ePaletteQuantizer q;
    q.quantize(pixels.data(), 8, 8, 256);
    EXPECT_EQ(q.colourCount(), 1);
    EXPECT_EQ(std::memcmp(q.palette(), "\x10\x20\x30\x40", 4), 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(q.indices()[i], 0);
}

TEST(PaletteQuantizer, ManyColoursStayClose) {
    Pixels pixels = gradient(64);
    for (bool dither : {false, true}) {
        NoDither mode(!dither);
        ePaletteQuantizer q;
        q.quantize(pixels.data(), 64, 64, 256);
        EXPECT_EQ(q.colourCount(), 256);
        long long error = 0;
        for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
            const std::uint8_t* entry = q.palette() + 4 * q.indices()[i];
            for (int c = 0; c < 3; ++c)
                error += std::abs(int(entry[c]) - int(pixels[4 * i + std::size_t(c)]));
            // The source is opaque throughout, so averaging colours into an entry must not lower
            // its alpha.
            EXPECT_EQ(entry[3], 255);
        }
        // Mean absolute difference per colour channel over 64 * 64 * 3 = 12288 samples. Dithering
        // gets the looser limit because it gives up accuracy at single pixels for a better local
        // average.
        EXPECT_LT(double(error) / double(pixels.size() / 4 * 3), dither ? 12.0 : 8.0);
    }
}

TEST(PaletteQuantizer, WithoutDitheringRunsRepeatExactly) {
    NoDither mode(true);
    Pixels pixels = gradient(48);
    ePaletteQuantizer a, b;
    a.quantize(pixels.data(), 48, 48, 256);
    b.quantize(pixels.data(), 48, 48, 256);
    EXPECT_EQ(std::memcmp(a.indices(), b.indices(), 48 * 48), 0);
    // 1024 bytes are all 256 entries of four bytes.
    EXPECT_EQ(std::memcmp(a.palette(), b.palette(), 1024), 0);
}

TEST(PaletteQuantizer, BitmapsConvertToPalettesThroughIt) {
    eRef<eBitmap> bitmap = new eBitmap(16, 16, eBitmap::RGB8);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* p = bitmap->getPixels() + 3 * i;
        // Cycles of 5 and 3 give 15 distinct colours, few enough for a lossless palette. Pixel 7
        // is 100, 100, 7 and must read back as 0xFF076464, with alpha filled in as 255.
        p[0] = std::uint8_t(i % 5 * 50);
        p[1] = std::uint8_t(i % 3 * 100);
        p[2] = 7;
    }
    bitmap->convertTo(eBitmap::PAL8_RGBX8);
    ASSERT_EQ(bitmap->getFormat(), eBitmap::PAL8_RGBX8);
    ASSERT_NE(bitmap->getPalette(), nullptr);
    for (int i = 0; i < 256; ++i) {
        std::uint32_t pixel = bitmap->getPixel(i % 16, i / 16, false, false);
        EXPECT_EQ(pixel, std::uint32_t(i % 5 * 50) | std::uint32_t(i % 3 * 100) << 8 | 7u << 16 | 0xFF000000u)
            << "pixel " << i;
    }
}

} // namespace
