// Grass drawn through a multi-transform node (per instance on the CPU: distance and view culling,
// fade and sway, then batches of 60 instance constants through the renderer) beside one straight
// instanced OpenGL draw of the same blades: the same instance transforms uploaded as per-instance
// rows each frame (as the sway makes them new each frame) and drawn in a single
// glDrawArraysInstanced. Both sides clear the same 640x480 target and end with glFinish; before
// timing, both must cover a similar part of the picture. Figures are instances per second as
// interleaved pairs of frames (paired_runs.h) at 10,000 and 100,000 instances; the goal: the node
// within 2x of the straight draw. QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/window.h"
#include "lang/random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>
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
constexpr int SIZES[] = {10000, 100000};
constexpr float BLADE_WIDTH = 6.0f;
constexpr float BLADE_HEIGHT = 18.0f;
// The field lies below the observer, in front of it: x across, y away from it.
constexpr float FIELD_NEAR = 150.0f;
constexpr float FIELD_DEPTH = 2000.0f;
constexpr float FIELD_WIDTH = 1400.0f;
constexpr float FIELD_HEIGHT = -120.0f;
constexpr std::uint8_t CLEAR[4] = {0, 0, 255, 255};

const char* const VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 row0;
layout(location = 2) in vec4 row1;
layout(location = 3) in vec4 row2;
uniform mat4 view;
uniform mat4 projection;
void main() {
    vec4 p = vec4(position, 1.0);
    vec4 world = vec4(dot(row0, p), dot(row1, p), dot(row2, p), 1.0);
    gl_Position = projection * (view * world);
}
)";

const char* const FRAGMENT_SHADER = R"(#version 330 core
out vec4 color;
void main() {
    color = vec4(0.3, 0.7, 0.2, 1.0);
}
)";

// An upright blade standing on the origin, one strip, normals up.
eRef<eTriMesh> blade() {
    const ePoint3 corners[4] = {
        ePoint3(-0.5f * BLADE_WIDTH, 0.0f, 0.0f), ePoint3(-0.5f * BLADE_WIDTH, 0.0f, BLADE_HEIGHT),
        ePoint3(0.5f * BLADE_WIDTH, 0.0f, 0.0f), ePoint3(0.5f * BLADE_WIDTH, 0.0f, BLADE_HEIGHT)};
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setGeoSet(egeo::createStripQuad(corners, ePoint3(0.0f, 0.0f, 1.0f)));
    eRef<eMaterial> material(new eMaterial());
    material->flags = eMaterial::TWO_SIDED;
    mesh->setMaterial(material.get());
    return mesh;
}

float unit() {
    return float(randomInt15()) / float(RANDOM_INT15_MAX + 1);
}

// One field and its straight twin: the rows of every instance and the buffers they go to.
struct Field {
    int instances = 0;
    eRef<eScene> scene;
    std::unique_ptr<PairedFigure> figure;
    std::vector<float> rows;
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
};

struct Bench {
    eRef<eDrawContext> context;
    eRef<eObserver> observer;
    GLuint program = 0;
    GLint viewLocation = -1;
    GLint projectionLocation = -1;
    float view[16] = {};
    float projection[16] = {};
    std::vector<Field> fields;

    Bench() {
        bench::DrawBenchView started =
            bench::startDrawBench(WIDTH, HEIGHT, 10.0f, 4000.0f, ePoint3(0.0f, 0.0f, 0.0f));
        context = started.context;
        observer = started.observer;
        for (int size : SIZES)
            fields.push_back(generate(size));
        // One frame first: the instancing program holds the observer's view and projection.
        glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
        drawSceneView(fields[0].scene, context, observer);
        GLint current = 0;
        epoxy_glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        epoxy_glGetUniformfv(GLuint(current), epoxy_glGetUniformLocation(GLuint(current), "g_mView"), view);
        epoxy_glGetUniformfv(GLuint(current), epoxy_glGetUniformLocation(GLuint(current), "g_mProj"),
                             projection);
        DXRDR->presentFrame(false);
        makeProgram();
        for (Field& field : fields)
            makeArrays(field);
    }

