/*
 * Turns palette-indexed layers into one RGBA8 image, and such an image into DXT1 blocks.
 * setFactors reduces a colour change to three bytes per layer; both compositing functions pass
 * palette colours through colourOf, which needs only lookups in two shared tables, and mix later
 * layers in with blend. Composition has to come before buildMipChain, whose tightly packed levels
 * are the layout compressMipChain reads. mipLevelCount and mipChainBytes size that chain
 * beforehand.
 */
#include "customisation/layer_baking.h"

#include "customisation/customization_bitmap.h"
#include "engine/material/bitmap.h"
#include "lang/random.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace layer_baking {

// The array is shared and writable, so a caller that changed a weight would change every later
// compression.
float* perceptualMetric() {
    static float weights[3] = {0.2126f, 0.7152f, 0.0722f};
    return weights;
}

namespace {

// Range fit is squish's quick colour fit, at some cost in quality against its cluster fit.
constexpr int SQUISH_FLAGS = squish::kDxt1 | squish::kColourRangeFit;

struct Tables {
    std::uint32_t hsv[HSV_ROWS * HSV_COLUMNS];
    std::uint8_t scale[SCALE_ROWS * SCALE_COLUMNS];

    // Value is fixed at 1 in the colour table because colourOf applies brightness afterwards by
    // scaling the three channels. Row 64, column 32 holds saturation 0.5 at 90 degrees.
    Tables() {
        for (int r = 0; r < HSV_ROWS; ++r)
            for (int c = 0; c < HSV_COLUMNS; ++c) {
                float red, green, blue;
                hsvToRgb(float(c) * 360.0f / float(HSV_COLUMNS), float(r) * 0.0078125f, 1.0f, red, green,
                         blue);
                hsv[r * HSV_COLUMNS + c] = std::uint32_t(int(red * 255.0f)) |
                                           std::uint32_t(int(green * 255.0f)) << 8 |
                                           std::uint32_t(int(blue * 255.0f)) << 16;
            }
        // Rows above 32 amplify and need the cap: row 63, entry 40 gives 160 * 63 / 32 = 315,
        // stored as 255. Row 32 would return i * 4 exactly.
        for (int r = 0; r < SCALE_ROWS; ++r)
            for (int i = 0; i < SCALE_COLUMNS; ++i)
                scale[r * SCALE_COLUMNS + i] = std::uint8_t(std::min(255, i * 4 * r / 32));
    }
};

const Tables& tables() {
    static const Tables built;
    return built;
}

// Degrees to the hue byte, truncated and wrapped modulo 256.
std::uint8_t hueShiftOf(float hue) {
    // 90 degrees gives 63.75, so 63; a full 360 gives 255, one step short of wrapping to 0.
    double shift = std::trunc(double(hue) / 360.0 * 255.0);
    if (!std::isfinite(shift))
        return 0;
    // fmod keeps the sign, so negatives are lifted by 256: -90 degrees gives -63 and then 193.
    // Wrapping before the cast also keeps huge hues within int range.
    double wrapped = std::fmod(shift, 256.0);
    return std::uint8_t(int(wrapped < 0 ? wrapped + 256.0 : wrapped));
}

// 100 percent gives 63.5, truncated to the neutral 63, and 200 percent gives 127. The negated
// comparison also sends NaN to 0.
std::uint8_t factorOf(float percent) {
    double factor = std::trunc(double(percent) * MAX_FACTOR / 200.0);
    if (!(factor > 0))
        return 0;
    return std::uint8_t(std::min(factor, double(MAX_FACTOR)));
}

// The colour (R, G, B in the low three bytes) of one HSV palette entry under a layer's factors.
inline std::uint32_t colourOf(const Tables& t, const CustomisationLayer& layer, int hue, int saturation,
                              int value) {
    // The factor's top 6 bits pick the row and the level's top 6 bits the entry, so factors must
    // stay at or below 127. Saturation 255 under factor 63 reads row 31, entry 63: 252 * 31 / 32 =
    // 244.
    int s = t.scale[(layer.saturation >> 1) * SCALE_COLUMNS + (saturation >> 2)];
    // The sum wraps round the hue circle before it is halved to a column: 200 + 100 = 300 becomes
    // 44, column 22.
    int h = ((hue + layer.hueShift) & 255) >> 1;
    std::uint32_t rgb = t.hsv[(s >> 1) * HSV_COLUMNS + h];
    int v = t.scale[(layer.lightness >> 1) * SCALE_COLUMNS + (value >> 2)];
    return ((rgb & 0xFF) * v >> 8) | (((rgb >> 8 & 0xFF) * v >> 8) << 8) |
           (((rgb >> 16 & 0xFF) * v >> 8) << 16);
}

// Multiply ignores alpha here, so callers decide beforehand whether the pixel counts. Alpha in d
// is left untouched. The shift by 8 stands in for a division by 255: channel 200 at alpha 255
// comes out as 199.
inline void blend(std::uint8_t* d, std::uint32_t c, int alpha, bool multiply) {
    for (int k = 0; k < 3; ++k) {
        int channel = int(c >> (8 * k) & 0xFF);
        d[k] = std::uint8_t(multiply ? d[k] * channel >> 8 : (channel * alpha + d[k] * (255 - alpha)) >> 8);
    }
}

// Whether a layer of this size at (x, y) lies inside the work image.
bool fits(int x, int y, int w, int h, const eBitmap& work) {
    return x >= 0 && y >= 0 && x + w <= work.getWidth() && y + h <= work.getHeight();
}

} // namespace

