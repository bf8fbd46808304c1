// Footprints of HORSES horses walking over a floor: every frame each horse's four feet rise and
// come down in turn, so that every horse lays a print (trace, tilt, re-parent) and restarts an
// emitter every frame, and traces the water above its feet and itself. The figure is the time of
// FRAMES such frames as a share of the FRAMES thirtieths of a second they stand for, in
// interleaved pairs (paired_runs.h) against that fixed budget. Goal: at most 1%.
// QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "io/resource_cache.h"
#include "particle/foot_prints.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int HORSES = 8;
constexpr int FRAMES = 30;
constexpr float HALF = 4000.0f;

bench::PairedFigure theFootprints(std::to_string(HORSES) + " horses' footprints, " + std::to_string(FRAMES) +
                                      " frames",
                                  "footprints", "frame budget", bench::RatioKind::TIME, 0.01);

// A floor of two triangles at height 0 across x, y in [-HALF, HALF], with one texture layer so that
// the tracer reports its normal.
eTriMesh* floorMesh(eGroup* parent) {
    eRef<eBitmap> white(new eBitmap(1, 1, eBitmap::RGBA8));
    white->setPixel(0, 0, 0xFFFFFFFFu);
    auto* material = new eMaterial(white.get());
    material->surface.step = eSurfaceMaterial::SAND;
    auto* mesh = new eTriMesh(eString("floor"), parent, material, -HALF, -HALF, -1.0f, HALF, HALF, 1.0f);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 6;
    set->points[0] = new e3fXArray(6);
    set->normals[0] = new e3fXArray(6);
    set->texCoords[0] = new eGeoArray<ePoint2>(6);
    const float corners[6][2] = {{-HALF, -HALF}, {HALF, -HALF}, {HALF, HALF},
                                 {-HALF, -HALF}, {HALF, HALF},  {-HALF, HALF}};
    for (int i = 0; i < 6; ++i) {
        (*set->points[0])[i] = ePoint4(corners[i][0], corners[i][1], 0.0f, 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, 0.0f, 1.0f, 0.0f);
        (*set->texCoords[0])[i] = ePoint2(0.5f, 0.5f);
    }
    set->buildAABBTree();
    mesh->setGeoSet(set.get());
    return mesh;
}

struct Horse {
    eRef<Actor> actor;
    eTransform* feet[eFootPrints::FEET] = {};
    eRef<eFootPrints> prints;
};

struct Bench {
    eRef<eScene> scene{new eScene};
    std::vector<Horse> horses;
    int frame = 0;

    Bench() {
        registerParticleTestClasses();
        scene->animation()->setFrameStep(1.0f);
        eScene::setCurrent(scene.get());
        eRef<eGroup> printModel(new eGroup);
        new eTriMesh(eString("print"), printModel.get(), new eMaterial, -8, -8, 0, 8, 8, 1);
        theFactory.add("footPrint.ar", printModel.get(), loadObjectProxy);
        eRef<eParticleEmiter> dust(new ePointEmiter);
        theFactory.add("particle/dust.ar", dust.get(), loadGroupFromFile);
        eTriMesh* floor = floorMesh(scene.get());
        for (int h = 0; h < HORSES; ++h) {
            Horse horse;
            horse.actor = new Actor;
            scene->attachChild(horse.actor.get());
            const float bounds[6] = {-100, -100, -100, 100, 100, 100};
            new eALBox(horse.actor.get(), bounds);
            horse.actor->getALBox()->addCollider(floor->getALBox());
            horse.prints = new eFootPrints;
            horse.prints->sandParticleName = eString("dust.ar");
            for (int i = 0; i < eFootPrints::FEET; ++i) {
                const std::string name = "hoof" + std::to_string(i);
                horse.feet[i] = new eTransform(eString(name.c_str()), horse.actor.get());
                horse.prints->boneName[i] = eString(name.c_str());
            }
            horses.push_back(horse);
        }
        for (Horse& horse : horses) {
            horse.prints->begin(horse.actor.get(), nullptr);
            horse.prints->restart();
        }
    }

    ~Bench() {
        for (Horse& horse : horses) {
            horse.prints->end(horse.actor.get(), nullptr);
            horse.actor->setALBox(nullptr);
        }
        horses.clear();
        eScene::setCurrent(nullptr);
        scene->clear();
        theFactory.clear();
    }

    // The horses walk along x; one foot of each comes down every frame, the others stay up.
    void step() {
        ++frame;
        for (int h = 0; h < HORSES; ++h) {
            Horse& horse = horses[std::size_t(h)];
            const float x = float(frame % 390) * 20.0f - 3900.0f;
            const eSRP at(1.0f, eQuat::identity(), ePoint3(x, float(h) * 200.0f - 800.0f, 0.0f));
            horse.actor->setSRP(at);
            horse.actor->setWorldSRP(at);
            for (int i = 0; i < eFootPrints::FEET; ++i) {
                const float height = i == frame % eFootPrints::FEET ? 2.0f : 30.0f;
                const eSRP local(1.0f, eQuat::identity(),
                                 ePoint3(float(i % 2) * 40.0f, float(i / 2) * 80.0f, height));
                horse.feet[i]->setSRP(local);
                horse.feet[i]->setWorldSRP(local * at);
            }
            horse.prints->update(nullptr);
        }
    }

    double frames() {
        return bench::timed([this] {
            for (int f = 0; f < FRAMES; ++f)
                step();
        });
    }
};

Bench* theBench = nullptr;

void BM_Footprints(benchmark::State& state) {
    theFootprints.clear();
    for (auto _ : state)
        theFootprints.runPair([] { return theBench->frames(); }, [] { return double(FRAMES) / 30.0; });
    theFootprints.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    Bench bench;
    theBench = &bench;
    // Every horse must lay its prints, or the figure times less than it claims. From the restart a
    // foot must rise before it prints: the first frame's lowered foot lays nothing, the second's does.
    bench.step();
    bench.step();
    for (const Horse& horse : bench.horses)
        if (horse.prints->nextPrint != 1) {
            std::fprintf(stderr, "a horse laid %d prints in its first two frames, not 1\n",
                         horse.prints->nextPrint);
            return 1;
        }
    const int pairs = bench::isSmokeRun() ? 5 : 200;
    bench::registerSampled("Footprints", pairs, BM_Footprints);
    const int result = bench::runAndPrint(argc, argv, {&theFootprints});
    theBench = nullptr;
    return result;
}
