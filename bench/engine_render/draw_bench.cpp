// Draw calls per second through the draw context and immediate-mode vertices per second through
// the GL-style layer, each beside the same work issued straight to OpenGL in the same context,
// on whatever OpenGL the machine gives headless (Mesa's software rasteriser here). The layer's
// overhead is printed as the ratio of the two rates. Every measured batch ends waiting for the
// GPU, so rasterising counts on both sides.
#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/geo_set.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/exception.h"

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The layer's numbers, taken before OpenGL's own numbers (some with the same names) arrive.
namespace layer {
constexpr unsigned COLOR_BUFFER_BIT = GL_COLOR_BUFFER_BIT;
constexpr unsigned DEPTH_BUFFER_BIT = GL_DEPTH_BUFFER_BIT;
constexpr unsigned DEPTH_TEST = GL_DEPTH_TEST;
constexpr unsigned CULL_FACE = GL_CULL_FACE;
constexpr unsigned TEXTURE_2D = GL_TEXTURE_2D;
constexpr int PROJECTION = GL_PROJECTION;
constexpr int MODELVIEW = GL_MODELVIEW;
} // namespace layer

// OpenGL's own types and numbers only: the layer's names shadow OpenGL's functions, which this
// file reaches through pointers.
#include <GL/glcorearb.h>

namespace {

constexpr int DRAWS_PER_BATCH = 200;
constexpr int TRIANGLES_PER_BATCH = 2000;

struct Rates {
    double best = 0.0;
    void note(double items, double seconds) {
        if (seconds > 0.0 && items / seconds > best)
            best = items / seconds;
    }
};
Rates contextDraws, rawDraws, immediateVertices, rawVertices;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
F proc(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

struct RawGL {
    PFNGLCREATESHADERPROC createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLUSEPROGRAMPROC useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation =
        proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv = proc<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
    PFNGLGENBUFFERSPROC genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
    PFNGLBINDBUFFERPROC bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    PFNGLBUFFERDATAPROC bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
    PFNGLGENVERTEXARRAYSPROC genVertexArrays = proc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray =
        proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer =
        proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    PFNGLDRAWELEMENTSPROC drawElements = proc<PFNGLDRAWELEMENTSPROC>("glDrawElements");
    PFNGLDRAWARRAYSPROC drawArrays = proc<PFNGLDRAWARRAYSPROC>("glDrawArrays");
    PFNGLGENTEXTURESPROC genTextures = proc<PFNGLGENTEXTURESPROC>("glGenTextures");
    PFNGLBINDTEXTUREPROC bindTexture = proc<PFNGLBINDTEXTUREPROC>("glBindTexture");
    PFNGLTEXIMAGE2DPROC texImage2D = proc<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    PFNGLTEXPARAMETERIPROC texParameteri = proc<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    PFNGLFINISHPROC finish = proc<PFNGLFINISHPROC>("glFinish");
    PFNGLGETINTEGERVPROC getIntegerv = proc<PFNGLGETINTEGERVPROC>("glGetIntegerv");

    GLuint program = 0;
    GLint matrix = -1;
    // Vertices with a colour each, as the immediate mode draws them untextured.
    GLuint colourProgram = 0;
    GLint colourMatrix = -1;
    GLuint vertexArray = 0;
    GLuint quadBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint streamBuffer = 0;
    GLuint textures[2] = {};

    void setUp() {
        const char* vs =
            "#version 330 core\nlayout(location=0) in vec3 p; layout(location=3) in vec2 t;\n"
            "uniform mat4 m; out vec2 v; void main() { gl_Position = m * vec4(p, 1.0); v = t; }\n";
        const char* fs = "#version 330 core\nuniform sampler2D s; in vec2 v; out vec4 o;\n"
                         "void main() { o = texture(s, v); }\n";
        program = createProgram();
        for (auto [kind, text] :
             {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
            GLuint shader = createShader(kind);
            shaderSource(shader, 1, &text, nullptr);
            compileShader(shader);
            attachShader(program, shader);
        }
        linkProgram(program);
        matrix = getUniformLocation(program, "m");
        const char* colourVs =
            "#version 330 core\nlayout(location=0) in vec3 p; layout(location=2) in vec4 c;\n"
            "uniform mat4 m; out vec4 v; void main() { gl_Position = m * vec4(p, 1.0); v = c; }\n";
        const char* colourFs = "#version 330 core\nin vec4 v; out vec4 o; void main() { o = v; }\n";
        colourProgram = createProgram();
        for (auto [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), colourVs},
                                  std::pair{GLenum(GL_FRAGMENT_SHADER), colourFs}}) {
            GLuint shader = createShader(kind);
            shaderSource(shader, 1, &text, nullptr);
            compileShader(shader);
            attachShader(colourProgram, shader);
        }
        linkProgram(colourProgram);
        colourMatrix = getUniformLocation(colourProgram, "m");
        genVertexArrays(1, &vertexArray);
        const float quad[4][5] = {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}};
        const std::uint16_t indices[4] = {0, 1, 2, 3};
        genBuffers(1, &quadBuffer);
        genBuffers(1, &indexBuffer);
        genBuffers(1, &streamBuffer);
        bindVertexArray(vertexArray);
        bindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        bufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        genTextures(2, textures);
        std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
        for (GLuint texture : textures) {
            bindTexture(GL_TEXTURE_2D, texture);
            texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }

    // What the device had bound, so that the layer finds its own state afterwards.
    void saveAndUse() {
        getIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
        getIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVertexArray);
        getIntegerv(GL_ARRAY_BUFFER_BINDING, &savedArrayBuffer);
        useProgram(program);
        bindVertexArray(vertexArray);
    }
    void restore() {
        useProgram(GLuint(savedProgram));
        bindVertexArray(GLuint(savedVertexArray));
        bindBuffer(GL_ARRAY_BUFFER, GLuint(savedArrayBuffer));
    }
    GLint savedProgram = 0;
    GLint savedVertexArray = 0;
    GLint savedArrayBuffer = 0;
};

