/*
 * Checks routeDir and steerForce on a small L-shaped mesh. routeDir yields a flat direction and an
 * exit edge, while steerForce returns a force and also changes the moving flag, the attraction and
 * the flock index handed to it. The fixture turns points into a mesh and triangle through the
 * world's own lookup, so the tests mostly speak in coordinates. Expected directions are worked out
 * from the corridor's corners, so they hold only as long as makeTestNaviCorridor keeps its shape
 * and triangle order.
 */
#include "engine/navi/navi_steer.h"
#include "engine/navi/tests/navi_test_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TestWorld : eNaviWorld {
    explicit TestWorld(const std::vector<eRef<eNaviMesh>>& meshes, int tables = 1) {
        setMeshes(meshes, tables);
    }
};

// An L-shaped corridor: three squares along x (triangles 0-5), then two up from the last (6-9).
struct SteerFixture : ::testing::Test {
    // Must stay above world: members are initialised in the order they are declared, and world's
    // initialiser reads mesh.
    eRef<eNaviMesh> mesh = makeTestNaviCorridor();
    TestWorld world{{mesh}};

    // The point need not lie on the mesh: the lookup moves it there, and only the mesh and
    // triangle it ends in are kept, not the moved point.
    NaviSteerPlace place(const ePoint3& p) const {
        ePoint3 out;
        eNaviWorld::Location at = world.moveToBoundaryS(out, p, 7, false);
        return {at.mesh, at.tri};
    }
    // The places come from the same two points that are passed on as positions, so triangle and
    // position agree. An edge of -1 asks for a free direction; 0 to 2 asks for one along that edge
    // of the start triangle.
    ePoint3 route(const ePoint3& from, const ePoint3& goal, int edge, int& exit, bool& routed) const {
        ePoint3 dir;
        NaviSteerPlace a = place(from), g = place(goal);
        routed = routeDir(world, dir, a.mesh, a.tri, g.mesh, g.tri, edge, exit, from, goal);
        return dir;
    }
};

void expectDir(const ePoint3& dir, float x, float y) {
    EXPECT_NEAR(dir.x, x, 1e-4f);
    EXPECT_NEAR(dir.y, y, 1e-4f);
    // Compared exactly: the direction has to be flat even where the goal lies higher, as with the
    // goal at z 10 in the first test.
    EXPECT_EQ(dir.z, 0.0f);
}

TEST_F(SteerFixture, RouteHeadsForTheNextCornerOfTheWay) {
    int exit = 0;
    bool routed = false;
    // In sight: straight at the goal, with the table's exit out of the start triangle.
    ePoint3 dir = route(ePoint3(20, 50, 0), ePoint3(180, 50, 10), -1, exit, routed);
    EXPECT_TRUE(routed);
    expectDir(dir, 1, 0);
    EXPECT_GE(exit, 0);
    EXPECT_LT(exit, 3);
    // Round the bend: towards the inner corner (200, 100), not the goal.
    dir = route(ePoint3(20, 50, 0), ePoint3(250, 280, 0), -1, exit, routed);
    EXPECT_TRUE(routed);
    // The offset (180, 50) has length 186.8, so about (0.964, 0.268) is expected. The straight way
    // to the goal would be (0.707, 0.707), far outside the tolerance.
    const ePoint3 toCorner = (ePoint3(200, 100, 0) - ePoint3(20, 50, 0)).normalized();
    expectDir(dir, toCorner.x, toCorner.y);
    // The same triangle: no exit, the goal itself.
    dir = route(ePoint3(60, 10, 0), ePoint3(90, 5, 0), -1, exit, routed);
    // Both points have y below x inside the first square, so both lie in triangle 0 and there is
    // no edge to leave by.
    EXPECT_EQ(exit, NAVI_NO_EXIT);
    expectDir(dir, (ePoint3(30, -5, 0)).normalized().x, (ePoint3(30, -5, 0)).normalized().y);
}

TEST_F(SteerFixture, RouteAlongAnEdgeTakesTheSideOfTheWay) {
    int exit = 0;
    bool routed = false;
    // Triangle 0 is (0,0)-(100,0)-(100,100); its edge 0 runs along x.
    ePoint3 dir = route(ePoint3(60, 10, 0), ePoint3(250, 280, 0), 0, exit, routed);
    expectDir(dir, 1, 0);
    // The goal lies to the left in the same triangle. The pull (-55, -7) is reduced to its side
    // along the edge, which is plain -x.
    dir = route(ePoint3(60, 10, 0), ePoint3(5, 3, 0), 0, exit, routed);
    expectDir(dir, -1, 0);
}

