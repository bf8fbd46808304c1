#include "engine/navi/navi_abb_tree.h"
#include "engine/navi/navi_queries.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ALL_OPEN = 7;

// A world over the meshes, for the life of the test.
struct TestWorld : eNaviWorld {
    explicit TestWorld(const std::vector<eRef<eNaviMesh>>& meshes, int tables = 1) {
        setMeshes(meshes, tables);
    }
};

float flatDistance(const ePoint3& a, const ePoint3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(NaviDistance, WaterAndDryAtOneHorizontalDistanceCompareRawHeight) {
    const ePoint3 p(0, 0, 0);
    struct Case {
        ePoint3 candidate;
        bool water;
        ePoint3 best;
        bool bestWater;
        bool better;
    };
    const Case cases[] = {
        // Same horizontal distance, water against dry: the raw height decides.
        {ePoint3(10, 0, 5), true, ePoint3(0, 10, 6), false, true},
        {ePoint3(10, 0, 50), true, ePoint3(0, 10, 6), false, false},
        // Otherwise the combined measure, where water height counts one hundredth.
        {ePoint3(11, 0, 50), true, ePoint3(0, 10, 6), false, true},
        {ePoint3(11, 0, 50), false, ePoint3(0, 10, 6), false, false},
        {ePoint3(10, 0, 5), false, ePoint3(0, 10, 5), false, false},
    };
    for (const Case& c : cases) {
        NaviDistance best = NaviDistance::of(c.best, p, c.bestWater);
        EXPECT_EQ(NaviDistance::of(c.candidate, p, c.water).isBetterThan(best), c.better)
            << c.candidate.x << " " << c.candidate.z;
    }
    EXPECT_TRUE(NaviDistance::of(ePoint3(1e6f, 0, 0), p, false).isBetterThan(NaviDistance()));
}

TEST(NaviQueries, PointLocationOnEdgesInsideAndOutside) {
    eRef<eNaviMesh> grid = makeTestNaviGrid("grid", 2, 2, 100, ePoint3(0, 0, 10));
    struct Case {
        ePoint3 p;
        ePoint3 expected;
    };
    const Case cases[] = {
        // On the shared diagonal, on an inner edge and on the outer edge: inside, dropped onto the plane.
        {ePoint3(50, 50, 0), ePoint3(50, 50, 10)},
        {ePoint3(100, 30, 40), ePoint3(100, 30, 10)},
        {ePoint3(30, 0, 10), ePoint3(30, 0, 10)},
        {ePoint3(200, 200, 10), ePoint3(200, 200, 10)},
    };
    for (const Case& c : cases) {
        ePoint3 out;
        int tri = locateInTree(*grid, out, c.p, ALL_OPEN, false);
        ASSERT_GE(tri, 0);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4);
        EXPECT_NEAR(out.z, c.expected.z, 1e-4);
    }
    // Off the mesh, in front of a straight stretch of the lower boundary: the edge point, moved 0.5
    // inwards. Near the corner the point maps across the corner's wedge in proportion.
    eRef<eNaviMesh> wide = makeTestNaviGrid("wide", 4, 2, 100, ePoint3(0, 0, 10));
    ePoint3 out;
    int tri = locateInTree(*wide, out, ePoint3(130, -80, 10), ALL_OPEN, false);
    ASSERT_GE(tri, 0);
    EXPECT_NEAR(flatDistance(out, ePoint3(130, 0, 10)), 0.5f, 1e-3);
    EXPECT_GT(out.y, 0.0f);
    // Plain: the nearest point of the edge itself, then the same 0.5 inwards.
    tri = locateInTree(*wide, out, ePoint3(130, -80, 10), ALL_OPEN, true);
    EXPECT_NEAR(flatDistance(out, ePoint3(130, 0, 10)), 0.5f, 1e-3);
    // Before the corner (200, 0) of the narrow grid: the wedges span x 100..280 at that distance.
    locateInTree(*grid, out, ePoint3(130, -80, 10), ALL_OPEN, false);
    EXPECT_NEAR(flatDistance(out, ePoint3(100 + 100 * 30.0f / 180, 0, 10)), 0.5f, 1e-2);
}

// The tree must find what the scan over every triangle finds, within its reach off the mesh.
TEST(NaviQueries, TreeAgreesWithTheLinearScan) {
    eRef<eNaviMesh> grid = makeTestNaviGrid("grid", 12, 7, 37, ePoint3(-100, 40, 0));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-600, 900), y(-500, 800);
    for (int i = 0; i < 2000; ++i) {
        const ePoint3 p(x(random), y(random), 25);
        ePoint3 byTree, byScan;
        int a = locateInTree(*grid, byTree, p, ALL_OPEN, false);
        int b = locateLinear(*grid, byScan, p, ALL_OPEN, false);
        ASSERT_EQ(a >= 0, b >= 0) << p.x << " " << p.y;
        if (a >= 0) {
            EXPECT_FLOAT_EQ(byTree.x, byScan.x);
            EXPECT_FLOAT_EQ(byTree.y, byScan.y);
        }
    }
}

