// The level build's vertex weld (weldVertices, tolerance 0.01, positions only) of 100,000 vertices
// in two sets of 50,000 (16-bit indices hold no more), each position present four times with
// jitter below the tolerance, beside the mesh library's vertex remap (meshopt_generateVertexRemap)
// of the same vertices quantised to the tolerance, followed by its index remap. Both sides start
// from the same index lists and end with welded ones. Interleaved pairs; goal: at most 2x the peer.
// QUILL_BENCH_SMOKE=1 takes two pairs.
#include "bench/support/paired_runs.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/volume_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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

std::size_t peerWeld(const Source& source) {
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
    std::vector<unsigned int> welded(indices.size());
    meshopt_remapIndexBuffer(welded.data(), indices.data(), indices.size(), remap.data());
    benchmark::DoNotOptimize(welded.data());
    return unique;
}

bench::PairedFigure figure("weldVertices, 100,000 vertices", "weldVertices", "meshopt remap",
                           bench::RatioKind::TIME, 2.0);

} // namespace

int main(int argc, char** argv) {
    std::vector<Source> sources;
    for (int s = 0; s < SETS; ++s)
        sources.push_back(makeSource(unsigned(s + 1)));
    {
        eRef<eGeoSet> set = makeSet(sources[0]);
        eWeldRequest request;
        request.mesh = set;
        request.tolerance = TOLERANCE;
        weldVertices(request);
        const std::size_t peer = peerWeld(sources[0]);
        if (std::size_t(set->numVertices) != peer) {
            std::fprintf(stderr, "the weld keeps %i vertices, the peer %zu\n", set->numVertices, peer);
            return 1;
        }
    }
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