TEST_F(SteerFixture, RouteWithoutAWayIsStraightAndReadsNothingOutside) {
    eRef<eNaviMesh> island = makeTestNaviGrid("island", 1, 1, 50, ePoint3(1000, 1000, 0));
    std::vector<eRef<eNaviMesh>> meshes{mesh, island};
    // Renumbers both meshes as one world: corridor nodes 0 to 9, island nodes 10 and 11. The
    // search stays inside one mesh, so no entry leads from the corridor to the island. The
    // corridor's own tables are rewritten too, which does not reach other tests because each gets
    // a new fixture.
    fillTestNaviTables(meshes, 1);
    TestWorld two{meshes};
    ePoint3 dir;
    int exit = 0;
    const ePoint3 from(20, 50, 0), goal(1020, 1050, 0);
    const ePoint3 straight = (goal - from).normalized();
    // Unreachable island.
    EXPECT_FALSE(routeDir(two, dir, mesh.get(), 1, island.get(), 0, -1, exit, from, goal));
    // exit started as 0, a valid edge, so this shows that it is written even when no route is
    // found.
    EXPECT_EQ(exit, NAVI_NO_EXIT);
    expectDir(dir, straight.x, straight.y);
    // A goal mesh of another world (its numbering beyond this mesh's rows), no meshes, bad triangles,
    // a goal at infinity: all straight or zero, never an index past the tables.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const eNaviMesh* mesh;
        int tri;
        const eNaviMesh* goalMesh;
        int goalTri;
        ePoint3 goal;
    } cases[] = {{mesh.get(), 1, island.get(), 0, goal}, {nullptr, 0, mesh.get(), 0, goal},
                 {mesh.get(), 1, nullptr, 0, goal},      {mesh.get(), 99, mesh.get(), 0, goal},
                 {mesh.get(), 1, mesh.get(), -3, goal},  {mesh.get(), 1, mesh.get(), 9, ePoint3(inf, 0, 0)}};
    // The corridor has triangles 0 to 9, so 99 and -3 lie past either end of its range. The
    // infinite goal has a valid triangle, 9, and tests the arithmetic instead: scaling an infinite
    // vector to unit length would give a NaN.
    for (const Case& c : cases) {
        EXPECT_FALSE(routeDir(world, dir, c.mesh, c.tri, c.goalMesh, c.goalTri, -1, exit, from, c.goal));
        EXPECT_TRUE(std::isfinite(dir.x) && std::isfinite(dir.y));
        EXPECT_EQ(dir.z, 0.0f);
    }
}

// The values steerForce changes in place, next to the force it returns. They start as 1 and 7 so
// that a cleared flag or a forgotten index shows up as a change.
struct SteerCall {
    std::uint8_t moving = 1;
    ePoint3 attraction;
    int flockIndex = 7;
    ePoint3 force;
};

TEST_F(SteerFixture, InSightOnlyTheLookAheadIsKeptOnTheMesh) {
    SteerCall c;
    const ePoint3 p(20, 50, 0), goal(180, 50, 0);
    c.attraction = ePoint3(1, 0, 0);
    c.force = steerForce(world, c.moving, p, goal, c.attraction, ePoint3(0, 0, 0), ePoint3(1, 0, 0), 100,
                         place(p), place(goal), c.flockIndex, 1.0f);
    // The look-ahead point (120, 50) is still on the mesh and the goal is in sight, so nothing has
    // to be added and the attraction alone does the pulling.
    EXPECT_EQ(c.force.length(), 0.0f);
    expectDir(c.attraction, 1, 0);
    EXPECT_EQ(c.moving, 1);
    EXPECT_EQ(c.flockIndex, -1);
    // Heading along the corridor's lower wall with the look-ahead beyond the far end: pulled back in.
    const ePoint3 q(250, 50, 0), end(290, 50, 0);
    c.force = steerForce(world, c.moving, q, end, c.attraction, ePoint3(0, 0, 0), ePoint3(1, 0, 0), 100,
                         place(q), place(end), c.flockIndex, 1.0f);
    // The look-ahead reaches x = 350 while the corridor ends at 300. Only the sign and a least
    // size are checked, not the exact strength of the pull back.
    EXPECT_LT(c.force.x, -0.3f);
    EXPECT_EQ(c.force.z, 0.0f);
    EXPECT_EQ(c.moving, 1);
}