TEST(NaviAbbTree, OneTriangleAndFarOffPoints) {
    eRef<eNaviMesh> one =
        makeTestNaviMesh("one", {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(0, 100, 0)}, {{{0, 1, 2}}});
    EXPECT_TRUE(one->tree().nodes.empty());
    int offered = 0;
    walkNaviAbbTree(one->tree(), ePoint3(50, -600, 0), [&](int tri) { offered += tri == 0; });
    EXPECT_EQ(offered, 1);
    // 600 beyond the lower edge of a grid, inside its wedge: still in the tree, reaching that edge's
    // triangle.
    eRef<eNaviMesh> grid = makeTestNaviGrid("grid", 4, 4, 100, ePoint3(0, 0, 0));
    std::vector<int> tris;
    walkNaviAbbTree(grid->tree(), ePoint3(150, -600, 0), [&](int tri) { tris.push_back(tri); });
    ePoint3 out;
    EXPECT_EQ(locateInTree(*grid, out, ePoint3(150, -600, 0), ALL_OPEN, false), 2);
    EXPECT_NE(std::find(tris.begin(), tris.end(), 2), tris.end());
    int qx, qy;
    EXPECT_FALSE(quantiseNaviPoint(grid->tree(), ePoint3(150, -800, 0), qx, qy));
    EXPECT_LE(grid->tree().height, 8);
}

