// The vertical trace, the ground query under a point, beside the rigid-body library's ray against
// its triangle-mesh collider on the same mesh: a bumpy ground of 64 x 64 cells (8,192 triangles,
// with its collision tree) at the origin, traced straight down from 1,000 random points above it.
// Ours walks the mesh's tree with eVerticalTrace (floor and ceiling in one pass); the peer collides a
// 4,000-unit ray (first contact off, closest hit on) with the library's mesh. The figure is the time
// ratio, goal at most 1.5x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/grid_mesh.h"
#include "bench/support/paired_runs.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int CELLS = 64;
constexpr float CELL = 50.0f;
constexpr int TRACES = 1000;

float heightAt(int i, int j) {
    return 40.0f * std::sin(float(i) * 0.3f) * std::cos(float(j) * 0.2f);
}

struct Ground {
    Ground()
        : grid(CELLS, [](int i, int j) {
              return ePoint4(float(i) * CELL - 1600.0f, float(j) * CELL - 1600.0f, heightAt(i, j), 0.0f);
          }) {
        holder = new eTransform(eString("holder"), nullptr);
        mesh = new eTriMesh();
        mesh->setGeoSet(grid.set);
        mesh->setNoCollideFlags(0);
        holder->attachChild(mesh);
        holder->setNoCollideFlags(0);
        ray = dCreateRay(nullptr, 4000.0);
        dGeomRaySetFirstContact(ray, 0);
        dGeomRaySetClosestHit(ray, 1);
    }
    ~Ground() { dGeomDestroy(ray); }
    bench::GridMesh grid;
    eRef<eTransform> holder;
    eRef<eTriMesh> mesh;
    dGeomID ray;
};

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Vertical traces on a 8,192-triangle ground", "eVerticalTrace",
                                    "library ray collider", bench::RatioKind::TIME, 1.5);
    return made;
}

int theOurHits = 0;
int thePeerHits = 0;

void VerticalTrace(benchmark::State& state) {
    dInitODE2(0);
    {
        Ground ground;
        std::mt19937 random(5u);
        std::uniform_real_distribution<float> at(-1500.0f, 1500.0f);
        std::vector<ePoint3> points;
        for (int i = 0; i < TRACES; ++i)
            points.push_back(ePoint3(at(random), at(random), 500.0f));
        figure().clear();
        for (auto _ : state)
            figure().runPair(
                [&] {
                    return bench::timed([&] {
                        int hits = 0;
                        for (const ePoint3& p : points) {
                            eVerticalTrace trace;
                            trace.setSegment(p, -2000.0f, 100.0f, 0.0f);
                            ground.holder->accept(trace);
                            hits += trace.lowerKind != -1;
                        }
                        theOurHits = hits;
                    });
                },
                [&] {
                    return bench::timed([&] {
                        int hits = 0;
                        for (const ePoint3& p : points) {
                            dGeomRaySet(ground.ray, p.x, p.y, p.z + 100.0, 0.0, 0.0, -1.0);
                            dContactGeom contact;
                            hits += dCollide(ground.ray, ground.grid.odeMesh, 1, &contact, sizeof(contact));
                        }
                        thePeerHits = hits;
                    });
                });
        figure().setCounters(state);
    }
    dCloseODE();
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("VerticalTrace", bench::isSmokeRun() ? 2 : 100, VerticalTrace);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    std::printf("hits of the last sample: ours %d, library %d of %d\n", theOurHits, thePeerHits, TRACES);
    return result;
}
