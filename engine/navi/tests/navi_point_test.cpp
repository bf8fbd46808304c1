/*
 * Builds a small node tree over two meshes stacked 300 apart and checks which points each mesh
 * receives from attachNaviPoints. The points differ in depth in the tree, height and name.
 */
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/navi_point.h"

#include <gtest/gtest.h>

namespace {

// Sets the local and world transforms alike, which agrees because the parent groups are never
// moved.
eNaviPoint* pointAt(eGroup* parent, const char* name, const ePoint3& at) {
    eNaviPoint* point = new eNaviPoint;
    point->setName(eString(name));
    eSRP srp = eSRP::identity();
    srp.position = at;
    point->setSRP(srp);
    point->setWorldSRP(srp);
    parent->attachChild(point);
    return point;
}

TEST(NaviPoint, OnlyNaviPointsJoinTheMeshTheyStandOn) {
    eRef<eNaviMesh> low = makeTestNaviGrid("low", 2, 2, 100, ePoint3(0, 0, 0));
    eRef<eNaviMesh> high = makeTestNaviGrid("high", 2, 2, 100, ePoint3(0, 0, 300));
    struct World : eNaviWorld {
        explicit World(const std::vector<eRef<eNaviMesh>>& meshes) { setMeshes(meshes, 1); }
    } world({low, high});
    eRef<eGroup> root(new eGroup);
    eRef<eGroup> inner(new eGroup);
    root->attachChild(inner);
    // Over both meshes in x and y, so height decides: 20 above high, 320 above low. Its nested
    // group also makes the search descend.
    eNaviPoint* onHigh = pointAt(inner, "NaviPoint01", ePoint3(50, 50, 320));
    eNaviPoint* onLow = pointAt(root, "NaviPoint02", ePoint3(150, 20, 10));
    // Same class as the others and close above low; only its name keeps it out.
    pointAt(root, "Spawn01", ePoint3(50, 50, 10));
    world.attachNaviPoints(root);
    ASSERT_EQ(high->naviPoints().size(), 1u);
    EXPECT_EQ(high->naviPoints()[0], onHigh);
    ASSERT_EQ(low->naviPoints().size(), 1u);
    EXPECT_EQ(low->naviPoints()[0], onLow);
    EXPECT_TRUE(onLow->getFlags() & eNode::DRAW_PASS_3);
}

} // namespace
