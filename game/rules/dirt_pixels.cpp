/*
 * Edits and measures the alpha bytes of RGBA8 bitmaps, keeping no state between calls. Each entry
 * point first passes its bitmaps through editable, then reaches pixels through alphaAt, which
 * checks no bounds, so the loops must clip first. The brushes turn texture coordinates into pixel
 * indices with truncated, sum the squared alpha as it was before their own change, and write back
 * through clampedAlpha. Writers report the rows they touched to the bitmap; the two measures only
 * read.
 */
#include "game/rules/dirt_pixels.h"

#include "engine/material/bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

// 2^40 is far beyond any pixel index yet far below the 64-bit limit, so sums and differences such
// as cx - r or y - cy cannot overflow.
constexpr std::int64_t FAR = std::int64_t(1) << 40;

// Truncation towards zero that saturates far outside any bitmap (NaN counts as far below).
std::int64_t truncated(double value) {
    // The negated comparison also catches NaN, for which every comparison is false. Casting NaN or
    // an out-of-range double to an integer is undefined, so both ends are cut off before the cast.
    if (!(value > -double(FAR)))
        return -FAR;
    if (value > double(FAR))
        return FAR;
    return std::int64_t(value);
}

bool editable(const eBitmap* bitmap) {
    return bitmap && bitmap->getFormat() == eBitmap::RGBA8 && bitmap->getPixels() && bitmap->getWidth() > 0 &&
           bitmap->getHeight() > 0;
}

// The alpha byte of pixel (x, y).
std::uint8_t* alphaAt(eBitmap* bitmap, std::int64_t x, std::int64_t y) {
    // Rows are spaced by the storage width, not the visible width. Alpha is the fourth byte of a
    // pixel, so callers subtract 3 to reach its first colour byte.
    return bitmap->getPixels() + (y * bitmap->getStorageWidth() + x) * 4 + 3;
}

const std::uint8_t* alphaAt(const eBitmap* bitmap, std::int64_t x, std::int64_t y) {
    return bitmap->getPixels() + (y * bitmap->getStorageWidth() + x) * 4 + 3;
}

// Works on the wide signed value, since a direct cast to a byte would wrap: 3 - 8 = -5 would
// become 251 instead of 0.
std::uint8_t clampedAlpha(std::int64_t value) {
    return std::uint8_t(std::clamp<std::int64_t>(value, 0, 255));
}

} // namespace

float brushAlpha(eBitmap* bitmap, float u, float v, float range, float power) {
    if (!editable(bitmap))
        return 0.0f;
    const std::int64_t w = bitmap->getWidth();
    const std::int64_t h = bitmap->getHeight();
    const std::int64_t cx = truncated(double(float(w) * u));
    const std::int64_t cy = truncated(double(float(h) * v));
    const float r = range;
    const float rr = r * r;
    // The rows and columns the brush walks (those with index < centre + r), cut to the bitmap.
    const std::int64_t y0 = std::max<std::int64_t>(truncated(double(float(cy) - r)), 0);
    const std::int64_t x0 = std::max<std::int64_t>(truncated(double(float(cx) - r)), 0);
    std::uint64_t sum = 0;
    std::int64_t top = h, bottom = 0;
    // A zero, negative or NaN range fails these loop conditions at once, so dd / rr below is not
    // reached with such a range.
    for (std::int64_t y = y0; y < h && float(y) < float(cy) + r; ++y)
        for (std::int64_t x = x0; x < w && float(x) < float(cx) + r; ++x) {
            const float dx = float(x - cx);
            const float dy = float(y - cy);
            const float dd = dx * dx + dy * dy;
            if (!(dd <= rr))
                continue;
            std::uint8_t* alpha = alphaAt(bitmap, x, y);
            sum += std::uint64_t(*alpha) * *alpha;
            // With range 4 and power 10, a pixel at distance 2 loses trunc((1 - 4 / 16) * 10) + 1
            // = 8. On the rim the first term is 0, and the added 1 still takes something away.
            const std::int64_t amount = truncated(double((1.0f - dd / rr) * power)) + 1;
            *alpha = clampedAlpha(std::int64_t(*alpha) - amount);
            top = std::min(top, y);
            // Rows are the outer loop here, so the latest row written is also the lowest one.
            bottom = y + 1;
        }
    bitmap->markRowsDirty(int(top), int(bottom));
    return float(sum) / 256.0f;
}

float alphaCoverage(const eBitmap* bitmap) {
    if (!editable(bitmap))
        return 0.0f;
    const std::int64_t w = bitmap->getWidth();
    const std::int64_t h = bitmap->getHeight();
    if (w * h < 2)
        return 0.0f;
    std::uint64_t sum = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* alpha = alphaAt(bitmap, 0, y);
        for (std::int64_t x = 0; x < w; ++x, alpha += 4) {
            // Dropping three bits maps 0..255 to 0..31, so an alpha below 8 counts as nothing.
            const unsigned level = *alpha >> 3;
            sum += level * level;
        }
    }
    return float(double(sum) / double(w * h));
}