struct Scene {
    eRef<eDrawContext> context;
    eRef<eGeoSet> quad;
    eRef<eMaterial> materials[2];
    RawGL gl;

    Scene() {
        installErrorfThrower();
        // The effect files are read from "media/" beside the program, as the program itself does.
        std::filesystem::path media =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "media/";
        setLocalCommonPath(media.c_str());
        eFS::beginLoadingPhase();
        displayRecord = eDisplayRecord{};
        displayRecord.backBufferWidth = 256;
        displayRecord.backBufferHeight = 192;
        displayRecord.backBufferFormat = 21;
        bloomEnabled = false;
        DXRDR->init();
        DXRDR->fillPresentParameters();
        DXRDR->createDevice();
        context = new eDrawContext();
        setLetterboxEnabled(false);
        reshapeCallback(256, 192);

        quad = new eGeoSet();
        quad->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
        quad->numVertices = 4;
        quad->points[0] = new e3fXArray(4);
        quad->texCoords[0] = new eGeoArray<ePoint2>(4);
        quad->strips = new eGeoArray<ushort>(1);
        quad->indices = new eGeoArray<ushort>(4);
        for (int i = 0; i < 4; ++i) {
            (*quad->points[0])[i] = ePoint4(float(i / 2), float(i % 2), 0.0f, 1.0f);
            (*quad->texCoords[0])[i] = ePoint2(float(i / 2), float(i % 2));
            (*quad->indices)[i] = ushort(i);
        }
        (*quad->strips)[0] = 4;
        quad->staticBuffer = createGeoSetBuffers(quad, false);
        for (eRef<eMaterial>& material : materials) {
            eRef<eBitmap> bitmap(new eBitmap(16, 16, eBitmap::RGBA8));
            material = new eMaterial(bitmap.get());
            material->flags = eMaterial::TWO_SIDED;
        }
        gl.setUp();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
        glDisable(layer::DEPTH_TEST);
        glDisable(layer::CULL_FACE);
        glMatrixMode(layer::PROJECTION);
        glLoadIdentity();
        glOrtho(0.0f, 256.0f, 192.0f, 0.0f, -1.0f, 1.0f);
        glMatrixMode(layer::MODELVIEW);
        glLoadIdentity();
    }
};

Scene& scene() {
    static Scene theScene;
    return theScene;
}

// A pixel-sized quad per draw, moved a little each time, the material switched every draw.
void BM_DrawContextDraws(benchmark::State& state) {
    Scene& s = scene();
    eFXStaticMesh* effect = DXRDR->getStaticEffect();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < DRAWS_PER_BATCH; ++i) {
            s.context->setMaterial(s.materials[i & 1], 0);
            s.context->matrices.identity();
            s.context->matrices.translate(ePoint3(float(i % 200), float(i / 2 % 150), 0.0f));
            s.context->loadWorldMatrix();
            DXRDR->setCurrentEffect(effect, false);
            effect->selectTechnique(2);
            drawGeoSetBuffers(s.quad->staticBuffer, 1);
        }
        DXRDR->waitForGPU();
        contextDraws.note(DRAWS_PER_BATCH, seconds(start));
    }
    state.SetItemsProcessed(state.iterations() * DRAWS_PER_BATCH);
}
BENCHMARK(BM_DrawContextDraws);

