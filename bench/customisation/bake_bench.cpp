// The texture bake's pixel work beside fair peers. Composing: five 512 x 512 layers (the first
// replacing, then normal, multiply and faint layers) through compositeLayers, beside a plain loop
// doing the same table lookups and blends without the layer bookkeeping (goal: at most 1.2x its
// time). Mips: buildMipChain + compressMipChain of a 512 x 512 image, beside squish's CompressImage
// called level by level on the same, already built levels (goal: at most 1.1x its time).
#include "bench/support/paired_runs.h"

#include "customisation/customization_bitmap.h"
#include "customisation/layer_baking.h"
#include "engine/material/bitmap.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace layer_baking;

// Times two stages of a texture bake against hand-written peers and checks that both sides end
// with identical bytes. Each benchmark prepares its input outside the timed lambdas, hands one run
// of each side to a PairedFigure for every sample, then compares the two outputs with memcmp. A
// mismatch marks the benchmark as failed, because a time ratio between different results means
// nothing. main registers both benchmarks and passes the same two figures on for printing.
constexpr int SIDE = 512;
constexpr int LAYERS = 5;

struct Layers {
    eRef<eCustomizationBitmap> items[LAYERS];
    CustomisationLayer layers[LAYERS];

    // The seed is fixed, so every run composes the same pixels. layers[k].pixels points into the
    // bitmap that items[k] holds, so items must live as long as the layers are used.
    Layers() {
        std::uint32_t seed = 7;
        for (int k = 0; k < LAYERS; ++k) {
            items[k] = new eCustomizationBitmap;
            // Layer 2 alone multiplies; plainComposite reads any nonzero mode as multiply.
            items[k]->_blendMode = k == 2 ? 1 : 0;
            items[k]->_image = new eBitmap(SIDE, SIDE, eBitmap::PAL8_RGBA8);
            std::uint8_t* palette = items[k]->_image->getPalette();
            for (int i = 0; i < 256; ++i) {
                // Wraps at 256: entry 100 of layer 4 gives 300 + 160 = 460, stored as 204.
                palette[4 * i] = std::uint8_t(i * 3 + k * 40);
                palette[4 * i + 1] = std::uint8_t(255 - i);
                palette[4 * i + 2] = std::uint8_t(128 + i / 2);
                // Layer 4 has alphas from 0 to 11 only; the other layers run over the full 0 to
                // 255.
                palette[4 * i + 3] = std::uint8_t(k == 4 ? i % 12 : i);
            }
            std::uint8_t* pixels = items[k]->_image->getPixels();
            for (int p = 0; p < SIDE * SIDE; ++p) {
                seed = seed * 1664525u + 1013904223u;
                // A diagonal ramp plus noise of 0 to 7 from the seed's top three bits. In the far
                // corner the ramp is 1022 / 4 = 255, so the noise can carry the index round to 0
                // and up.
                pixels[p] = std::uint8_t((p % SIDE + p / SIDE) / 4 + (seed >> 29));
            }
            layers[k].bitmapItem = items[k].get();
            layers[k].bitmap = items[k]->_image.get();
            layers[k].pixels = pixels;
            layers[k].hueShift = std::uint8_t(k * 17);
            layers[k].lightness = std::uint8_t(50 + k * 10);
            layers[k].saturation = std::uint8_t(70 - k * 5);
        }
    }
};

// The same lookups and blends written straight, for layers that all cover the whole image.
void plainComposite(std::uint8_t* work, const CustomisationLayer* layers) {
    const std::uint32_t* hsv = hsvTable();
    const std::uint8_t* scale = scaleTable();
    // Order matters, since each layer blends over the result of those before it. Layer 0
    // overwrites all four bytes of each pixel, so work needs no clearing between samples.
    for (int k = 0; k < LAYERS; ++k) {
        const CustomisationLayer& layer = layers[k];
        const std::uint8_t* palette = layer.bitmap->getPalette();
        const bool multiply = layer.bitmapItem->_blendMode != 0;
        for (int p = 0; p < SIDE * SIDE; ++p) {
            const std::uint8_t* e = palette + 4 * layer.pixels[p];
            // The halved setting picks the row and a quarter of the palette value the column:
            // saturation 70 with e[1] = 200 reads row 35, column 50.
            int s = scale[(layer.saturation >> 1) * SCALE_COLUMNS + (e[1] >> 2)];
            // The hue sum wraps before it is halved, which keeps the column within 0 to 127: 204 +
            // 68 = 272 becomes 16, column 8.
            std::uint32_t rgb = hsv[(s >> 1) * HSV_COLUMNS + (((e[0] + layer.hueShift) & 255) >> 1)];
            int v = scale[(layer.lightness >> 1) * SCALE_COLUMNS + (e[2] >> 2)];
            std::uint8_t* d = work + 4 * std::size_t(p);
            // The product is formed before the shift, so 200 * 128 >> 8 gives 100.
            int c[3] = {int(rgb & 0xFF) * v >> 8, int(rgb >> 8 & 0xFF) * v >> 8,
                        int(rgb >> 16 & 0xFF) * v >> 8};
            if (k == 0) {
                d[0] = std::uint8_t(c[0]), d[1] = std::uint8_t(c[1]), d[2] = std::uint8_t(c[2]), d[3] = e[3];
            } else if (e[3] > FAINT_ALPHA) {
                // For multiply, alpha is only the gate above; normal layers weigh by it: c = 200,
                // d = 100 and alpha 128 give (25600 + 12700) >> 8 = 149. The weights add up to 255
                // but the shift divides by 256, so blending 200 over 200 gives 199. d[3] keeps
                // layer 0's alpha.
                for (int i = 0; i < 3; ++i)
                    d[i] =
                        std::uint8_t(multiply ? d[i] * c[i] >> 8 : (c[i] * e[3] + d[i] * (255 - e[3])) >> 8);
            }
        }
    }
}