const std::uint32_t* hsvTable() {
    return tables().hsv;
}

const std::uint8_t* scaleTable() {
    return tables().scale;
}

// Must run again whenever the colour change is edited, since the layer holds only the derived
// bytes.
void setFactors(CustomisationLayer& layer, const eCustomizationHLS* hls) {
    layer.hueShift = hls ? hueShiftOf(hls->_hue) : 0;
    layer.lightness = factorOf(hls ? hls->_lightness : 100.0f);
    layer.saturation = factorOf(hls ? hls->_saturation : 100.0f);
}

void compositeLayers(eBitmap& work, const CustomisationLayer* layers, int n, int first) {
    const Tables& t = tables();
    // Rows are stepped by storage width, while fits checks against the visible width.
    const int workWidth = work.getStorageWidth();
    for (int k = first; k < n; ++k) {
        const CustomisationLayer& layer = layers[k];
        const int x = layer.bitmapItem->_x, y = layer.bitmapItem->_y;
        const int w = layer.bitmap->getWidth(), h = layer.bitmap->getHeight();
        if (!fits(x, y, w, h, work))
            continue;
        const std::uint8_t* palette = layer.bitmap->getPalette();
        const eBitmap* secondary =
            layer.bitmapItem->_hasSecondary ? layer.bitmapItem->_secondaryImage.get() : nullptr;
        // A companion of another size has no pixel to pair with: it is left out.
        if (secondary &&
            (secondary->getWidth() != w || secondary->getHeight() != h || !secondary->getPalette()))
            secondary = nullptr;
        // Any nonzero mode counts as multiply.
        const bool multiply = layer.bitmapItem->_blendMode != 0;
        // Layer indices are packed without row padding, so this pointer simply runs on from row to
        // row, unlike the secondary image, which is stepped by its storage width.
        const std::uint8_t* source = layer.pixels;
        for (int row = 0; row < h; ++row) {
            std::uint8_t* d = work.getPixels() + (std::size_t(y + row) * workWidth + x) * 4;
            const std::uint8_t* secondaryRow =
                secondary ? secondary->getPixels() + std::size_t(row) * secondary->getStorageWidth()
                          : nullptr;
            for (int col = 0; col < w; ++col, ++source, d += 4) {
                const std::uint8_t* e = palette + 4 * *source;
                std::uint32_t c = colourOf(t, layer, e[0], e[1], e[2]);
                // Tests the layer's index, not the first one drawn: a call with first above 0
                // blends onto whatever work already holds.
                if (k == 0) {
                    d[0] = std::uint8_t(c);
                    d[1] = std::uint8_t(c >> 8);
                    d[2] = std::uint8_t(c >> 16);
                    d[3] = e[3];
                    continue;
                }
                if (e[3] > FAINT_ALPHA)
                    blend(d, c, e[3], multiply);
                // Independent of the layer's own alpha: even a fully transparent pixel can cut a
                // hole here. Layer 0 never gets this far.
                if (secondaryRow && secondary->getPalette()[4 * secondaryRow[col] + 3] < SECONDARY_CUT_ALPHA)
                    d[3] = 0;
            }
        }
    }
}

