// The horse's physics sub-step against the rigid-body library stepping the same body alone.
// The mesh is built here: a floor of 60 x 60 cells with a gentle wave, a ramp up to a plateau,
// walls around it and two fences across it (7,230 triangles). A ridden horse ("$hero", so it has
// its side sensor box too) runs a fixed stick route of 600 sub-steps of 1/60 s over it at a gallop
// of 10 units a frame: straight runs and turns both ways, up the ramp, over the plateau and down.
// - Figure 1: the global world's sub-steps with the horse registered (the contact rules and their
//   summaries, the drive with its probes, the library step, the pose copy onto the actor) beside
//   the library's demo-style loop on a world of the same body, shapes and rays over the same mesh
//   (space collision with a plain callback that keeps each ray's nearest hit and joins solid
//   contacts, a world step, the contact group emptied). The peer's body and rays are put, before
//   each of its steps, where the horse's were for the same collision pass, so both sides collide
//   the same geometry. Goal: at most 1.5x the time.
// - Figure 2: eight horses ridden on the mesh, one 1/30 s frame each (every horse's update, then
//   the world's two sub-steps), as a share of that frame. The world's contact tables have rows for
//   five horses, so the eight run as a full world of five and then a world of three over the same
//   frames; a frame's cost is the sum. Goal: at most 3%.
// QUILL_BENCH_SMOKE=1 takes two samples per figure.
#include "bench/support/level_meshes.h"
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/access_control.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "script/runtime/actor/actor.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int SUB_STEPS = 600;
constexpr float SUB_STEP_SECONDS = 1.0f / 60.0f;
constexpr int FRAMES = 300;
constexpr int HORSES = 8;
constexpr int CELLS = 60;
constexpr float CELL = 100.0f;
constexpr float HALF = CELLS * CELL / 2.0f;
constexpr float GALLOP = 10.0f;

const char* const HORSE_NODES[] = {"Neck",          "Neck1",        "Neck2",          "Spine2",
                                   "Spine",         "Spine1",       "LeftHip",        "RightHip",
                                   "RightShoulder", "LeftShoulder", "LeftFinger_end", "RightFinger_end",
                                   "LeftToe_end",   "RightToe_end", "tail01"};

// The level's triangles, as one vertex and index list both sides read.
struct LevelMesh : bench::LevelTriangles {
    LevelMesh() {
        floor(CELLS, CELL, 5.0f);
        // A ramp up along -y to a plateau 150 high, then down again.
        quad({-600, -200, 0}, {600, -200, 0}, {600, -800, 150}, {-600, -800, 150});
        quad({-600, -800, 150}, {600, -800, 150}, {600, -1400, 150}, {-600, -1400, 150});
        quad({-600, -1400, 150}, {600, -1400, 150}, {600, -2000, 0}, {-600, -2000, 0});
        wall(-HALF, -HALF, HALF, -HALF);
        wall(HALF, -HALF, HALF, HALF);
        wall(HALF, HALF, -HALF, HALF);
        wall(-HALF, HALF, -HALF, -HALF);
        wall(-2500, 1000, -900, 1000);
        wall(1200, -2600, 1200, -900);
    }
};

// The same triangles as a mesh node the motion history's traces see.
struct OurLevel : bench::LevelMeshNode {
    explicit OurLevel(const LevelMesh& source) : bench::LevelMeshNode(source, HALF), source(source) {}
    // Into the physics world, once it exists (the first horse's begin makes it).
    void addToWorld() const {
        theOdeWorld().addLevelMesh(source.points.data(), int(source.points.size()), source.indices, ODE_SOLID,
                                   nullptr, nullptr, "level");
    }
    const LevelMesh& source;
};

// Messages ("plot" at a fence) go nowhere.
class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// The route: run ahead, turn now and then, ease off, run again.
float stickAt(int step, int horse) {
    int phase = (step + horse * 37) % 240;
    if (phase < 90)
        return 0.0f;
    if (phase < 150)
        return horse % 2 ? 0.6f : -0.6f;
    if (phase < 180)
        return 0.0f;
    return horse % 2 ? -0.8f : 0.8f;
}

