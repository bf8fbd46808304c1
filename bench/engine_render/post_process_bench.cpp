// The frame's post-process chain at 800 x 600 (bright pass, Gaussian blur, horizontal and vertical
// bloom, combine; without multisampling the chain reads the frame where it was drawn and copies
// nothing; no motion blur, no second blur) beside the fill-rate limit: five plain textured passes
// (one texture read per pixel) in straight OpenGL at the chain's own target sizes, the same pixels
// the chain draws: one at a quarter plus 2, three at an eighth, one at the full size. Same context,
// whatever OpenGL the machine gives headless (Mesa's software rasteriser here); both sides end
// waiting for the GPU. The goal: the chain within 1.3x of the plain passes.
//
// Like the chain's, each plain pass reads what the one before drew (the first reads the frame), so
// the peer pays the same dependencies between passes; no two passes draw into one target, which the
// software rasteriser would cut down to the last opaque quad.
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/render/dx_renderer.h"
#include "engine/render/fx_post_process.h"
#include "engine/render/post_process_samples.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
// The chain's targets: bright pass, Gaussian blur, two bloom passes, combine.
struct PassSize {
    int width, height;
};
constexpr PassSize PASS_SIZES[] = {
    {WIDTH / 4 + 2, HEIGHT / 4 + 2}, {WIDTH / 8, HEIGHT / 8}, {WIDTH / 8, HEIGHT / 8},
    {WIDTH / 8, HEIGHT / 8},         {WIDTH, HEIGHT},
};
constexpr int CHAIN_PASSES = int(std::size(PASS_SIZES));

bench::PairedFigure chainFigure("post-process chain 800x600", "drawPostProcess",
                                "5 plain textured passes at the chain's sizes, each reading the last",
                                bench::RatioKind::TIME, 1.3);
// No goal: it tells the chain's own cost (the device, the effect, the waits between passes) from
// the work its shaders do per pixel.
bench::PairedFigure sameShadersFigure("post-process chain 800x600 beside its own shaders in straight OpenGL",
                                      "drawPostProcess",
                                      "the chain's 5 passes and shaders in straight OpenGL",
                                      bench::RatioKind::TIME, std::nullopt);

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

// The chain's passes over the same sizes: a weighted sum of TAPS samples at the offsets of the
// chain's sample tables (the bright pass averages 4 and keeps what lies above its threshold; the
// Gaussian blur), the bloom along an axis (below), and the combine of the frame and its bloom.
const char* const TAPS_SHADER = R"(
uniform sampler2D source;
uniform vec4 offsets[16];
uniform vec4 weights[16];
in vec2 uv;
out vec4 color;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < TAPS; ++i)
        sum += texture(source, uv + offsets[i].xy) * weights[i];
#ifdef BRIGHT
    sum = vec4(max(sum.rgb - 0.6, 0.0) * 2.5, 1.0);
#endif
    color = sum;
}
)";

// The bloom between textures of one size, as the chain draws it: the table's weights at whole
// texel offsets along AXIS.
const char* const AXIS_BLOOM_SHADER = R"(
uniform sampler2D source;
uniform vec4 weights[16];
in vec2 uv;
out vec4 color;
#define TAP(i, n) sum += textureOffset(source, uv, AXIS * (n)) * weights[i]
void main() {
    vec4 sum = vec4(0.0);
    TAP(0, 0);
    TAP(1, 1); TAP(2, 2); TAP(3, 3); TAP(4, 4); TAP(5, 5); TAP(6, 6); TAP(7, 7);
    TAP(8, -1); TAP(9, -2); TAP(10, -3); TAP(11, -4); TAP(12, -5); TAP(13, -6); TAP(14, -7);
    color = sum;
}
)";

const char* const COMBINE_SHADER = R"(#version 330 core
uniform sampler2D source;
uniform sampler2D bloom;
uniform float bloomOn;
in vec2 uv;
out vec4 color;
void main() {
    color = vec4(texture(source, uv).rgb + texture(bloom, uv).rgb * bloomOn, 1.0);
}
)";

// The plain side's program, its source texture (the frame) and one target per pass.
class Plain {
public:
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint source = 0;
    GLuint targets[CHAIN_PASSES] = {};
    GLuint framebuffer = 0;
    // The chain's own shaders: bright pass, Gaussian blur, bloom, combine.
    GLuint brightProgram = 0;
    GLuint gaussProgram = 0;
    GLuint bloomPrograms[2] = {};
    GLuint combineProgram = 0;