void clearAlphaOf(eBitmap* bitmap) {
    if (!editable(bitmap))
        return;
    for (std::int64_t y = 0; y < bitmap->getHeight(); ++y) {
        std::uint8_t* alpha = alphaAt(bitmap, 0, y);
        for (std::int64_t x = 0; x < bitmap->getWidth(); ++x, alpha += 4)
            *alpha = 0;
    }
    bitmap->markAllDirty();
}

void refillPixels(eBitmap* layer, const eBitmap* colours, std::int64_t from, std::int64_t to) {
    if (!editable(layer) || !editable(colours) || colours->getWidth() != layer->getWidth() ||
        colours->getHeight() != layer->getHeight())
        return;
    const std::int64_t w = layer->getWidth();
    const std::int64_t n = w * layer->getHeight();
    from = std::clamp<std::int64_t>(from, 0, n);
    // The lower bound is the clamped from, so a reversed range becomes empty.
    to = std::clamp<std::int64_t>(to, from, n);
    for (std::int64_t i = from; i < to; ++i) {
        // Indices count visible pixels only. Each bitmap then applies its own storage width in
        // alphaAt, so the two may be padded differently.
        const std::int64_t x = i % w;
        const std::int64_t y = i / w;
        std::uint8_t* target = alphaAt(layer, x, y) - 3;
        const std::uint8_t* source = alphaAt(colours, x, y) - 3;
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        target[3] = 0;
    }
    // At width 256, pixels 300 to 599 mark rows 1 and 2, passed as 1 and 3. Without the test, an
    // empty range at 0 would mark row 0 on bitmaps wider than one pixel, because (0 - 1) / w
    // truncates to 0.
    if (from < to)
        layer->markRowsDirty(int(from / w), int((to - 1) / w + 1));
}

std::uint32_t washAlpha(float u, float v, eBitmap* bitmap, int power, int radius, std::uint8_t floor) {
    if (!editable(bitmap) || radius <= 0)
        return 0;
    const std::int64_t w = bitmap->getWidth();
    const std::int64_t h = bitmap->getHeight();
    const std::int64_t cx = truncated(double(float(w) * u));
    const std::int64_t cy = truncated(double(float(h) * v));
    const std::int64_t r = radius;
    const float fr = float(radius);
    std::uint32_t sum = 0;
    std::int64_t top = h, bottom = 0;
    for (std::int64_t x = std::max<std::int64_t>(cx - r, 0); x < std::min(cx + r, w); ++x)
        for (std::int64_t y = std::max<std::int64_t>(cy - r, 0); y < std::min(cy + r, h); ++y) {
            const float dx = float(x - cx);
            const float dy = float(y - cy);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > fr)
                continue;
            std::uint8_t* alpha = alphaAt(bitmap, x, y);
            const std::uint32_t a = *alpha;
            sum += a * a;
            // With radius 10 and power 20, a pixel at distance 5 loses trunc(0.5 * 20 + 1) = 11.
            // At floor 0, an alpha of 41 then stays at 30, while 40 would reach 29 and drops to 0.
            const std::int64_t amount = truncated(double((1.0f - d / fr) * float(power) + 1.0f));
            std::int64_t next = std::int64_t(a) - amount;
            if (next < floor)
                next = floor;
            else if (floor == 0 && next < 30)
                next = 0;
            *alpha = clampedAlpha(next);
            top = std::min(top, y);
            // Columns are the outer loop here, so rows restart for each column and the lowest one
            // needs a maximum.
            bottom = std::max(bottom, y + 1);
        }
    bitmap->markRowsDirty(int(top), int(bottom));
    return sum >> 8;
}

float halfAlphaMeasure(const eBitmap* bitmap, bool right) {
    if (!editable(bitmap))
        return 0.0f;
    const std::int64_t w = bitmap->getWidth();
    const std::int64_t h = bitmap->getHeight();
    const std::int64_t divisor = (h * w) / 2;
    if (divisor == 0)
        return 0.0f;
    // An odd width gives the middle column to the right half: at width 5 the left has columns 0
    // and 1, the right 2 to 4. Both halves share the same divisor.
    const std::int64_t half = w / 2;
    const std::int64_t first = right ? half : 0;
    const std::int64_t last = right ? w : half;
    std::uint64_t sum = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* alpha = alphaAt(bitmap, first, y);
        for (std::int64_t x = first; x < last; ++x, alpha += 4) {
            const unsigned level = *alpha >> 3;
            sum += level * level;
        }
    }
    return float(double(sum) / double(divisor));
}
