// The foal-care screen's per-frame touch test beside the bare closest-distance trace it wraps, as
// interleaved pairs (paired_runs.h). The scene: a camera at the origin looking along +y, a foal
// whose body is a box of twelve triangles 200 units ahead, gathered by an extra box on the
// player. Our side asks the shown screen whether the pointer at the centre touches the foal (the
// camera, the ray through the pointer, a fresh tracer and the hit's actor); the peer runs
// eClosestDistanceTracer::trace with the same ray on the same box. 10,000 frames a sample; the
// figure is the time ratio, goal at most 1.2x. QUILL_BENCH_SMOKE=1 takes two samples of 100.
#include "bench/support/paired_runs.h"

#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/hero/extra_albox.h"
#include "game/screens/care_support.h"
#include "game/screens/foal_care.h"
#include "game/screens/tests/hud_screen_support.h"
#include "script/runtime/actor/actor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace exui;

int framesPerSample() {
    return bench::isSmokeRun() ? 100 : 10000;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("foal-care touch trace per frame, 10,000 frames", "eUIFoalCare::touches",
                                    "eClosestDistanceTracer::trace", bench::RatioKind::TIME, 1.2);
    return made;
}

// A box of twelve triangles, centre (0, y, 0), half size half.
eTriMesh* addBody(eGroup* parent, float y, float half) {
    eRef<eMaterial> material(new eMaterial());
    auto* mesh =
        new eTriMesh(eString("foal_body"), parent, material, -half, y - half, -half, half, y + half, half);
    const ePoint3 c[8] = {{-half, y - half, -half}, {half, y - half, -half}, {half, y + half, -half},
                          {-half, y + half, -half}, {-half, y - half, half}, {half, y - half, half},
                          {half, y + half, half},   {-half, y + half, half}};
    const int faces[12][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6},
                              {3, 0, 4}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}, {0, 3, 2}, {0, 2, 1}};
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 36;
    auto* points = new e3fXArray(36);
    int i = 0;
    for (const auto& face : faces)
        for (int corner : face)
            points->data[i++] = ePoint4(c[corner].x, c[corner].y, c[corner].z, 0.0f);
    set->points[0] = points;
    set->buildAABBTree();
    mesh->setGeoSet(set);
    return mesh;
}

struct Setup {
    Setup()
        : host(asset(area("small_hearts", area("small_heart0", image("mark"))) + image("heart.fill"),
                     blend("show_small_heart0", "$._nodes[0]._nodes[0]", 5.0f) +
                         blend("show_heart", "$._nodes[1]", 5.0f) + blend("show_arrow", "$._nodes[1]", 5.0f) +
                         blend("loop_arrow", "$._nodes[1]", 5.0f))) {
        scene = application.scene.get();
        eScene::setCurrent(scene);
        auto* observer = new eObserver();
        observer->setPosition(ePoint3(0.0f, 0.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        application.observer = observer;
        player = new Actor;
        player->setName(eString("player"));
        scene->attachChild(player.get());
        foal = new Actor;
        foal->setName(eString("foal"));
        scene->attachChild(foal.get());
        addBody(foal.get(), 200.0f, 40.0f);
        extra = new eExtraAlbox;
        extra->setName(eString("foal_box"));
        extra->begin(player.get(), nullptr);
        scene->collisionMgr().processRequests();
        extra->box()->addCollider(static_cast<eTriMesh*>(foal->child(0))->getALBox());
        host.screen._extraAlbox = extra.get();
        host.begin(player.get());
        host.screen.show(true);
        eCareCamera camera;
        careCameraOf(player.get(), camera);
        pointerRay(camera, careViewAspect(), ePoint2(0.5f, 0.5f), player->motionVector, 1000.0f, ray);
        if (!host.screen.touches(ePoint2(0.5f, 0.5f))) {
            std::fprintf(stderr, "foal_touch_bench: the centre of the view misses the foal\n");
            std::exit(1);
        }
    }
    ~Setup() {
        extra->end(player.get(), nullptr);
        eScene::setCurrent(nullptr);
    }

    double ours() {
        return bench::timed([&] {
            int touched = 0;
            for (int i = 0; i < framesPerSample(); ++i)
                touched += host.screen.touches(ePoint2(0.5f, 0.5f)) ? 1 : 0;
            benchmark::DoNotOptimize(touched);
        });
    }
    double peer() {
        return bench::timed([&] {
            int clear = 0;
            for (int i = 0; i < framesPerSample(); ++i) {
                eClosestDistanceTracer tracer(eGroomingTracer::COLLISION_KIND);
                clear += tracer.trace(extra->box(), ray.start, ray.end) ? 1 : 0;
            }
            benchmark::DoNotOptimize(clear);
        });
    }

    eApplication application;
    eScene* scene = nullptr;
    eRef<Actor> player;
    eRef<Actor> foal;
    eRef<eExtraAlbox> extra;
    ScreenHost<eUIFoalCare> host;
    eCareRay ray;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void FoalTouch(benchmark::State& state) {
    Setup& s = setup();
    figure().clear();
    for (auto _ : state)
        figure().runPair([&] { return s.ours(); }, [&] { return s.peer(); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    registerScreenTestClasses();
    registerUIAssetType();
    bench::registerSampled("FoalTouch", bench::isSmokeRun() ? 2 : 41, FoalTouch);
    return bench::runAndPrint(argc, argv, {&figure()});
}
