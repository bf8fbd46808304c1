#include "engine/build/make_worldspace_xformed.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class WorldspaceTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene();
        auto* zone = new eBoxZone();
        zone->setName(eString("ZS:start"));
        scene->attachChild(zone);
        level = new eGroup(eString("level"), scene);
    }

    // A mesh of the given positions and triangles (indices), its box from its positions.
    eTriMesh* mesh(eGroup* parent, const char* name, std::vector<ePoint4> points,
                   std::vector<int> triangles) {
        auto* m = new eTriMesh(eString(name), parent, nullptr, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = int(points.size());
        set->points[0] = new e3fXArray(int(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i)
            set->points[0]->data[i] = points[i];
        set->indices = new eGeoArray<ushort>(int(triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i)
            set->indices->data[i] = ushort(triangles[i]);
        m->geoSet = set;
        m->invalidateBox();
        return m;
    }

    WorldspaceCounts run() {
        WorldspaceCounts counts;
        said = stdoutOf([&] { counts = makeWorldspaceXformed(scene); });
        return counts;
    }

    static ePoint4 at(const eTriMesh* m, int i) { return m->getGeoSet()->points[0]->data[i]; }

    eRef<eScene> scene;
    eGroup* level = nullptr;
    std::string said;
};

TEST_F(WorldspaceTest, PiecesSitOnTheCoarseGridWithQuarterUnitVertices) {
    eTriMesh* west =
        mesh(level, "west", {{1500.3f, 0, 10, 1}, {1600, 4, 10, 1}, {1600, 0, 20, 1}}, {0, 1, 2});
    eTriMesh* east = mesh(level, "east", {{2500, 0, 10, 1}, {2600, 4, 10, 1}, {2600, 0, 20, 1}}, {0, 1, 2});
    WorldspaceCounts counts = run();
    EXPECT_EQ(counts.transforms, 1);
    EXPECT_EQ(counts.meshesMoved, 2);
    ASSERT_EQ(level->childCount(), 1);
    auto* ws = dynamic_cast<eTransform*>(level->child(0));
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->getName(), eString("#ws"));
    EXPECT_EQ(ws->getLocalSRP().position, ePoint3(2048, 0, 0));
    EXPECT_EQ(ws->getWorldSRP().position, ePoint3(2048, 0, 0));
    EXPECT_EQ(west->getParent(), ws);
    EXPECT_EQ(east->getParent(), ws);
    EXPECT_EQ(at(west, 0), ePoint4(-547.75f, 0, 10, 1));
    EXPECT_EQ(at(east, 2), ePoint4(552, 0, 20, 1));
    EXPECT_TRUE(said.starts_with(" - 1 wsTransforms\n - 0 connectPts\nmakeWorldspaceXformed: ")) << said;
}

class StillModifier final : public eModifier {
public:
    void apply(eGeoSet*) override {}
};

TEST_F(WorldspaceTest, OnlyFreeStaticMeshesDirectlyBelowPlainGroupsMove) {
    const std::vector<ePoint4> triangle = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}};
    eTriMesh* gathered = mesh(level, "gathered", triangle, {0, 1, 2});
    auto* transform = new eTransform(eString("moving"), level);
    auto* inner = new eGroup(eString("inner"), transform);
    eTriMesh* belowTransform = mesh(inner, "belowTransform", triangle, {0, 1, 2});
    eTriMesh* onScene = mesh(scene, "onScene", triangle, {0, 1, 2});
    eTriMesh* shared = mesh(level, "shared", triangle, {0, 1, 2});
    eRef<eGeoSet> holder = shared->getGeoSet();
    eTriMesh* deformed = mesh(level, "deformed", triangle, {0, 1, 2});
    deformed->modifier = new StillModifier();
    eRef<eMaterial> killing(new eMaterial());
    killing->surface.kind = 0x10000000;
    eTriMesh* kills = mesh(level, "kills", triangle, {0, 1, 2});
    kills->setMaterial(killing);
    auto* nested = new eGroup(eString("nested"), level);
    eTriMesh* deeper = mesh(nested, "deeper", triangle, {0, 1, 2});

    WorldspaceCounts counts = run();
    EXPECT_EQ(counts.transforms, 2) << "one per group that gave meshes";
    EXPECT_EQ(counts.meshesMoved, 2);
    EXPECT_EQ(gathered->getParent()->getName(), eString("#ws"));
    EXPECT_EQ(deeper->getParent()->getName(), eString("#ws"));
    EXPECT_EQ(deeper->getParent()->getParent(), nested);
    for (eTriMesh* stays : {belowTransform, onScene, shared, deformed, kills})
        EXPECT_NE(stays->getParent()->getName(), eString("#ws")) << stays->getName().c_str();
    EXPECT_EQ(level->child(level->childCount() - 1)->getName(), eString("#ws")) << "appended last";
}

