// Draw calls through the draw context, and immediate-mode vertices through the GL-style layer,
// each beside the same work issued straight to OpenGL in the same context, on whatever OpenGL the
// machine gives headless (Mesa's software rasteriser here). Both sides of a figure draw the same
// bytes the same way: the same program (the very program of the technique the layer selects), the
// same vertex layout and buffers' contents, the same per-draw values that change, and each batch
// ends with the same wait (a fence the client waits on, as the renderer's end of frame does), so
// rasterising counts on both sides alike. Figures are interleaved pairs of batches
// (paired_runs.h):
//   Draws - DRAWS_PER_BATCH pixel-sized textured quads from geometry-set buffers (80-byte
//           vertices, one joined strip), the material (and so the texture) switched and the
//           quad moved every draw, unlit. Goal: the draw context takes at most 1.2 times the time.
//   ImmediateVertices - TRIANGLES_PER_BATCH small triangles with a colour each (44-byte vertices),
//           as debug and 2D code sends them through glBegin/glEnd. No goal.
// QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/exception.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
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

// OpenGL itself through libepoxy, whose macros would turn the layer's calls into OpenGL's: the
// names this file calls on the layer are taken back, and OpenGL is called by epoxy's own names.
#include "bench/support/headless_renderer.h"
#undef glBegin
#undef glEnd
#undef glColor3f
#undef glVertex2f
#undef glClear
#undef glClearColor
#undef glEnable
#undef glDisable
#undef glMatrixMode
#undef glLoadIdentity
#undef glOrtho

namespace {

using bench::PairedFigure;

constexpr int DRAWS_PER_BATCH = 200;
constexpr int TRIANGLES_PER_BATCH = 2000;
// The renderer's bound on its end-of-frame wait.
constexpr GLuint64 WAIT_NANOSECONDS = 66666667;

PairedFigure theDraws("draw calls, " + std::to_string(DRAWS_PER_BATCH) + " a batch", "draw context", "OpenGL",
                      bench::RatioKind::TIME, 1.2);
PairedFigure theVertices("immediate-mode triangles, " + std::to_string(TRIANGLES_PER_BATCH) + " a batch",
                         "glBegin/glEnd", "OpenGL", bench::RatioKind::TIME, std::nullopt);

struct RawGL {
    // The programs the layer runs for the two figures, and where their matrices go.
    GLuint meshProgram = 0;
    GLint meshWorldView = -1;
    GLuint colourProgram = 0;
    GLint colourWorldView = -1;
    GLuint quadArray = 0;
    GLuint colourArray = 0;
    GLuint streamBuffer = 0;
    GLuint textures[2] = {};

