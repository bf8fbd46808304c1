// 500 balls dropped on a hilly ground, each the ball gadget (sub-steps, one sphere sweep per frame
// through its collision box's colliders, bounce, spin), beside the same balls as the rigid-body
// library's spheres on the same triangles: space collision against the ground mesh with a plain
// contact callback, a quick step, the contact group emptied. Both run 30 frames of 1/30 s from the
// same drop, so that the timed frames find the balls falling, bouncing and rolling. Goal: at most
// 1.2x the time. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/grid_mesh.h"
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/physics_world.h"
#include "gadgets/items/sphere_physics.h"
#include "script/runtime/actor/actor.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int BALLS = 500;
constexpr int FRAMES = 30;
constexpr int CELLS = 40;
constexpr float CELL = 100.0f;
constexpr float RADIUS = 32.0f;
// Gravity 2 units per frame squared, at 30 frames a second.
constexpr double GRAVITY = -2.0 * 30.0 * 30.0;

ePoint4 ground(int i, int j) {
    const float x = float(i) * CELL - CELLS * CELL / 2.0f;
    const float y = float(j) * CELL - CELLS * CELL / 2.0f;
    return ePoint4(x, y, 30.0f * std::sin(float(i) / 3.0f) * std::cos(float(j) / 4.0f), 0.0f);
}

ePoint3 ballStart(int i) {
    const int row = i / 25, column = i % 25;
    return ePoint3(-1800.0f + 150.0f * float(column), -1800.0f + 180.0f * float(row),
                   100.0f + 10.0f * float(i % 11));
}

ePoint3 ballSpeed(int i) {
    return ePoint3(float(i % 7) - 3.0f, float(i % 5) - 2.0f, 0.0f);
}

struct OurBalls {
    // No scene is current: the balls' boxes stay out of the axis lists, so each lists the ground alone
    // (as a ball's small box in a level does), not every other ball.
    OurBalls() : mesh(CELLS, ground) {
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        eRef<eMaterial> material(new eMaterial());
        const float half = CELLS * CELL / 2.0f;
        terrain =
            new eTriMesh(eString("terrain"), level.get(), material, -half, -half, -200, half, half, 200);
        terrain->setGeoSet(mesh.set);
        terrain->setNoCollideFlags(0);
        for (int i = 0; i < BALLS; ++i) {
            eRef<Actor> actor(new Actor);
            const float bounds[6] = {-half, -half, -1000, half, half, 1000};
            new eALBox(actor.get(), bounds);
            actor->getALBox()->addCollider(terrain->getALBox());
            eRef<eSphereBasedPhysics> ball(new eSphereBasedPhysics);
            ball->begin(actor.get(), nullptr);
            ball->radius = RADIUS;
            actors.push_back(actor);
            balls.push_back(ball);
        }
    }
    ~OurBalls() {
        for (int i = 0; i < BALLS; ++i)
            balls[i]->end(actors[i].get(), nullptr);
    }
    void reset() {
        for (int i = 0; i < BALLS; ++i) {
            balls[i]->restart();
            actors[i]->setSRP(eSRP(1.0f, eQuat::identity(), ballStart(i)));
            const ePoint3 v = ballSpeed(i);
            balls[i]->setVelocity(v.x, v.y, v.z);
            balls[i]->running = 1;
        }
    }
    void frame() {
        for (const eRef<eSphereBasedPhysics>& ball : balls)
            ball->step(1.0f);
    }
    bench::GridMesh mesh;
    eRef<eTransform> level;
    eTriMesh* terrain = nullptr;
    std::vector<eRef<Actor>> actors;
    std::vector<eRef<eSphereBasedPhysics>> balls;
};

struct PeerBalls {
    PeerBalls() : mesh(CELLS, ground) {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, 0, GRAVITY);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dSpaceAdd(space, mesh.odeMesh);
        for (int i = 0; i < BALLS; ++i) {
            dBodyID body = dBodyCreate(world);
            dMass mass;
            dMassSetSphere(&mass, 0.001, RADIUS);
            dBodySetMass(body, &mass);
            dGeomSetBody(dCreateSphere(space, RADIUS), body);
            bodies.push_back(body);
        }
    }
    ~PeerBalls() {
        dSpaceRemove(space, mesh.odeMesh);
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    void reset() {
        for (int i = 0; i < BALLS; ++i) {
            const ePoint3 p = ballStart(i), v = ballSpeed(i) * 30.0f;
            dBodySetPosition(bodies[i], p.x, p.y, p.z);
            dBodySetLinearVel(bodies[i], v.x, v.y, v.z);
            dBodySetAngularVel(bodies[i], 0, 0, 0);
            const dQuaternion identity = {1, 0, 0, 0};
            dBodySetQuaternion(bodies[i], identity);
        }
    }
    // The balls meet only the ground, as the gadget's balls do.
    static void nearCallback(void* data, dGeomID g1, dGeomID g2) {
        if (dGeomGetClass(g1) == dSphereClass && dGeomGetClass(g2) == dSphereClass)
            return;
        auto* self = static_cast<PeerBalls*>(data);
        dContact contact[4];
        const int n = dCollide(g1, g2, 4, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            contact[i].surface.mode = dContactBounce | dContactApprox1;
            contact[i].surface.mu = 0.08;
            contact[i].surface.bounce = 0.5;
            contact[i].surface.bounce_vel = 0.0;
            dJointID joint = dJointCreateContact(self->world, self->contacts, &contact[i]);
            dJointAttach(joint, dGeomGetBody(g1), dGeomGetBody(g2));
        }
    }
    void frame() {
        dSpaceCollide(space, this, &nearCallback);
        dWorldQuickStep(world, 1.0 / 30.0);
        dJointGroupEmpty(contacts);
    }
    bench::GridMesh mesh;
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;
};

// Both sides must land every ball on the ground (none through it, none still above the drop).
void checkSameWork(OurBalls& ours, PeerBalls& peer) {
    ours.reset();
    peer.reset();
    for (int f = 0; f < FRAMES; ++f) {
        ours.frame();
        peer.frame();
    }
    for (int i = 0; i < BALLS; ++i) {
        const float z = ours.actors[i]->getLocalSRP().position.z;
        const float peerZ = float(dBodyGetPosition(peer.bodies[i])[2]);
        if (z < -40.0f || z > 150.0f || peerZ < -40.0f || peerZ > 150.0f) {
            std::fprintf(stderr, "balls bench: ball %d ends at %g (gadget) and %g (library)\n", i, z, peerZ);
            std::exit(1);
        }
    }
}

bench::PairedFigure ballsVsOde("500 balls, 30 frames on a hilly ground", "ball gadget", "library spheres",
                               bench::RatioKind::TIME, 1.2);

void BallFrames(benchmark::State& state) {
    initOdeLibrary();
    OurBalls ours;
    PeerBalls peer;
    ballsVsOde.clear();
    checkSameWork(ours, peer);
    for (auto _ : state)
        ballsVsOde.runPair(
            [&] {
                ours.reset();
                return bench::timed([&] {
                    for (int f = 0; f < FRAMES; ++f)
                        ours.frame();
                });
            },
            [&] {
                peer.reset();
                return bench::timed([&] {
                    for (int f = 0; f < FRAMES; ++f)
                        peer.frame();
                });
            });
    ballsVsOde.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BallFrames", bench::isSmokeRun() ? 2 : 21, BallFrames);
    return bench::runAndPrint(argc, argv, {&ballsVsOde});
}