    ~Bench() {
        for (Field& field : fields) {
            epoxy_glDeleteVertexArrays(1, &field.vertexArray);
            epoxy_glDeleteBuffers(2, field.buffers);
        }
        epoxy_glDeleteProgram(program);
        fields.clear();
        observer = nullptr;
        context = nullptr;
        DXRDR->shutdown();
    }

    Field generate(int instances) {
        Field field;
        field.instances = instances;
        field.figure = std::make_unique<PairedFigure>(
            "multi-transform grass, " + std::to_string(instances) + " instances, 640x480 frame",
            "multi-transform", "instanced OpenGL", bench::RatioKind::TIME, 2.0);
        field.scene = new eScene();
        field.scene->ambientColor = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        eRef<eMultiTransform> grass(new eMultiTransform());
        constexpr std::uint32_t DRAWN = eNode::VISIBLE | eNode::ENABLED | eNode::NO_VFC | eNode::DRAW_PASS_1;
        grass->setFlags(DRAWN, true);
        eRef<eTriMesh> mesh = blade();
        mesh->setFlags(DRAWN, true);
        grass->attachChild(mesh.get());
        grass->setTexGen(ePoint4(-FIELD_WIDTH / 2, FIELD_NEAR, FIELD_HEIGHT, 1.0f),
                         ePoint4(FIELD_WIDTH, 0.0f, 0.0f, 0.0f), ePoint4(0.0f, FIELD_DEPTH, 0.0f, 0.0f));
        grass->setInstanceCount(instances);
        setRandomInt15Seed(1);
        for (int i = 0; i < instances; ++i) {
            float angle = unit() * 6.2831853f;
            float scale = 0.7f + 0.6f * unit();
            eMatrix4 m = eMatrix4::identity();
            m[0][0] = std::cos(angle) * scale, m[0][1] = std::sin(angle) * scale;
            m[1][0] = -m[0][1], m[1][1] = m[0][0];
            m[2][2] = scale;
            m[3][0] = -FIELD_WIDTH / 2 + FIELD_WIDTH * unit();
            m[3][1] = FIELD_NEAR + FIELD_DEPTH * unit();
            m[3][2] = FIELD_HEIGHT;
            grass->setInstance(i, m);
        }
        grass->prepare();
        field.scene->attachChild(grass.get());
        // The straight side's rows: the columns of each unpacked row-vector matrix, as the
        // instance constants hold them.
        field.rows.reserve(std::size_t(instances) * 12);
        for (int i = 0; i < instances; ++i) {
            eMatrix4 m = grass->getInstance(i);
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    field.rows.push_back(m[row][column]);
        }
        return field;
    }

    void makeProgram() {
        program = bench::linkProgram(VERTEX_SHADER, FRAGMENT_SHADER);
        viewLocation = epoxy_glGetUniformLocation(program, "view");
        projectionLocation = epoxy_glGetUniformLocation(program, "projection");
    }

