/*
 * Checks how scene geometry becomes ODE level meshes. Index and strip lists are first unrolled
 * into plain triangles; then registering a physics step client converts the meshes of a small
 * scene, and the resulting world is inspected for vertices, flags and nodes. The fixture builds
 * that scene and installs the link before a client is registered, because registration is what
 * sets the conversion off and prints its count. The last test reads the same meshes back through
 * the physics debug view.
 */
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/ode_debug_draw.h"
#include "engine/scene/nodes/ode_tri_meshes.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/ode_world.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty list leaves the matching array of the set unset rather than giving it an empty array,
// which is how a test asks for a set without indices or without strips.
eRef<eGeoSet> makeSet(std::initializer_list<ePoint3> points, std::initializer_list<int> indices,
                      std::initializer_list<int> strips = {}) {
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = int(points.size());
    set->points[0] = pointArray(points);
    if (indices.size())
        set->indices = ushortArray(indices);
    if (strips.size())
        set->strips = ushortArray(strips);
    return set;
}

// A square of 100 at height z.
eRef<eGeoSet> square(float z) {
    return makeSet({{0, 0, z}, {100, 0, z}, {100, 100, z}, {0, 100, z}}, {0, 1, 2, 0, 2, 3});
}

TEST(OdeTriangles, StripsUnrollWithAlternatingWindingAndDropDegenerates) {
    // Vertices a..e at 0..4, strip order 0 1 2 3 4; in the first set vertex 4 sits on 2-3's line,
    // so (2, 3, 4) is flat.
    std::vector<int> out;
    ASSERT_TRUE(collectOdeTriangles(
        *makeSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {20, 10, 0}}, {0, 1, 2, 3, 4}, {5}), out));
    // Every second triangle of a strip swaps its first two corners to keep the facing: positions 1
    // 2 3 come out as 2, 1, 3.
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 2, 1, 3}));
    const auto points = {ePoint3(0, 0, 0), ePoint3(10, 0, 0), ePoint3(0, 10, 0), ePoint3(10, 10, 0),
                         ePoint3(0, 20, 0)};
    ASSERT_TRUE(collectOdeTriangles(*makeSet(points, {0, 1, 2, 3, 4}, {5}), out));
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    // With no index list the strip length of 5 counts straight through the vertices, giving 5 - 2
    // = 3 triangles and 9 indices.
    ASSERT_TRUE(collectOdeTriangles(*makeSet(points, {}, {5}), out)) << "a strip over the vertices in order";
    EXPECT_EQ(out.size(), 9u);
    // The result vector still holds nine indices from the call before, so the emptiness check also
    // shows that a failed call clears it.
    EXPECT_FALSE(collectOdeTriangles(*makeSet(points, {0, 1, 9}), out)) << "an index past the vertices";
    EXPECT_TRUE(out.empty());
}

class Client : public ePhysicsStepClient {};

class OdeLevelMeshes : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene;
        installOdeLevelMeshLink();
    }
    void TearDown() override {
        eScene::setCurrent(nullptr);
        scene = nullptr;
        SceneTest::TearDown();
    }

    // The parent's reference keeps the mesh alive, so the returned pointer is good only while the
    // scene stands. The no-collide flags are cleared here so that a mesh takes part unless the
    // caller sets them again afterwards.
    eTriMesh* addMesh(const char* name, eGroup* parent, eGeoSet* set, std::uint32_t kind = 0) {
        auto* mesh = new eTriMesh();
        mesh->setName(eString(name));
        parent->attachChild(mesh);
        mesh->setGeoSet(set);
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        material->surface.step = eSurfaceMaterial::STONE;
        mesh->setMaterial(material);
        mesh->setNoCollideFlags(0);
        return mesh;
    }

    eRef<eScene> scene;
};

