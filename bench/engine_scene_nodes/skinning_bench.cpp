// CPU skinning of a 5,000-vertex mesh on 60 bones (1,500 vertices with one link, 2,000 with two,
// 1,500 with three) through the skinning modifier's apply, as a draw runs it (the palette from the
// bone transforms, then the blend), against its limit: one plain loop over the same arrays doing
// the same arithmetic per link (the palette as given, the link count read per vertex). The figure
// is the speed ratio (loop time / skinning time), goal at least 0.8, with vertex-bone products per
// second beside it. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int VERTICES = 5000;
constexpr int BONES = 60;
// The three counts must add up to VERTICES, because makeRig fills the vertex arrays through one
// running index: 1,500 + 2,000 + 1,500 = 5,000.
constexpr int LINK_COUNTS[3] = {1500, 2000, 1500};
// Blends per sample, so that a sample lasts long enough to time.
constexpr int REPEATS = 20;

// Both sides work on this one rig. The palette repeats the bones' matrices in the order the bones
// were added, so a link's bone index picks the same bone in the modifier and in the plain loop.
struct Rig {
    eRef<eGroup> root;
    eRef<eTriMesh> mesh;
    ePhyTriMesh* skin = nullptr;
    std::vector<eMatrix4> palette;
    long long products = 0;
};

// The seed is fixed, so each call builds the same links, points and bone placements.
Rig makeRig() {
    Rig rig;
    std::mt19937 random(19u);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    rig.root = new eGroup(eString("root"));
    rig.mesh = new eTriMesh(eString("skin"), rig.root, nullptr, -1, -1, -1, 1, 1, 1);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = VERTICES;
    set->physique = new eGeoArray<ePhyVertex>(VERTICES);
    set->skinPoints = new e3fXArray(VERTICES);
    set->skinNormals = new e3fXArray(VERTICES);
    set->points[0] = new e3fXArray(VERTICES);
    set->normals[0] = new e3fXArray(VERTICES);
    int at = 0;
    // Vertices are laid out in runs by link count, one-link vertices first, and influenceCounts
    // records the length of each run. The index carries on from one run to the next.
    for (int links = 1; links <= 3; ++links) {
        set->influenceCounts[links - 1] = std::uint16_t(LINK_COUNTS[links - 1]);
        for (int n = 0; n < LINK_COUNTS[links - 1]; ++n, ++at) {
            // All three bone slots are filled whatever the link count; the plain loop reads only
            // the first v.links of them.
            ePhyVertex v{{std::uint8_t(random() % BONES), std::uint8_t(random() % BONES),
                          std::uint8_t(random() % BONES)},
                         std::uint8_t(links),
                         {0.5f, 0.3f, 0.2f}};
            ePhyTriMesh::sortLinks(v);
            (*set->physique)[at] = v;
            (*set->skinPoints)[at] = ePoint4(spread(random), spread(random), spread(random), 1.0f);
            (*set->skinNormals)[at] = ePoint4(0.0f, 0.0f, 1.0f, 0.0f);
            // One product per link, so a whole blend adds up to 1,500 x 1 + 2,000 x 2 + 1,500 x 3
            // = 10,000.
            rig.products += links;
        }
    }
    rig.mesh->setGeoSet(set);
    rig.skin = new ePhyTriMesh(rig.mesh);
    rig.mesh->setModifier(rig.skin);
    // Bone b is turned about z by 0.05 * b, from 0 up to 2.95 for the last one. The same SRP feeds
    // the transform and the palette, and the matrix handed to addBone is the identity, so the
    // plain loop's matrices describe the same pose.
    for (int b = 0; b < BONES; ++b) {
        eTransform* bone = new eTransform(eString("bone"), rig.root);
        eSRP srp(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.05f * float(b)),
                 ePoint3(spread(random), spread(random), spread(random)));
        bone->setWorldSRP(srp);
        rig.skin->addBone(bone, eMatrix4::identity());
        rig.palette.push_back(srp.toMatrix4());
    }
    return rig;
}

