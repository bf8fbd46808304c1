// One hero frame against the rigid-body library's sphere collider on the same level mesh.
// The mesh is built here: a floor of 40 x 40 cells with a gentle wave, a staircase of ten steps, a
// slope and walls around and across it (3,268 triangles, with its collision tree). A walking
// hero runs a fixed stick route of 240 frames over it (up the steps, off the landing, along a
// wall); a hero frame is the motion history's update and the walking gadget's move: the motion,
// the ground and ceiling trace, the sphere response of every sub-step, the history's events.
// - Figure 1: the 240 frames beside as many of the library's sphere-against-mesh collisions
//   (dCollide, 16 contacts) as the frames had sub-steps, each with the hero's query sphere at the
//   position that sub-step reached. Goal: at most 3x the time.
// - Beside it, without a goal, the same frames against the library doing what the frame asks of the
//   mesh: those spheres and, as rays, every vertical trace (one a frame, one a sub-step).
// - Figure 2: eight such heroes on the mesh, one frame each, as a share of a 1/30 s frame. Goal: at
//   most 2%.
// QUILL_BENCH_SMOKE=1 takes two samples per figure.
#include "bench/support/level_meshes.h"
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/physics.h"
#include "gadgets/hero/walking_physics.h"
#include "script/runtime/actor/actor.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int FRAMES = 240;
constexpr int HEROES = 8;
constexpr int CELLS = 40;
constexpr float CELL = 100.0f;
constexpr float HALF = CELLS * CELL / 2.0f;
constexpr int CONTACTS = 16;
// The hero's query sphere: the shape's radius, above its base height.
constexpr float SPHERE_RADIUS = 30.0f;
constexpr float SPHERE_LIFT = 15.0f + SPHERE_RADIUS;

// The level's triangles, as one vertex and index list both sides read.
struct LevelMesh : bench::LevelTriangles {
    LevelMesh() {
        floor(CELLS, CELL, 6.0f);
        // Ten steps of 18 up along -y, 60 deep and 600 wide, ending in a landing.
        for (int s = 0; s < 10; ++s) {
            float y0 = -300.0f - 60.0f * float(s), y1 = y0 - 60.0f, z0 = 18.0f * float(s), z1 = z0 + 18.0f;
            quad({-300, y0, z0}, {300, y0, z0}, {300, y0, z1}, {-300, y0, z1}); // riser
            quad({-300, y0, z1}, {300, y0, z1}, {300, y1, z1}, {-300, y1, z1}); // tread
        }
        quad({-300, -900, 180}, {300, -900, 180}, {300, -1300, 180}, {-300, -1300, 180});
        // A slope from the landing back down along +x.
        quad({300, -1300, 180}, {300, -900, 180}, {1100, -900, 0}, {1100, -1300, 0});
        // Walls around the floor and two across it.
        wall(-HALF, -HALF, HALF, -HALF);
        wall(HALF, -HALF, HALF, HALF);
        wall(HALF, HALF, -HALF, HALF);
        wall(-HALF, HALF, -HALF, -HALF);
        wall(-1400, 600, 600, 600);
        wall(-1200, -200, -1200, -1400);
    }
};

// Messages from the history go nowhere.
class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// Our side: the mesh as a triangle mesh node with its tree.
struct OurLevel : bench::LevelMeshNode {
    explicit OurLevel(const LevelMesh& source) : bench::LevelMeshNode(source, HALF) {}
};

// The route: run ahead, turn now and then, ease off, run again.
ePoint3 stickAt(int frame, int hero) {
    int phase = (frame + hero * 17) % 80;
    if (phase < 40)
        return ePoint3(0.0f, -1.0f, 0.0f);
    if (phase < 60)
        return ePoint3(hero % 2 ? 0.7f : -0.7f, -0.6f, 0.0f);
    if (phase < 70)
        return ePoint3(0.0f, -0.5f, 0.0f);
    return ePoint3(0.0f, 0.0f, 0.0f);
}

ePoint3 startOf(int hero) {
    // The first hero starts at the foot of the steps; the others spread over the floor.
    static const ePoint3 starts[HEROES] = {{0, -100, 0},    {-800, 300, 0},    {800, 1200, 0},
                                           {1500, -400, 0}, {-1700, -1600, 0}, {400, 1700, 0},
                                           {-600, 1100, 0}, {1300, 700, 0}};
    return starts[hero];
}