void BM_RawGLDraws(benchmark::State& state) {
    Scene& s = scene();
    RawGL& gl = s.gl;
    gl.saveAndUse();
    gl.bindBuffer(GL_ARRAY_BUFFER, gl.quadBuffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.enableVertexAttribArray(3);
    gl.vertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    const eMatrix4& projection = DXRDR->state.projection;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < DRAWS_PER_BATCH; ++i) {
            gl.bindTexture(GL_TEXTURE_2D, gl.textures[i & 1]);
            eMatrix4 m = projection;
            m.m[12] += float(i % 200) * projection.m[0];
            m.m[13] += float(i / 2 % 150) * projection.m[5];
            gl.uniformMatrix4fv(gl.matrix, 1, GL_FALSE, m.m);
            gl.drawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.finish();
        rawDraws.note(DRAWS_PER_BATCH, seconds(start));
    }
    gl.restore();
    state.SetItemsProcessed(state.iterations() * DRAWS_PER_BATCH);
}
BENCHMARK(BM_RawGLDraws);

// Small triangles with a colour each, as the debug and 2D code sends them.
void BM_ImmediateModeVertices(benchmark::State& state) {
    Scene& s = scene();
    s.context->setMaterial(nullptr, 0);
    glDisable(layer::TEXTURE_2D);
    glLoadIdentity();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glBegin(GL_TRIANGLES_CODE);
        for (int i = 0; i < TRIANGLES_PER_BATCH; ++i) {
            float x = float(i % 250);
            float y = float(i / 250 * 20);
            glColor3f(float(i & 1), 0.5f, 1.0f);
            glVertex2f(x, y);
            glVertex2f(x + 2.0f, y);
            glVertex2f(x, y + 2.0f);
        }
        glEnd();
        DXRDR->waitForGPU();
        immediateVertices.note(TRIANGLES_PER_BATCH * 3, seconds(start));
    }
    state.SetItemsProcessed(state.iterations() * TRIANGLES_PER_BATCH * 3);
}
BENCHMARK(BM_ImmediateModeVertices);

void BM_RawGLVertices(benchmark::State& state) {
    Scene& s = scene();
    RawGL& gl = s.gl;
    gl.saveAndUse();
    gl.useProgram(gl.colourProgram);
    struct Vertex {
        float x, y, z;
        std::uint32_t color;
        float u, v;
    };
    std::vector<Vertex> vertices(TRIANGLES_PER_BATCH * 3);
    const eMatrix4& projection = DXRDR->state.projection;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < TRIANGLES_PER_BATCH; ++i) {
            float x = float(i % 250);
            float y = float(i / 250 * 20);
            std::uint32_t color = (i & 1) ? 0xFFFF80FF : 0xFF0080FF;
            vertices[std::size_t(3 * i)] = Vertex{x, y, 0, color, 0, 0};
            vertices[std::size_t(3 * i + 1)] = Vertex{x + 2.0f, y, 0, color, 0, 0};
            vertices[std::size_t(3 * i + 2)] = Vertex{x, y + 2.0f, 0, color, 0, 0};
        }
        gl.bindBuffer(GL_ARRAY_BUFFER, gl.streamBuffer);
        gl.bufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                      GL_STREAM_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.enableVertexAttribArray(2);
        gl.vertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                               reinterpret_cast<const void*>(12));
        gl.uniformMatrix4fv(gl.colourMatrix, 1, GL_FALSE, projection.m);
        gl.drawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        gl.finish();
        rawVertices.note(double(vertices.size()), seconds(start));
    }
    gl.restore();
    state.SetItemsProcessed(state.iterations() * TRIANGLES_PER_BATCH * 3);
}
BENCHMARK(BM_RawGLVertices);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("renderer: %s\n", DXRDR->d3d ? "up" : "starting");
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (contextDraws.best > 0 && rawDraws.best > 0)
        std::printf("draw calls: draw context %.0f/s, OpenGL %.0f/s, overhead ratio %.2f\n",
                    contextDraws.best, rawDraws.best, rawDraws.best / contextDraws.best);
    if (immediateVertices.best > 0 && rawVertices.best > 0)
        std::printf("vertices: immediate mode %.0f/s, OpenGL %.0f/s, overhead ratio %.2f\n",
                    immediateVertices.best, rawVertices.best, rawVertices.best / immediateVertices.best);
    scene().context = nullptr;
    DXRDR->shutdown();
    return 0;
}
