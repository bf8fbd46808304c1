// The physics world and the broad phase against their plain peers.
// - A step of the global world (invokeOdeWorldStep: the contact rules, the step scratch memory, the
//   clients' hooks) with 50 balls dropped on the sample physics level's three meshes (its slope,
//   its flat and its wall, as plain arrays), beside the library's demo-style loop on a world of the
//   same bodies and meshes (space collision with a plain contact callback, a world step, the contact
//   group emptied). Both step 1/60 s (one sub-step) from the same start; the balls fall untimed for
//   1.5 s first, so that the timed steps find them rolling and resting on the meshes (from the start
//   they would still be falling clear of them). Goal: at most 1.15x the time.
// - 2,000 boxes of 40 units moving a few units each step over a level of 20,000 x 20,000 x 1,000
//   in the sorted axis lists, beside the brute-force overlap test of every pair on the same moves.
//   Goal: at least 10x faster.
// QUILL_BENCH_SMOKE=1 takes two samples per figure.
#include "bench/support/paired_runs.h"

#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int BALLS = 50;
constexpr int STEPS_PER_SAMPLE = 20;
constexpr int SETTLE_STEPS = 90;
constexpr int BOXES = 2000;
constexpr int MOVES_PER_SAMPLE = 4;

// The sample level's collision meshes: the slope, the flat and the wall actor's own quad.
struct LevelQuads {
    LevelQuads() {
        quad(0, ePoint3(-800, -400, 300), ePoint3(1600, 0, 0), ePoint3(0, 1000, -300));
        quad(1, ePoint3(-800, 600, 0), ePoint3(1600, 0, 0), ePoint3(0, 1300, 0));
        quad(2, ePoint3(-800, 1000, 0), ePoint3(1600, 0, 0), ePoint3(0, 0, 400));
    }
    void quad(int q, const ePoint3& corner, const ePoint3& e1, const ePoint3& e2) {
        const ePoint3 c[4] = {corner, corner + e1, corner + e1 + e2, corner + e2};
        for (int i = 0; i < 4; ++i)
            vertices[q][i] = ePoint4(c[i].x, c[i].y, c[i].z, 0.0f);
    }
    static std::vector<int> list() { return {0, 1, 2, 0, 2, 3}; }
    ePoint4 vertices[3][4];
};

ePoint3 ballStart(int i) {
    return ePoint3(-600.0f + 300.0f * float(i % 5), -300.0f + 120.0f * float(i / 5),
                   500.0f + 40.0f * float(i % 7));
}

// Ours: the global world with a client that owns the balls.
class BallClient : public ePhysicsStepClient {
public:
    bool needsStaticTriMeshes() override { return false; }
};

struct OurWorld {
    OurWorld() {
        registerPhysicsStepClient(&client);
        eOdeWorld& world = theOdeWorld();
        for (int q = 0; q < 3; ++q)
            world.addLevelMesh(quads.vertices[q], 4, LevelQuads::list(), ODE_SOLID, nullptr, nullptr, "quad");
        for (int i = 0; i < BALLS; ++i) {
            balls.push_back(createOdeSphereBody(world, 60.0f, 0.001f, "ball"));
            odeGeomSetId(world.geomEntry(world.geomCount() - 1).geom, BACK);
        }
    }
    ~OurWorld() { unregisterPhysicsStepClient(&client); }
    void reset() {
        for (int i = 0; i < BALLS; ++i)
            placeOdeBody(balls[i], ballStart(i), eQuat::identity());
    }
    LevelQuads quads;
    BallClient client;
    std::vector<dxBody*> balls;
};

// The peer: the library's own loop on a world of the same bodies and meshes.
struct PeerWorld {
    PeerWorld() {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, 0, eOdeWorldBase::GRAVITY);
        space = dSimpleSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        for (int q = 0; q < 3; ++q) {
            dTriMeshDataID data = dGeomTriMeshDataCreate();
            dGeomTriMeshDataBuildSingle(data, quads.vertices[q], sizeof(ePoint4), 4, indices, 6,
                                        3 * sizeof(int));
            meshData.push_back(data);
            dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < BALLS; ++i) {
            dBodyID body = dBodyCreate(world);
            dMass mass;
            dMassSetSphere(&mass, 0.001, 60.0);
            dBodySetMass(body, &mass);
            dGeomSetBody(dCreateSphere(space, 60.0), body);
            balls.push_back(body);
        }
    }
    ~PeerWorld() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        for (dTriMeshDataID data : meshData)
            dGeomTriMeshDataDestroy(data);
        dWorldDestroy(world);
    }
    void reset() {
        for (int i = 0; i < BALLS; ++i)
            placeOdeBody(balls[i], ballStart(i), eQuat::identity());
    }
    static void nearCallback(void* data, dGeomID g1, dGeomID g2) {
        auto* self = static_cast<PeerWorld*>(data);
        dContact contact[12];
        int n = dCollide(g1, g2, 12, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            contact[i].surface.mode = dContactBounce | dContactApprox1;
            contact[i].surface.mu = 0.1;
            contact[i].surface.bounce = 0.2;
            contact[i].surface.bounce_vel = 0.0;
            dJointID joint = dJointCreateContact(self->world, self->contacts, &contact[i]);
            dJointAttach(joint, dGeomGetBody(g1), dGeomGetBody(g2));
        }
    }
    void step() {
        dSpaceCollide(space, this, &nearCallback);
        dWorldStep(world, 1.0 / 60.0);
        dJointGroupEmpty(contacts);
    }
    LevelQuads quads;
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dTriMeshDataID> meshData;
    std::vector<dBodyID> balls;
};

