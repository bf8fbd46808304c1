// One photo of a 1280 x 720 frame: the camera's path (the frame read back into a bitmap, 172,032
// bilinear samples into a 512 x 336 bitmap in the locked arena, DXT1 through the bitmap's
// conversion) beside the same work done plainly on the same pixels: glReadPixels into a buffer,
// a bilinear loop over the buffer with the same fit, and squish's CompressImage called directly.
// Both sides read the same drawn frame in the same headless context. The goal: the camera's path
// at most 1.3x the plain one's time.
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/material/bitmap.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/screen_capture.h"
#include "game/screens/photo_camera.h"
#include "platform/memory.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <squish.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int PHOTO_W = ePhotoCamera::PHOTO_WIDTH;
constexpr int PHOTO_H = ePhotoCamera::PHOTO_HEIGHT;
constexpr float ASPECT = float(WIDTH) / float(HEIGHT);

bench::PairedFigure shotFigure("photo of a 1280x720 frame (read back, 172,032 bilinear samples, DXT1)",
                               "camera", "glReadPixels+loop+CompressImage", bench::RatioKind::TIME, 1.3);

struct Frame {
    Frame() {
        bench::startHeadlessRenderer(WIDTH, HEIGHT);
        tempArea_init();
        // A first read leaves the colour target attached to the read framebuffer: the plain side
        // reads it from there, and the bands below are drawn into it, so the compressor has detail.
        captureColorBuffer();
        GLint target = 0, drawn = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &target);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        glEnable(GL_SCISSOR_TEST);
        for (int band = 0; band < 32; ++band) {
            glScissor(band * WIDTH / 32, 0, WIDTH / 32, HEIGHT);
            glClearColor(float(band) / 31.0f, float(band % 5) / 4.0f, 1.0f - float(band) / 31.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
        glFinish();
        readFramebuffer = GLuint(target);
    }
    GLuint readFramebuffer = 0;
};

Frame& frame() {
    static Frame instance;
    return instance;
}

double cameraShot() {
    return bench::timed([] {
        tempArea_lock("photoCamera");
        eRef<eBitmap> capture = captureBackBuffer();
        eRef<eBitmap> photo = ePhotoCamera::makePhoto(capture.get(), ASPECT);
        benchmark::DoNotOptimize(photo->getPixels());
        photo = nullptr;
        capture = nullptr;
        tempArea_unlock("photoCamera");
    });
}

std::uint32_t texel(const std::uint8_t* rgba, int x, int y) {
    x = std::clamp(x, 0, WIDTH - 1);
    y = std::clamp(y, 0, HEIGHT - 1);
    const std::uint8_t* p = &rgba[(std::size_t(y) * WIDTH + std::size_t(x)) * 4];
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::unique_ptr<std::uint8_t[]>& plainPixels() {
    static std::unique_ptr<std::uint8_t[]> pixels;
    return pixels;
}

// The weights the bitmap's conversion gives the compressor, so both sides ask for the same fit.
float perceptualMetric[3] = {0.2126f, 0.7152f, 0.0722f};

// Like the camera, a shot allocates its read-back (left unfilled, as the read covers it) and its
// blocks; its 512 x 336 working pixels are kept, as the camera's sit in the arena it locks.
double plainShot() {
    static std::vector<std::uint8_t> photo(std::size_t(PHOTO_W) * PHOTO_H * 4);
    const ePhotoCamera::Fit fit = ePhotoCamera::fitFor(WIDTH, HEIGHT, ASPECT);
    std::unique_ptr<std::uint8_t[]> read;
    const double seconds = bench::timed([&] {
        read.reset(new std::uint8_t[std::size_t(WIDTH) * HEIGHT * 4]);
        const std::uint8_t* pixels = read.get();
        std::vector<std::uint8_t> blocks(
            std::size_t(squish::GetStorageRequirements(PHOTO_W, PHOTO_H, squish::kDxt1)));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame().readFramebuffer);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, read.get());
        for (int y = 0; y < PHOTO_H; ++y)
            for (int x = 0; x < PHOTO_W; ++x) {
                const float sx = float(x) * fit.sx + float(fit.ox);
                const float sy = float(y) * fit.sy + float(fit.oy);
                const float x0 = std::floor(sx), y0 = std::floor(sy);
                const std::int64_t fx = std::int64_t((sx - x0) * 2048.0f),
                                   fy = std::int64_t((sy - y0) * 2048.0f);
                const int ix = int(x0), iy = int(y0);
                const std::uint32_t c00 = texel(pixels, ix, iy), c10 = texel(pixels, ix + 1, iy);
                const std::uint32_t c01 = texel(pixels, ix, iy + 1), c11 = texel(pixels, ix + 1, iy + 1);
                std::uint8_t* out = &photo[(std::size_t(y) * PHOTO_W + std::size_t(x)) * 4];
                for (int k = 0; k < 4; ++k) {
                    auto c = [k](std::uint32_t colour) { return std::int64_t(colour >> (8 * k) & 0xFF); };
                    out[k] = std::uint8_t(((2048 - fy) * ((2048 - fx) * c(c00) + fx * c(c10)) +
                                           fy * ((2048 - fx) * c(c01) + fx * c(c11))) >>
                                          22);
                }
            }
        squish::CompressImage(photo.data(), PHOTO_W, PHOTO_H, blocks.data(),
                              squish::kDxt1 | squish::kColourRangeFit, perceptualMetric);
        benchmark::DoNotOptimize(blocks.data());
    });
    plainPixels() = std::move(read);
    return seconds;
}

void BM_PhotoShot(benchmark::State& state) {
    frame();
    for (auto _ : state)
        shotFigure.runPair(cameraShot, plainShot);
    shotFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BM_PhotoShot", std::getenv("QUILL_BENCH_SMOKE") ? 2 : 21, BM_PhotoShot);
    const int result = bench::runAndPrint(argc, argv, {&shotFigure});
    // Both sides must have read the same drawn bands (the plain side's rows are bottom up).
    eRef<eBitmap> check = captureBackBuffer();
    const std::uint32_t ours = check ? check->getPixel(WIDTH / 4, HEIGHT / 2, false, false) & 0xFFFFFFu : 0;
    const std::uint8_t* plain =
        plainPixels() ? &plainPixels()[(std::size_t(HEIGHT / 2) * WIDTH + WIDTH / 4) * 4] : nullptr;
    const std::uint32_t peer =
        plain ? std::uint32_t(plain[0]) | std::uint32_t(plain[1]) << 8 | std::uint32_t(plain[2]) << 16 : 0;
    if (ours == 0 || ours != peer) {
        std::fprintf(stderr,
                     "the two sides read different frames (%06x, %06x): the figure compares nothing\n",
                     unsigned(ours), unsigned(peer));
        return 1;
    }
    DXRDR->shutdown();
    return result;
}
