// Frame time of a generated scene drawn through the two-pass view draw, headless at 640x480, beside
// the same meshes drawn straight to OpenGL in the same context. Each scene holds SIZES[i] textured
// quads (geometry-set buffers, 80-byte vertices, one joined strip each, placed in world space on a
// grid facing the observer), the two materials alternating from mesh to mesh. The straight side
// draws the very same vertex and index bytes with the program the view draw ended on, one draw
// call per mesh, binding the mesh's buffers and its texture each time. Both sides clear the same
// target to the same colour and end with glFinish (the view draw's frame after the renderer's own
// end of frame, which ends the scene and waits on its fence), so that rasterising counts on both
// alike; before timing, both sides must leave the same picture.
// Figures are interleaved pairs of frames (paired_runs.h); goal: the view draw takes at most
// twice the time of straight OpenGL at 1,000 meshes. Each scene also prints the draw calls and
// state changes of one frame, from the draw statistics and the device's counters.
// QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The layer's numbers, taken before OpenGL's own numbers (some with the same names) arrive.
namespace layer {
constexpr unsigned COLOR_BUFFER_BIT = GL_COLOR_BUFFER_BIT;
constexpr unsigned DEPTH_BUFFER_BIT = GL_DEPTH_BUFFER_BIT;
} // namespace layer

// OpenGL itself through libepoxy, called by epoxy's own names; the layer's names are taken back.
#include "bench/support/headless_renderer.h"
#undef glClear
#undef glClearColor

namespace {

using bench::PairedFigure;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SIZES[] = {100, 1000, 5000};
constexpr int GOAL_SIZE = 1000;
// The grid of quads lies in the plane this far in front of the observer, inside its view.
constexpr float DISTANCE = 1000.0f;
constexpr float GRID_WIDTH = 800.0f;
constexpr float GRID_HEIGHT = 560.0f;

// One generated scene and its straight-OpenGL twin.
struct GeneratedScene {
    int meshes = 0;
    eRef<eScene> scene;
    std::unique_ptr<PairedFigure> figure;
    // Per mesh: its vertex array (its own buffers) and which material it has.
    std::vector<GLuint> arrays;
    std::vector<GLuint> buffers;
    std::vector<int> materialOf;
    std::vector<GLsizei> indexCounts;
};

// A quad of the given corner and size in the plane y = DISTANCE, with texture coordinates.
eGeoSet* quadSet(float x, float z, float size) {
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->texCoords[0] = new eGeoArray<ePoint2>(4);
    set->strips = new eGeoArray<ushort>(1);
    set->indices = new eGeoArray<ushort>(4);
    for (int i = 0; i < 4; ++i) {
        (*set->points[0])[i] = ePoint4(x + size * float(i / 2), DISTANCE, z + size * float(i % 2), 1.0f);
        (*set->texCoords[0])[i] = ePoint2(float(i / 2), float(i % 2));
        (*set->indices)[i] = ushort(i);
    }
    (*set->strips)[0] = 4;
    return set;
}

// An opaque colour of its own for each material's 16x16 bitmap, in the bitmap's byte order.
std::vector<std::uint8_t> texturePixels(int material) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = std::uint8_t(40 + 150 * material);
        pixels[i + 1] = 200;
        pixels[i + 2] = std::uint8_t(90 + i / 8);
        pixels[i + 3] = 255;
    }
    return pixels;
}

// One frame's counts from the draw statistics and the device.
struct FrameCounts {
    std::int64_t deviceDraws = 0;
    std::int64_t renderStateChanges = 0;
    std::int64_t indexedDraws = 0;
    std::int64_t materialChanges = 0;
    std::int64_t setMaterialCalls = 0;
};

struct Bench {
    eRef<eDrawContext> context;
    eRef<eObserver> observer;
    eRef<eMaterial> materials[2];
    GLuint textures[2] = {};
    // The program the view draw draws the meshes with, and its world-view matrix.
    GLuint program = 0;
    GLint worldViewLocation = -1;
    eMatrix4 worldView = eMatrix4::identity();
    std::vector<GeneratedScene> scenes;