    // Vertex attribute locations of the device for the 44-byte layout.
    void colourAttributes() {
        using Vertex = eFXFFPEmulator::Vertex;
        epoxy_glEnableVertexAttribArray(gfx::ATTRIB_POSITION);
        epoxy_glVertexAttribPointer(gfx::ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        epoxy_glEnableVertexAttribArray(gfx::ATTRIB_NORMAL);
        epoxy_glVertexAttribPointer(gfx::ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(12));
        epoxy_glEnableVertexAttribArray(gfx::ATTRIB_COLOR);
        epoxy_glVertexAttribPointer(gfx::ATTRIB_COLOR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(24));
        epoxy_glEnableVertexAttribArray(gfx::ATTRIB_TEXCOORD0);
        epoxy_glVertexAttribPointer(gfx::ATTRIB_TEXCOORD0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(28));
        epoxy_glEnableVertexAttribArray(gfx::ATTRIB_TEXCOORD0 + 1);
        epoxy_glVertexAttribPointer(gfx::ATTRIB_TEXCOORD0 + 1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(36));
    }

    // The quad's vertices and joined strip as the geometry-set buffers hold them.
    void setUp(const eGeoSet* quad, GLuint mesh, GLuint colour) {
        meshProgram = mesh;
        meshWorldView = epoxy_glGetUniformLocation(mesh, "g_mWorldView");
        colourProgram = colour;
        colourWorldView = epoxy_glGetUniformLocation(colour, "g_mWorldView");

        std::vector<GeoSetVertex> vertices(std::size_t(quad->numVertices));
        fillGeoSetVertices(vertices.data(), quad, 0);
        eRef<eGeoArray<ushort>> strip(joinStrips(quad->strips, quad->indices, nullptr));
        bench::SavedGLBindings saved;
        GLuint buffers[2];
        epoxy_glGenBuffers(2, buffers);
        epoxy_glGenBuffers(1, &streamBuffer);
        epoxy_glGenVertexArrays(1, &quadArray);
        epoxy_glGenVertexArrays(1, &colourArray);
        epoxy_glBindVertexArray(quadArray);
        epoxy_glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        epoxy_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GeoSetVertex)),
                           vertices.data(), GL_STATIC_DRAW);
        epoxy_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        epoxy_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(strip->count * 2), strip->data,
                           GL_STATIC_DRAW);
        bench::enableGeoSetAttributes();
        epoxy_glBindVertexArray(colourArray);
        epoxy_glBindBuffer(GL_ARRAY_BUFFER, streamBuffer);
        colourAttributes();
        epoxy_glGenTextures(2, textures);
        // The materials' bitmaps: new, so all zero.
        std::vector<std::uint8_t> pixels(16 * 16 * 4, 0);
        for (GLuint texture : textures) {
            epoxy_glBindTexture(GL_TEXTURE_2D, texture);
            epoxy_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                               pixels.data());
            // With every level, as the bitmaps are uploaded.
            epoxy_glGenerateMipmap(GL_TEXTURE_2D);
        }
    }

    // The same end of a batch as the renderer's.
    void waitForGPU() {
        GLsync fence = epoxy_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        epoxy_glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, WAIT_NANOSECONDS);
        epoxy_glDeleteSync(fence);
    }
};

struct Scene {
    eRef<eDrawContext> context;
    eRef<eGeoSet> quad;
    eRef<eMaterial> materials[2];
    RawGL gl;

    Scene() {
        bench::startHeadlessRenderer(256, 192);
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
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
        glDisable(layer::DEPTH_TEST);
        glDisable(layer::CULL_FACE);
        glMatrixMode(layer::PROJECTION);
        glLoadIdentity();
        glOrtho(0.0f, 256.0f, 192.0f, 0.0f, -1.0f, 1.0f);
        glMatrixMode(layer::MODELVIEW);
        glLoadIdentity();

        // One batch of each first: the programs exist and hold the values that stay.
        drawContextBatch();
        immediateBatch();
        eFxEffect* fx = DXRDR->getStaticEffect()->getFx();
        eFXFFPEmulator* ffp = DXRDR->getFFPEffect();
        gl.setUp(
            quad, fx->getPassProgram(fx->getTechniqueByName("StaticMesh_NoLighting"), 0)->name,
            fx->getPassProgram(ffp->getTechniqueHandle(eFXFFPEmulator::NO_TEXTURE_NO_LIGHTING), 0)->name);
    }

    // A pixel-sized quad per draw, moved a little each time, the material switched every draw.
    double drawContextBatch() {
        eFXStaticMesh* effect = DXRDR->getStaticEffect();
        glEnable(layer::TEXTURE_2D);
        return bench::timed([&] {
            for (int i = 0; i < DRAWS_PER_BATCH; ++i) {
                context->setMaterial(materials[i & 1], 0);
                context->matrices.identity();
                context->matrices.translate(ePoint3(float(i % 200), float(i / 2 % 150), 0.0f));
                context->loadWorldMatrix();
                DXRDR->setCurrentEffect(effect, false);
                effect->selectTechnique(2);
                drawGeoSetBuffers(quad->staticBuffer, 1);
            }
            DXRDR->waitForGPU();
        });
    }

    double rawDrawBatch() {
        bench::SavedGLBindings saved;
        epoxy_glUseProgram(gl.meshProgram);
        epoxy_glBindVertexArray(gl.quadArray);
        return bench::timed([&] {
            for (int i = 0; i < DRAWS_PER_BATCH; ++i) {
                epoxy_glBindTexture(GL_TEXTURE_2D, gl.textures[i & 1]);
                eMatrix4 m = eMatrix4::identity();
                m.m[12] = float(i % 200);
                m.m[13] = float(i / 2 % 150);
                epoxy_glUniformMatrix4fv(gl.meshWorldView, 1, GL_FALSE, m.m);
                epoxy_glDrawElementsBaseVertex(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr, 0);
            }
            gl.waitForGPU();
        });
    }