    void makeArrays(Field& field) {
        bench::SavedGLBindings saved;
        const float corners[12] = {-0.5f * BLADE_WIDTH, 0, 0, -0.5f * BLADE_WIDTH, 0, BLADE_HEIGHT,
                                   0.5f * BLADE_WIDTH,  0, 0, 0.5f * BLADE_WIDTH,  0, BLADE_HEIGHT};
        epoxy_glGenVertexArrays(1, &field.vertexArray);
        epoxy_glGenBuffers(2, field.buffers);
        epoxy_glBindVertexArray(field.vertexArray);
        epoxy_glBindBuffer(GL_ARRAY_BUFFER, field.buffers[0]);
        epoxy_glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        epoxy_glEnableVertexAttribArray(0);
        epoxy_glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        epoxy_glBindBuffer(GL_ARRAY_BUFFER, field.buffers[1]);
        epoxy_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(field.rows.size() * sizeof(float)), nullptr,
                           GL_STREAM_DRAW);
        for (GLuint row = 0; row < 3; ++row) {
            epoxy_glEnableVertexAttribArray(1 + row);
            epoxy_glVertexAttribPointer(1 + row, 4, GL_FLOAT, GL_FALSE, 48,
                                        reinterpret_cast<const void*>(std::uintptr_t(16 * row)));
            epoxy_glVertexAttribDivisor(1 + row, 1);
        }
    }

    double multiTransformFrame(Field& field) {
        return bench::timed([&] {
            glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            glClear(layer::COLOR_BUFFER_BIT | layer::DEPTH_BUFFER_BIT);
            drawSceneView(field.scene, context, observer);
            DXRDR->presentFrame(false);
            epoxy_glFinish();
        });
    }

    double straightFrame(Field& field) {
        bench::SavedGLBindings saved;
        return bench::timed([&] {
            epoxy_glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            epoxy_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            epoxy_glEnable(GL_DEPTH_TEST);
            epoxy_glDepthFunc(GL_LEQUAL);
            epoxy_glDisable(GL_CULL_FACE);
            epoxy_glDisable(GL_BLEND);
            epoxy_glUseProgram(program);
            epoxy_glUniformMatrix4fv(viewLocation, 1, GL_FALSE, view);
            epoxy_glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
            epoxy_glBindVertexArray(field.vertexArray);
            epoxy_glBindBuffer(GL_ARRAY_BUFFER, field.buffers[1]);
            epoxy_glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(field.rows.size() * sizeof(float)),
                                  field.rows.data());
            epoxy_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, field.instances);
            epoxy_glFinish();
        });
    }

    // The share of the picture that is not the clear colour.
    static double covered(const std::vector<std::uint8_t>& picture) {
        std::size_t drawn = 0;
        for (std::size_t i = 0; i + 4 <= picture.size(); i += 4)
            drawn += !(picture[i] == CLEAR[0] && picture[i + 1] == CLEAR[1] && picture[i + 2] == CLEAR[2]);
        return double(drawn) / double(picture.size() / 4);
    }

    // Both sides draw the field over much the same part of the picture (the sway moves blade tops
    // a little, so not to the pixel).
    bool coversTheSame(Field& field) {
        std::vector<std::uint8_t> picture;
        int width = 0;
        int height = 0;
        multiTransformFrame(field);
        DXRDR->readBackBuffer(picture, &width, &height);
        double ours = covered(picture);
        straightFrame(field);
        DXRDR->readBackBuffer(picture, &width, &height);
        double peer = covered(picture);
        std::printf("%d instances cover %.1f%% of the frame (straight draw %.1f%%)\n", field.instances,
                    100.0 * ours, 100.0 * peer);
        return ours > 0.05 && std::fabs(ours - peer) < 0.2 * peer;
    }
};

Bench* theBench = nullptr;

void BM_MultiTransform(benchmark::State& state) {
    Field& field = theBench->fields[std::size_t(state.range(0))];
    field.figure->clear();
    for (auto _ : state)
        field.figure->runPair([&] { return theBench->multiTransformFrame(field); },
                              [&] { return theBench->straightFrame(field); });
    field.figure->setCounters(state);
    state.SetItemsProcessed(state.iterations() * field.instances * 2);
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap, as the scene-draw benchmark does.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Bench bench;
    theBench = &bench;
    for (Field& field : bench.fields) {
        if (!bench.coversTheSame(field)) {
            std::fprintf(stderr, "the two sides draw different fields at %d instances\n", field.instances);
            return 1;
        }
    }
    int pairs = bench::isSmokeRun() ? 3 : 41;
    for (std::size_t i = 0; i < bench.fields.size(); ++i)
        benchmark::RegisterBenchmark(("MultiTransform/" + std::to_string(bench.fields[i].instances)).c_str(),
                                     BM_MultiTransform)
            ->Arg(int(i))
            ->Iterations(pairs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    std::vector<const PairedFigure*> figures;
    for (const Field& field : bench.fields)
        figures.push_back(field.figure.get());
    int result = bench::runAndPrint(argc, argv, figures);
    for (const Field& field : bench.fields)
        if (!field.figure->empty())
            std::printf(
                "%d instances: multi-transform %.2f M instances/s, instanced OpenGL %.2f M instances/s\n",
                field.instances, field.instances / field.figure->oursMedian() / 1e6,
                field.instances / field.figure->peerMedian() / 1e6);
    return result;
}