ePoint3 startOf(int horse) {
    static const ePoint3 starts[HORSES] = {{0, 400, 0},     {-1800, 2200, 0}, {1800, 2200, 0},
                                           {2000, -200, 0}, {-2000, -300, 0}, {-600, 2600, 0},
                                           {600, -2600, 0}, {-2400, -2400, 0}};
    return starts[horse];
}

class Horse {
public:
    Horse(OurLevel& level, int index, const char* name) : _index(index) {
        _actor = new QuietActor;
        _actor->setName(eString(name));
        const float bounds[6] = {-200, -200, -100, 200, 200, 300};
        new eALBox(_actor, bounds);
        _actor->getALBox()->addCollider(level.mesh->getALBox());
        for (const char* node : HORSE_NODES)
            _actor->attachChild(new eTransform(eString(node)), -1);
        placeActor();
        _history = new eHistory;
        _history->begin(_actor, nullptr);
        _history->restart();
        _access = new eHorseAccessControl;
        _horse = new eOde_horse;
        _horse->setCompanions(_history.get(), nullptr, _access.get());
        _horse->begin(_actor, nullptr);
    }
    ~Horse() {
        _horse->end(_actor, nullptr);
        _history->end(_actor, nullptr);
    }
    // Back to the start, on the ground, settled and at a gallop.
    void reset() {
        placeActor();
        _history->restart();
        _horse->restartAttributes();
        _horse->restart();
        _horse->_maxVelocityXY = GALLOP;
        _horse->isGalop = true;
        _access->stick = ePoint3(0.0f, 0.0f, 0.0f);
        _horse->update(nullptr);
    }
    void steer(int step) { _access->stick = ePoint3(stickAt(step, _index), -1.0f, 0.0f); }
    void update() { _horse->update(nullptr); }
    eOde_horse* horse() const { return _horse.get(); }
    ePoint3 position() const { return _actor->getLocalSRP().position; }

private:
    void placeActor() {
        eSRP at(1.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 0.7f * float(_index)), startOf(_index));
        _actor->setSRP(at);
        _actor->setWorldSRP(at);
        if (eALBox* box = _actor->getALBox())
            box->setCenter(at.position);
    }

    int _index;
    eRef<QuietActor> _actor;
    eRef<eHistory> _history;
    eRef<eHorseAccessControl> _access;
    eRef<eOde_horse> _horse;
};

// Where the body and its loose rays stood for one collision pass.
struct PassRecord {
    dReal position[3];
    dQuaternion rotation;
    dReal linear[3];
    dReal angular[3];
    struct Ray {
        dVector3 start;
        dVector3 direction;
        dReal length;
    } rays[eOde_horse::PROBE_COUNT];
};

PassRecord recordPass(const eOde_horse& horse) {
    PassRecord r{};
    dxBody* body = horse.chassisBody();
    std::copy_n(dBodyGetPosition(body), 3, r.position);
    std::copy_n(dBodyGetQuaternion(body), 4, r.rotation);
    std::copy_n(dBodyGetLinearVel(body), 3, r.linear);
    std::copy_n(dBodyGetAngularVel(body), 3, r.angular);
    for (int i = 0; i < eOde_horse::PROBE_COUNT; ++i) {
        dGeomID ray = horse.probe(eOde_horse::Probe(i));
        dGeomRayGet(ray, r.rays[i].start, r.rays[i].direction);
        r.rays[i].length = dGeomRayGetLength(ray);
    }
    return r;
}

