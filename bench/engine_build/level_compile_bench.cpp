// The whole level compile of a generated 200,000-triangle level: 100 grid meshes of 2,000
// triangles on a 10 x 10 field, neighbours sharing their edges, with a start zone so that the
// world-space bake runs. Each sample compiles a fresh copy and times every pass from the compile's
// own progress reports. The strip pass has a like-for-like peer: the mesh library's stripifier
// (meshopt_stripify) over the same 100 index lists, run in the same sample in alternating order.
// No goal is set for the compile; the figures say where its time goes. QUILL_BENCH_SMOKE=1 takes
// two samples.
#include "bench/support/paired_runs.h"

#include "engine/build/level_build.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "lang/registration.h"
#include "testing/output_capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <meshoptimizer.h>
#include <vector>

namespace {

constexpr int FIELD = 10;
constexpr int COLUMNS = 25, ROWS = 40;
constexpr float CELL = 10.0f;
constexpr int STEPS = 5;
const char* const STEP_NAMES[STEPS] = {"snapVertices", "makeWorldspaceXformed", "buildVis3", "stripify",
                                       "createWSGroups"};

// One mesh's grid: (COLUMNS + 1) x (ROWS + 1) vertices, two triangles a cell, gently rolling.
struct Grid {
    std::vector<ePoint4> points;
    std::vector<unsigned short> indices;
};

Grid makeGrid(int fx, int fy) {
    Grid grid;
    const float x0 = float(fx * COLUMNS) * CELL, y0 = float(fy * ROWS) * CELL;
    for (int r = 0; r <= ROWS; ++r)
        for (int c = 0; c <= COLUMNS; ++c) {
            const float x = x0 + float(c) * CELL, y = y0 + float(r) * CELL;
            grid.points.push_back(ePoint4(x, y, 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f), 1.0f));
        }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            const auto at = [](int row, int column) {
                return (unsigned short)(row * (COLUMNS + 1) + column);
            };
            const unsigned short quad[6] = {at(r, c), at(r, c + 1),     at(r + 1, c + 1),
                                            at(r, c), at(r + 1, c + 1), at(r + 1, c)};
            grid.indices.insert(grid.indices.end(), quad, quad + 6);
        }
    return grid;
}

eRef<eScene> makeLevel(const std::vector<Grid>& grids) {
    eRef<eScene> scene(new eScene());
    auto* zone = new eBoxZone();
    zone->setName(eString("ZS:start"));
    scene->attachChild(zone);
    auto* level = new eGroup(eString("level"), scene);
    for (const Grid& grid : grids) {
        auto* mesh = new eTriMesh(eString("ground"), level, nullptr, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = int(grid.points.size());
        set->points[0] = new e3fXArray(int(grid.points.size()));
        std::copy(grid.points.begin(), grid.points.end(), set->points[0]->data);
        set->indices = new eGeoArray<ushort>(int(grid.indices.size()));
        std::copy(grid.indices.begin(), grid.indices.end(), set->indices->data);
        mesh->geoSet = set;
        mesh->invalidateBox();
    }
    return scene;
}

// The time between one report and the next is the reported step's; the last runs to the end.
class PassClock final : public eCompileCallback {
public:
    void progress(int current, int, const char*) override {
        const auto now = std::chrono::steady_clock::now();
        if (_step >= 0 && _step < STEPS)
            seconds[std::size_t(_step)] += std::chrono::duration<double>(now - _since).count();
        _step = current;
        _since = now;
    }
    void finish() { progress(STEPS, STEPS, ""); }
    std::vector<double> seconds = std::vector<double>(STEPS, 0.0);

private:
    int _step = -1;
    std::chrono::steady_clock::time_point _since;
};

double stripifyPeer(const std::vector<Grid>& grids) {
    return bench::timed([&] {
        for (const Grid& grid : grids) {
            std::vector<unsigned short> strip(meshopt_stripifyBound(grid.indices.size()));
            const std::size_t n = meshopt_stripify(strip.data(), grid.indices.data(), grid.indices.size(),
                                                   grid.points.size(), (unsigned short)0);
            benchmark::DoNotOptimize(strip.data());
            benchmark::DoNotOptimize(n);
        }
    });
}

bench::PairedFigure stripFigure("strip pass of 100 meshes x 2000 triangles", "compile's stripify",
                                "meshopt_stripify", bench::RatioKind::TIME, std::nullopt);
std::vector<std::vector<double>> passSeconds(STEPS + 1);

} // namespace

int main(int argc, char** argv) {
    bindSceneArchiveClasses();
    ClassTable::registerAll();
    std::vector<Grid> grids;
    for (int fy = 0; fy < FIELD; ++fy)
        for (int fx = 0; fx < FIELD; ++fx)
            grids.push_back(makeGrid(fx, fy));

    bench::registerSampled("level_compile", bench::isSmokeRun() ? 2 : 9, [&](benchmark::State& state) {
        for (auto _ : state) {
            eRef<eScene> scene = makeLevel(grids);
            eScene::setCurrent(scene);
            PassClock clock;
            double whole = 0;
            const auto compile = [&] {
                stdoutOf([&] {
                    whole = bench::timed([&] {
                        compileLevel(scene, eString("levels\\bench"), eString("[zub]"), &clock);
                        clock.finish();
                    });
                });
                return clock.seconds[3];
            };
            stripFigure.runPair(compile, [&] { return stripifyPeer(grids); });
            for (int s = 0; s < STEPS; ++s)
                passSeconds[std::size_t(s)].push_back(clock.seconds[std::size_t(s)]);
            passSeconds[STEPS].push_back(whole);
            eScene::setCurrent(nullptr);
        }
        stripFigure.setCounters(state);
    });
    const int result = bench::runAndPrint(argc, argv, {&stripFigure});
    std::printf("Per pass, 200,000 triangles (median [first-third quartile] of %zu compiles):\n",
                passSeconds[0].size());
    for (int s = 0; s <= STEPS; ++s) {
        const bench::Spread spread = bench::spreadOf(passSeconds[std::size_t(s)]);
        std::printf("  %-22s %9.2f ms [%.2f-%.2f]\n", s < STEPS ? STEP_NAMES[s] : "whole compile",
                    spread.median * 1e3, spread.low * 1e3, spread.high * 1e3);
    }
    return result;
}