void compositeLayersHalf(eBitmap& work, const CustomisationLayer* layers, int n, int first) {
    const Tables& t = tables();
    const int workWidth = work.getStorageWidth();
    for (int k = first; k < n; ++k) {
        const CustomisationLayer& layer = layers[k];
        const int sourceWidth = layer.bitmap->getWidth();
        const int x = layer.bitmapItem->_x / 2, y = layer.bitmapItem->_y / 2;
        const int w = sourceWidth / 2, h = layer.bitmap->getHeight() / 2;
        // The unhalved position is tested because division truncates towards zero: an x of -1
        // would halve to 0 and pass fits.
        if (layer.bitmapItem->_x < 0 || layer.bitmapItem->_y < 0 || !fits(x, y, w, h, work))
            continue;
        const std::uint8_t* palette = layer.bitmap->getPalette();
        const bool multiply = layer.bitmapItem->_blendMode != 0;
        for (int row = 0; row < h; ++row) {
            // Steps by the full source width even when it is odd; a 5-wide layer yields 2 pixels
            // per row and its last column is not read.
            const std::uint8_t* upper = layer.pixels + std::size_t(2 * row) * sourceWidth;
            const std::uint8_t* lower = upper + sourceWidth;
            std::uint8_t* d = work.getPixels() + (std::size_t(y + row) * workWidth + x) * 4;
            for (int col = 0; col < w; ++col, d += 4) {
                const std::uint8_t* ll = palette + 4 * lower[2 * col];
                const std::uint8_t* ul = palette + 4 * upper[2 * col];
                const std::uint8_t* lr = palette + 4 * lower[2 * col + 1];
                const std::uint8_t* ur = palette + 4 * upper[2 * col + 1];
                std::uint8_t hue = ll[0];
                // Hue is averaged round the circle, moving halfway along the shorter arc each
                // time. From 250 towards 10 the signed byte difference is 16, so hue becomes 258,
                // wrapped to 2, where a plain mean would give 130. Later pixels weigh more than
                // earlier ones.
                for (const std::uint8_t* next : {ul, lr, ur})
                    hue = std::uint8_t(hue + (std::int8_t(std::uint8_t(next[0] - hue)) >> 1));
                const int saturation = (ll[1] + ul[1] + lr[1] + ur[1]) >> 2;
                const int value = (ll[2] + ul[2] + lr[2] + ur[2]) >> 2;
                const int alpha = (ll[3] + ul[3] + lr[3] + ur[3]) >> 2;
                std::uint32_t c = colourOf(t, layer, hue, saturation, value);
                if (k == 0) {
                    d[0] = std::uint8_t(c);
                    d[1] = std::uint8_t(c >> 8);
                    d[2] = std::uint8_t(c >> 16);
                    d[3] = std::uint8_t(alpha);
                } else if (multiply && alpha > FAINT_ALPHA) {
                    blend(d, c, alpha, true);
                } else if (alpha != 0) {
                    blend(d, c, alpha, false);
                }
            }
        }
    }
}

int mipLevelCount(int width, int height) {
    int levels = 0;
    // The shorter side decides: 512 x 512 gives 5 levels, ending at 16 x 16, while 256 x 64 gives
    // 2, ending at 64 x 16.
    while (width > SMALLEST_MIP_SIDE && height > SMALLEST_MIP_SIDE) {
        width /= 2;
        height /= 2;
        ++levels;
    }
    return levels;
}

int mipChainBytes(int width, int height, int levels) {
    int bytes = 0;
    for (int level = 1; level <= levels; ++level) {
        width /= 2;
        height /= 2;
        // 64 x 64 with 2 levels needs 4096 + 1024 = 5120 bytes. buildMipChain packs levels without
        // this rounding, so the total is at least what it writes.
        bytes += (width * height * 4 + 31) / 32 * 32;
    }
    return bytes;
}

// The buffer must have room for the levels behind the base image. Level 0 is only read.
void buildMipChain(std::uint8_t* pixels, int width, int height, int levels) {
    const std::uint8_t* source = pixels;
    for (int level = 1; level <= levels; ++level) {
        const int w = width / 2, h = height / 2;
        // Each level starts exactly where its source ends, so reads and writes do not overlap.
        std::uint8_t* destination = const_cast<std::uint8_t*>(source) + std::size_t(width) * height * 4;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const std::uint8_t* a = source + (std::size_t(2 * row) * width + 2 * col) * 4;
                const std::uint8_t* b = a + std::size_t(width) * 4;
                std::uint8_t* d = destination + (std::size_t(row) * w + col) * 4;
                for (int k = 0; k < 4; ++k)
                    d[k] = std::uint8_t((a[k] + a[k + 4] + b[k] + b[k + 4]) >> 2);
            }
        source = destination;
        width = w;
        height = h;
    }
}

// The work buffer must hold at least as many levels as target's mip count, packed as buildMipChain
// leaves them.
void compressMipChain(eBitmap& target, const std::uint8_t* work) {
    target.beginModify();
    int width = target.getWidth(), height = target.getHeight();
    std::uint8_t* blocks = target.getPixels();
    for (int level = 0; level <= target.getMipCount(); ++level) {
        squish::CompressImage(work, width, height, blocks, SQUISH_FLAGS, perceptualMetric());
        work += std::size_t(width) * height * 4;
        // DXT1 stores each 4 x 4 block in 8 bytes, half a byte per pixel: 16 x 16 takes 128. This
        // step matches squish's output only while both sides are multiples of 4.
        blocks += std::size_t(width) * height / 2;
        width /= 2;
        height /= 2;
    }
    target.endModify();
}

} // namespace layer_baking
