// The frame's post-process chain at 800 x 600 (bright pass, Gaussian blur, horizontal and vertical
// bloom, combine; without multisampling the chain reads the frame where it was drawn and copies
// nothing; no motion blur, no second blur) beside the fill-rate limit: the same number of plain
// full-screen textured passes (one texture read per pixel into an 800 x 600 target) in straight
// OpenGL, in the same context on whatever OpenGL the machine gives headless (Mesa's software
// rasteriser here). Both sides end waiting for the GPU. The goal: the chain within 1.5x of the
// plain passes.
//
// Like the chain's, each plain pass reads what the one before drew. Plain passes drawn over each
// other into one target are no measure: the software rasteriser keeps only the last opaque quad
// of each tile, so all but one of them cost no fill at all. A second figure, with the same goal,
// sets the chain beside plain passes that wait on nothing: each reads the same texture into a
// target of its own.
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

bench::PairedFigure chainFigure("post-process chain 800x600", "drawPostProcess",
                                "5 plain textured passes, each reading the last", bench::RatioKind::TIME,
                                1.5);
bench::PairedFigure independentFigure("post-process chain 800x600 beside passes that wait on nothing",
                                      "drawPostProcess", "5 plain textured passes into 5 targets",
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

// The plain sides' program, their source texture and their targets.
class Plain {
public:
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint source = 0;
    GLuint targets[CHAIN_PASSES] = {};
    GLuint framebuffer = 0;

    void create() {
        bench::SavedGLBindings saved;
        program = bench::linkProgram(VERTEX_SHADER, FRAGMENT_SHADER);
        glGenVertexArrays(1, &vertexArray);
        std::vector<std::uint8_t> pixels(std::size_t(WIDTH) * HEIGHT * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7);
        std::vector<GLuint*> textures{&source};
        for (GLuint& target : targets)
            textures.push_back(&target);
        for (GLuint* texture : textures) {
            glGenTextures(1, texture);
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glGenFramebuffers(1, &framebuffer);
    }

    // Pass k reads what pass k - 1 drew (the first reads the source), as the chain's passes do.
    double runChained() {
        return run([&](int pass) {
            bindTarget(targets[pass % 2]);
            glBindTexture(GL_TEXTURE_2D, pass == 0 ? source : targets[(pass - 1) % 2]);
        });
    }

    // Every pass reads the source into a target of its own.
    double runIndependent() {
        return run([&](int pass) {
            bindTarget(targets[pass]);
            glBindTexture(GL_TEXTURE_2D, source);
        });
    }

private:
    static void bindTarget(GLuint texture) {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }

    template <class BeginPass>
    double run(BeginPass beginPass) {
        bench::SavedGLBindings saved;
        GLint savedFramebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
        double seconds = bench::timed([&] {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glViewport(0, 0, WIDTH, HEIGHT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            for (int pass = 0; pass < CHAIN_PASSES; ++pass) {
                beginPass(pass);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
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
    for (auto _ : state) {
        chainFigure.runPair(ourChain, [&] { return c.plain.runChained(); });
        independentFigure.runPair(ourChain, [&] { return c.plain.runIndependent(); });
    }
    chainFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BM_PostProcessChain", std::getenv("QUILL_BENCH_SMOKE") ? 3 : 61,
                           BM_PostProcessChain);
    int result = bench::runAndPrint(argc, argv, {&chainFigure, &independentFigure});
    DXRDR->shutdown();
    return result;
}
