// Level preparation of generated grid meshes of 1k, 10k and 50k triangles: the stripifier's
// neighbour build from per-vertex buckets against the pairwise build that defines the lists (same
// triangles, same output, checked before timing; goal 20x at 10k triangles), then the whole
// stripify run and the AABB tree build, each printed as its median time with its spread and
// triangles per second. The pairwise build is timed at 1k and 10k only (at 50k it takes seconds).
// QUILL_BENCH_SMOKE=1 takes two samples per figure.
#include "bench/support/paired_runs.h"

#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/stripifier_oracle.h"
#include "engine/scene/geometry/tri_stripifier.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Full runs take 31 samples, but only 11 from 50,000 triangles up, where each sample costs far
// more.
int sampleCount(int triangles) {
    if (bench::isSmokeRun())
        return 2;
    return triangles >= 50000 ? 11 : 31;
}

// A grid of quads, two triangles each, over vertices lifted a little at random.
eRef<eGeoSet> makeGrid(int triangles) {
    // The widths divide the three sizes used here exactly: 1,000 gives 25 x 20 quads, 10,000 gives
    // 100 x 50 and 50,000 gives 250 x 100. Another size may be rounded down by the division,
    // leaving fewer triangles than asked for.
    int w = triangles >= 50000 ? 250 : triangles >= 10000 ? 100 : 25;
    int h = triangles / (2 * w);
    std::mt19937 random{unsigned(triangles)};
    std::uniform_real_distribution<float> lift(-0.3f, 0.3f);
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = (w + 1) * (h + 1);
    set->points[0] = new e3fXArray(set->numVertices);
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            (*set->points[0])[y * (w + 1) + x] = ePoint4(float(x), float(y), lift(random), 0);
    set->indices = new eGeoArray<ushort>(6 * w * h);
    int at = 0;
    // Indices are 16 bits wide, so the grid must stay within 65,536 vertices. The largest one has
    // 251 x 101 = 25,351.
    auto vertex = [w](int x, int y) { return ushort(y * (w + 1) + x); };
    // Each quad is cut along the diagonal from (x + 1, y) to (x, y + 1). Both triangles wind the
    // same way, so they run along that shared edge in opposite directions, as do neighbouring
    // quads along theirs.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (ushort v : {vertex(x, y), vertex(x + 1, y), vertex(x, y + 1), vertex(x + 1, y),
                             vertex(x + 1, y + 1), vertex(x, y + 1)})
                (*set->indices)[at++] = v;
    return set;
}

struct Timing {
    std::vector<double> seconds;
    void print(const char* what, int triangles) const {
        // No samples means the benchmark was not run, so there is no median to print or divide by.
        if (seconds.empty())
            return;
        bench::Spread s = bench::spreadOf(seconds);
        // Seconds are scaled to milliseconds, and the rate is triangles per median second in
        // millions: 10,000 triangles in 2 ms would print as 5.00 M.
        std::printf("%s, %dk triangles: %.3f ms [%.3f-%.3f], %.2f M triangles/s, %zu runs\n", what,
                    triangles / 1000, s.median * 1e3, s.low * 1e3, s.high * 1e3, triangles / s.median / 1e6,
                    seconds.size());
    }
};

// The neighbours figure is null for sizes above 10,000 triangles, so test it before use. The
// identical flag starts true so that a size whose lists were never compared doesn't fail the run.
struct Size {
    int triangles;
    std::unique_ptr<bench::PairedFigure> neighbours;
    Timing stripify;
    Timing tree;
    bool identical = true;
};

// The list is built once and never resized afterwards. That matters because main hands references
// to its elements to the registered benchmarks, and growing the vector would leave them dangling.
std::vector<Size>& sizes() {
    static std::vector<Size> all = [] {
        std::vector<Size> made;
        for (int triangles : {1000, 10000, 50000}) {
            char title[64];
            std::snprintf(title, sizeof title, "stripifier neighbours, %dk triangles", triangles / 1000);
            made.push_back(Size{triangles,
                                triangles > 10000
                                    ? nullptr
                                    : std::make_unique<bench::PairedFigure>(
                                          title, "buckets", "pairwise", bench::RatioKind::SPEED,
                                          triangles == 10000 ? std::optional<double>(20.0) : std::nullopt),
                                {},
                                {}});
        }
        return made;
    }();
    return all;
}

