// What the collision gadget tests share: a level of triangle meshes under one transform, actors that
// keep the messages they hear, and a collision box for the actor under test that reaches every
// mesh and every other actor made before it begins.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// What every node heard, in order, as "<node>.<message>".
inline std::vector<std::string> theHeard;

// Keeps the names of the messages it receives instead of running a script; a test may hook one.
class HearingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        theHeard.push_back(std::string(getName().c_str()) + "." + msg->name().c_str());
        if (onMessage)
            onMessage(*msg);
        return 1;
    }
    std::function<void(eMsg&)> onMessage;
};

// A mesh that keeps what it hears.
class HearingMesh : public eTriMesh {
public:
    using eTriMesh::eTriMesh;
    int handleMsg(eMsg* msg) override {
        theHeard.push_back(std::string(getName().c_str()) + "." + msg->name().c_str());
        return 1;
    }
};

// What was heard of one message, in order.
inline std::vector<std::string> heardOf(const std::string& message) {
    std::vector<std::string> found;
    for (const std::string& line : theHeard)
        if (line.size() > message.size() &&
            line.compare(line.size() - message.size(), message.size(), message) == 0 &&
            line[line.size() - message.size() - 1] == '.')
            found.push_back(line);
    return found;
}

class CollisionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        theHeard.clear();
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
    }
    void TearDown() override { theHeard.clear(); }

    eTriMesh* addTriangles(const char* name, std::initializer_list<ePoint3> corners, std::uint32_t kind = 0,
                           bool withMaterial = true) {
        eRef<eMaterial> material(withMaterial ? new eMaterial() : nullptr);
        if (material)
            material->surface.kind = kind;
        auto* mesh =
            new HearingMesh(eString(name), level, material, -50000, -50000, -50000, 50000, 50000, 50000);
        mesh->setGeoSet(triangleSet(corners));
        colliders.push_back(mesh);
        return mesh;
    }
    // A horizontal square of half size `half` around (x, y) at height z, facing up.
    eTriMesh* addFloor(const char* name, float z, float x = 0.0f, float y = 0.0f, float half = 5000.0f,
                       std::uint32_t kind = 0) {
        float x0 = x - half, x1 = x + half, y0 = y - half, y1 = y + half;
        return addTriangles(
            name, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x0, y1, z}}, kind);
    }
    // A vertical wall across y at x, from z0 to z1.
    eTriMesh* addWallAtX(const char* name, float x, float z0, float z1, std::uint32_t kind = 0) {
        return addTriangles(
            name,
            {{x, -5000, z0}, {x, 5000, z0}, {x, 5000, z1}, {x, -5000, z0}, {x, 5000, z1}, {x, -5000, z1}},
            kind);
    }
    // An actor at the point with a box of the given half size.
    HearingActor* addActor(const char* name, const ePoint3& at, float half = 50.0f,
                           Script* script = nullptr) {
        auto* actor = new HearingActor;
        actor->setName(eString(name));
        if (script)
            actor->setScript(script);
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        actor->updateWorldSRP();
        actor->setEnabled(true);
        actor->setNoCollideFlags(0);
        const float bounds[6] = {at.x - half, at.y - half, at.z - half,
                                 at.x + half, at.y + half, at.z + half};
        new eALBox(actor, bounds);
        actors.emplace_back(actor);
        return actor;
    }
    // Every mesh and actor made so far becomes a collider of the actor's box.
    void collideWithAll(Actor* actor) {
        for (eNode* node : colliders)
            actor->getALBox()->addCollider(node->getALBox());
        for (const eRef<HearingActor>& other : actors)
            if (other.get() != actor)
                actor->getALBox()->addCollider(other->getALBox());
    }
    static void moveActor(Actor* actor, const ePoint3& to) {
        actor->setSRP(eSRP(1.0f, actor->getLocalSRP().rotation, to));
        actor->updateWorldSRP();
    }

    eRef<eTransform> level;
    std::vector<eNode*> colliders;
    std::vector<eRef<HearingActor>> actors;
};