bench::PairedFigure composing("compositeLayers, five 512x512 layers", "compositeLayers", "plain loop",
                              bench::RatioKind::TIME, 1.2);
bench::PairedFigure mips("buildMipChain + compressMipChain, 512x512", "mips + DXT1", "squish per level",
                         bench::RatioKind::TIME, 1.1);

void BM_Composite(benchmark::State& state) {
    // Static, so the layers are built once even if the function is entered again.
    static Layers source;
    eRef<eBitmap> work(new eBitmap(SIDE, SIDE, eBitmap::RGBA8));
    std::vector<std::uint8_t> plain(std::size_t(SIDE) * SIDE * 4);
    for (auto _ : state) {
        composing.runPair(
            [&] { return bench::timed([&] { compositeLayers(*work, source.layers, LAYERS, 0); }); },
            [&] { return bench::timed([&] { plainComposite(plain.data(), source.layers); }); });
        benchmark::DoNotOptimize(work->getPixels());
        benchmark::DoNotOptimize(plain.data());
    }
    if (std::memcmp(work->getPixels(), plain.data(), plain.size()) != 0)
        state.SkipWithError("the plain loop composed other pixels");
    composing.setCounters(state);
}

void BM_Mips(benchmark::State& state) {
    const int levels = mipLevelCount(SIDE, SIDE);
    // One buffer holds the base image and, right behind it, the smaller levels.
    const std::size_t chainBytes =
        std::size_t(SIDE) * SIDE * 4 + std::size_t(mipChainBytes(SIDE, SIDE, levels));
    std::vector<std::uint8_t> image(chainBytes);
    for (std::size_t i = 0; i < std::size_t(SIDE) * SIDE * 4; ++i)
        image[i] = std::uint8_t((i / 4 % SIDE) / 2 + (i % 4) * 30 + (i / (4 * SIDE)) / 3);
    std::vector<std::uint8_t> work(image);
    std::vector<std::uint8_t> levelsOnly(image);
    // The peer's levels are built once and untimed, so its time is compression alone, while the
    // other side builds and compresses in each sample.
    buildMipChain(levelsOnly.data(), SIDE, SIDE, levels);
    int blockBytes = 0;
    // DXT1 stores a 4 x 4 block in 8 bytes, half a byte a pixel: 131072 bytes for side 512, 32768
    // for 256. The formula needs sides that are multiples of four. The <= takes in the base as
    // well as the smaller levels.
    for (int level = 0, side = SIDE; level <= levels; ++level, side /= 2)
        blockBytes += side * side / 2;
    eRef<eBitmap> target(
        new eBitmap(SIDE, SIDE, new std::uint8_t[std::size_t(blockBytes) + 32](), eBitmap::DXT1));
    // The byte count passed here leaves out the base level's 131072 bytes.
    target->setMipLevels(levels, blockBytes - SIDE * SIDE / 2);
    std::vector<std::uint8_t> peerBlocks(static_cast<std::size_t>(blockBytes));
    for (auto _ : state) {
        mips.runPair(
            [&] {
                return bench::timed([&] {
                    buildMipChain(work.data(), SIDE, SIDE, levels);
                    compressMipChain(*target, work.data());
                });
            },
            [&] {
                return bench::timed([&] {
                    const std::uint8_t* from = levelsOnly.data();
                    std::uint8_t* to = peerBlocks.data();
                    for (int level = 0, side = SIDE; level <= levels; ++level, side /= 2) {
                        // Flags and metric must lead to the same blocks as compressMipChain, or
                        // the memcmp after the loop fails.
                        squish::CompressImage(from, side, side, to, squish::kDxt1 | squish::kColourRangeFit,
                                              perceptualMetric());
                        from += std::size_t(side) * side * 4;
                        to += std::size_t(side) * side / 2;
                    }
                });
            });
        benchmark::DoNotOptimize(target->getPixels());
        benchmark::DoNotOptimize(peerBlocks.data());
    }
    if (std::memcmp(target->getPixels(), peerBlocks.data(), peerBlocks.size()) != 0)
        state.SkipWithError("the peer compressed other blocks");
    mips.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 21;
    bench::registerSampled("BM_Composite", samples, BM_Composite);
    bench::registerSampled("BM_Mips", samples, BM_Mips);
    return bench::runAndPrint(argc, argv, {&composing, &mips});
}
