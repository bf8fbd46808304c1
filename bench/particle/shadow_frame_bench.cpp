// One 640x480 frame of a lit yard with 20 shadow casters, each a closed ring of 500 triangles (250
// vertices, the most a shadow volume takes), drawn through the two-pass view draw with their
// stencil shadows on the ground, beside the same frame with "-nosv" (casters registered, no shadow
// drawn). Both end with the renderer's end of frame and glFinish. Figures are interleaved pairs
// (paired_runs.h); goal: the shadowed frame takes at most twice the plain one. It prints how many
// pixels the pass changes. QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/app/render_link.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/shadow_caster.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

using bench::PairedFigure;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int CASTERS = 20;
// The ring: 25 steps round its axis by 10 round its tube, two triangles a step; the low-detail ring
// 12 by 4.
constexpr int AROUND = 25;
constexpr int TUBE = 10;
constexpr int LOW_AROUND = 12;
constexpr int LOW_TUBE = 4;

PairedFigure theFrame("light yard, 20 casters of 500 triangles, 640x480 frame", "shadows", "-nosv",
                      bench::RatioKind::TIME, 2.0);

// A closed ring of around x tube steps standing on the ground, centred at height 60.
eGeoSet* ringSet(int around, int tube) {
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = around * tube;
    set->points[0] = new e3fXArray(around * tube);
    set->indices = new eGeoArray<ushort>(around * tube * 6);
    const float pi = 3.14159265f;
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            const float u = 2.0f * pi * float(a) / float(around);
            const float v = 2.0f * pi * float(t) / float(tube);
            const float r = 40.0f + 15.0f * std::cos(v);
            (*set->points[0])[a * tube + t] =
                ePoint4(r * std::cos(u), 15.0f * std::sin(v), 60.0f + r * std::sin(u), 1.0f);
        }
    int k = 0;
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            const auto at = [&](int i, int j) { return ushort((i % around) * tube + j % tube); };
            for (ushort index :
                 {at(a, t), at(a + 1, t), at(a + 1, t + 1), at(a, t), at(a + 1, t + 1), at(a, t + 1)})
                (*set->indices)[k++] = index;
        }
    return set;
}

eGeoSet* groundSet() {
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->indices = new eGeoArray<ushort>(6);
    const float corners[4][2] = {{-3000, -1000}, {3000, -1000}, {3000, 5000}, {-3000, 5000}};
    for (int i = 0; i < 4; ++i)
        (*set->points[0])[i] = ePoint4(corners[i][0], corners[i][1], 0.0f, 1.0f);
    const ushort indices[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        (*set->indices)[i] = indices[i];
    return set;
}

eTriMesh* addMesh(eGroup* parent, const char* name, eMaterial* material, eGeoSet* set) {
    auto* mesh = new eTriMesh(eString(name), parent, material, -3000, -3000, -10, 3000, 5000, 200);
    mesh->setGeoSet(set);
    mesh->setFlags(eNode::DRAW_PASS_1, true);
    mesh->prepareForDrawing();
    return mesh;
}

struct Yard {
    eRef<eDrawContext> context;
    eRef<eObserver> observer;
    eRef<eScene> scene;
    eRef<eMaterial> material;
    std::vector<eRef<Actor>> actors;
    std::vector<eRef<eShadowCaster>> casters;

    Yard() {
        registerParticleTestClasses();
        bench::DrawBenchView started =
            bench::startDrawBench(WIDTH, HEIGHT, 10.0f, 20000.0f, ePoint3(0.0f, -600.0f, 300.0f));
        context = started.context;
        observer = started.observer;
        material = new eMaterial();
        scene = new eScene();
        eScene::setCurrent(scene.get());
        auto* globalEnv = new eGroup(eString("global_env"), scene.get());
        addMesh(globalEnv, "ground", material.get(), groundSet());
        eRef<eGeoSet> ring(ringSet(AROUND, TUBE));
        eRef<eGeoSet> lowRing(ringSet(LOW_AROUND, LOW_TUBE));
        for (int i = 0; i < CASTERS; ++i) {
            eRef<Actor> actor(new Actor);
            actor->setName("caster");
            eSRP placed = eSRP::identity();
            placed.position = ePoint3(-800.0f + 400.0f * float(i % 5), 600.0f + 400.0f * float(i / 5), 0.0f);
            actor->setSRP(placed);
            globalEnv->attachChild(actor.get());
            addMesh(actor.get(), "body", material.get(), ring.get());
            addMesh(actor.get(), "shadow_low", material.get(), lowRing.get());
            addMesh(actor.get(), "shadow_high", material.get(), ring.get());
            eRef<eShadowCaster> caster(new eShadowCaster);
            caster->mesh = "shadow";
            caster->sbOffsetZ = 60.0f;
            caster->begin(actor.get(), nullptr);
            caster->restart();
            actors.push_back(actor);
            casters.push_back(caster);
        }
        scene->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);
        eShadowManager::prepareScene(scene.get());
    }

    ~Yard() {
        for (std::size_t i = 0; i < casters.size(); ++i)
            casters[i]->end(actors[i].get(), nullptr);
        casters.clear();
        actors.clear();
        eScene::setCurrent(nullptr);
        scene = nullptr;
        observer = nullptr;
        context = nullptr;
        DXRDR->shutdown();
    }

    double frame(bool shadows) {
        noShadowVolumes = !shadows;
        return bench::timed([&] {
            // The frame start clears the stencil as well: the pass counts from zero.
            renderLink().clearFrame(0.3f, 0.5f, 0.8f, 1.0f);
            drawSceneView(scene, context, observer);
            DXRDR->presentFrame(false);
            glFinish();
        });
    }

    // The number of pixels the shadow pass changes.
    int shadowedPixels() {
        std::vector<std::uint8_t> pictures[2];
        int width = 0;
        int height = 0;
        frame(true);
        DXRDR->readBackBuffer(pictures[0], &width, &height);
        frame(false);
        DXRDR->readBackBuffer(pictures[1], &width, &height);
        int darker = 0;
        for (std::size_t i = 0; i + 4 <= pictures[0].size() && i + 4 <= pictures[1].size(); i += 4)
            darker += std::memcmp(&pictures[0][i], &pictures[1][i], 3) != 0 ? 1 : 0;
        return darker;
    }
};

Yard* theYard = nullptr;

void BM_ShadowFrame(benchmark::State& state) {
    theFrame.clear();
    for (auto _ : state)
        theFrame.runPair([] { return theYard->frame(true); }, [] { return theYard->frame(false); });
    theFrame.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    // The driver's per-frame blocks stay in the heap rather than coming back as fresh pages.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Yard yard;
    theYard = &yard;
    const int shadowed = yard.shadowedPixels();
    std::printf("pixels the shadow pass changes: %d\n", shadowed);
    benchmark::RegisterBenchmark("ShadowFrame", BM_ShadowFrame)
        ->Iterations(bench::isSmokeRun() ? 3 : 200)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    theFrame.print(stdout);
    noShadowVolumes = false;
    return 0;
}
