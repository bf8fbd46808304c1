// What the movement tests share: a level of boxed triangle meshes under one transform that an actor
// with a collision box, a motion history, a pad and a movement gadget walks on.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/base_physics.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// An actor without a script that keeps the names of the messages it receives.
class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> received;
};

// Holds one actor in a level whose world transform is the identity, and has the movement gadget
// under test walk it over meshes a test adds. A test adds its geometry, calls start() once and
// then frames(). TearDown ends only the gadget that start() stored last.
class MovementTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        actor = new RecordingActor;
        actor->setName(eString("hero"));
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        // The pointer is not kept here; addTriangles() reaches the box through actor->getALBox(),
        // so the box has to exist before a mesh is added.
        new eALBox(actor, bounds);
        history = new eHistory;
        history->begin(actor, nullptr);
        history->restart();
        pad = new ePadGadget;
    }
    void TearDown() override {
        // gadget stays null in a test that never calls start(). It ends before the history, which
        // it was given as a companion.
        if (gadget)
            gadget->end(actor, nullptr);
        history->end(actor, nullptr);
    }

    // Corners are taken in threes, one triangle each. The mesh must be registered with the actor's
    // box as a collider, besides hanging under level.
    eTriMesh* addTriangles(std::initializer_list<ePoint3> corners, std::uint32_t kind = 0) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        auto* mesh = new eTriMesh(eString("mesh"), level, material, -5000, -5000, -5000, 5000, 5000, 5000);
        mesh->setGeoSet(triangleSet(corners));
        actor->getALBox()->addCollider(mesh->getALBox());
        return mesh;
    }
    eTriMesh* addFloor(float z, std::uint32_t kind = 0, float half = 1000.0f) {
        // Both triangles run counter-clockwise seen from above, so their normals point to +z. They
        // share the diagonal from (-half, -half) to (half, half).
        return addTriangles({{-half, -half, z},
                             {half, -half, z},
                             {half, half, z},
                             {-half, -half, z},
                             {half, half, z},
                             {-half, half, z}},
                            kind);
    }
    // A wall across y = at from z = -100 to 300, facing +y.
    eTriMesh* addWallFacingPlusY(float at) {
        ePoint3 a(-1000, at, -100), b(1000, at, -100), c(1000, at, 300), d(-1000, at, 300);
        // The order a, c, b matters: (c - a) x (b - a) = (2000, 0, 400) x (2000, 0, 0) points to
        // +y. Swapping two corners would turn the triangle's face to -y.
        return addTriangles({a, c, b, a, d, c});
    }

    template <class Physics>
    Physics* start(Physics* physics, const ePoint3& at = ePoint3(0, 0, 0)) {
        gadget = physics;
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        // The position and the companions are set before begin(), so the gadget already has them
        // when it starts.
        physics->setCompanions(history.get(), pad);
        physics->begin(actor, nullptr);
        return physics;
    }
    void frames(int count, float dt = 1.0f) {
        for (int i = 0; i < count; ++i)
            gadget->move(dt);
    }
    ePoint3 position() const { return actor->getLocalSRP().position; }

    eRef<eTransform> level;
    eRef<RecordingActor> actor;
    eRef<ePadGadget> pad;
    eRef<eHistory> history;
    eRef<eBasePhysics> gadget;
};