TEST_F(WorldspaceTest, WithoutAStartZoneNothingChanges) {
    scene->detachChild(scene->child(0));
    eTriMesh* m = mesh(level, "m", {{0.1f, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}}, {0, 1, 2});
    WorldspaceCounts counts = run();
    EXPECT_EQ(said, "makeWorldspaceXformed: no startZone, not processing...\n");
    EXPECT_EQ(counts.transforms, 0);
    EXPECT_EQ(m->getParent(), level);
    EXPECT_EQ(at(m, 0).x, 0.1f);
}

TEST_F(WorldspaceTest, SharedVerticesArePushedOutOfTheirOwnPiece) {
    // Piece A holds the shared vertex (1, 1, 0) in two triangles whose corners there point along
    // +y and +x; piece B in one triangle pointing along -x-y. Spare vertices give the boxes depth.
    auto* groupA = new eGroup(eString("a"), level);
    auto* groupB = new eGroup(eString("b"), level);
    eTriMesh* a = mesh(groupA, "a",
                       {{1, 1, 0, 1}, {0, 0, 0, 1}, {0, 2, 0, 1}, {2, 0, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}},
                       {0, 1, 3, 0, 1, 2});
    eTriMesh* b =
        mesh(groupB, "b", {{1, 1, 0, 1}, {3, 1, 0, 1}, {1, 3, 0, 1}, {3, 3, -1, 1}, {3, 3, 1, 1}}, {0, 1, 2});
    WorldspaceCounts counts = run();
    EXPECT_EQ(counts.transforms, 2);
    EXPECT_EQ(counts.connectPoints, 2) << "one record per mesh";
    const float push = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(at(a, 0).x, 1 + push, 1e-6);
    EXPECT_NEAR(at(a, 0).y, 1 + push, 1e-6);
    EXPECT_NEAR(at(b, 0).x, 1 - push, 1e-6);
    EXPECT_NEAR(at(b, 0).y, 1 - push, 1e-6);
    EXPECT_EQ(at(a, 1), ePoint4(0, 0, 0, 1)) << "unshared vertices stay";
    EXPECT_TRUE(contains(said, " - 2 connectPts\n")) << said;
}

TEST_F(WorldspaceTest, PiecesWhoseBoxesOnlyTouchAreNotConnected) {
    auto* groupA = new eGroup(eString("a"), level);
    auto* groupB = new eGroup(eString("b"), level);
    eTriMesh* a = mesh(groupA, "a", {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 1, 1}}, {0, 1, 2});
    mesh(groupB, "b", {{2, 0, 0, 1}, {4, 0, 0, 1}, {4, 2, 1, 1}}, {0, 1, 2});
    EXPECT_EQ(run().connectPoints, 0);
    EXPECT_EQ(at(a, 1), ePoint4(2, 0, 0, 1));
}

TEST_F(WorldspaceTest, EdgesAreFlooredAndBrokenInputIsFatal) {
    auto* edge = new eGeoEdge();
    edge->setName(eString("ledge"));
    level->attachChild(edge);
    edge->edgePoints = new eGeoArray<ePoint4>(2);
    edge->edgePoints->data[0] = ePoint4(0.3f, -0.3f, 1.74f, 1);
    edge->edgePoints->data[1] = ePoint4(5, 5, 5, 1);
    run();
    EXPECT_EQ(edge->edgePoints->data[0], ePoint4(0.25f, -0.5f, 1.5f, 1));

    eRef<eGeoArray<ePoint4>> second = edge->edgePoints;
    EXPECT_EQ(fatalMessage([&] { makeWorldspaceXformed(scene); }),
              "$/level/ledge: eGeoEdge->getPointArray() != 1 (2).");
    second = nullptr;

    eTriMesh* compiled = mesh(level, "compiled", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}}, {0, 1, 2});
    compiled->getGeoSet()->packedVertices = eGeoSet::newPackedBlock(16);
    EXPECT_EQ(fatalMessage([&] { makeWorldspaceXformed(scene); }),
              "makeWorldspaceXformed: $/level/compiled - compiled geoset.");
}

} // namespace
