// Frames of 50 flock walkers heading for the hero over a 30 x 30 navigation field with a wall of
// missing squares across it, beside the navigation world's own questions asked at the same places:
// for each walker and frame, where it stands on the meshes (locate), the walkable point under it
// (moveToBoundary) and the next waypoint to its goal (findWay). Our side runs the gadgets' whole
// update (goal, separation among touching walkers, the mesh's steering, smoothing, the locator's
// walk, turning); the peer asks its three questions at the positions our side had at the start of
// each of its frames, recorded once. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/flock_ex.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/tests/one_hero.h"
#include "gadgets/hero/item_services.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int WALKERS = 50;
constexpr int FRAMES = 10;
constexpr int SIDE = 30;
constexpr float CELL = 100.0f;
const ePoint3 HERO(1500.0f, 2400.0f, 0.0f);

class Walker : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// A field of SIDE x SIDE squares with a wall along y = 1500 open only at its two ends.
eRef<eNaviMesh> makeField() {
    std::vector<ePoint3> vertices;
    for (int y = 0; y <= SIDE; ++y)
        for (int x = 0; x <= SIDE; ++x)
            vertices.emplace_back(float(x) * CELL, float(y) * CELL, 0.0f);
    std::vector<TestNaviTri> tris;
    auto at = [](int x, int y) { return y * (SIDE + 1) + x; };
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            if (y == SIDE / 2 && x > 2 && x < SIDE - 3)
                continue;
            tris.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}});
            tris.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}});
        }
    return makeTestNaviMesh("field", vertices, tris);
}

struct Flock {
    eRef<eScene> scene{new eScene()};
    eRef<Actor> hero{new Actor};
    OneHeroLink link;
    OneHeroPlayers players;
    eRef<eNaviMesh> mesh = makeField();
    std::vector<eRef<Walker>> walkers;
    std::vector<eFlockEx*> flocks;
    std::vector<ePoint3> start;
    eAnimate animation;

    Flock() {
        scene->step = 1.0f;
        theNaviWorld.setMeshes({mesh}, 1);
        hero->setSRP(eSRP(1.0f, eQuat::identity(), HERO));
        hero->updateWorldSRP();
        scene->attachChild(hero.get(), -1);
        link.hero = hero.get();
        players.hero = hero.get();
        setRuntimeLink(&link);
        setHeroItemServices(&players);
        theGroupManager.begin(nullptr, nullptr);
        theGroupManager.restart();
        animation.setFrameStep(1.0f);
        ePoint3 out;
        eNaviWorld::Location heroAt = theNaviWorld.moveToBoundaryS(out, HERO, 7, false);
        theLeaderLocation = {heroAt.mesh, heroAt.tri};
        for (int w = 0; w < WALKERS; ++w) {
            eRef<Script> script(new Script(eString("walker")));
            script->addField(eString("radius"), basicRuntimeType(ST_FLOAT), 0);
            const eTypeInfo* types[4] = {&eGroupCtrl::typeInfo, &eGroupInfo::typeInfo,
                                         &eNaviMeshHelper::typeInfo, &eFlockEx::typeInfo};
            int slots[4];
            for (int i = 0; i < 4; ++i)
                slots[i] = script->declareGadget(script.get(), eString(types[i]->name()), types[i]);
            eRef<Walker> walker(new Walker);
            walker->setName(eString("walker"));
            walker->setScript(script.get());
            walker->resetFields(true);
            walker->fieldWords()[0] = floatWord(25.0f);
            auto* ctrl = new eGroupCtrl;
            auto* helper = new eNaviMeshHelper;
            auto* flock = new eFlockEx;
            walker->setGadget(slots[0], ctrl);
            walker->setGadget(slots[1], new eGroupInfo);
            walker->setGadget(slots[2], helper);
            walker->setGadget(slots[3], flock);
            const ePoint3 place(150.0f + float(w % 10) * 280.0f, 150.0f + float(w / 10) * 230.0f, 0.0f);
            walker->setSRP(eSRP(1.0f, eQuat::identity(), place));
            walker->updateWorldSRP();
            walker->setEnabled(true);
            scene->attachChild(walker.get(), -1);
            const float bounds[6] = {-60, -60, -60, 60, 60, 60};
            new eALBox(walker.get(), bounds);
            ctrl->begin(walker.get(), nullptr);
            walker->gadget(slots[1])->begin(walker.get(), nullptr);
            helper->historySize = 4;
            helper->begin(walker.get(), nullptr);
            helper->restart();
            flock->forceSpeed = 8.0f;
            flock->begin(walker.get(), nullptr);
            flock->restart();
            flock->onStateEnter(nullptr);
            walkers.push_back(walker);
            flocks.push_back(flock);
            start.push_back(walker->getWorldSRP().position);
        }
        // Neighbours in a row of ten touch.
        for (int w = 0; w < WALKERS; ++w)
            for (int v = 0; v < WALKERS; ++v)
                if (v != w && v / 10 == w / 10 && std::abs(v - w) == 1)
                    walkers[std::size_t(w)]->getALBox()->addCollider(walkers[std::size_t(v)]->getALBox());
    }
    void reset() {
        for (std::size_t w = 0; w < walkers.size(); ++w) {
            walkers[w]->setSRP(eSRP(1.0f, eQuat::identity(), start[w]));
            walkers[w]->updateWorldSRP();
            flocks[w]->helper->restart();
            flocks[w]->restart();
            flocks[w]->onStateEnter(nullptr);
        }
    }
    void frame() {
        for (std::size_t w = 0; w < walkers.size(); ++w) {
            Actor* me = walkers[w].get();
            me->setPrevWorldSRP(me->getWorldSRP());
            flocks[w]->update(&animation);
            me->updateWorldSRP();
        }
    }
};