// What a hero frame queried, as the peer repeats it: the query sphere's centre of every sub-step,
// and the vertical traces (a point and how far the trace reaches above and below it): the
// history's ground and ceiling trace once a frame, the collision action's trace at every
// sub-step.
struct Queries {
    struct Trace {
        ePoint3 at;
        float above;
        float below;
    };
    std::vector<ePoint3> spheres;
    std::vector<Trace> traces;
};

class Hero {
public:
    Hero(OurLevel& level, int index) : _index(index) {
        _actor = new QuietActor;
        const float bounds[6] = {-HALF, -HALF, -500, HALF, HALF, 1000};
        new eALBox(_actor, bounds);
        _actor->getALBox()->addCollider(level.mesh->getALBox());
        _history = new eHistory;
        _history->begin(_actor, nullptr);
        _pad = new ePadGadget;
        _walk = new eWalkingPhysics;
        _walk->setCompanions(_history.get(), _pad.get());
        reset();
        _walk->begin(_actor, nullptr);
    }
    ~Hero() {
        _walk->end(_actor, nullptr);
        _history->end(_actor, nullptr);
    }
    void reset() {
        _actor->setSRP(
            eSRP(1.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 0.6f * float(_index)), startOf(_index)));
        _history->restart();
        _walk->restart();
        _walk->velocityRange = eWalkingPhysics::FAST;
        _actor->motionVector = ePoint3(0.0f, 0.0f, 0.0f);
    }
    // One frame; queries (when given) receives what it asked of the mesh.
    void frame(int f, Queries* queries) {
        ePoint3 stick = stickAt(f, _index);
        _pad->setLeftStick(stick.x, stick.y);
        _history->update(nullptr);
        if (!queries) {
            _walk->move(1.0f);
            return;
        }
        ePoint3 before = _actor->getLocalSRP().position;
        _walk->move(1.0f);
        ePoint3 after = _actor->getLocalSRP().position;
        const ePoint3 m = _walk->motion;
        queries->traces.push_back({ePoint3(before.x + m.x, before.y + m.y, before.z), 600.0f, 2500.0f});
        // The sub-steps the move took, at evenly spaced points of the frame's way.
        int n = ePhysics::subStepCount(m, false, false);
        for (int i = 1; i <= n; ++i) {
            ePoint3 at = before + (after - before) * (float(i) / float(n));
            queries->spheres.push_back(ePoint3(at.x, at.y, at.z + SPHERE_LIFT));
            queries->traces.push_back({at, 600.0f, 200.0f});
        }
    }
    ePoint3 position() const { return _actor->getLocalSRP().position; }

private:
    int _index;
    eRef<QuietActor> _actor;
    eRef<eHistory> _history;
    eRef<ePadGadget> _pad;
    eRef<eWalkingPhysics> _walk;
};

// The peer: the library's mesh and one sphere.
struct PeerLevel {
    explicit PeerLevel(const LevelMesh& source) {
        data = bench::buildTriMeshData(source);
        mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
        sphere = dCreateSphere(nullptr, SPHERE_RADIUS);
        ray = dCreateRay(nullptr, 1.0);
    }
    ~PeerLevel() {
        dGeomDestroy(ray);
        dGeomDestroy(sphere);
        dGeomDestroy(mesh);
        dGeomTriMeshDataDestroy(data);
    }
    int collide(const std::vector<ePoint3>& centres) {
        int contacts = 0;
        dContactGeom found[CONTACTS];
        for (const ePoint3& c : centres) {
            dGeomSetPosition(sphere, c.x, c.y, c.z);
            contacts += dCollide(sphere, mesh, CONTACTS, found, sizeof(dContactGeom));
        }
        return contacts;
    }
    // Every hit along each trace, as the traces find floor and ceiling in one pass.
    int trace(const std::vector<Queries::Trace>& traces) {
        int contacts = 0;
        dContactGeom found[CONTACTS];
        for (const Queries::Trace& t : traces) {
            dGeomRaySetLength(ray, t.above + t.below);
            dGeomRaySet(ray, t.at.x, t.at.y, t.at.z + t.above, 0.0, 0.0, -1.0);
            contacts += dCollide(ray, mesh, CONTACTS, found, sizeof(dContactGeom));
        }
        return contacts;
    }
    dTriMeshDataID data;
    dGeomID mesh;
    dGeomID sphere;
    dGeomID ray;
};