    Bench() {
        bench::DrawBenchView started =
            bench::startDrawBench(WIDTH, HEIGHT, 32.0f, 6000.0f, ePoint3(0.0f, 0.0f, 0.0f));
        context = started.context;
        observer = started.observer;
        for (int m = 0; m < 2; ++m) {
            eRef<eBitmap> bitmap(new eBitmap(16, 16, eBitmap::RGBA8));
            std::vector<std::uint8_t> pixels = texturePixels(m);
            std::memcpy(bitmap->getPixels(), pixels.data(), pixels.size());
            eRef<eMaterial>& material = materials[m];
            material = new eMaterial(bitmap.get());
            material->flags = eMaterial::TWO_SIDED;
        }
        for (int size : SIZES)
            scenes.push_back(generate(size));

        // One frame first: the program exists and holds the values that stay.
        viewDrawFrame(scenes[0]);
        GLint current = 0;
        epoxy_glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        program = GLuint(current);
        worldViewLocation = epoxy_glGetUniformLocation(program, "g_mWorldView");
        epoxy_glGetUniformfv(program, worldViewLocation, worldView.m);
        makeTextures();
        for (GeneratedScene& scene : scenes)
            makeArrays(scene);
    }

    ~Bench() {
        for (GeneratedScene& scene : scenes) {
            epoxy_glDeleteVertexArrays(GLsizei(scene.arrays.size()), scene.arrays.data());
            epoxy_glDeleteBuffers(GLsizei(scene.buffers.size()), scene.buffers.data());
        }
        epoxy_glDeleteTextures(2, textures);
        scenes.clear();
        observer = nullptr;
        for (eRef<eMaterial>& material : materials)
            material = nullptr;
        context = nullptr;
        DXRDR->shutdown();
    }

    GeneratedScene generate(int meshes) {
        GeneratedScene generated;
        generated.meshes = meshes;
        generated.scene = new eScene();
        generated.figure = std::make_unique<PairedFigure>(
            "scene draw, " + std::to_string(meshes) + " meshes, 640x480 frame", "view draw", "OpenGL",
            bench::RatioKind::TIME, meshes == GOAL_SIZE ? std::optional<double>(2.0) : std::nullopt);
        int columns = int(std::ceil(std::sqrt(double(meshes) * GRID_WIDTH / GRID_HEIGHT)));
        int rows = (meshes + columns - 1) / columns;
        float cell = std::min(GRID_WIDTH / float(columns), GRID_HEIGHT / float(rows));
        for (int i = 0; i < meshes; ++i) {
            float x = -GRID_WIDTH / 2 + cell * float(i % columns);
            float z = -GRID_HEIGHT / 2 + cell * float(i / columns);
            int material = i & 1;
            auto* mesh = new eTriMesh(eString("mesh"), generated.scene, materials[material], x, DISTANCE, z,
                                      x + cell, DISTANCE, z + cell);
            mesh->setFlags(eNode::DRAW_PASS_1, true);
            mesh->setGeoSet(quadSet(x, z, cell * 0.8f));
            mesh->prepareForDrawing();
            generated.materialOf.push_back(material);
        }
        return generated;
    }

