// Random bitmap sizes (1 x 1 up), centres, radii and strengths through the dirt layer's brush, the
// wash and the dirt measures. Whatever the numbers (NaN and infinities included), nothing may be
// written outside the bitmap, the colours never change and every measure stays within what its
// pixels allow.
#include "engine/material/bitmap.h"
#include "game/rules/dirt_pixels.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    bool empty() const { return _next >= _size; }
    std::uint8_t byte() { return _next < _size ? _data[_next++] : 0; }
    float number() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | byte();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Mostly sensible texture coordinates, sometimes raw bits.
    float coordinate() {
        const std::uint8_t kind = byte();
        return kind < 200 ? float(kind) / 160.0f - 0.1f : number();
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _next = 0;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The most a half-measure can be: every pixel of the half at 961, over the shared divisor.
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
    Reader in(data, size);
    const int w = 1 + in.byte() % 64;
    const int h = 1 + in.byte() % 64;
    eRef<eBitmap> bitmap = new eBitmap(w, h, eBitmap::RGBA8);
    std::uint8_t* pixels = bitmap->getPixels();
    for (int i = 0; i < w * h * 4; ++i)
        pixels[i] = in.byte();
    const std::vector<std::uint8_t> before(pixels, pixels + w * h * 4);

    for (int step = 0; step < 32 && !in.empty(); ++step) {
        const std::uint8_t operation = in.byte() % 4;
        const float u = in.coordinate();
        const float v = in.coordinate();
        if (operation == 0) {
            const float range = in.byte() < 220 ? float(in.byte()) / 4.0f : in.number();
            const float power = in.byte() < 220 ? float(in.byte()) / 8.0f : in.number();
            const float sum = brushAlpha(bitmap.get(), u, v, range, power);
            check(!(sum < 0.0f));
            check(sum <= 255.0f * 255.0f / 256.0f * float(w) * float(h) + 1.0f);
        } else if (operation == 1) {
            const int power = int(std::int8_t(in.byte()));
            const int radius = int(in.byte() % 80) - 8;
            const std::uint8_t floor = in.byte() < 200 ? 0 : in.byte();
            washAlpha(u, v, bitmap.get(), power, radius, floor);
        } else if (operation == 2) {
            const float coverage = alphaCoverage(bitmap.get());
            check(coverage >= 0.0f && coverage <= 961.001f);
        } else {
            const bool right = in.byte() & 1;
            const float half = halfAlphaMeasure(bitmap.get(), right);
            check(half >= 0.0f && double(half) <= halfLimit(w, h, right));
        }
    }
    for (int i = 0; i < w * h; ++i)
        check(std::memcmp(pixels + i * 4, before.data() + i * 4, 3) == 0);
    return 0;
}