// The peer: the library's world with the horse's body and shapes and the same mesh, stepped by its
// own demo-style loop.
struct PeerWorld {
    explicit PeerWorld(const LevelMesh& source) {
        world = dWorldCreate();
        space = dSimpleSpaceCreate(nullptr);
        horseSpace = dSimpleSpaceCreate(space);
        contacts = dJointGroupCreate(0);
        data = bench::buildTriMeshData(source);
        mesh = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
        body = dBodyCreate(world);
        dBodySetGravityMode(body, 0);
        dBodySetAutoDisableFlag(body, 0);
        dMass mass;
        dMassSetZero(&mass);
        dMassSetParameters(&mass, 100.0, 0, 0, 0, 833333.3, 833333.3, 1500000.0, 0, 0, 0);
        dBodySetMass(body, &mass);
        auto attach = [&](dGeomID shape, dReal x, dReal y, dReal z) {
            dGeomSetBody(shape, body);
            dGeomSetOffsetPosition(shape, x, y, z);
            return shape;
        };
        attach(dCreateBox(horseSpace, 84.0, 235.0, 150.0), 0.0, 12.0, 26.0);
        attach(dCreateCapsule(horseSpace, 42.0, 108.0), 0.0, -108.0, 47.0);
        sensor = attach(dCreateBox(horseSpace, 250.0, 250.0, 200.0), 0.0, 0.0, 50.0);
        // The horse's avatar ray is switched off by its first update: the peer has none.
        for (dGeomID& ray : rays)
            ray = dCreateRay(horseSpace, 300.0);
    }
    ~PeerWorld() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dGeomTriMeshDataDestroy(data);
        dWorldDestroy(world);
    }
    void apply(const PassRecord& r) {
        dBodySetPosition(body, r.position[0], r.position[1], r.position[2]);
        dBodySetQuaternion(body, r.rotation);
        dBodySetLinearVel(body, r.linear[0], r.linear[1], r.linear[2]);
        dBodySetAngularVel(body, r.angular[0], r.angular[1], r.angular[2]);
        for (int i = 0; i < eOde_horse::PROBE_COUNT; ++i) {
            const PassRecord::Ray& ray = r.rays[i];
            dGeomRaySetLength(rays[i], ray.length);
            dGeomRaySet(rays[i], ray.start[0], ray.start[1], ray.start[2], ray.direction[0], ray.direction[1],
                        ray.direction[2]);
        }
    }
    void step() {
        for (dReal& depth : nearest)
            depth = dInfinity;
        dSpaceCollide(space, this, &callback);
        dWorldStep(world, SUB_STEP_SECONDS);
        dJointGroupEmpty(contacts);
    }
    static void callback(void* data, dGeomID g1, dGeomID g2) {
        auto* self = static_cast<PeerWorld*>(data);
        if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) {
            dSpaceCollide2(g1, g2, data, &callback);
            return;
        }
        dContact contact[12];
        int n = dCollide(g1, g2, 12, &contact[0].geom, sizeof(dContact));
        bool ray = dGeomGetClass(g1) == dRayClass || dGeomGetClass(g2) == dRayClass;
        for (int i = 0; i < n; ++i) {
            if (ray) {
                for (int k = 0; k < eOde_horse::PROBE_COUNT; ++k)
                    if (self->rays[k] == g1 || self->rays[k] == g2)
                        self->nearest[k] = std::min(self->nearest[k], contact[i].geom.depth);
                ++self->rayHits;
                continue;
            }
            if (g1 == self->sensor || g2 == self->sensor)
                continue;
            contact[i].surface.mode = dContactBounce | dContactApprox1;
            contact[i].surface.mu = 0.0;
            contact[i].surface.bounce = 0.0;
            contact[i].surface.bounce_vel = 0.0;
            dJointID joint = dJointCreateContact(self->world, self->contacts, &contact[i]);
            dJointAttach(joint, dGeomGetBody(g1), dGeomGetBody(g2));
            ++self->solidContacts;
        }
    }

    dWorldID world;
    dSpaceID space;
    dSpaceID horseSpace;
    dJointGroupID contacts;
    dTriMeshDataID data;
    dGeomID mesh;
    dBodyID body;
    dGeomID sensor;
    dGeomID rays[eOde_horse::PROBE_COUNT];
    dReal nearest[eOde_horse::PROBE_COUNT] = {};
    long rayHits = 0;
    long solidContacts = 0;
};

bench::PairedFigure& stepFigure() {
    static bench::PairedFigure made("One horse over 600 sub-steps of 1/60 s", "horse sub-steps",
                                    "library steps of the same body", bench::RatioKind::TIME, 1.5);
    return made;
}

std::vector<double>& shares() {
    static std::vector<double> made;
    return made;
}

struct LastRun {
    ePoint3 end{0, 0, 0};
    ePoint3 timedEnd{0, 0, 0};
    float lowest = 0;
    float highest = 0;
    long rayHits = 0;
    long solidContacts = 0;
    ePoint3 eightEnd[HORSES] = {};
} theLast;