// Needs a size with a neighbours figure; main registers this benchmark only for those.
void Neighbours(benchmark::State& state, Size* size) {
    eRef<eGeoSet> set = makeGrid(size->triangles);
    const ushort* list = set->indices->data;
    int n = set->getNumTriangles();
    // Both builds run once here, outside the timing, and their whole results are compared. A
    // mismatch doesn't stop the timing; it is kept in the flag, which main turns into the exit
    // code.
    size->identical = eTriStripifier::buildNeighbours(list, n) == buildNeighboursByPairs(list, n);
    size->neighbours->clear();
    for (auto _ : state)
        size->neighbours->runPair(
            [&] {
                return bench::timed(
                    [&] { benchmark::DoNotOptimize(eTriStripifier::buildNeighbours(list, n)); });
            },
            [&] { return bench::timed([&] { benchmark::DoNotOptimize(buildNeighboursByPairs(list, n)); }); });
    size->neighbours->setCounters(state);
    state.counters["identical"] = size->identical ? 1 : 0;
}

// Times the stripifier and the tree build one after the other in each iteration, on the same
// untouched grid, so both lists end up with the same number of samples.
void Prepare(benchmark::State& state, Size* size) {
    eRef<eGeoSet> grid = makeGrid(size->triangles);
    size->stripify.seconds.clear();
    size->tree.seconds.clear();
    for (auto _ : state) {
        size->stripify.seconds.push_back(bench::timed([&] {
            // The stripifier is constructed inside the timed part, so its setup counts and no run
            // starts from the state of the one before.
            eTriStripifier stripifier(grid->indices->data, grid->getNumTriangles(), grid->numVertices);
            stripifier.run();
            benchmark::DoNotOptimize(stripifier.getTotalVertices());
        }));
        size->tree.seconds.push_back(bench::timed([&] {
            // The reference lives inside the lambda, so letting go of the tree is part of the
            // measured time too.
            eRef<eAABBTree> tree(buildGeoSetTree(*grid));
            benchmark::DoNotOptimize(tree.get());
        }));
    }
    state.counters["stripify ms"] = bench::spreadOf(size->stripify.seconds).median * 1e3;
    state.counters["tree ms"] = bench::spreadOf(size->tree.seconds).median * 1e3;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const bench::PairedFigure*> figures;
    for (Size& size : sizes()) {
        char name[48];
        if (size.neighbours) {
            std::snprintf(name, sizeof name, "Neighbours/%d", size.triangles);
            // The lambda captures the element of sizes() itself, not a copy, so what the benchmark
            // records is what the loops after the run print.
            bench::registerSampled(name, sampleCount(size.triangles),
                                   [&size](benchmark::State& state) { Neighbours(state, &size); });
            figures.push_back(size.neighbours.get());
        }
        std::snprintf(name, sizeof name, "StripifyAndTree/%d", size.triangles);
        bench::registerSampled(name, sampleCount(size.triangles),
                               [&size](benchmark::State& state) { Prepare(state, &size); });
    }
    int result = bench::runAndPrint(argc, argv, figures);
    for (const Size& size : sizes()) {
        // The null test must come first, as the largest size has no figure to ask.
        if (size.neighbours && !size.neighbours->empty())
            std::printf("neighbour lists at %dk triangles: %s\n", size.triangles / 1000,
                        size.identical ? "identical" : "DIFFERENT");
        size.stripify.print("stripify", size.triangles);
        size.tree.print("AABB tree build", size.triangles);
    }
    // Checked last, so all the timings are printed before differing neighbour lists turn the exit
    // code into 1, whatever the runner returned.
    for (const Size& size : sizes())
        if (!size.identical)
            return 1;
    return result;
}
