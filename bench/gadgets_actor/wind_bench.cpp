// The wind modifier on a 10,000-vertex mesh, one apply per frame, against the same sway formula
// written as a plain loop over the same arrays (the same reads, sines and writes). Goal: at most
// 1.3x the plain loop. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/wind_effect.h"

#include <cmath>
#include <vector>

namespace {

// A flat grid mesh is built once and given to the modifier, whose prepared arrays are then copied
// for the plain loop. One side sets the modifier's time and applies it to the mesh; the other
// computes the sway from the copies into its own output. Both use the step number as time, and the
// plain loop reads the parameters from the modifier itself, so a change to them reaches both
// sides.
constexpr int SIDE = 100;
constexpr int VERTICES = SIDE * SIDE;
constexpr int FRAMES = 10;

struct Flag {
    eRef<eTriMesh> mesh;
    eRef<eWindEffectModifier> modifier;
    // The plain loop's own copies of the modifier's inputs and an output array of its own.
    std::vector<ePoint4> rest;
    std::vector<float> weights;
    std::vector<float> phases;
    std::vector<ePoint4> normals;
    std::vector<ePoint4> out = std::vector<ePoint4>(VERTICES);
};

Flag& flag() {
    static Flag made = [] {
        Flag f;
        f.mesh = new eTriMesh;
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = VERTICES;
        set->points[0] = new e3fXArray(VERTICES);
        set->normals[0] = new e3fXArray(VERTICES);
        set->colors = new eGeoArray<ePoint4>(VERTICES);
        for (int i = 0; i < VERTICES; ++i) {
            // Vertices run row by row along x: vertex 250 lies at x = 200, z = 8. The last colour
            // component grows with x from 0 to 0.99.
            const float x = float(i % SIDE) * 4.0f;
            const float z = float(i / SIDE) * 4.0f;
            (*set->points[0])[i] = ePoint4(x, 0.0f, z, 0.0f);
            (*set->normals[0])[i] = ePoint4(0.0f, 1.0f, 0.0f, 0.0f);
            (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, x / 400.0f);
        }
        f.mesh->setGeoSet(set.get());
        f.modifier = new eWindEffectModifier;
        f.modifier->init(f.mesh.get());
        f.modifier->setParams(200.0f, 15.0f, 15.0f, 0.7f, 1.0f, 3.0f, 3000.0f);
        for (int i = 0; i < VERTICES; ++i) {
            // The copies are taken after init and setParams, from the arrays the modifier holds by
            // then, and do not follow later changes to it.
            f.rest.push_back(f.modifier->rest[i]);
            f.weights.push_back(f.modifier->weights[i]);
            f.phases.push_back(f.modifier->phases[i]);
            f.normals.push_back((*set->normals[0])[i]);
        }
        return f;
    }();
    return made;
}

double modifierApply(Flag& f) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s) {
            f.modifier->time = float(s);
            f.modifier->apply(f.mesh->getGeoSet());
        }
        benchmark::DoNotOptimize(f.mesh->getGeoSet()->points[0]->data);
        benchmark::ClobberMemory();
    });
}

double plainLoop(Flag& f) {
    const eWindEffectModifier& m = *f.modifier;
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s) {
            // Uses the step rather than the modifier's time, which modifierApply leaves at its
            // last frame.
            const float speed = m.deformationSpeed * float(s);
            // A height of zero is replaced by 1 because the sine's argument is divided by it.
            const float h = m.height == 0.0f ? 1.0f : m.height;
            const float md = m.minimalDisturbance;
            for (int i = 0; i < VERTICES; ++i) {
                const float theta = f.phases[std::size_t(i)] * m.horizontalShift + speed;
                // The argument is 0 at the highest level and -pi one height below it; theta then
                // shifts it by vertex and by time.
                const float a = 3.14159265f * (f.rest[std::size_t(i)].z - m.highest) / h;
                // The sine is squeezed around md: with an md of 0.7 the factor swings between 0.4
                // and 1. The second factor follows theta more slowly, so push and drop drift
                // apart.
                const float k1 = md + (1.0f - md) * std::sin(a + 0.05f * theta);
                const float k2 = md + (1.0f - md) * std::sin(a + 0.03f * theta);
                const float push = f.weights[std::size_t(i)] * k1 * m.horizontalPower;
                const float drop = f.weights[std::size_t(i)] * k2 * m.verticalPower;
                const ePoint4& r = f.rest[std::size_t(i)];
                const ePoint4& n = f.normals[std::size_t(i)];
                // Each step starts again from the rest position, so displacement does not build
                // up. With this mesh's normals along +y, push moves only y and drop only z.
                f.out[std::size_t(i)] =
                    ePoint4(r.x - push * n.x, r.y - push * n.y, r.z - push * n.z - drop, r.w - push * n.w);
            }
        }
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("wind on a 10,000-vertex mesh, 10 applies", "wind modifier", "plain loop",
                                    bench::RatioKind::TIME, 1.3);
    return made;
}

void WindApply(benchmark::State& state) {
    Flag& f = flag();
    figure().clear();
    // One unrecorded run of each side touches the arrays before the first pair is timed.
    modifierApply(f);
    plainLoop(f);
    for (auto _ : state)
        figure().runPair([&] { return modifierApply(f); }, [&] { return plainLoop(f); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_WindApply", samples, WindApply);
    return bench::runAndPrint(argc, argv, {&figure()});
}
