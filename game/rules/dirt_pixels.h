// The pixel work of the dirt layer and of the wash: circular brushes that take alpha away, the
// refill sweep and the dirt measures, on RGBA8 bitmaps whose alpha byte holds the dirt (255 full,
// 0 clean). Any other format, a bitmap without pixels or a null bitmap is left alone and measures
// 0, as is a bitmap of fewer than two pixels for the measures. Brushes clip to the bitmap and
// never write outside it, whatever the centre and radius (infinite or NaN included). The rows they
// write are marked dirty, so a dynamic texture is refreshed with those rows alone. Main thread only.
#pragma once

#include <cstdint>

class eBitmap;

// The dirt layer's brush at (u, v) in texture space: every pixel with d² <= range² around
// (truncate(width × u), truncate(height × v)) adds alpha² to the sum and loses
// truncate((1 - d² / range²) × power) + 1 alpha, not below 0 (nor above 255). Returns sum / 256.
float brushAlpha(eBitmap* bitmap, float u, float v, float range, float power);

// The mean over all pixels of (alpha >> 3)², 0 to 961.
float alphaCoverage(const eBitmap* bitmap);

// Alpha 0 on every pixel, colours kept.
void clearAlphaOf(eBitmap* bitmap);

// The pixels [from, to) in storage order take the colour source's colours with alpha 0; the two
// bitmaps must have the same size (else nothing is written). Indices are clamped to the bitmap.
void refillPixels(eBitmap* layer, const eBitmap* colours, std::int64_t from, std::int64_t to);

// The wash's brush: pixels (x, y) with x in [cx - r, cx + r) and y in [cy - r, cy + r), d <= r,
// add A² to the sum and lose truncate((1 - d / r) × power + 1) alpha; below the floor they stop at
// the floor, and with floor 0 an alpha below 30 becomes 0. Returns the unsigned sum >> 8.
std::uint32_t washAlpha(float u, float v, eBitmap* bitmap, int power, int radius, std::uint8_t floor);

// The sum of (alpha >> 3)² over the columns 0 .. width / 2 - 1 (left) or width / 2 .. width - 1
// (right), divided by (height × width) / 2 computed in integers.
float halfAlphaMeasure(const eBitmap* bitmap, bool right);
