// A level for the ball tests: boxed triangle meshes under one transform, and a ball actor whose
// collision box lists them as its colliders.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/items/tests/items_fixture.h"

#include <initializer_list>

class BallLevel : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        ball = new HearingActor;
        ball->setName(eString("ball"));
        // The box is as large as those of the meshes, so the ball stays inside it wherever a test
        // places it within 5000 units of the origin.
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        new eALBox(ball.get(), bounds);
    }

    // Each three corners make one triangle, and `kind` becomes the surface kind of the mesh's
    // material. The mesh is listed as a collider by hand, so the ball's box must exist before the
    // call.
    eTriMesh* addTriangles(std::initializer_list<ePoint3> corners, std::uint32_t kind = 0) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        auto* mesh =
            new eTriMesh(eString("mesh"), level.get(), material, -5000, -5000, -5000, 5000, 5000, 5000);
        mesh->setGeoSet(triangleSet(corners));
        mesh->setNoCollideFlags(0);
        ball->getALBox()->addCollider(mesh->getALBox());
        return mesh;
    }
    eTriMesh* addFloor(float z, std::uint32_t kind = 0, float half = 4000.0f) {
        // Two triangles share the diagonal from (-half, -half) to (half, half). Both run
        // counter-clockwise seen from above, so their normals point up (+z); another corner order
        // would turn the floor over.
        return addTriangles({{-half, -half, z},
                             {half, -half, z},
                             {half, half, z},
                             {-half, -half, z},
                             {half, half, z},
                             {-half, half, z}},
                            kind);
    }
    void placeBall(const ePoint3& at) {
        ball->setSRP(eSRP(1.0f, eQuat::identity(), at));
        // The ball has no parent, so its world transform is simply its local one, and position()
        // can read the local.
        ball->setWorldSRP(ball->getLocalSRP());
    }
    ePoint3 position() const { return ball->getLocalSRP().position; }

    eRef<eTransform> level;
    eRef<HearingActor> ball;
};
