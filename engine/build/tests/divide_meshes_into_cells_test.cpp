/*
 * Builds a level of box-shaped cells and flat quads, runs the cell division over it and checks how
 * the meshes come out. Cells are numbered in the order they are added, and bit n of a mesh's layer
 * mask stands for cell n, so the order of the addCell calls decides the expected masks. A mask of
 * -1 means that no cell took the mesh. Tests add cells and meshes, then call divide() and read the
 * nodes back; the plane-limit test calls divideMeshesByPlaneSet directly instead.
 */
#include "engine/build/divide_meshes_into_cells.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DivideMeshesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene();
        // The pass takes no arguments, so the scene is made current here, before any test calls
        // divide().
        eScene::setCurrent(scene);
        level = new eGroup(eString("level"), scene);
    }

    // The box [x0, x1] x [0, 100] x [0, 100] as a cell, its planes facing inwards.
    void addCell(float x0, float x1) {
        eVisCell cell;
        eConvexVolume volume;
        // A point is inside where normal · p + d is not negative for the six planes. For the cell
        // from 100 to 200 the first two give x - 100 and 200 - x: 50 and 50 at x = 150, but -10
        // and 110 at x = 90.
        for (const ePlane& plane : {ePlane(ePoint3(1, 0, 0), -x0), ePlane(ePoint3(-1, 0, 0), x1),
                                    ePlane(ePoint3(0, 1, 0), 0.0f), ePlane(ePoint3(0, -1, 0), 100.0f),
                                    ePlane(ePoint3(0, 0, 1), 0.0f), ePlane(ePoint3(0, 0, -1), 100.0f)})
            volume.planes.push(plane);
        cell.volumes.push(volume);
        scene->visCells.push(cell);
    }

    // A horizontal quad at height 50 from x0 to x1 (y 10 to 90).
    eTriMesh* floor(eGroup* parent, const char* name, float x0, float x1) {
        auto* mesh = new eTriMesh(eString(name), parent, nullptr, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = 4;
        set->points[0] = new e3fXArray(4);
        set->points[0]->data[0] = ePoint4(x0, 10, 50, 1);
        set->points[0]->data[1] = ePoint4(x1, 10, 50, 1);
        set->points[0]->data[2] = ePoint4(x1, 90, 50, 1);
        set->points[0]->data[3] = ePoint4(x0, 90, 50, 1);
        set->indices = new eGeoArray<ushort>(6);
        const ushort indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            set->indices->data[i] = indices[i];
        mesh->geoSet = set;
        // The corners were written straight into the arrays, so extents worked out earlier have to
        // be dropped, or the mesh could be placed by stale ones.
        mesh->invalidateBox();
        mesh->markBoundDirty();
        return mesh;
    }

    void divide() {
        said = stdoutOf([] { buildVis3_divideMeshesIntoCells(); });
    }

    // The x range the mesh's triangles cover.
    static std::pair<float, float> xRange(eTriMesh* mesh) {
        const eGeoSet* set = mesh->getGeoSet();
        float low = 1e9f, high = -1e9f;
        // Goes over the vertices of the set and not over the indices, so a vertex left behind from
        // a part cut away would widen the range and fail the test.
        for (int i = 0; i < set->numVertices; ++i) {
            low = std::min(low, set->points[0]->data[i].x);
            high = std::max(high, set->points[0]->data[i].x);
        }
        return {low, high};
    }

    eRef<eScene> scene;
    eGroup* level = nullptr;
    std::string said;
};

TEST_F(DivideMeshesTest, AMeshInsideOneCellTakesItsBitOnly) {
    addCell(0, 100);
    addCell(100, 200);
    addCell(200, 300);
    addCell(200, 300);
    eTriMesh* mesh = floor(level, "inside", 210, 290);
    divide();
    // Cells 2 and 3 cover the same box. The first one to hold the mesh claims it, which gives
    // 0b100 and not 0b1100.
    EXPECT_EQ(mesh->getLayerMask(), 0b100) << "a later cell on the same spot does not see it again";
    EXPECT_FALSE(mesh->getGeoSet()->strips) << "untouched";
    EXPECT_TRUE(said.starts_with("buildVis3_divideMeshesIntoCells:\n   -      total: ")) << said;
}

TEST_F(DivideMeshesTest, AMeshAcrossTwoCellsIsCutIntoTwoNodes) {
    addCell(0, 100);
    addCell(100, 200);
    eTriMesh* mesh = floor(level, "floor", 10, 190);
    divide();
    // The cut at x = 100 puts the part in cell 0 into a new node, added after the original. The
    // original keeps the remainder, 100 to 190, which falls to cell 1, so the new piece has bit 0
    // and the old node bit 1.
    ASSERT_EQ(level->childCount(), 2);
    ASSERT_EQ(level->child(0), mesh);
    auto* piece = dynamic_cast<eTriMesh*>(level->child(1));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getLayerMask(), 0b1);
    EXPECT_EQ(mesh->getLayerMask(), 0b10);
    EXPECT_NE(piece->getGeoSet(), mesh->getGeoSet());
    EXPECT_EQ(xRange(piece), std::make_pair(10.0f, 100.0f));
    EXPECT_EQ(xRange(mesh), std::make_pair(100.0f, 190.0f));
    EXPECT_TRUE(piece->getGeoSet()->strips) << "both ends edited";
    EXPECT_TRUE(mesh->getGeoSet()->strips);
    EXPECT_GT(scene->visCells[0].weight, 0);
    EXPECT_GT(scene->visCells[1].weight, 0);
}