bench::PairedFigure& frameFigure() {
    static bench::PairedFigure made("One hero over 240 frames", "hero frames", "library sphere collisions",
                                    bench::RatioKind::TIME, 3.0);
    return made;
}

// Like with like: the peer also runs the traces, as rays.
bench::PairedFigure& queriesFigure() {
    static bench::PairedFigure made("The same frames beside spheres and traces", "hero frames",
                                    "library spheres and rays", bench::RatioKind::TIME, std::nullopt);
    return made;
}

std::vector<double>& shares() {
    static std::vector<double> made;
    return made;
}

struct LastRun {
    int subSteps = 0;
    int peerContacts = 0;
    int rayContacts = 0;
    ePoint3 end{0, 0, 0};
    ePoint3 timedEnd{0, 0, 0};
    float lowest = 0;
    float highest = 0;
} theLast;

void HeroFrame(benchmark::State& state) {
    dInitODE2(0);
    {
        LevelMesh source;
        OurLevel level(source);
        PeerLevel peer(source);
        Hero hero(level, 0);
        // The route once, untimed, for the peer's queries.
        Queries queries;
        theLast.lowest = 1e9f;
        theLast.highest = -1e9f;
        for (int f = 0; f < FRAMES; ++f) {
            hero.frame(f, &queries);
            theLast.lowest = std::min(theLast.lowest, hero.position().z);
            theLast.highest = std::max(theLast.highest, hero.position().z);
        }
        theLast.end = hero.position();
        theLast.subSteps = int(queries.spheres.size());
        frameFigure().clear();
        queriesFigure().clear();
        auto ours = [&] {
            hero.reset();
            return bench::timed([&] {
                for (int f = 0; f < FRAMES; ++f)
                    hero.frame(f, nullptr);
            });
        };
        for (auto _ : state) {
            frameFigure().runPair(ours, [&] {
                return bench::timed([&] { theLast.peerContacts = peer.collide(queries.spheres); });
            });
            queriesFigure().runPair(ours, [&] {
                return bench::timed([&] {
                    theLast.peerContacts = peer.collide(queries.spheres);
                    theLast.rayContacts = peer.trace(queries.traces);
                });
            });
        }
        frameFigure().setCounters(state);
        theLast.timedEnd = hero.position();
    }
    dCloseODE();
}

void EightHeroes(benchmark::State& state) {
    LevelMesh source;
    OurLevel level(source);
    std::vector<std::unique_ptr<Hero>> heroes;
    for (int h = 0; h < HEROES; ++h)
        heroes.push_back(std::make_unique<Hero>(level, h));
    shares().clear();
    for (auto _ : state) {
        for (auto& hero : heroes)
            hero->reset();
        double seconds = bench::timed([&] {
            for (int f = 0; f < FRAMES; ++f)
                for (auto& hero : heroes)
                    hero->frame(f, nullptr);
        });
        shares().push_back(seconds / FRAMES * 30.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    int samples = bench::isSmokeRun() ? 2 : 60;
    bench::registerSampled("HeroFrame", samples, HeroFrame);
    bench::registerSampled("EightHeroes", samples, EightHeroes);
    int result = bench::runAndPrint(argc, argv, {&frameFigure(), &queriesFigure()});
    bench::Spread share = bench::spreadOf(shares());
    std::printf("Eight heroes, one frame each: %.3f%% [%.3f-%.3f] of a 1/30 s frame (goal <= 2%%: %s), %zu "
                "samples\n",
                share.median * 100.0, share.low * 100.0, share.high * 100.0,
                share.median <= 0.02 ? "met" : "MISSED", shares().size());
    // The timed runs start over from the same state, so they end where the untimed one did.
    std::printf("route: %d frames, %d sub-steps (library contacts: spheres %d, rays %d), heights %.1f..%.1f, "
                "end (%.1f, %.1f, %.1f), timed runs end (%.1f, %.1f, %.1f)\n",
                FRAMES, theLast.subSteps, theLast.peerContacts, theLast.rayContacts, theLast.lowest,
                theLast.highest, theLast.end.x, theLast.end.y, theLast.end.z, theLast.timedEnd.x,
                theLast.timedEnd.y, theLast.timedEnd.z);
    return result;
}
