// The pixel work of a customisation bake: HSV palette layers composed into an RGBA8 image through
// two tables built once (no colour-space maths per pixel), the RGBA8 mip chain of a composed
// image and its DXT1 compression. Layer palettes hold (hue 0..255 for 0..360 degrees, saturation,
// value, alpha); of saturation and value only the top 6 bits count. Main thread only.
#pragma once

#include <cstdint>

class eBitmap;
class eCustomizationBitmap;
class eCustomizationHLS;

// One layer of a mesh's composite. The factors are bytes 0..127, 63 leaving a level as it is.
struct CustomisationLayer {
    eCustomizationBitmap* bitmapItem = nullptr;
    eBitmap* bitmap = nullptr;
    // The bitmap's index bytes, row by row, width x height.
    const std::uint8_t* pixels = nullptr;
    std::uint8_t hueShift = 0;
    std::uint8_t lightness = 63;
    std::uint8_t saturation = 63;
};

namespace layer_baking {

constexpr int HSV_ROWS = 128;
constexpr int HSV_COLUMNS = 128;
constexpr int SCALE_ROWS = 64;
constexpr int SCALE_COLUMNS = 64;
constexpr std::uint8_t MAX_FACTOR = 127;
// A layer's alpha at or below this leaves a later layer's destination alone.
constexpr int FAINT_ALPHA = 8;
// A secondary image's alpha below this clears the destination alpha.
constexpr int SECONDARY_CUT_ALPHA = 100;
// Mip levels stop at this side.
constexpr int SMALLEST_MIP_SIDE = 16;

// Row r, column c: (R, G, B, 0) of hue c x 360 / 128, saturation r / 128, value 1, each component
// truncated from x 255.
const std::uint32_t* hsvTable();
// Row r, entry i: min(255, i x r / 8).
const std::uint8_t* scaleTable();

// The layer factors of a colour change (null: the neutral one). The hue wraps modulo 256;
// lightness and saturation outside 0..200 percent are clamped so their rows stay in the table.
void setFactors(CustomisationLayer& layer, const eCustomizationHLS* hls);

// Composes layers first..n - 1 into work (RGBA8), each at its item's x, y: layer 0 replaces colour
// and alpha, later layers blend (normal or multiply) and may clear alpha through a secondary
// image of their own size. A layer outside work (negative position included) is skipped.
void compositeLayers(eBitmap& work, const CustomisationLayer* layers, int n, int first);
// The same at half size: positions and sizes halved, each destination pixel from a 2 x 2 block;
// no secondary images.
void compositeLayersHalf(eBitmap& work, const CustomisationLayer* layers, int n, int first);

// The levels below a width x height image, halving while both sides exceed SMALLEST_MIP_SIDE.
int mipLevelCount(int width, int height);
// Bytes of levels 1..levels, each rounded up to 32.
int mipChainBytes(int width, int height, int levels);
// Writes levels 1..levels of the RGBA8 image at pixels right after it, each the 2 x 2 average of
// the one before.
void buildMipChain(std::uint8_t* pixels, int width, int height, int levels);
// Compresses levels 0..target's mip count of the RGBA8 chain at work into DXT1 target (whose
// size gives level 0's), marking target wholly dirty.
void compressMipChain(eBitmap& target, const std::uint8_t* work);
// The perceptual colour weights (R, G, B) the compression fits with; squish takes them as its metric.
float* perceptualMetric();

} // namespace layer_baking
