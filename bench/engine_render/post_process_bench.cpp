// The frame's post-process chain at 800 x 600 (bright pass, Gaussian blur, horizontal and vertical
// bloom, combine; without multisampling the chain reads the frame where it was drawn and copies
// nothing; no motion blur, no second blur) beside the fill-rate limit: the same number of plain
// full-screen textured passes (one texture read per pixel into an 800 x 600 target) in straight
// OpenGL, in the same context on whatever OpenGL the machine gives headless (Mesa's software
// rasteriser here). Both sides end waiting for the GPU. The goal: the chain within 1.5x of the
// plain passes.
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/render/dx_renderer.h"
#include "engine/render/fx_post_process.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
// Bright pass, Gaussian blur, two bloom passes, combine.
constexpr int CHAIN_PASSES = 5;

bench::PairedFigure chainFigure("post-process chain 800x600", "drawPostProcess", "5 plain textured passes",
                                bench::RatioKind::TIME, 1.5);

const char* const VERTEX_SHADER = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D source;
in vec2 uv;
out vec4 color;
void main() {
    color = texture(source, uv);
}
)";

// The plain side's program, its source texture and its target.
struct Plain {
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint source = 0;
    GLuint target = 0;
    GLuint framebuffer = 0;

    void create() {
        bench::SavedGLBindings saved;
        program = bench::linkProgram(VERTEX_SHADER, FRAGMENT_SHADER);
        glGenVertexArrays(1, &vertexArray);
        std::vector<std::uint8_t> pixels(std::size_t(WIDTH) * HEIGHT * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7);
        for (GLuint* texture : {&source, &target}) {
            glGenTextures(1, texture);
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glGenFramebuffers(1, &framebuffer);
    }

    double run() {
        bench::SavedGLBindings saved;
        GLint savedFramebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
        double seconds = bench::timed([&] {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
            glViewport(0, 0, WIDTH, HEIGHT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, source);
            for (int pass = 0; pass < CHAIN_PASSES; ++pass)
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
        });
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(savedFramebuffer));
        return seconds;
    }
};

struct Chain {
    Plain plain;

    Chain() {
        bench::startHeadlessRenderer(WIDTH, HEIGHT, true);
        // Frames draw into the colour surface while post-processing; give it a picture.
        DXRDR->beginColorBufferFrame();
        DXRDR->getDevice()->colorFill(DXRDR->colorSurface, 0xFF406080);
        plain.create();
    }
};

Chain& chain() {
    static Chain instance;
    return instance;
}

double ourChain() {
    return bench::timed([] {
        DXRDR->drawPostProcess();
        glFinish();
    });
}

void BM_PostProcessChain(benchmark::State& state) {
    Chain& c = chain();
    for (auto _ : state)
        chainFigure.runPair(ourChain, [&] { return c.plain.run(); });
    chainFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BM_PostProcessChain", std::getenv("QUILL_BENCH_SMOKE") ? 3 : 61,
                           BM_PostProcessChain);
    int result = bench::runAndPrint(argc, argv, {&chainFigure});
    DXRDR->shutdown();
    return result;
}