double skinningSeconds(Rig& rig) {
    return bench::timed([&] {
        for (int r = 0; r < REPEATS; ++r)
            rig.skin->apply(rig.mesh->getGeoSet());
        // Reading the last vertex back keeps the blended output in use, so the compiler can't
        // treat the work as dead.
        benchmark::DoNotOptimize((*rig.mesh->getGeoSet()->points[0])[VERTICES - 1].x);
    });
}

// The same products and sums, written as the obvious loop.
double plainLoopSeconds(Rig& rig) {
    // The pointers are fetched before the clock starts, which leaves only the blend in the timed
    // part. Input comes from the skin arrays and output goes to points[0] and normals[0], so every
    // repeat does the same work instead of transforming its own result.
    eGeoSet* set = rig.mesh->getGeoSet();
    const ePhyVertex* links = set->physique->data;
    const ePoint4* sourcePoints = set->skinPoints->data;
    const ePoint4* sourceNormals = set->skinNormals->data;
    ePoint4* points = set->points[0]->data;
    ePoint4* normals = set->normals[0]->data;
    const eMatrix4* palette = rig.palette.data();
    return bench::timed([&] {
        for (int r = 0; r < REPEATS; ++r)
            for (int i = 0; i < VERTICES; ++i) {
                const ePhyVertex& v = links[i];
                const ePoint4 p = sourcePoints[i];
                const ePoint4 n = sourceNormals[i];
                // Only x, y and z are accumulated; the fourth component keeps its starting value,
                // 1 for a position and 0 for a normal.
                ePoint4 position(0.0f, 0.0f, 0.0f, 1.0f);
                ePoint4 normal(0.0f, 0.0f, 0.0f, 0.0f);
                for (int k = v.links - 1; k >= 0; --k) {
                    const float* m = palette[v.bone[k]].m;
                    const float w = v.weight[k];
                    // The vertex is a row vector times the matrix, so the translation sits in
                    // m[12] to m[14]. The normal's sums below leave those out, since a direction
                    // must not move with the bone.
                    position.x += w * (p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]);
                    position.y += w * (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]);
                    position.z += w * (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
                    normal.x += w * (n.x * m[0] + n.y * m[4] + n.z * m[8]);
                    normal.y += w * (n.x * m[1] + n.y * m[5] + n.z * m[9]);
                    normal.z += w * (n.x * m[2] + n.y * m[6] + n.z * m[10]);
                }
                points[i] = position;
                normals[i] = normal;
            }
        benchmark::DoNotOptimize(points[VERTICES - 1].x);
    });
}

// Built on the first call and kept until exit, so the benchmark fills the same figure that main
// prints.
bench::PairedFigure& figure() {
    static bench::PairedFigure made("CPU skinning, 5,000 vertices on 60 bones", "skinning", "plain loop",
                                    bench::RatioKind::SPEED, 0.8);
    return made;
}

// Stored outside the benchmark because the rig is gone by the time main prints. With 20 repeats of
// 10,000 products it becomes 200,000.
long long productsPerSample = 0;

void Skinning(benchmark::State& state) {
    Rig rig = makeRig();
    productsPerSample = rig.products * REPEATS;
    // Dropping earlier samples first means a repeated call doesn't mix two runs in one median. The
    // two calls after this one warm the caches, and their times are thrown away.
    figure().clear();
    skinningSeconds(rig);
    plainLoopSeconds(rig);
    for (auto _ : state)
        figure().runPair([&] { return skinningSeconds(rig); }, [&] { return plainLoopSeconds(rig); });
    figure().setCounters(state);
    // Products divided by median seconds, in millions: a sample of 1 ms would give 200,000 / 0.001
    // / 1e6 = 200.
    state.counters["skinning Mproducts/s"] = double(productsPerSample) / figure().oursMedian() / 1e6;
    state.counters["loop Mproducts/s"] = double(productsPerSample) / figure().peerMedian() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Skinning", bench::isSmokeRun() ? 2 : 200, Skinning);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    // The figure stays empty when the benchmark didn't run, for example when a command-line filter
    // left it out, and then there is no median to divide by.
    if (!figure().empty())
        std::printf("vertex-bone products per second: skinning %.1f M, plain loop %.1f M\n",
                    double(productsPerSample) / figure().oursMedian() / 1e6,
                    double(productsPerSample) / figure().peerMedian() / 1e6);
    return result;
}