Flock& flock() {
    static Flock f;
    return f;
}

// The positions our side has at the start of every frame, walker by walker.
std::vector<ePoint3>& recorded() {
    static std::vector<ePoint3> at;
    return at;
}

double flockSeconds() {
    Flock& f = flock();
    f.reset();
    return bench::timed([&] {
        for (int i = 0; i < FRAMES; ++i)
            f.frame();
    });
}

double queriesSeconds() {
    const std::vector<ePoint3>& at = recorded();
    float sink = 0.0f;
    double seconds = bench::timed([&] {
        for (const ePoint3& p : at) {
            bool inside = false;
            eNaviWorld::Location located = theNaviWorld.isOnNaviMesh(inside, p, false);
            ePoint3 on;
            theNaviWorld.moveToBoundary(on, p, 0, false);
            NaviWaypoint way;
            theNaviWorld.genWaypoint(way, p, HERO, 0);
            sink += on.x + way.point.y + float(located.tri) + (inside ? 1.0f : 0.0f);
        }
    });
    benchmark::DoNotOptimize(sink);
    return seconds;
}

// Once, outside the timing: records the places, and checks that the walkers moved and stayed finite.
void record() {
    Flock& f = flock();
    f.reset();
    recorded().clear();
    float moved = 0.0f;
    for (int i = 0; i < FRAMES; ++i) {
        for (const eRef<Walker>& w : f.walkers)
            recorded().push_back(w->getWorldSRP().position);
        f.frame();
    }
    for (std::size_t w = 0; w < f.walkers.size(); ++w)
        moved += (f.walkers[w]->getWorldSRP().position - f.start[w]).length();
    if (!(moved > float(WALKERS) * 10.0f)) {
        std::fprintf(stderr, "flock bench: the walkers did not walk (%g in all)\n", double(moved));
        std::exit(1);
    }
}

bench::PairedFigure
    flockVsQueries("50 flock walkers, 10 frames, vs locate + moveToBoundary + findWay at their places",
                   "flock update", "navigation queries", bench::RatioKind::TIME, 2.5);

void FlockFrame(benchmark::State& state) {
    flockVsQueries.clear();
    record();
    for (auto _ : state)
        flockVsQueries.runPair(flockSeconds, queriesSeconds);
    flockVsQueries.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("FlockFrame", bench::isSmokeRun() ? 2 : 31, FlockFrame);
    return bench::runAndPrint(argc, argv, {&flockVsQueries});
}
