// The palette quantiser's time for a 512 x 512 picture of smooth gradients with noise (many
// distinct colours, so the median cut and the error diffusion both work), with and without
// dithering. A printed figure without a peer: there is no second implementation to compare.
#include "bench/support/paired_runs.h"

#include "engine/material/palette_quantizer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int SIDE = 512;

std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> pixels(std::size_t(SIDE) * SIDE * 4);
    std::uint32_t seed = 99;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // The arithmetic wraps at 32 bits; from the fixed seed the noise is the same on every
            // run.
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = &pixels[(std::size_t(y) * SIDE + std::size_t(x)) * 4];
            // Red and green take their noise, 0 to 7, from different high bits of seed. The sum
            // can pass 255 and the cast wraps it: at x = 511, 255 + 7 gives 6.
            p[0] = std::uint8_t(x / 2 + (seed >> 29));
            p[1] = std::uint8_t(y / 2 + (seed >> 26 & 7));
            p[2] = std::uint8_t((x + y) / 4);
            p[3] = 255;
        }
    return pixels;
}

// Seconds of each timed run; main reads them after the benchmarks have ended.
std::vector<double> dithered, plain;

void BM_Quantize(benchmark::State& state) {
    static const std::vector<std::uint8_t> pixels = picture();
    const bool dither = state.range(0) != 0;
    ePaletteQuantizer quantizer;
    for (auto _ : state) {
        // The switch belongs to the class, not to this quantizer, so it is set before each run,
        // outside the timing, and dithering is turned back on after the loop.
        ePaletteQuantizer::setNoDither(!dither);
        double seconds = bench::timed([&] { quantizer.quantize(pixels.data(), SIDE, SIDE, 256); });
        (dither ? dithered : plain).push_back(seconds);
        benchmark::DoNotOptimize(quantizer.indices());
    }
    ePaletteQuantizer::setNoDither(false);
    state.counters["colours"] = quantizer.colourCount();
}

} // namespace

int main(int argc, char** argv) {
    const int samples = std::getenv("QUILL_BENCH_SMOKE") ? 2 : 21;
    // The argument picks dithering. The fixed count keeps the library from choosing its own and
    // adding trial runs to the lists.
    benchmark::RegisterBenchmark("BM_Quantize/dithered", BM_Quantize)
        ->Arg(1)
        ->Iterations(samples)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Quantize/plain", BM_Quantize)
        ->Arg(0)
        ->Iterations(samples)
        ->UseRealTime();
    int result = bench::runAndPrint(argc, argv, {});
    for (auto [name, times] : {std::pair{"dithered", &dithered}, std::pair{"plain", &plain}}) {
        bench::Spread s = bench::spreadOf(*times);
        // A benchmark filter can leave one list empty; its line is then left out.
        if (!times->empty())
            std::printf("palette quantiser 512x512 to 256 colours (%s): %.1f ms [%.1f-%.1f], %zu runs\n",
                        name, s.median * 1e3, s.low * 1e3, s.high * 1e3, times->size());
    }
    return result;
}
