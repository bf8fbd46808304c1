#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "tools/navbuild/link_routes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three floors of two squares each, 100 apart along y: a on the ground, b 420 up, c back down.
// A jump point leads from a's far end up to b, a spring from b to c; nothing leads back.
struct LinkedFloors : ::testing::Test {
    eNaviWorld world;
    eRef<eNaviMesh> a = makeTestNaviGrid("a", 2, 1, 100, ePoint3(0, 0, 0));
    eRef<eNaviMesh> b = makeTestNaviGrid("b", 2, 1, 100, ePoint3(0, 200, 420));
    eRef<eNaviMesh> c = makeTestNaviGrid("c", 2, 1, 100, ePoint3(0, 400, 0));
    // Off the squares' diagonals, so each point lies in one triangle.
    const ePoint3 aFar{170, 60, 0}, aNear{30, 60, 0}, bLanding{170, 260, 420}, bTakeOff{30, 260, 420};
    const ePoint3 cLanding{30, 460, 0}, cGoal{170, 460, 0};

    LinkedFloors() {
        fillTestNaviTables({a, b, c}, 1);
        world.setMeshes({a, b, c}, 1);
        addLink(*a, "JumpPoint01", 1, aFar, bLanding, 1);
        addLink(*b, "spring01", 2, bTakeOff, cLanding, 2);
    }
    int triAt(const ePoint3& p) const {
        ePoint3 out;
        return world.moveToBoundaryS(out, p, 7, false).tri;
    }
    void addLink(eNaviMesh& from, const char* name, int target, const ePoint3& start, const ePoint3& landing,
                 int kind) {
        from.jumpLinks().push_back(
            NaviJumpLink{eString(name), target, triAt(landing), landing, triAt(start), start, kind});
    }
    std::vector<std::uint8_t> rowsWithin(const eNaviMesh& mesh) const {
        std::vector<std::uint8_t> entries;
        for (int tri = 0; tri < mesh.numTris(); ++tri)
            for (int n = 0; n < mesh.numTris(); ++n)
                entries.push_back(mesh.tableEntry(0, tri, mesh.firstNode() + n));
        return entries;
    }
};

TEST_F(LinkedFloors, AWayToAnotherMeshLeadsOverTheLinkOnlyOnceRouted) {
    NaviWaypoint way;
    EXPECT_FALSE(world.genWaypoint(way, aNear, bLanding, 0));
    EXPECT_EQ(way.linkKind, 0);
    EXPECT_FLOAT_EQ(way.point.x, aNear.x);
    EXPECT_FALSE(world.canReach(aNear, cGoal, 0));

    const std::vector<std::uint8_t> withinA = rowsWithin(*a), withinB = rowsWithin(*b);
    EXPECT_GT(routeOverJumpLinks(world), 0);
    EXPECT_EQ(rowsWithin(*a), withinA);
    EXPECT_EQ(rowsWithin(*b), withinB);

    struct Case {
        const char* what;
        ePoint3 from, to;
        int kind;
        ePoint3 point, target;
    };
    const Case cases[] = {
        {"from the take-off's own triangle", aFar, bLanding, 1, aFar, bLanding},
        {"from across the floor", aNear, bTakeOff, 1, aFar, bLanding},
        {"on over the spring", bLanding, cGoal, 2, bTakeOff, cLanding},
        {"two links on: the first of them", aNear, cGoal, 1, aFar, bLanding},
    };
    for (const Case& c : cases) {
        way = NaviWaypoint();
        EXPECT_TRUE(world.genWaypoint(way, c.from, c.to, 0)) << c.what;
        EXPECT_EQ(way.linkKind, c.kind) << c.what;
        EXPECT_NEAR((way.point - c.point).length(), 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR((way.linkTarget - c.target).length(), 0.0f, 1e-3f) << c.what;
        EXPECT_TRUE(world.canReach(c.from, c.to, 0)) << c.what;
    }
    // The links lead one way only.
    EXPECT_FALSE(world.canReach(cGoal, aNear, 0));
    EXPECT_FALSE(world.canReach(bLanding, aNear, 0));
    // A second pass finds nothing left to fill.
    EXPECT_EQ(routeOverJumpLinks(world), 0);
}

// The routed entries stand, but the way query still refuses a link into a mesh that shares no bit
// of its mask with the take-off's.
TEST_F(LinkedFloors, ALinkBetweenMeshesSharingNoBitStaysRefused) {
    routeOverJumpLinks(world);
    b->setBitMask(2);
    NaviWaypoint way;
    EXPECT_FALSE(world.genWaypoint(way, aFar, bLanding, 0));
    EXPECT_EQ(way.linkKind, 0);
}

} // namespace