    void makeTextures() {
        bench::SavedGLBindings saved;
        epoxy_glGenTextures(2, textures);
        for (int m = 0; m < 2; ++m) {
            std::vector<std::uint8_t> pixels = texturePixels(m);
            epoxy_glBindTexture(GL_TEXTURE_2D, textures[m]);
            epoxy_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               pixels.data());
            // With every level, as the bitmaps are uploaded.
            epoxy_glGenerateMipmap(GL_TEXTURE_2D);
        }
    }

    // The meshes' vertices and joined strips as the geometry-set buffers hold them.
    void makeArrays(GeneratedScene& generated) {
        bench::SavedGLBindings saved;
        auto count = std::size_t(generated.meshes);
        generated.arrays.resize(count);
        generated.buffers.resize(2 * count);
        epoxy_glGenVertexArrays(GLsizei(count), generated.arrays.data());
        epoxy_glGenBuffers(GLsizei(2 * count), generated.buffers.data());
        for (std::size_t i = 0; i < count; ++i) {
            auto* mesh = static_cast<eTriMesh*>(generated.scene->child(int(i)));
            eGeoSet* set = mesh->getGeoSet();
            std::vector<GeoSetVertex> vertices(std::size_t(set->numVertices));
            fillGeoSetVertices(vertices.data(), set, 0);
            eRef<eGeoArray<ushort>> strip(joinStrips(set->strips, set->indices, nullptr));
            epoxy_glBindVertexArray(generated.arrays[i]);
            epoxy_glBindBuffer(GL_ARRAY_BUFFER, generated.buffers[2 * i]);
            epoxy_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GeoSetVertex)),
                               vertices.data(), GL_STATIC_DRAW);
            epoxy_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, generated.buffers[2 * i + 1]);
            epoxy_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(strip->count * 2), strip->data,
                               GL_STATIC_DRAW);
            bench::enableGeoSetAttributes();
            generated.indexCounts.push_back(GLsizei(strip->count));
        }
    }

    double viewDrawFrame(GeneratedScene& generated) {
        return bench::timed([&] {
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
            drawSceneView(generated.scene, context, observer);
            // The renderer's end of a frame, without showing it.
            DXRDR->presentFrame(false);
            epoxy_glFinish();
        });
    }

    double straightFrame(GeneratedScene& generated) {
        bench::SavedGLBindings saved;
        return bench::timed([&] {
            epoxy_glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            epoxy_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            epoxy_glUseProgram(program);
            epoxy_glUniformMatrix4fv(worldViewLocation, 1, GL_FALSE, worldView.m);
            for (std::size_t i = 0; i < generated.arrays.size(); ++i) {
                epoxy_glBindTexture(GL_TEXTURE_2D, textures[generated.materialOf[i]]);
                epoxy_glBindVertexArray(generated.arrays[i]);
                epoxy_glDrawElements(GL_TRIANGLE_STRIP, generated.indexCounts[i], GL_UNSIGNED_SHORT, nullptr);
            }
            epoxy_glFinish();
        });
    }

    // Both sides leave the same picture, and it is more than the clear colour.
    bool drawsTheSame(GeneratedScene& generated) {
        std::vector<std::uint8_t> pictures[2];
        int width = 0;
        int height = 0;
        viewDrawFrame(generated);
        DXRDR->readBackBuffer(pictures[0], &width, &height);
        straightFrame(generated);
        DXRDR->readBackBuffer(pictures[1], &width, &height);
        const std::uint8_t red[4] = {255, 0, 0, 255};
        bool drawn = false;
        for (std::size_t i = 0; i + 4 <= pictures[0].size() && !drawn; i += 4)
            drawn = std::memcmp(&pictures[0][i], red, 4) != 0;
        return drawn && pictures[0] == pictures[1];
    }

    FrameCounts countFrame(GeneratedScene& generated) {
        eGfxDevice* device = DXRDR->getDevice();
        glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
        device->resetCounters();
        drawSceneView(generated.scene, context, observer);
        DXRDR->presentFrame(false);
        FrameCounts counts;
        counts.deviceDraws = device->getCounters().draws;
        counts.renderStateChanges = device->getCounters().stateChanges;
        for (const DrawStats& record : context->stats) {
            counts.indexedDraws += record.counters[DrawStats::INDEXED_DRAWS];
            counts.materialChanges += record.counters[DrawStats::MATERIAL_CHANGES];
            counts.setMaterialCalls += record.counters[DrawStats::SET_MATERIAL_CALLS];
        }
        return counts;
    }
};

Bench* theBench = nullptr;

void BM_SceneDraw(benchmark::State& state) {
    GeneratedScene& generated = theBench->scenes[std::size_t(state.range(0))];
    generated.figure->clear();
    for (auto _ : state)
        generated.figure->runPair([&] { return theBench->viewDrawFrame(generated); },
                                  [&] { return theBench->straightFrame(generated); });
    generated.figure->setCounters(state);
    state.SetItemsProcessed(state.iterations() * generated.meshes * 2);
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap: the driver's per-frame blocks would otherwise go back to the
    // system and come again as fresh pages, a cost that swamps both sides alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Bench bench;
    theBench = &bench;
    for (GeneratedScene& generated : bench.scenes) {
        if (!bench.drawsTheSame(generated)) {
            std::fprintf(stderr, "the two sides draw different pictures at %d meshes\n", generated.meshes);
            return 1;
        }
    }
    std::vector<FrameCounts> counts;
    for (GeneratedScene& generated : bench.scenes)
        counts.push_back(bench.countFrame(generated));
    int pairs = bench::isSmokeRun() ? 3 : 200;
    for (std::size_t i = 0; i < bench.scenes.size(); ++i)
        benchmark::RegisterBenchmark(("SceneDraw/" + std::to_string(bench.scenes[i].meshes)).c_str(),
                                     BM_SceneDraw)
            ->Arg(int(i))
            ->Iterations(pairs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    std::vector<const PairedFigure*> figures;
    for (const GeneratedScene& generated : bench.scenes)
        figures.push_back(generated.figure.get());
    int result = bench::runAndPrint(argc, argv, figures);
    for (std::size_t i = 0; i < bench.scenes.size(); ++i)
        std::printf(
            "per frame at %d meshes: view draw %lld device draws (%lld indexed in the draw statistics), "
            "%lld render-state changes, %lld material changes of %lld set; straight OpenGL %d draws\n",
            bench.scenes[i].meshes, (long long)counts[i].deviceDraws, (long long)counts[i].indexedDraws,
            (long long)counts[i].renderStateChanges, (long long)counts[i].materialChanges,
            (long long)counts[i].setMaterialCalls, bench.scenes[i].meshes);
    return result;
}
