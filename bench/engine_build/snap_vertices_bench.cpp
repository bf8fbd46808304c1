// Vertex snapping of 50 meshes of 2,000 vertices, each overlapping its neighbours: the compile's
// snapVertices (through the scene graph, with its bounds and prints) against a plain grid oracle
// over the same vertices that gives the same result (checked before timing). Goal: at most 1.2x the
// oracle's time. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/build/snap_vertices.h"
#include "engine/scene/core/group.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"
#include "testing/output_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int MESHES = 50;
constexpr int VERTICES = 2000;

using Points = std::vector<std::vector<ePoint4>>;

// Vertices on a half-unit lattice with a little jitter, so that neighbours share many near pairs.
Points makePoints() {
    // A fixed seed, so that every run of one build snaps the same points.
    std::mt19937 random(77);
    // Places 0 to 19 half a unit apart span 9.5 units and the meshes start 5 units apart, so mesh
    // m overlaps m + 1 but not m + 2, which starts at 10. The offset is a whole number of lattice
    // steps, so neighbours' lattices coincide. Two copies of one place differ by at most about
    // 0.012 on an axis.
    std::uniform_int_distribution<int> lattice(0, 19);
    std::uniform_real_distribution<float> jitter(-0.006f, 0.006f);
    Points meshes(MESHES);
    for (int m = 0; m < MESHES; ++m)
        for (int v = 0; v < VERTICES; ++v)
            meshes[std::size_t(m)].push_back(ePoint4(
                float(m) * 5.0f + lattice(random) * 0.5f + jitter(random),
                lattice(random) * 0.5f + jitter(random), lattice(random) * 0.5f + jitter(random), 1.0f));
    return meshes;
}

eRef<eGroup> makeScene(const Points& points) {
    eRef<eGroup> root(new eGroup(eString("level")));
    for (const std::vector<ePoint4>& vertices : points) {
        // The meshes are made in the order of points; main's check reads child m as mesh m.
        auto* mesh = new eTriMesh(eString("m"), root, nullptr, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = int(vertices.size());
        set->points[0] = new e3fXArray(int(vertices.size()));
        std::copy(vertices.begin(), vertices.end(), set->points[0]->data);
        mesh->geoSet = set;
        mesh->invalidateBox();
    }
    return root;
}

eBox3 boxOf(const std::vector<ePoint4>& vertices) {
    eBox3 box(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
    for (const ePoint4& p : vertices)
        box.extend(ePoint3(p.x, p.y, p.z));
    return box;
}

// The oracle: per earlier mesh a grid of cells 0.02 wide; every later vertex gathers the candidates
// of the 27 cells around it, sorted, and takes over each one within reach in turn.
int gridOracle(Points& meshes) {
    // Taken once, before any snap, and not renewed when vertices move.
    std::vector<eBox3> boxes;
    for (const auto& vertices : meshes)
        boxes.push_back(boxOf(vertices));
    // floor rather than a cast, since jitter makes some coordinates negative: -0.005 falls in cell
    // -1 and 0.005 in cell 0, where a cast would put both in 0.
    auto cell = [](float v) { return std::int64_t(std::floor(double(v) * 50.0)); };
    // Each axis is shifted by 2^20 and packed into 21 bits, so keys are distinct while cells stay
    // from -2^20 to 2^20 - 1, about 20,971 units either way. The last mesh ends near x = 254.5,
    // cell 12,725.
    auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (std::uint64_t(x + (1 << 20)) << 42) | (std::uint64_t(y + (1 << 20)) << 21) |
               std::uint64_t(z + (1 << 20));
    };
    int snapped = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // Built only now, because earlier rounds may have moved mesh i's vertices and later meshes
        // must snap to where those ended up.
        std::unordered_map<std::uint64_t, std::vector<int>> grid;
        for (int a = 0; a < int(meshes[i].size()); ++a) {
            const ePoint4& p = meshes[i][std::size_t(a)];
            grid[key(cell(p.x), cell(p.y), cell(p.z))].push_back(a);
        }
        for (std::size_t j = i + 1; j < meshes.size(); ++j) {
            if (!boxes[i].intersects(boxes[j]))
                continue;
            for (ePoint4& q : meshes[j]) {
                std::vector<int> candidates;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            auto found = grid.find(key(cell(q.x) + dx, cell(q.y) + dy, cell(q.z) + dz));
                            if (found != grid.end())
                                candidates.insert(candidates.end(), found->second.begin(),
                                                  found->second.end());
                        }
                // The cells yield indices in cell order; sorting restores the vertex order of a
                // plain scan, and that order decides which candidate is taken last.
                std::sort(candidates.begin(), candidates.end());
                // q moves as the loop runs: if candidate 3 is in reach q goes there, and 8 is then
                // measured from 3's place; if it is in reach too, q ends at 8 with two snaps
                // counted. The list is not gathered again, which suffices because copies of one
                // lattice place lie closer together on each axis than a cell is wide.
                for (int a : candidates) {
                    const ePoint4& p = meshes[i][std::size_t(a)];
                    float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                    if (dx * dx + dy * dy + dz * dz <= SNAP_DISTANCE_SQUARED) {
                        q = p;
                        ++snapped;
                    }
                }
            }
        }
    }
    return snapped;
}

bench::PairedFigure figure("snapVertices, 50 meshes x 2000 vertices", "snapVertices", "grid oracle",
                           bench::RatioKind::TIME, 1.2);

} // namespace

int main(int argc, char** argv) {
    bindSceneArchiveClasses();
    ClassTable::registerAll();
    const Points points = makePoints();
    {
        eRef<eGroup> scene = makeScene(points);
        SnapCounts counts;
        stdoutOf([&] { counts = snapVertices(scene); });
        Points oracle = points;
        const int expected = gridOracle(oracle);
        bool same = counts.verticesSnapped == expected;
        for (int m = 0; same && m < scene->childCount(); ++m) {
            const e3fXArray& done = *static_cast<eTriMesh*>(scene->child(m))->getGeoSet()->points[0];
            same = std::equal(oracle[std::size_t(m)].begin(), oracle[std::size_t(m)].end(), done.data);
        }
        // Two sides that snap nothing would agree as well, so zero snaps is refused too: there
        // would be no snapping to time.
        if (!same || expected == 0) {
            std::fprintf(stderr, "snapVertices and the oracle disagree (%i and %i snaps)\n",
                         counts.verticesSnapped, expected);
            return 1;
        }
    }
    bench::registerSampled("snap_vertices", bench::isSmokeRun() ? 2 : 15, [&](benchmark::State& state) {
        for (auto _ : state) {
            // Both sides snap in place, so each sample needs unsnapped copies; they are made
            // outside the timed calls.
            eRef<eGroup> scene = makeScene(points);
            Points oracle = points;
            figure.runPair(
                [&] {
                    double seconds = 0;
                    // The clock runs inside the capture, so setting the capture up is not timed.
                    stdoutOf([&] { seconds = bench::timed([&] { snapVertices(scene); }); });
                    return seconds;
                },
                [&] { return bench::timed([&] { gridOracle(oracle); }); });
        }
        figure.setCounters(state);
    });
    return bench::runAndPrint(argc, argv, {&figure});
}