void HorseStep(benchmark::State& state) {
    LevelMesh source;
    OurLevel level(source);
    Horse rider(level, 0, "$hero");
    level.addToWorld();
    PeerWorld peer(source);
    auto run = [&](std::vector<PassRecord>* passes) {
        rider.reset();
        if (passes)
            passes->push_back(recordPass(*rider.horse()));
        return bench::timed([&] {
            for (int s = 0; s < SUB_STEPS; ++s) {
                rider.steer(s);
                invokeOdeWorldStep(SUB_STEP_SECONDS);
                if (passes)
                    passes->push_back(recordPass(*rider.horse()));
            }
        });
    };
    // The route once, untimed, for the peer's passes.
    std::vector<PassRecord> passes;
    run(&passes);
    theLast.end = rider.position();
    theLast.lowest = 1e9f;
    theLast.highest = -1e9f;
    for (const PassRecord& r : passes) {
        theLast.lowest = std::min(theLast.lowest, float(r.position[2]));
        theLast.highest = std::max(theLast.highest, float(r.position[2]));
    }
    auto peerRun = [&] {
        peer.rayHits = peer.solidContacts = 0;
        return bench::timed([&] {
            for (int s = 0; s < SUB_STEPS; ++s) {
                peer.apply(passes[std::size_t(s)]);
                peer.step();
            }
        });
    };
    stepFigure().clear();
    for (auto _ : state)
        stepFigure().runPair([&] { return run(nullptr); }, peerRun);
    stepFigure().setCounters(state);
    theLast.timedEnd = rider.position();
    theLast.rayHits = peer.rayHits;
    theLast.solidContacts = peer.solidContacts;
}

// A world of `count` horses from `first` on, reset; the frames' time.
double rideGroup(OurLevel& level, int first, int count) {
    std::vector<std::unique_ptr<Horse>> horses;
    for (int h = first; h < first + count; ++h)
        horses.push_back(std::make_unique<Horse>(level, h, h == 0 ? "$hero" : "horse"));
    level.addToWorld();
    for (auto& horse : horses)
        horse->reset();
    double seconds = bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f) {
            for (int h = 0; h < count; ++h) {
                horses[std::size_t(h)]->steer(2 * f);
                horses[std::size_t(h)]->update();
            }
            invokeOdeWorldStep(2.0f * SUB_STEP_SECONDS);
        }
    });
    for (int h = 0; h < count; ++h)
        theLast.eightEnd[first + h] = horses[std::size_t(h)]->position();
    horses.clear();
    // The next group needs a world of its own: the horses' index counts from 0 again.
    if (theOdeWorld().world()) {
        std::fprintf(stderr, "the physics world outlived its horses\n");
        std::exit(1);
    }
    return seconds;
}

void EightHorses(benchmark::State& state) {
    LevelMesh source;
    OurLevel level(source);
    shares().clear();
    for (auto _ : state) {
        double seconds = rideGroup(level, 0, eOde_horse::MAX_HORSES);
        seconds += rideGroup(level, eOde_horse::MAX_HORSES, HORSES - eOde_horse::MAX_HORSES);
        shares().push_back(seconds / FRAMES * 30.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    int samples = bench::isSmokeRun() ? 2 : 41;
    bench::registerSampled("HorseStep", samples, HorseStep);
    bench::registerSampled("EightHorses", samples, EightHorses);
    int result = bench::runAndPrint(argc, argv, {&stepFigure()});
    bench::Spread share = bench::spreadOf(shares());
    std::printf("Eight horses, one frame each: %.3f%% [%.3f-%.3f] of a 1/30 s frame (goal <= 3%%: %s), %zu "
                "samples\n",
                share.median * 100.0, share.low * 100.0, share.high * 100.0,
                share.median <= 0.03 ? "met" : "MISSED", shares().size());
    // The timed runs start over from the same state, so they end where the untimed one did.
    std::printf("route: %d sub-steps, body heights %.1f..%.1f, end (%.1f, %.1f, %.1f), timed runs end "
                "(%.1f, %.1f, %.1f); library ray hits %ld, solid contacts %ld\n",
                SUB_STEPS, theLast.lowest, theLast.highest, theLast.end.x, theLast.end.y, theLast.end.z,
                theLast.timedEnd.x, theLast.timedEnd.y, theLast.timedEnd.z, theLast.rayHits,
                theLast.solidContacts);
    std::printf("eight horses end:");
    for (const ePoint3& p : theLast.eightEnd)
        std::printf(" (%.0f, %.0f)", p.x, p.y);
    std::printf("\n");
    return result;
}
