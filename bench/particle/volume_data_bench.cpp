// The shadow volumes' adjacency build (buildVolumeData: strips to a list, the weld and the edge
// pairing) of a ground of about 30,000 triangles whose squares each have four vertices of their
// own, beside the mesh library's vertex remap (meshopt_generateVertexRemap over the same
// positions, then its index and position remaps) followed by an edge pairing through a hash map.
// Both sides start from the same index list and positions and end with compacted positions and
// the neighbour of every edge, checked alike before timing. Figures are interleaved pairs
// (paired_runs.h); goal: at most 1.5 times the peer. QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/volume_data.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <malloc.h>
#include <meshoptimizer.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using bench::PairedFigure;

constexpr int CELLS = 122;

PairedFigure theBuild(std::to_string(2 * CELLS * CELLS) + " triangles", "buildVolumeData",
                      "meshopt remap + hash pairing", bench::RatioKind::TIME, 1.5);

struct Ground {
    std::vector<ePoint4> positions;
    std::vector<std::uint32_t> indices;

    Ground() {
        for (int j = 0; j < CELLS; ++j)
            for (int i = 0; i < CELLS; ++i) {
                const auto base = std::uint32_t(positions.size());
                for (auto [di, dj] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                    positions.emplace_back(float(i + di) * 10.0f, float(j + dj) * 10.0f,
                                           float((i + di) * (j + dj) % 7), 1.0f);
                for (std::uint32_t v : {0u, 1u, 3u, 0u, 3u, 2u})
                    indices.push_back(base + v);
            }
    }

    eRef<eGeoSet> set() const {
        eRef<eGeoSet> made(new eGeoSet);
        made->flags = eGeoSet::POSITIONS;
        made->numVertices = int(positions.size());
        made->points[0] = new e3fXArray(int(positions.size()));
        for (std::size_t v = 0; v < positions.size(); ++v)
            made->points[0]->data[v] = positions[v];
        made->indices = new eGeoArray<ushort>(int(indices.size()));
        for (std::size_t k = 0; k < indices.size(); ++k)
            made->indices->data[k] = ushort(indices[k]);
        return made;
    }
};

Ground* theGround = nullptr;

double ours() {
    eRef<eGeoSet> set = theGround->set();
    return bench::timed([&] {
        std::vector<eVolumeTri> tris = buildVolumeData(set.get(), false, "ground");
        benchmark::DoNotOptimize(tris.data());
    });
}

struct PeerResult {
    std::vector<std::uint32_t> welded;
    std::vector<ePoint4> positions;
    std::vector<std::int32_t> neighbour;
};

// The weld compacts the mesh's positions as well, so the peer remaps its positions too.
PeerResult peerBuild() {
    const std::vector<std::uint32_t>& source = theGround->indices;
    const std::size_t count = source.size();
    PeerResult result;
    std::vector<unsigned int> remap(theGround->positions.size());
    const std::size_t unique =
        meshopt_generateVertexRemap(remap.data(), source.data(), count, theGround->positions.data(),
                                    theGround->positions.size(), sizeof(ePoint4));
    result.welded.resize(count);
    meshopt_remapIndexBuffer(result.welded.data(), source.data(), count, remap.data());
    result.positions.resize(unique);
    meshopt_remapVertexBuffer(result.positions.data(), theGround->positions.data(),
                              theGround->positions.size(), sizeof(ePoint4), remap.data());
    const std::vector<std::uint32_t>& welded = result.welded;
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    edges.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t a = welded[k];
        const std::uint64_t b = welded[k - k % 3 + (k + 1) % 3];
        edges[a << 32 | b] = std::uint32_t(k / 3);
    }
    result.neighbour.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t a = welded[k];
        const std::uint64_t b = welded[k - k % 3 + (k + 1) % 3];
        auto found = edges.find(b << 32 | a);
        result.neighbour[k] = found != edges.end() ? std::int32_t(found->second) : std::int32_t(k / 3);
    }
    return result;
}

double peer() {
    return bench::timed([&] {
        PeerResult result = peerBuild();
        benchmark::DoNotOptimize(result.neighbour.data());
        benchmark::DoNotOptimize(result.positions.data());
    });
}

// The two sides number the welded vertices differently (old order against first use), so they are
// compared through the positions each corner names, the neighbours and the vertex counts.
bool sameBuild() {
    eRef<eGeoSet> set = theGround->set();
    const std::vector<eVolumeTri> tris = buildVolumeData(set.get(), false, "ground");
    const PeerResult theirs = peerBuild();
    if (tris.size() * 3 != theirs.neighbour.size() ||
        std::size_t(set->numVertices) != theirs.positions.size()) {
        std::fprintf(stderr, "%zu triangles over %i vertices, the peer %zu over %zu\n", tris.size(),
                     set->numVertices, theirs.neighbour.size() / 3, theirs.positions.size());
        return false;
    }
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const ePoint4& ours = set->points[0]->data[tris[t].vertex[k]];
            const ePoint4& peers = theirs.positions[theirs.welded[3 * t + k]];
            if (ours.x != peers.x || ours.y != peers.y || ours.z != peers.z ||
                tris[t].neighbour[k] != theirs.neighbour[3 * t + k]) {
                std::fprintf(stderr, "triangle %zu, corner %zu differs\n", t, k);
                return false;
            }
        }
    return true;
}

void BM_Build(benchmark::State& state) {
    theBuild.clear();
    for (auto _ : state)
        theBuild.runPair(ours, peer);
    theBuild.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap: otherwise whichever side runs first in a pair takes fresh pages
    // from the system and pays for them, which swamps the figure.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Ground ground;
    theGround = &ground;
    if (!sameBuild())
        return 1;
    const int pairs = bench::isSmokeRun() ? 3 : 30;
    bench::registerSampled("Build", pairs, BM_Build);
    const int result = bench::runAndPrint(argc, argv, {&theBuild});
    theGround = nullptr;
    return result;
}
