// What the camera tests share: a level of triangle meshes under one transform, and an actor whose
// script declares a camera gadget (and, when asked, a pad gadget) that the tests begin and drive
// frame by frame as the game camera would.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/camera/camera_target.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Keeps the names of the messages it receives instead of running a script.
class CameraActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> received;
};

class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        script = new Script(eString("rider"));
    }
    void TearDown() override {
        for (auto it = begun.rbegin(); it != begun.rend(); ++it)
            (*it)->end(actor, script);
    }

    eTriMesh* addTriangles(std::initializer_list<ePoint3> corners, std::uint32_t kind = 0) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        auto* mesh =
            new eTriMesh(eString("mesh"), level, material, -50000, -50000, -50000, 50000, 50000, 50000);
        mesh->setGeoSet(triangleSet(corners));
        meshes.push_back(mesh);
        return mesh;
    }
    // A horizontal rectangle at height z, facing up.
    eTriMesh* addFloor(float z, float x0, float x1, float y0 = -5000.0f, float y1 = 5000.0f,
                       std::uint32_t kind = 0) {
        return addTriangles({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x0, y1, z}},
                            kind);
    }

    // Declares the gadget in the script's root state; call before start.
    template <class G>
    int declare(const char* name) {
        return script->declareGadget(script, eString(name), &G::typeInfo);
    }
    // Binds the actor at the point, gives it a collision box reaching every mesh, and begins and
    // restarts the gadgets of the given slots in order.
    void start(const ePoint3& at, std::initializer_list<int> slots) {
        actor = new CameraActor;
        actor->setName(eString("hero"));
        actor->setScript(script);
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        actor->updateWorldSRP();
        const float bounds[6] = {at.x - 50, at.y - 50, at.z, at.x + 50, at.y + 50, at.z + 180};
        new eALBox(actor.get(), bounds);
        for (eTriMesh* mesh : meshes)
            actor->getALBox()->addCollider(mesh->getALBox());
        for (int slot : slots) {
            Gadget* gadget = actor->gadget(slot);
            gadget->begin(actor, script);
            begun.push_back(gadget);
        }
        for (Gadget* gadget : begun)
            gadget->restart();
    }
    void moveActor(const ePoint3& to) {
        actor->setSRP(eSRP(1.0f, actor->getLocalSRP().rotation, to));
        actor->updateWorldSRP();
    }
    // One frame of the game camera with one sub-step.
    void frame(eCameraTarget& target, float dt = 1.0f) {
        target.trackActor();
        target.updateTarget(dt, 1.0f);
        target.endFrame();
    }
    static float visibleHeight(eCameraTarget& target) {
        ePoint3 point;
        return target.getTargetPoint(point).z;
    }

    eRef<eTransform> level;
    eRef<Script> script;
    eRef<CameraActor> actor;
    std::vector<eTriMesh*> meshes;
    std::vector<Gadget*> begun;
};