// Triangles stacked at one spot: every rectangle centre on one side, so each split takes the middle.
TEST(NaviAbbTree, CoincidentTrianglesSplitAtTheMiddle) {
    std::vector<ePoint3> vertices;
    std::vector<TestNaviTri> tris;
    for (int i = 0; i < 16; ++i) {
        vertices.insert(vertices.end(),
                        {ePoint3(0, 0, float(i)), ePoint3(10, 0, float(i)), ePoint3(0, 10, float(i))});
        tris.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    eRef<eNaviMesh> stack = makeTestNaviMesh("stack", vertices, tris);
    EXPECT_EQ(stack->tree().height, 4);
    int offered = 0;
    walkNaviAbbTree(stack->tree(), ePoint3(2, 2, 0), [&](int) { ++offered; });
    EXPECT_EQ(offered, 16);
}

// A mesh of two triangles, the second a kind-22 passage, with one table per passage set.
struct PassageFixture : ::testing::Test {
    eRef<eNaviMesh> mesh = makeTestNaviMesh(
        "passage", {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(100, 100, 0), ePoint3(0, 100, 0)},
        {{{0, 1, 2}}, {{0, 2, 3}, NAVI_NMESH_SLIM}}, 2);
    TestWorld world{{mesh}, 2};
};

TEST_F(PassageFixture, ReachabilityFollowsTheTableOfTheBits) {
    const ePoint3 a(80, 20, 0), b(20, 80, 0);
    EXPECT_FALSE(world.canReach(a, b, 0));
    EXPECT_TRUE(world.canReach(a, b, 1));
    // One triangle: true even though its own entry is unreachable.
    EXPECT_EQ(mesh->tableEntry(0, 0, 0), NAVI_UNREACHABLE);
    EXPECT_TRUE(world.canReach(a, ePoint3(90, 5, 0), 0));
    // Off every mesh (bit mask 0): answered by the bits.
    mesh->setBitMask(0);
    EXPECT_FALSE(world.canReach(a, b, 0));
    EXPECT_TRUE(world.canReach(a, b, 1));
    ePoint3 out;
    EXPECT_EQ(world.moveToBoundaryS(out, a, ALL_OPEN, false).mesh, nullptr);
    EXPECT_FLOAT_EQ(out.x, a.x);
}

TEST_F(PassageFixture, ClosedPassageOffersTheSharedEdgeFromOutside) {
    ePoint3 out;
    // In the closed triangle: the candidate is the shared edge's midpoint moved 0.1 into the open one.
    int tri = locateInTree(*mesh, out, ePoint3(20, 80, 0), 0, false);
    EXPECT_EQ(tri, 0);
    EXPECT_NEAR(flatDistance(out, ePoint3(50, 50, 0)), 0.1f, 1e-4);
    EXPECT_EQ(locateInTree(*mesh, out, ePoint3(20, 80, 0), 1, false), 1);
}

TEST_F(PassageFixture, SetPassageChoosesTheTable) {
    TestWorld fresh{{mesh}, 2};
    std::string text = stdoutOf([&] { fresh.setPassage(0, true); });
    EXPECT_EQ(text, "theNaviWorld.setPassage(0, 1), _currentNaviTable=1\n");
    EXPECT_EQ(fresh.waypointTable(0), 1);
    EXPECT_EQ(fresh.boundaryTable(0xFE), 1);
    text = stdoutOf([&] { fresh.setPassage(1, true); });
    EXPECT_NE(text.find("setPassage: idx out of range (idx = 1, _numNaviTables = 2).\n"), std::string::npos);
    EXPECT_EQ(fresh.currentNaviTable(), 3);
    EXPECT_TRUE(fresh.isPassageOpen(1));
    fresh.restart();
    EXPECT_EQ(fresh.waypointTable(0), 0);
    EXPECT_EQ(fresh.boundaryTable(0), 0);
    stdoutOf([&] { fresh.setPassage(0, false); });
    EXPECT_EQ(fresh.currentNaviTable(), 0);
    EXPECT_EQ(fresh.waypointTable(1), 0);
}

// An L-shaped corridor: three squares along x, then two up from the last.
struct CorridorFixture : ::testing::Test {
    eRef<eNaviMesh> mesh = makeTestNaviCorridor();
    TestWorld world{{mesh}};
};

TEST_F(CorridorFixture, WaypointIsTheInnerCorner) {
    NaviWaypoint w;
    EXPECT_TRUE(world.genWaypoint(w, ePoint3(20, 50, 0), ePoint3(250, 280, 0), 0));
    EXPECT_FLOAT_EQ(w.point.x, 200);
    EXPECT_FLOAT_EQ(w.point.y, 100);
    EXPECT_EQ(w.linkKind, 0);
    // Straight in sight: no corner, the goal itself, and false.
    EXPECT_FALSE(world.genWaypoint(w, ePoint3(20, 50, 0), ePoint3(180, 50, 0), 0));
    EXPECT_FLOAT_EQ(w.point.x, 180);
}

TEST_F(CorridorFixture, CornerNearTheStartRestartsTheWalk) {
    NaviWaypoint w;
    const ePoint3 start(199.5f, 99.6f, 0);
    world.genWaypoint(w, start, ePoint3(250, 280, 0), 0);
    EXPECT_GE(flatDistance(w.point, start), 1.0f) << w.point.x << " " << w.point.y;
}

TEST_F(CorridorFixture, SameTriangleAndUnreachableGoals) {
    NaviWaypoint w;
    EXPECT_FALSE(world.genWaypoint(w, ePoint3(60, 10, 0), ePoint3(90, 5, 0), 0));
    EXPECT_FLOAT_EQ(w.point.x, 90);
    EXPECT_FLOAT_EQ(w.point.y, 5);
    // An island no table row reaches.
    eRef<eNaviMesh> island = makeTestNaviGrid("island", 1, 1, 50, ePoint3(1000, 1000, 0));
    std::vector<eRef<eNaviMesh>> meshes{mesh, island};
    fillTestNaviTables(meshes, 1);
    TestWorld two{meshes};
    EXPECT_FALSE(two.genWaypoint(w, ePoint3(20, 50, 0), ePoint3(1020, 1010, 0), 0));
    EXPECT_FLOAT_EQ(w.point.x, 20);
    EXPECT_FALSE(two.canReach(ePoint3(20, 50, 0), ePoint3(1020, 1010, 0), 0));
    // Without meshes nothing is found.
    eNaviWorld empty;
    EXPECT_FALSE(empty.genWaypoint(w, ePoint3(1, 2, 3), ePoint3(4, 5, 6), 0));
    EXPECT_FLOAT_EQ(w.point.x, 1);
}

TEST_F(CorridorFixture, SlideWithNothingCrossedIsTheNullVector) {
    ePoint3 side(1, 0, 0), movement(0, 0, 0), heading(1, 0, 0);
    int boundary = -1;
    ePoint3 result = slideAlongBoundary(*mesh, false, ePoint3(50, 50, 0), ePoint3(250, 250, 0),
                                        {&side, &movement, &heading, &boundary}, 10, 0, *mesh, 9, 1);
    EXPECT_FLOAT_EQ(result.length(), 0.0f);
    EXPECT_EQ(boundary, -1);
    EXPECT_FLOAT_EQ(side.x, 1);
    // Probing into the lower wall records its boundary and turns the heading along the mesh.
    heading = ePoint3(0, -1, 0);
    result = slideAlongBoundary(*mesh, false, ePoint3(50, 5, 0), ePoint3(250, 250, 0),
                                {&side, &movement, &heading, &boundary}, 10, 0, *mesh, 9, -1);
    EXPECT_FLOAT_EQ(result.length(), 0.0f);
    EXPECT_GE(boundary, 0);
    EXPECT_FLOAT_EQ(side.x, 0);
    EXPECT_NEAR(std::fabs(heading.x), 1.0f, 1e-6);
}

} // namespace
