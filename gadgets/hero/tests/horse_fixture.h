// What the horse tests share: ground that both the history's traces (scene meshes the actor's box
// collides with) and the physics world (level meshes) see, and horse actors built in the test with
// the bones and transforms the horse binds, a motion history and an access control for the stick.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/access_control.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// An actor without a script that keeps the names of the messages it receives.
class HorseActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    int count(const char* name) const {
        int n = 0;
        for (const std::string& s : received)
            n += s == name;
        return n;
    }
    std::vector<std::string> received;
};

inline const char* const HORSE_NODES[] = {
    "Neck",           "Neck1",           "Neck2",       "Spine2",        "Spine",
    "Spine1",         "LeftHip",         "RightHip",    "RightShoulder", "LeftShoulder",
    "LeftFinger_end", "RightFinger_end", "LeftToe_end", "RightToe_end",  "tail01"};

class HorseTest : public ::testing::Test {
protected:
    struct Rider {
        eRef<HorseActor> actor;
        eRef<eHistory> history;
        eRef<eHorseAccessControl> access;
        eRef<eOde_horse> horse;
        bool begun = false;
    };

    void SetUp() override { level = new eTransform(eString("level"), nullptr); }
    void TearDown() override {
        for (Rider& r : riders)
            if (r.begun)
                r.horse->end(r.actor, nullptr);
        for (Rider& r : riders)
            r.history->end(r.actor, nullptr);
        EXPECT_EQ(theOdeWorld().userCount(), 0) << "a test left a user behind";
    }

    // Every horse ends and the world goes; the ground stays for the next horses of the test.
    void endRiders() {
        TearDown();
        riders.clear();
        odeVertices.clear();
        odeBuilt = 0;
    }

    // A horse actor at the position with every bone and transform but the one left out.
    Rider& makeHorse(const char* name, const ePoint3& at, const char* leftOut = nullptr) {
        Rider& r = riders.emplace_back();
        r.actor = new HorseActor;
        r.actor->setName(eString(name));
        r.actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        r.actor->setWorldSRP(eSRP(1.0f, eQuat::identity(), at));
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        new eALBox(r.actor, bounds);
        for (eTriMesh* mesh : meshes)
            r.actor->getALBox()->addCollider(mesh->getALBox());
        for (const char* node : HORSE_NODES)
            if (!leftOut || std::string(node) != leftOut)
                r.actor->attachChild(new eTransform(eString(node)), -1);
        r.history = new eHistory;
        r.history->begin(r.actor, nullptr);
        r.history->restart();
        r.access = new eHorseAccessControl;
        r.horse = new eOde_horse;
        r.horse->setCompanions(r.history.get(), nullptr, r.access.get());
        return r;
    }
    eOde_horse* begin(Rider& r) {
        r.begun = true;
        r.horse->begin(r.actor, nullptr);
        return r.horse.get();
    }
    // A begun horse that has been restarted onto the ground, with the level meshes built.
    eOde_horse* startHorse(const char* name = "$hero", const ePoint3& at = ePoint3(0, 0, 0)) {
        Rider& r = makeHorse(name, at);
        eOde_horse* horse = begin(r);
        buildOdeGround();
        horse->restart();
        return horse;
    }

    // Triangles for both the traces and the physics world.
    void addTriangles(std::vector<ePoint3> corners) {
        eRef<eMaterial> material(new eMaterial());
        auto* mesh = new eTriMesh(eString("ground"), level, material, -9000, -9000, -9000, 9000, 9000, 9000);
        mesh->setGeoSet(triangleSet(corners));
        meshes.push_back(mesh);
        odeCorners.push_back(std::move(corners));
    }
    // A square of the given half size at height z, or rising along +y (behind a horse facing -y)
    // by slope per unit.
    void addGround(float z, float half = 3000.0f, float slope = 0.0f) {
        auto at = [&](float x, float y) { return ePoint3(x, y, z + slope * y); };
        addTriangles({at(-half, -half), at(half, -half), at(half, half), at(-half, -half), at(half, half),
                      at(-half, half)});
    }
    // A wall across y = at facing +y, from z = -100 to 400.
    void addWall(float at) {
        ePoint3 a(-2000, at, -100), b(2000, at, -100), c(2000, at, 400), d(-2000, at, 400);
        addTriangles({a, c, b, a, d, c});
    }
    // The same triangles as level meshes of the physics world (which exists once a horse began).
    void buildOdeGround() {
        eOdeWorld& world = theOdeWorld();
        for (std::size_t m = odeBuilt; m < odeCorners.size(); ++m) {
            auto& vertices = odeVertices.emplace_back();
            std::vector<int> indices;
            for (const ePoint3& c : odeCorners[m]) {
                indices.push_back(int(vertices.size()));
                vertices.push_back(ePoint4(c.x, c.y, c.z, 0.0f));
            }
            ASSERT_GE(world.addLevelMesh(vertices.data(), int(vertices.size()), indices, odeFlags, nullptr,
                                         nullptr, "ground"),
                      0);
        }
        odeBuilt = odeCorners.size();
    }

    // One physics sub-step of f frames.
    static void step(float f = 1.0f) { theOdeWorld().subStep(f / 30.0f, 1); }
    // A game frame: the horse's update, then one sub-step.
    static void frame(eOde_horse* horse, int count = 1) {
        for (int i = 0; i < count; ++i) {
            horse->update(nullptr);
            step();
        }
    }

    eRef<eTransform> level;
    std::vector<eTriMesh*> meshes;
    std::vector<std::vector<ePoint3>> odeCorners;
    std::deque<std::vector<ePoint4>> odeVertices;
    std::size_t odeBuilt = 0;
    std::uint32_t odeFlags = ODE_SOLID;
    std::deque<Rider> riders;
};
