// Point location over a navigation world of 20,000 triangles (ten generated meshes of 2,000, the
// most a box tree holds), through the meshes' box trees against the scan over every triangle of
// every mesh that the world falls back on. Both sides answer the same 1,000 query points, on and
// around the meshes, with the same candidate tests; the figure is the time ratio (scan / tree), the
// goal 20x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/navi/navi_queries.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int MESHES = 10;
constexpr int COLS = 40;
constexpr int ROWS = 25;
constexpr float CELL = 50.0f;
constexpr int QUERIES = 1000;

struct World : eNaviWorld {
    std::vector<ePoint3> queries;
    World() {
        std::vector<eRef<eNaviMesh>> meshes;
        for (int i = 0; i < MESHES; ++i)
            meshes.push_back(makeTestNaviGrid("area", COLS, ROWS, CELL,
                                              ePoint3(float(i % 5) * 2200.0f, float(i / 5) * 1400.0f, 0.0f)));
        setMeshes(meshes, 1);
        std::mt19937 random(20000);
        std::uniform_real_distribution<float> x(-300.0f, 5 * 2200.0f), y(-300.0f, 2 * 1400.0f);
        for (int i = 0; i < QUERIES; ++i)
            queries.push_back(ePoint3(x(random), y(random), 10.0f));
    }
};

World& world() {
    static World made;
    return made;
}

// The checksum keeps both sides' answers alive.
int treeLocate(const World& w) {
    int sum = 0;
    for (const ePoint3& p : w.queries) {
        ePoint3 out;
        sum += w.moveToBoundaryS(out, p, 7, false).tri;
    }
    return sum;
}

int linearLocate(const World& w) {
    int sum = 0;
    for (const ePoint3& p : w.queries) {
        NaviDistance best;
        int found = -1;
        for (int m = 0; m < w.meshCount(); ++m) {
            ePoint3 point;
            int tri = locateLinear(*w.mesh(m), point, p, 7, false);
            if (tri < 0)
                continue;
            NaviDistance d = NaviDistance::of(point, p, w.mesh(m)->tri(tri).kind == NAVI_GIRAFFE_WATER);
            if (d.isBetterThan(best)) {
                best = d;
                found = tri;
            }
        }
        sum += found;
    }
    return sum;
}

bench::PairedFigure figure("point location, 20,000 triangles", "box tree", "linear scan",
                           bench::RatioKind::SPEED, 20.0);

void PointLocation(benchmark::State& state) {
    const World& w = world();
    figure.clear();
    int tree = treeLocate(w), linear = linearLocate(w);
    if (tree != linear)
        state.SkipWithError("the tree and the scan disagree");
    for (auto _ : state)
        figure.runPair([&] { return bench::timed([&] { benchmark::DoNotOptimize(treeLocate(w)); }); },
                       [&] { return bench::timed([&] { benchmark::DoNotOptimize(linearLocate(w)); }); });
    figure.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("PointLocation", bench::isSmokeRun() ? 2 : 30, PointLocation);
    return bench::runAndPrint(argc, argv, {&figure});
}