bench::PairedFigure& stepFigure() {
    static bench::PairedFigure made("World step, 50 balls on the physics level", "invokeOdeWorldStep",
                                    "library demo loop", bench::RatioKind::TIME, 1.15);
    return made;
}

void WorldStep(benchmark::State& state) {
    initOdeLibrary();
    OurWorld ours;
    PeerWorld peer;
    stepFigure().clear();
    for (auto _ : state) {
        stepFigure().runPair(
            [&] {
                ours.reset();
                for (int i = 0; i < SETTLE_STEPS; ++i)
                    invokeOdeWorldStep(1.0f / 60.0f);
                return bench::timed([&] {
                    for (int i = 0; i < STEPS_PER_SAMPLE; ++i)
                        invokeOdeWorldStep(1.0f / 60.0f);
                });
            },
            [&] {
                peer.reset();
                for (int i = 0; i < SETTLE_STEPS; ++i)
                    peer.step();
                return bench::timed([&] {
                    for (int i = 0; i < STEPS_PER_SAMPLE; ++i)
                        peer.step();
                });
            });
    }
    stepFigure().setCounters(state);
}

// A box owner that is only a name.
class BoxOwner : public eALBoxOwner {
public:
    eALBoxOwner* getALBoxParent() const override { return nullptr; }
    const char* ownerName() const override { return "box"; }
};

struct Boxes {
    explicit Boxes(std::uint32_t seed) : random(seed) {
        eCollisionMgr::setCurrent(&mgr);
        std::uniform_real_distribution<float> at(0.0f, 20000.0f);
        for (int i = 0; i < BOXES; ++i) {
            owners.push_back(new BoxOwner);
            centres.push_back(ePoint3(at(random), at(random), at(random) * 0.05f));
            const ePoint3 c = centres.back();
            const float bounds[6] = {c.x - 20, c.y - 20, c.z - 20, c.x + 20, c.y + 20, c.z + 20};
            eALBox::setUp(owners.back().get(), bounds, eALBox::STATIC_GEOMETRY);
        }
    }
    ~Boxes() {
        for (auto& owner : owners)
            owner->setALBox(nullptr);
        eCollisionMgr::setCurrent(nullptr);
    }
    // Every box steps a few units in a random direction.
    void move() {
        std::uniform_real_distribution<float> step(-6.0f, 6.0f);
        for (ePoint3& c : centres)
            c = c + ePoint3(step(random), step(random), step(random));
    }
    eCollisionMgr mgr;
    std::mt19937 random;
    std::vector<eRef<BoxOwner>> owners;
    std::vector<ePoint3> centres;
};

bench::PairedFigure& boxFigure() {
    static bench::PairedFigure made("2,000 moving boxes", "axis lists", "brute force",
                                    bench::RatioKind::SPEED, 10.0);
    return made;
}

long long theOverlaps = 0;

void MovingBoxes(benchmark::State& state) {
    Boxes boxes(7u);
    boxFigure().clear();
    for (auto _ : state) {
        std::vector<std::vector<ePoint3>> moves;
        for (int m = 0; m < MOVES_PER_SAMPLE; ++m) {
            boxes.move();
            moves.push_back(boxes.centres);
        }
        boxFigure().runPair(
            [&] {
                return bench::timed([&] {
                    for (const auto& centres : moves)
                        for (int i = 0; i < BOXES; ++i)
                            boxes.owners[i]->getALBox()->setCenter(centres[i]);
                });
            },
            [&] {
                return bench::timed([&] {
                    long long overlaps = 0;
                    for (const auto& centres : moves)
                        for (int i = 0; i < BOXES; ++i)
                            for (int j = i + 1; j < BOXES; ++j) {
                                ePoint3 d = centres[i] - centres[j];
                                overlaps += std::fabs(d.x) <= 40.0f && std::fabs(d.y) <= 40.0f &&
                                            std::fabs(d.z) <= 40.0f;
                            }
                    benchmark::DoNotOptimize(overlaps);
                    theOverlaps = overlaps;
                });
            });
    }
    boxFigure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 100;
    bench::registerSampled("WorldStep", samples, WorldStep);
    bench::registerSampled("MovingBoxes", samples, MovingBoxes);
    int result = bench::runAndPrint(argc, argv, {&stepFigure(), &boxFigure()});
    closeOdeLibrary();
    return result;
}