TEST_F(DivideMeshesTest, AMeshPartlyInNoCellKeepsItsMaskAndIsStillEdited) {
    addCell(0, 100);
    eTriMesh* mesh = floor(level, "floor", 10, 300);
    divide();
    ASSERT_EQ(level->childCount(), 2);
    // The part up to x = 100 went to the new node. What is left, 100 to 300, lies in no cell, so
    // the original keeps -1.
    EXPECT_EQ(mesh->getLayerMask(), -1);
    EXPECT_EQ(xRange(mesh), std::make_pair(100.0f, 300.0f));
    EXPECT_TRUE(mesh->getGeoSet()->strips) << "its end edit came at the end";
}

TEST_F(DivideMeshesTest, TrianglesLyingInACellWallBelongToNoCell) {
    addCell(0, 100);
    addCell(100, 200);
    // Upright in the wall at x = 100, half a unit off it.
    eTriMesh* mesh = floor(level, "wall", 10, 90);
    for (int i = 0; i < 4; ++i) {
        ePoint4& p = mesh->getGeoSet()->points[0]->data[i];
        // The old x becomes the height, which turns the floor into an upright quad with z from 10
        // to 90. By the planes alone x = 100.5 is inside cell 1, yet it is so near the wall that
        // no cell takes it.
        p = ePoint4(100.5f, p.y, p.x, 1);
    }
    // Needed again although floor() did the same, because the vertices have moved since.
    mesh->invalidateBox();
    mesh->markBoundDirty();
    divide();
    EXPECT_EQ(level->childCount(), 1) << "nothing inside either cell";
    EXPECT_EQ(mesh->getLayerMask(), -1);
    EXPECT_EQ(mesh->getGeoSet()->getNumTriangles(), 2);
}

// Does nothing to the geometry: having a modifier at all is what keeps a mesh out of the division.
class StillModifier final : public eModifier {
public:
    void apply(eGeoSet*) override {}
};

TEST_F(DivideMeshesTest, MeshesOutsideTheRulesAreNeverDivided) {
    addCell(0, 100);
    auto* proxy = new eProxy();
    level->attachChild(proxy);
    auto* fixedPivot = new ePivot(eString("pivot"), level);
    fixedPivot->setFlags(eNode::INHERIT_SRP, false);
    // These quads lie well inside cell 0 and would get 0b1 if they were divided. Each breaks one
    // rule: below a proxy, below a pivot that does not inherit, a NAVIMESH_ name, a modifier, a
    // shared geometry set.
    std::vector<eTriMesh*> kept = {floor(proxy, "inProxy", 10, 90), floor(fixedPivot, "inPivot", 10, 90),
                                   floor(level, "NAVIMESH_floor", 10, 90), floor(level, "deformed", 10, 90),
                                   floor(level, "shared", 10, 90)};
    kept[3]->modifier = new StillModifier();
    // The second reference is what makes the set shared, so it has to live until divide() has run.
    eRef<eGeoSet> holder = kept[4]->getGeoSet();
    auto* followingPivot = new ePivot(eString("following"), level);
    // The counterpart to fixedPivot: with the flag set the mesh below is divided, so the flag
    // decides and not the pivot type.
    followingPivot->setFlags(eNode::INHERIT_SRP, true);
    eTriMesh* divided = floor(followingPivot, "divided", 10, 90);
    divide();
    for (eTriMesh* mesh : kept)
        EXPECT_EQ(mesh->getLayerMask(), -1) << mesh->getName().c_str();
    EXPECT_EQ(divided->getLayerMask(), 0b1);
}

TEST_F(DivideMeshesTest, CellsLieInTheSpaceOfTheTransformsAbove) {
    addCell(0, 100);
    addCell(100, 200);
    auto* moved = new eTransform(eString("moved"), level);
    // The shift takes the quad from 10..90 to 110..190, which is cell 1. Judged by its local
    // coordinates it would land in cell 0 with mask 0b1.
    moved->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100, 0, 0)));
    eTriMesh* mesh = floor(moved, "floor", 10, 90);
    divide();
    EXPECT_EQ(mesh->getLayerMask(), 0b10);
}

TEST_F(DivideMeshesTest, TooManyPlanesIsFatal) {
    std::vector<eTriMesh*> meshes;
    std::vector<std::uint8_t> changed;
    // One plane more than the limit of 32. The mesh list is empty, so the count is checked even
    // when there is nothing to divide.
    std::vector<ePlane> planes(33, ePlane(ePoint3(1, 0, 0), 0.0f));
    eVisCell cell;
    EXPECT_EQ(fatalMessage([&] { divideMeshesByPlaneSet(meshes, changed, planes, 1, cell); }),
              "divideMeshesByPlaneSet: Too many planes in planeSet(33).\nIncrease MAX_PLANES(32).");
}

} // namespace