TEST_F(SteerFixture, BehindACornerTheRouteReplacesTheStraightPull) {
    SteerCall c;
    const ePoint3 p(20, 50, 0), goal(250, 280, 0);
    c.attraction = (goal - p).normalized();
    c.attraction.z = 0;
    c.force = steerForce(world, c.moving, p, goal, c.attraction, ePoint3(0, 0, 0), ePoint3(1, 0, 0), 100,
                         place(p), place(goal), c.flockIndex, 2.0f);
    // The attraction is zeroed because the route's pull now sits in the force. Keeping both would
    // still drag the walker straight at the goal, through the inner corner.
    EXPECT_EQ(c.attraction.length(), 0.0f);
    // A target force of 2 scales the unit direction, giving about (1.927, 0.535).
    const ePoint3 toCorner = (ePoint3(200, 100, 0) - p).normalized() * 2.0f;
    EXPECT_NEAR(c.force.x, toCorner.x, 1e-3f);
    EXPECT_NEAR(c.force.y, toCorner.y, 1e-3f);
    EXPECT_GE(c.flockIndex, 0);
    EXPECT_EQ(c.moving, 1);
    // Fleeing takes no route: the pull stays and the index is forgotten.
    c.attraction = ePoint3(-1, 0, 0);
    c.force = steerForce(world, c.moving, p, goal, c.attraction, ePoint3(0, 0, 0), ePoint3(1, 0, 0), 100,
                         place(p), place(goal), c.flockIndex, -1.0f);
    expectDir(c.attraction, -1, 0);
    EXPECT_EQ(c.flockIndex, -1);
}

TEST_F(SteerFixture, PressingIntoACornerClearsTheMovingFlag) {
    ePoint3 corner;
    // Lets the world supply the corner point, so the test starts exactly where a walker pushed out
    // past (0, 0) would be held.
    world.moveToBoundaryS(corner, ePoint3(-40, -40, 0), 7, false);
    const ePoint3 outside(-300, -300, 0);
    const ePoint3 in = ePoint3(-1, -1, 0).normalized();
    SteerCall c;
    c.attraction = in;
    // The returned force is dropped on purpose: this test is about the flag only.
    steerForce(world, c.moving, corner, outside, c.attraction, ePoint3(0, 0, 0), in, 100, place(corner),
               place(outside), c.flockIndex, 1.0f);
    EXPECT_EQ(c.moving, 0) << corner.x << " " << corner.y;
    // Along the wall it can still go: the flag is left as it was.
    c.moving = 1;
    c.attraction = ePoint3(1, 0, 0);
    const ePoint3 along(90, corner.y, 0);
    steerForce(world, c.moving, corner, along, c.attraction, ePoint3(0, 0, 0), ePoint3(1, 0, 0), 100,
               place(corner), place(along), c.flockIndex, 1.0f);
    EXPECT_EQ(c.moving, 1);
}

TEST_F(SteerFixture, NonFiniteInputsGiveAFiniteForce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ePoint3 p(20, 50, 0), goal(250, 280, 0);
    struct Case {
        ePoint3 position, goal, attraction, separation;
        float lookAhead, targetForce;
    } cases[] = {{ePoint3(nan, 0, 0), goal, ePoint3(1, 0, 0), ePoint3(0, 0, 0), 100, 1},
                 {p, ePoint3(nan, nan, 0), ePoint3(1, 0, 0), ePoint3(0, 0, 0), 100, 1},
                 {p, goal, ePoint3(nan, 0, 0), ePoint3(0, 0, 0), 100, 1},
                 {p, goal, ePoint3(1, 0, 0), ePoint3(nan, 1, 0), 100, 1},
                 {p, goal, ePoint3(1, 0, 0), ePoint3(0, 0, 0), nan, nan},
                 {p, goal, ePoint3(0, 0, 0), ePoint3(0, 0, 0), 0, 0}};
    // The places are taken from the finite p and goal, so the bad numbers reach steerForce itself
    // and not the lookup. The last case is all zeros, where there is no length to divide by.
    for (Case& c : cases) {
        SteerCall call;
        call.attraction = c.attraction;
        ePoint3 f =
            steerForce(world, call.moving, c.position, c.goal, call.attraction, c.separation,
                       ePoint3(0, 0, 0), c.lookAhead, place(p), place(goal), call.flockIndex, c.targetForce);
        EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && f.z == 0.0f);
    }
}

} // namespace
