// A stroke of the dirt layer's brush and the layer's re-upload, beside the same brush on a plain
// array plus one glTexSubImage2D of the rows it changed, as interleaved pairs (paired_runs.h). Our
// side paints a dynamic 512 x 512 RGBA8 bitmap with the brush the dirt gadget uses (eight dabs
// along a line, range 5, power 6) and lets the texture manager refresh it, as the end of a frame
// does; the peer paints a plain copy of the pixels with the same arithmetic and sends the rows it
// touched straight to OpenGL. Both end waiting for the GPU, in the same headless context. Between
// samples both layers are made opaque again, untimed. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/material/bitmap.h"
#include "engine/render/dx_renderer.h"
#include "game/rules/dirt_pixels.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 512;
constexpr int DABS = 8;
constexpr float RANGE = 5.0f;
constexpr float POWER = 6.0f;

float dabU(int i) {
    return 0.40f + 0.01f * float(i);
}
constexpr float DAB_V = 0.5f;

bench::PairedFigure strokeFigure("dirt brush stroke (8 dabs) and re-upload, 512x512", "brush+refresh",
                                 "plain brush+glTexSubImage2D", bench::RatioKind::TIME, 1.3);

struct Layers {
    eRef<eBitmap> ours;
    std::vector<std::uint8_t> plain;
    GLuint texture = 0;

    Layers() : plain(std::size_t(SIDE) * SIDE * 4) {
        bench::startHeadlessRenderer(64, 64);
        ours = new eBitmap(SIDE, SIDE, eBitmap::RGBA8);
        ours->makeDynamic();
        reset();
        ours->upload();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIDE, SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
        glFinish();
    }
    void reset() {
        ours->clear(0xFF3C5A78);
        ours->markAllDirty();
        for (std::size_t i = 0; i < plain.size(); i += 4) {
            plain[i] = 0x78;
            plain[i + 1] = 0x5A;
            plain[i + 2] = 0x3C;
            plain[i + 3] = 0xFF;
        }
        if (ours->isUploaded()) {
            DXRDR->textureManager.refreshDirty();
            DXRDR->waitForGPU();
        }
    }
};

Layers& layers() {
    static Layers instance;
    return instance;
}

double ourStroke(Layers& l) {
    return bench::timed([&] {
        float sum = 0.0f;
        for (int i = 0; i < DABS; ++i)
            sum += brushAlpha(l.ours.get(), dabU(i), DAB_V, RANGE, POWER);
        benchmark::DoNotOptimize(sum);
        DXRDR->textureManager.refreshDirty();
        DXRDR->waitForGPU();
    });
}

// The same brush on the plain pixels; the rows it touched.
float plainDab(std::vector<std::uint8_t>& pixels, float u, float v, int& top, int& bottom) {
    const int cx = int(float(SIDE) * u);
    const int cy = int(float(SIDE) * v);
    const float rr = RANGE * RANGE;
    float sum = 0.0f;
    for (int y = std::max(int(float(cy) - RANGE), 0); y < SIDE && float(y) < float(cy) + RANGE; ++y)
        for (int x = std::max(int(float(cx) - RANGE), 0); x < SIDE && float(x) < float(cx) + RANGE; ++x) {
            const float dx = float(x - cx);
            const float dy = float(y - cy);
            const float dd = dx * dx + dy * dy;
            if (!(dd <= rr))
                continue;
            std::uint8_t& alpha = pixels[(std::size_t(y) * SIDE + std::size_t(x)) * 4 + 3];
            sum += float(alpha) * float(alpha);
            alpha = std::uint8_t(std::max(int(alpha) - (int((1.0f - dd / rr) * POWER) + 1), 0));
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    return sum / 256.0f;
}

double plainStroke(Layers& l) {
    return bench::timed([&] {
        int top = SIDE, bottom = 0;
        float sum = 0.0f;
        for (int i = 0; i < DABS; ++i)
            sum += plainDab(l.plain, dabU(i), DAB_V, top, bottom);
        benchmark::DoNotOptimize(sum);
        if (bottom > top) {
            glBindTexture(GL_TEXTURE_2D, l.texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, SIDE, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE,
                            l.plain.data() + std::size_t(top) * SIDE * 4);
        }
        glFinish();
    });
}

void DirtBrushStroke(benchmark::State& state) {
    Layers& l = layers();
    strokeFigure.clear();
    for (auto _ : state) {
        l.reset();
        strokeFigure.runPair([&] { return ourStroke(l); }, [&] { return plainStroke(l); });
    }
    strokeFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("DirtBrushStroke", bench::isSmokeRun() ? 2 : 41, DirtBrushStroke);
    const int result = bench::runAndPrint(argc, argv, {&strokeFigure});
    if (layers().texture)
        glDeleteTextures(1, &layers().texture);
    layers().ours = nullptr;
    DXRDR->shutdown();
    return result;
}