    void create() {
        bench::SavedGLBindings saved;
        program = bench::linkProgram(VERTEX_SHADER, FRAGMENT_SHADER);
        glGenVertexArrays(1, &vertexArray);
        std::vector<std::uint8_t> pixels(std::size_t(WIDTH) * HEIGHT * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7);
        makeTexture(&source, WIDTH, HEIGHT, pixels.data());
        for (int pass = 0; pass < CHAIN_PASSES; ++pass)
            makeTexture(&targets[pass], PASS_SIZES[pass].width, PASS_SIZES[pass].height, pixels.data());
        glGenFramebuffers(1, &framebuffer);
        brightProgram = tapsProgram("#define TAPS 4\n#define BRIGHT\n");
        gaussProgram = tapsProgram("#define TAPS 13\n");
        bloomPrograms[0] = axisBloomProgram("#define AXIS ivec2(1, 0)\n");
        bloomPrograms[1] = axisBloomProgram("#define AXIS ivec2(0, 1)\n");
        combineProgram = bench::linkProgram(VERTEX_SHADER, COMBINE_SHADER);
        glUseProgram(combineProgram);
        glUniform1i(glGetUniformLocation(combineProgram, "bloom"), 1);
        glUniform1f(glGetUniformLocation(combineProgram, "bloomOn"), 1.0f);
    }

    // Pass k reads what pass k - 1 drew (the first reads the frame).
    double run() {
        bench::SavedGLBindings saved;
        GLint savedFramebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
        double seconds = bench::timed([&] {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            for (int pass = 0; pass < CHAIN_PASSES; ++pass) {
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       targets[pass], 0);
                glViewport(0, 0, PASS_SIZES[pass].width, PASS_SIZES[pass].height);
                glBindTexture(GL_TEXTURE_2D, pass == 0 ? source : targets[pass - 1]);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
            glFinish();
        });
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(savedFramebuffer));
        return seconds;
    }

    // The same targets and order with the chain's shaders, sample tables and filters.
    double runChainShaders() {
        bench::SavedGLBindings saved;
        GLint savedFramebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
        postprocess::SampleTable offsets = {};
        postprocess::SampleTable weights = {};
        for (auto& weight : weights)
            std::fill(std::begin(weight), std::end(weight), 0.25f);
        double seconds = bench::timed([&] {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            postprocess::fill2x2Offsets(WIDTH, HEIGHT, offsets);
            tapsPass(0, brightProgram, source, GL_LINEAR, offsets, weights);
            postprocess::fillGaussian5x5(PASS_SIZES[0].width, PASS_SIZES[0].height, 1.0f, 1.0f, offsets,
                                         weights);
            tapsPass(1, gaussProgram, targets[0], GL_LINEAR, offsets, weights);
            for (int pass : {2, 3}) {
                postprocess::fillBloom(PASS_SIZES[1].width, PASS_SIZES[1].height,
                                       pass == 2 ? 0.0f : 1.5707964f, 0.7f, 1.1f, offsets, weights);
                tapsPass(pass, bloomPrograms[pass - 2], targets[pass - 1], GL_NEAREST, offsets, weights);
            }
            bindPass(4, combineProgram, source, GL_NEAREST);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, targets[3]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
            glActiveTexture(GL_TEXTURE0);
            glFinish();
        });
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(savedFramebuffer));
        for (GLuint texture : {source, targets[0], targets[1], targets[2], targets[3]})
            setFilter(texture, GL_LINEAR);
        return seconds;
    }

private:
    static GLuint tapsProgram(const char* defines) {
        std::string fragment = std::string("#version 330 core\n") + defines + TAPS_SHADER;
        return bench::linkProgram(VERTEX_SHADER, fragment.c_str());
    }

    static GLuint axisBloomProgram(const char* defines) {
        std::string fragment = std::string("#version 330 core\n") + defines + AXIS_BLOOM_SHADER;
        return bench::linkProgram(VERTEX_SHADER, fragment.c_str());
    }

    static void setFilter(GLuint texture, GLenum filter) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void bindPass(int pass, GLuint program, GLuint from, GLenum filter) {
        glUseProgram(program);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets[pass], 0);
        glViewport(0, 0, PASS_SIZES[pass].width, PASS_SIZES[pass].height);
        setFilter(from, filter);
    }

    void tapsPass(int pass, GLuint program, GLuint from, GLenum filter,
                  const postprocess::SampleTable offsets, const postprocess::SampleTable weights) {
        bindPass(pass, program, from, filter);
        // The bloom along an axis reads no offsets (-1 is passed over).
        glUniform4fv(glGetUniformLocation(program, "offsets"), postprocess::MAX_SAMPLES, &offsets[0][0]);
        glUniform4fv(glGetUniformLocation(program, "weights"), postprocess::MAX_SAMPLES, &weights[0][0]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    static void makeTexture(GLuint* texture, int width, int height, const std::uint8_t* pixels) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
        chainFigure.runPair(ourChain, [&] { return c.plain.run(); });
        sameShadersFigure.runPair(ourChain, [&] { return c.plain.runChainShaders(); });
    }
    chainFigure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BM_PostProcessChain", std::getenv("QUILL_BENCH_SMOKE") ? 3 : 61,
                           BM_PostProcessChain);
    int result = bench::runAndPrint(argc, argv, {&chainFigure, &sameShadersFigure});
    DXRDR->shutdown();
    return result;
}
