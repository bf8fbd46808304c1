// The washing scene's alpha measures over bitmaps of random sizes from 0 x 0 and of every pixel
// format, with random pixels. A bitmap without 32-bit pixels with alpha (or with no pixels at all)
// measures 0; any other stays within what its pixels allow; no measure reads outside the pixels.
#include "engine/material/bitmap.h"
#include "game/rules/dirt_pixels.h"
#include "testing/fuzz_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t FORMATS[] = {eBitmap::RGBA8,
                                    eBitmap::RGB8,
                                    eBitmap::RGBX8,
                                    eBitmap::PAL8_RGBA8,
                                    eBitmap::PAL8_RGBX8,
                                    eBitmap::PAL8_RGBA8_IDTEX8,
                                    eBitmap::PAL8_RGBX8_IDTEX8,
                                    eBitmap::DXT1};
constexpr int FORMAT_COUNT = int(sizeof FORMATS / sizeof FORMATS[0]);

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The most a half can measure: every pixel of the half at 961, over the shared divisor.
double halfLimit(int w, int h, bool right) {
    const std::int64_t divisor = std::int64_t(w) * h / 2;
    if (divisor == 0)
        return 0.0;
    const std::int64_t columns = right ? w - w / 2 : w / 2;
    return 961.0 * double(columns * h) / double(divisor) + 1e-3;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int w = data[0] % 65;
    const int h = data[1] % 65;
    const std::int32_t format = FORMATS[data[2] % FORMAT_COUNT];
    data += 3;
    size -= 3;
    eRef<eBitmap> bitmap = w > 0 && h > 0 ? new eBitmap(w, h, format) : new eBitmap;
    if (std::uint8_t* pixels = bitmap->getPixels()) {
        const std::size_t bytes = std::size_t(std::max(bitmap->getDataSize(), 0));
        std::memcpy(pixels, data, std::min(bytes, size));
    }
    const bool measurable = format == eBitmap::RGBA8 && w > 0 && h > 0;
    for (bool right : {false, true}) {
        const float half = halfAlphaMeasure(bitmap.get(), right);
        if (measurable)
            check(half >= 0.0f && double(half) <= halfLimit(w, h, right));
        else
            check(half == 0.0f);
    }
    check(halfAlphaMeasure(nullptr, false) == 0.0f);
    return 0;
}
