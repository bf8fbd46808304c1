// A bitmap's way to the device in megabytes per second: a 512 x 512 RGBX8 bitmap is converted
// to RGBA8, its box-filtered levels are made and everything is sent (eBitmap::upload), beside the
// same pixels sent straight to OpenGL with glTexImage2D and mipmapped with glGenerateMipmap, in
// the same context on whatever OpenGL the machine gives headless (Mesa's software rasteriser
// here). Both sides end waiting for the GPU; making the bitmap and freeing either texture are
// not timed. The goal: our path at least half as fast (within 2x).
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/render/dx_renderer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/exception.h"

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 512;
constexpr double MEGABYTES = double(SIDE) * SIDE * 4 / (1024.0 * 1024.0);

bench::PairedFigure uploadFigure("bitmap upload 512x512 (convert, mips, send)", "eBitmap::upload",
                                 "glTexImage2D+glGenerateMipmap", bench::RatioKind::SPEED, 0.5);

struct Device {
    std::vector<std::uint8_t> pixels;

    Device() : pixels(std::size_t(SIDE) * SIDE * 4) {
        bench::startHeadlessRenderer(64, 64);
        std::uint32_t seed = 12345;
        for (std::uint8_t& byte : pixels) {
            seed = seed * 1664525u + 1013904223u;
            byte = std::uint8_t(seed >> 24);
        }
    }
};

Device& device() {
    static Device instance;
    return instance;
}

double ourUpload(Device& d) {
    auto* copy = new std::uint8_t[d.pixels.size()];
    std::memcpy(copy, d.pixels.data(), d.pixels.size());
    eRef<eBitmap> bitmap(new eBitmap(SIDE, SIDE, copy, eBitmap::RGBX8));
    double seconds = bench::timed([&] {
        bitmap->upload();
        DXRDR->waitForGPU();
    });
    bitmap->releaseTexture();
    return seconds;
}

double plainUpload(Device& d) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    GLuint texture = 0;
    double seconds = bench::timed([&] {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIDE, SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
    });
    glBindTexture(GL_TEXTURE_2D, GLuint(saved));
    glDeleteTextures(1, &texture);
    return seconds;
}

void BM_BitmapUpload(benchmark::State& state) {
    Device& d = device();
    for (auto _ : state) {
        uploadFigure.runPair([&] { return ourUpload(d); }, [&] { return plainUpload(d); });
    }
    state.counters["ours MB/s"] = MEGABYTES / uploadFigure.oursMedian();
    state.counters["plain MB/s"] = MEGABYTES / uploadFigure.peerMedian();
    uploadFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BM_BitmapUpload", std::getenv("QUILL_BENCH_SMOKE") ? 2 : 41, BM_BitmapUpload);
    int result = bench::runAndPrint(argc, argv, {&uploadFigure});
    if (!uploadFigure.empty())
        std::printf("bitmap upload: ours %.1f MB/s, plain %.1f MB/s\n", MEGABYTES / uploadFigure.oursMedian(),
                    MEGABYTES / uploadFigure.peerMedian());
    DXRDR->shutdown();
    return result;
}