    // Small triangles with a colour each, as the debug and 2D code sends them.
    double immediateBatch() {
        context->setMaterial(nullptr, 0);
        glDisable(layer::TEXTURE_2D);
        glLoadIdentity();
        return bench::timed([&] {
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
        });
    }

    // Both sides of a figure leave the same picture on a cleared target.
    bool drawsTheSame(double (Scene::*ours)(), double (Scene::*peer)()) {
        std::vector<std::uint8_t> pictures[2];
        int width = 0;
        int height = 0;
        for (int side = 0; side < 2; ++side) {
            DXRDR->getDevice()->clear(gfx::CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
            (this->*(side == 0 ? ours : peer))();
            DXRDR->readBackBuffer(pictures[side], &width, &height);
        }
        return pictures[0] == pictures[1];
    }

    double rawVertexBatch() {
        using Vertex = eFXFFPEmulator::Vertex;
        static std::vector<Vertex> vertices(TRIANGLES_PER_BATCH * 3);
        bench::SavedGLBindings saved;
        epoxy_glUseProgram(gl.colourProgram);
        epoxy_glBindVertexArray(gl.colourArray);
        eMatrix4 identity = eMatrix4::identity();
        return bench::timed([&] {
            for (int i = 0; i < TRIANGLES_PER_BATCH; ++i) {
                float x = float(i % 250);
                float y = float(i / 250 * 20);
                std::uint32_t color = (i & 1) ? 0xFFFF7FFF : 0xFF007FFF;
                vertices[std::size_t(3 * i)] = Vertex{{x, y, 0}, {1, 0, 0}, color, {0, 0}, {0, 0}};
                vertices[std::size_t(3 * i + 1)] = Vertex{{x + 2.0f, y, 0}, {1, 0, 0}, color, {0, 0}, {0, 0}};
                vertices[std::size_t(3 * i + 2)] = Vertex{{x, y + 2.0f, 0}, {1, 0, 0}, color, {0, 0}, {0, 0}};
            }
            epoxy_glUniformMatrix4fv(gl.colourWorldView, 1, GL_FALSE, identity.m);
            epoxy_glBindBuffer(GL_ARRAY_BUFFER, gl.streamBuffer);
            epoxy_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                               GL_STREAM_DRAW);
            epoxy_glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
            gl.waitForGPU();
        });
    }
};

Scene* theScene = nullptr;

void BM_Draws(benchmark::State& state) {
    theDraws.clear();
    for (auto _ : state)
        theDraws.runPair([] { return theScene->drawContextBatch(); },
                         [] { return theScene->rawDrawBatch(); });
    theDraws.setCounters(state);
    state.SetItemsProcessed(state.iterations() * DRAWS_PER_BATCH * 2);
}

void BM_ImmediateVertices(benchmark::State& state) {
    theVertices.clear();
    for (auto _ : state)
        theVertices.runPair([] { return theScene->immediateBatch(); },
                            [] { return theScene->rawVertexBatch(); });
    theVertices.setCounters(state);
    state.SetItemsProcessed(state.iterations() * TRIANGLES_PER_BATCH * 3 * 2);
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap: the driver's per-batch blocks would otherwise go back to the
    // system and come again as fresh pages, a cost (page faults, flushes of every core's address
    // cache) that swamps both sides alike and grows with the machine's load.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Scene scene;
    theScene = &scene;
    if (!scene.drawsTheSame(&Scene::drawContextBatch, &Scene::rawDrawBatch) ||
        !scene.drawsTheSame(&Scene::immediateBatch, &Scene::rawVertexBatch)) {
        std::fprintf(stderr, "the two sides of a figure draw different pictures\n");
        return 1;
    }
    int pairs = bench::isSmokeRun() ? 5 : 1000;
    bench::registerSampled("Draws", pairs, BM_Draws);
    bench::registerSampled("ImmediateVertices", pairs, BM_ImmediateVertices);
    int result = bench::runAndPrint(argc, argv, {&theDraws, &theVertices});
    scene.context = nullptr;
    DXRDR->shutdown();
    return result;
}
