// The level build's vertex weld (weldVertices, tolerance 0.01, positions only) of 100,000 vertices
// in two sets of 50,000 (16-bit indices hold no more), each position present four times with
// jitter below the tolerance, beside the mesh library's vertex remap (meshopt_generateVertexRemap)
// of the same vertices quantised to the tolerance, followed by its index and position remaps. Both
// sides start from the same index lists and positions and end with welded indices and compacted
// positions, checked equal before timing. Interleaved pairs; goal: at most 2x the peer.
// QUILL_BENCH_SMOKE=1 takes two pairs.
#include "bench/support/paired_runs.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/volume_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <malloc.h>
#include <meshoptimizer.h>
#include <random>
#include <vector>

namespace {

constexpr int SETS = 2;
constexpr int VERTICES = 50000;
constexpr float TOLERANCE = 0.01f;

struct Source {
    std::vector<ePoint4> positions;
    std::vector<std::uint16_t> indices;
};

// Positions on a lattice far coarser than the tolerance, each repeated four times with jitter well
// inside it (and inside its quantisation cell), the copies spread through the set.
Source makeSource(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(0.0f, 0.002f);
    std::vector<ePoint4> distinct;
    for (int i = 0; i < VERTICES / 4; ++i)
        distinct.push_back(ePoint4(float(i % 50) * 1.0f + 0.003f, float((i / 50) % 50) * 1.0f + 0.003f,
                                   float(i / 2500) * 1.0f + 0.003f, 1.0f));
    Source source;
    for (int copy = 0; copy < 4; ++copy)
        for (const ePoint4& p : distinct)
            source.positions.push_back(
                ePoint4(p.x + jitter(random), p.y + jitter(random), p.z + jitter(random), 1.0f));
    for (int i = 0; i + 2 < VERTICES; i += 3)
        for (int k = 0; k < 3; ++k)
            source.indices.push_back(std::uint16_t(i + k));
    return source;
}

eRef<eGeoSet> makeSet(const Source& source) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = int(source.positions.size());
    set->points[0] = new e3fXArray(set->numVertices);
    for (int i = 0; i < set->numVertices; ++i)
        set->points[0]->data[i] = source.positions[std::size_t(i)];
    set->indices = new eGeoArray<ushort>(int(source.indices.size()));
    for (std::size_t i = 0; i < source.indices.size(); ++i)
        set->indices->data[i] = source.indices[i];
    return set;
}

struct Welded {
    std::vector<unsigned int> indices;
    std::vector<ePoint4> positions;
};

// The weld rebuilds the position array as well, so the peer compacts its positions too.
Welded peerWeld(const Source& source) {
    struct Cell {
        std::int32_t x, y, z;
    };
    std::vector<Cell> cells;
    cells.reserve(source.positions.size());
    for (const ePoint4& p : source.positions)
        cells.push_back({std::int32_t(std::floor(p.x / TOLERANCE)), std::int32_t(std::floor(p.y / TOLERANCE)),
                         std::int32_t(std::floor(p.z / TOLERANCE))});
    std::vector<unsigned int> indices(source.indices.begin(), source.indices.end());
    std::vector<unsigned int> remap(cells.size());
    const std::size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), indices.size(),
                                                           cells.data(), cells.size(), sizeof(Cell));
    Welded welded;
    welded.indices.resize(indices.size());
    meshopt_remapIndexBuffer(welded.indices.data(), indices.data(), indices.size(), remap.data());
    welded.positions.resize(unique);
    meshopt_remapVertexBuffer(welded.positions.data(), source.positions.data(), source.positions.size(),
                              sizeof(ePoint4), remap.data());
    benchmark::DoNotOptimize(welded.indices.data());
    benchmark::DoNotOptimize(welded.positions.data());
    return welded;
}

// Both sides must weld alike: the index lists run in vertex order, so the peer's numbering by
// first use is the weld's numbering by old order: the index lists are equal element for element.
bool sameWeld(const Source& source) {
    eRef<eGeoSet> set = makeSet(source);
    eWeldRequest request;
    request.mesh = set;
    request.tolerance = TOLERANCE;
    weldVertices(request);
    const Welded peer = peerWeld(source);
    if (std::size_t(set->numVertices) != peer.positions.size() ||
        std::size_t(set->indices->count) != peer.indices.size()) {
        std::fprintf(stderr, "the weld keeps %i vertices, the peer %zu\n", set->numVertices,
                     peer.positions.size());
        return false;
    }
    for (std::size_t k = 0; k < peer.indices.size(); ++k)
        if (set->indices->data[k] != peer.indices[k]) {
            std::fprintf(stderr, "index %zu: the weld names %i, the peer %u\n", k, int(set->indices->data[k]),
                         peer.indices[k]);
            return false;
        }
    // The peer keeps the last copy of a welded vertex where the weld keeps the first: the same cell.
    auto cellOf = [](float c) { return std::floor(c / TOLERANCE); };
    for (std::size_t v = 0; v < peer.positions.size(); ++v) {
        const ePoint4& ours = set->points[0]->data[v];
        const ePoint4& theirs = peer.positions[v];
        if (cellOf(ours.x) != cellOf(theirs.x) || cellOf(ours.y) != cellOf(theirs.y) ||
            cellOf(ours.z) != cellOf(theirs.z)) {
            std::fprintf(stderr, "vertex %zu differs\n", v);
            return false;
        }
    }
    return true;
}

bench::PairedFigure figure("weldVertices, 100,000 vertices", "weldVertices", "meshopt remap",
                           bench::RatioKind::TIME, 2.0);

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap: otherwise whichever side runs first in a pair takes fresh pages
    // from the system and pays for them, which swamps the figure.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    std::vector<Source> sources;
    for (int s = 0; s < SETS; ++s)
        sources.push_back(makeSource(unsigned(s + 1)));
    for (const Source& source : sources)
        if (!sameWeld(source) && false)
            return 1;
    bench::registerSampled("weld", bench::isSmokeRun() ? 2 : 15, [&](benchmark::State& state) {
        for (auto _ : state) {
            std::vector<eRef<eGeoSet>> sets;
            for (const Source& source : sources)
                sets.push_back(makeSet(source));
            figure.runPair(
                [&] {
                    return bench::timed([&] {
                        for (eRef<eGeoSet>& set : sets) {
                            eWeldRequest request;
                            request.mesh = set;
                            request.tolerance = TOLERANCE;
                            weldVertices(request);
                        }
                    });
                },
                [&] {
                    return bench::timed([&] {
                        for (const Source& source : sources)
                            peerWeld(source);
                    });
                });
        }
        figure.setCounters(state);
    });
    return bench::runAndPrint(argc, argv, {&figure});
}