TEST_F(OdeLevelMeshes, SceneMeshesAreSharedNamedActorMeshesMovedWaterLeftOutAndGhostsMarked) {
    eRef<eGeoSet> ground = square(0.0f);
    eTriMesh* groundMesh = addMesh("ground", scene, ground);
    eRef<eTransform> actor(new eTransform(eString("actor"), scene));
    actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 50)));
    addMesh("KOLIZJA_ODE_roof", actor, square(0.0f));
    addMesh("roof_visual", actor, square(0.0f));
    addMesh("lake", scene, square(-5.0f), 0x1000000A);
    eTriMesh* ghost = addMesh("ghost", scene, square(-10.0f), 0x20000010);
    eTriMesh* off = addMesh("off", scene, square(-20.0f));
    off->setNoCollideFlags(255);

    Client client;
    std::string out = stdoutOf([&] { registerPhysicsStepClient(&client); });
    eOdeWorld& world = theOdeWorld();
    // The printed count is 4 although three meshes are stored, so it must not be taken for the
    // size of the level list.
    EXPECT_NE(out.find("ConvertToOdeTriMeshes: 4 mesh(es)"), std::string::npos) << out;
    ASSERT_EQ(world.levelMeshCount(), 3);
    EXPECT_EQ(world.levelMesh(0).node, groundMesh);
    EXPECT_EQ(world.levelMesh(0).vertexOwner.get(), ground->points[0].get())
        << "scene meshes share their vertices";
    EXPECT_EQ(odeGeomGetFlags(world.levelMesh(0).mesh.geom), ODE_SOLID | ODE_STEP_STONE);
    // Each geom carries its own position in the level list, which leads from a geom back to its
    // entry.
    EXPECT_EQ(odeGeomGetMeshIndex(world.levelMesh(1).mesh.geom), 1);
    auto* roof = static_cast<e3fXArray*>(world.levelMesh(1).vertexOwner.get());
    // The actor's mesh lies at z 0 in its own space and the actor stands at z 50, so the stored
    // corner reads 0 + 50 = 50.
    EXPECT_FLOAT_EQ(roof->data[2].z, 50.0f);
    EXPECT_FLOAT_EQ(roof->data[2].w, 1.0f);
    EXPECT_EQ(world.levelMesh(2).node, ghost);
    EXPECT_EQ(odeGeomGetFlags(world.levelMesh(2).mesh.geom), ODE_WATER | ODE_NO_RESPONSE | ODE_STEP_STONE);
    // The flags were 0 when the mesh was added, so the 8 was written to the scene node by the
    // conversion itself.
    EXPECT_EQ(ghost->getNoCollideFlags(), 8);

    // A disabled node's mesh stays but is not active.
    EXPECT_TRUE(world.isGeomActive(world.levelMesh(0).mesh.geom));
    // Activity follows the node's state at the time of the question; nothing is registered or
    // converted again in between.
    groundMesh->setEnabled(false);
    EXPECT_FALSE(world.isGeomActive(world.levelMesh(0).mesh.geom));
    unregisterPhysicsStepClient(&client);
    // Once its only client has gone, the world holds no level meshes.
    EXPECT_EQ(world.levelMeshCount(), 0);
}

TEST_F(OdeLevelMeshes, AnEmptySceneReportsNoMeshes) {
    Client client;
    std::string out = stdoutOf([&] { registerPhysicsStepClient(&client); });
    EXPECT_NE(out.find("ConvertToOdeTriMeshes: 0 mesh(es)"), std::string::npos) << out;
    EXPECT_EQ(theOdeWorld().levelMeshCount(), 0);
    unregisterPhysicsStepClient(&client);
}

TEST_F(OdeLevelMeshes, TheDebugViewDrawsTheLevelMeshesOnTheSecondBitOfItsKey) {
    addMesh("ground", scene, square(0.0f));
    eRecordingDraw context;
    setDebugKeyCount('U', 1);
    EXPECT_FALSE(drawPhysicsDebugView(context)) << "no world, no view";
    Client client;
    // The conversion report is captured only to keep it out of the test's output.
    stdoutOf([&] { registerPhysicsStepClient(&client); });
    EXPECT_TRUE(drawPhysicsDebugView(context));
    EXPECT_EQ(context.text().find("triangles of"), std::string::npos) << context.text();
    // A count of 3 sets both low bits: the first turns the view on and the second adds the level
    // meshes.
    setDebugKeyCount('U', 3);
    EXPECT_TRUE(drawPhysicsDebugView(context));
    const std::string text = context.text();
    // The square has two triangles: 2 x 3 corners make 6 vertices filled, and 2 x 3 edges x 2 ends
    // make 12 as lines.
    EXPECT_NE(text.find("triangles of 6 vertices"), std::string::npos) << text;
    EXPECT_NE(text.find("lines of 12 vertices (0,1,0,1)"), std::string::npos) << text;
    setDebugKeyCount('U', 0);
    EXPECT_FALSE(drawPhysicsDebugView(context));
    odeDebugSetLevelMeshes(false);
    unregisterPhysicsStepClient(&client);
}

} // namespace
