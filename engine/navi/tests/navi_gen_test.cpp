#include "engine/navi/navi_gen.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void registerNaviTestClasses() {
    if (!ClassTable::isRegistered()) {
        bindScriptRuntimeClasses();
        bindNaviClasses();
        registerSceneClasses();
    }
}

// Source meshes written as quads (counter-clockwise seen from above), two triangles each.
struct Source {
    NaviGenSource s;

    int mesh(const char* name) {
        s.names.push_back(eString(name));
        return int(s.names.size()) - 1;
    }
    void tri(int mesh, const ePoint3& a, const ePoint3& b, const ePoint3& c, int kind = 0) {
        for (const ePoint3& p : {a, b, c}) {
            s.indices.push_back(std::uint16_t(s.positions.size()));
            s.positions.push_back(p);
        }
        s.kinds.push_back(std::uint8_t(kind));
        s.sources.push_back(std::uint8_t(mesh));
    }
    void quad(int mesh, const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d,
              int kind = 0) {
        tri(mesh, a, b, c, kind);
        tri(mesh, a, c, d, kind);
    }
    // A flat rectangle of cells of side size, at height z.
    void floor(int mesh, float x0, float y0, int cols, int rows, float size, float z, int kind = 0) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const float x = x0 + c * size, y = y0 + r * size;
                quad(mesh, ePoint3(x, y, z), ePoint3(x + size, y, z), ePoint3(x + size, y + size, z),
                     ePoint3(x, y + size, z), kind);
            }
    }
    void link(const char* name, const ePoint3& from, const ePoint3& to) {
        NaviJumpLink l{};
        l.name = eString(name);
        l.kind = 1;
        l.sourcePoint = from;
        l.targetPoint = to;
        s.links.push_back(l);
    }
};

struct TestWorld : eNaviWorld {
    using eNaviWorld::eNaviWorld;
};

// Floor a (x 0..400, z 0), a wall strip rising 100 over x 400..420, floor b on top (x 420..820).
Source wallStrip() {
    Source src;
    const int a = src.mesh("naviMeshA");
    const int w = src.mesh("naviMeshWall");
    const int b = src.mesh("naviMeshB");
    src.floor(a, 0, 0, 2, 2, 200, 0);
    for (int r = 0; r < 2; ++r) {
        const float y = r * 200.0f;
        src.quad(w, ePoint3(400, y, 0), ePoint3(420, y, 100), ePoint3(420, y + 200, 100),
                 ePoint3(400, y + 200, 0));
    }
    src.floor(b, 420, 0, 2, 2, 200, 100);
    return src;
}

int portalsTo(const eNaviMesh& mesh, int target) {
    int n = 0;
    for (const NaviPortal& p : mesh.portals())
        n += p.targetMesh == target;
    return n;
}

TEST(NaviGeneration, SharedEdgesJoinSourcesIntoOneNamedMesh) {
    Source src;
    const int a = src.mesh("naviMeshA");
    const int b = src.mesh("naviMeshB");
    src.floor(a, 0, 0, 2, 2, 200, 0);
    src.floor(b, 400, 0, 2, 2, 200, 0);
    // A third source apart from both: its own mesh.
    const int c = src.mesh("naviMeshC");
    src.floor(c, 2000, 0, 1, 1, 300, 0);
    TestWorld world;
    ASSERT_TRUE(world.generate(src.s, false));
    ASSERT_EQ(world.getNumMeshes(), 2);
    EXPECT_STREQ(world.mesh(0)->getName().c_str(), "naviMeshA + naviMeshB");
    EXPECT_STREQ(world.mesh(1)->getName().c_str(), "naviMeshC");
    EXPECT_EQ(world.mesh(0)->numTris(), 16);
    // One vertex array for all meshes, the boundary an unbroken ring.
    EXPECT_EQ(world.mesh(0)->vertexArray(), world.mesh(1)->vertexArray());
    const std::vector<NaviBoundary>& ring = world.mesh(0)->boundaries();
    ASSERT_EQ(ring.size(), 12u);
    int at = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const NaviBoundary& b = ring[std::size_t(at)];
        EXPECT_EQ(ring[std::size_t(b.next)].startVertex, b.endVertex);
        EXPECT_EQ(ring[std::size_t(b.next)].prev, at);
        at = b.next;
    }
    EXPECT_EQ(at, 0);
    // Shrunk by 60 at the corners; the tables route between the two far ends.
    const ePoint4& corner = world.mesh(1)->vertex(world.mesh(1)->boundaries()[0].startVertex);
    EXPECT_NEAR(std::fabs(corner.x - 2000) + std::fabs(corner.y), 120.0f, 0.01f);
    EXPECT_TRUE(world.canReach(ePoint3(100, 100, 0), ePoint3(700, 300, 0), 0));
    EXPECT_FALSE(world.canReach(ePoint3(100, 100, 0), ePoint3(2150, 150, 0), 0));
}

TEST(NaviGeneration, WallStripSplitsTheAreaAndIsCrossedByPortals) {
    Source src = wallStrip();
    TestWorld world;
    ASSERT_TRUE(world.generate(src.s, false));
    ASSERT_EQ(world.getNumMeshes(), 2);
    EXPECT_STREQ(world.mesh(0)->getName().c_str(), "naviMeshA");
    EXPECT_STREQ(world.mesh(1)->getName().c_str(), "naviMeshB");
    const eNaviMesh& low = *world.mesh(0);
    // The edges along the wall know the wall's far vertex; the others do not.
    int withWall = 0;
    for (const NaviBoundary& b : low.boundaries())
        withWall += b._wi >= 0;
    EXPECT_EQ(withWall, 2);
    // Up 100 within 300: a portal each way, per triangle edge on the wall, landing on the other side.
    EXPECT_EQ(portalsTo(low, 1), 2);
    EXPECT_EQ(portalsTo(*world.mesh(1), 0), 2);
    for (const NaviPortal& p : low.portals()) {
        EXPECT_NEAR(p.targetPoint.z, 100.0f, 1e-3);
        EXPECT_EQ(world.mesh(1)->tri(p.targetTri).at[p.targetEdge], p.targetTri);
    }
    // Still no table crosses a portal: the tables hold edges only.
    EXPECT_FALSE(world.canReach(ePoint3(100, 100, 0), ePoint3(700, 200, 100), 0));
}

TEST(NaviGeneration, DamagedSourcesStopWithTheirTexts) {
    [[maybe_unused]] LeaksIgnored fatalPaths;
    // Cells of one area around a corner at (200, 200) that only two diagonal cells touch: four
    // boundary edges at one vertex.
    Source corner;
    const int m = corner.mesh("naviMesh");
    for (auto [c, r] : {std::pair{1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}})
        corner.floor(m, c * 100.0f, r * 100.0f, 1, 1, 100, 0);
    TestWorld world;
    const std::string text = fatalMessage([&] { world.generate(corner.s, false); });
    EXPECT_EQ(
        text.rfind("$.pos = [200.0,200.0,0.0]\n\nnaviMesh generation: multiple boundary edges conncected to "
                   "single vertex\nev=",
                   0),
        0u)
        << text;

    // A source larger than generation takes: reported, no meshes.
    Source large;
    const int l = large.mesh("naviMeshLarge");
    large.floor(l, 0, 0, 46, 45, 10, 0);
    EXPECT_FALSE(world.generate(large.s, false));
    EXPECT_EQ(world.getNumMeshes(), 0);
}

TEST(NaviGeneration, TracedPortalsCrossGapsThatCanBeJumped) {
    // Two strips facing each other across y: the lower's top edge against the upper's bottom edge.
    struct Case {
        float gap;
        float rise;
        int lowToHigh;
        int highToLow;
    };
    const Case cases[] = {
        {200, 0, 1, 1},
        {300, 0, 0, 0},
        {190, 300, 1, 1},
        // Up 500 is refused; down 500 over a short distance is taken.
        {200, 500, 0, 1},
    };
    for (const Case& c : cases) {
        TestWorld world;
        eRef<eNaviMesh> low = makeTestNaviGrid("low", 1, 1, 100, ePoint3(0, 0, 0));
        eRef<eNaviMesh> high = makeTestNaviGrid("high", 1, 1, 100, ePoint3(0, 100 + c.gap, c.rise));
        world.setMeshes({low, high}, 1);
        world.genTracedPortals();
        EXPECT_EQ(portalsTo(*low, 1), c.lowToHigh) << c.gap << " " << c.rise;
        EXPECT_EQ(portalsTo(*high, 0), c.highToLow) << c.gap << " " << c.rise;
        for (const NaviPortal& p : low->portals())
            EXPECT_NEAR(p.targetPoint.y, 100 + c.gap, 1e-3);
    }
}

TEST(NaviGeneration, OptimisingKeepsTheShortestPortalOfAnEdge) {
    TestWorld world;
    eRef<eNaviMesh> a = makeTestNaviGrid("a", 2, 1, 100, ePoint3(0, 0, 0));
    eRef<eNaviMesh> b = makeTestNaviGrid("b", 1, 1, 100, ePoint3(0, 400, 0));
    world.setMeshes({a, b}, 1);
    auto portal = [](int target, int tri, int edge, float length) {
        NaviPortal p{};
        p.targetMesh = target;
        p.sourceTri = tri;
        p.sourceEdge = edge;
        p.targetPoint = ePoint3(0, length, 0);
        return p;
    };
    // Three from one edge to mesh 1 (the middle one shortest), one to mesh 0 and one from another edge.
    a->portals() = {portal(1, 0, 0, 300), portal(1, 0, 0, 200), portal(0, 0, 0, 500), portal(1, 0, 0, 250),
                    portal(1, 1, 2, 900)};
    world.optimizePortals();
    ASSERT_EQ(a->portals().size(), 3u);
    int toOne = 0;
    for (const NaviPortal& p : a->portals())
        if (p.targetMesh == 1 && p.sourceTri == 0) {
            ++toOne;
            EXPECT_FLOAT_EQ(p.targetPoint.y, 200);
        }
    EXPECT_EQ(toOne, 1);
}

TEST(NaviGeneration, PassageKindsGiveOneTablePerPassageSet) {
    // Two floors joined only through a strip of kind 22 (a narrow passage).
    Source src;
    const int m = src.mesh("naviMesh");
    src.floor(m, 0, 0, 2, 1, 200, 0);
    src.floor(m, 400, 0, 1, 1, 200, 0, NAVI_NMESH_SLIM);
    src.floor(m, 600, 0, 2, 1, 200, 0);
    TestWorld world;
    ASSERT_TRUE(world.generate(src.s, false));
    ASSERT_EQ(world.getNumMeshes(), 1);
    EXPECT_EQ(world.numNaviTables(), 2);
    const ePoint3 from(100, 100, 0), to(900, 100, 0);
    EXPECT_FALSE(world.canReach(from, to, 0));
    EXPECT_TRUE(world.canReach(from, to, 1));
    // The node's own entry is unreachable.
    const eNaviMesh& mesh = *world.mesh(0);
    for (int t = 0; t < mesh.numTris(); ++t)
        EXPECT_EQ(mesh.tableEntry(1, t, mesh.firstNode() + t), NAVI_UNREACHABLE);
    // Standing on the closed passage, a character may still leave it.
    EXPECT_TRUE(world.canReach(ePoint3(500, 100, 0), to, 0));
}

TEST(NaviGeneration, SteepEdgesArePassableOnlyDownhill) {
    // A slope of 45 degrees rising along y between two flat cells.
    eRef<eNaviMesh> mesh =
        makeTestNaviMesh("slope",
                         {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(100, 100, 100), ePoint3(0, 100, 100),
                          ePoint3(0, -100, 0), ePoint3(100, -100, 0)},
                         {{{0, 1, 2}}, {{0, 2, 3}}, {{4, 5, 1}}, {{4, 1, 0}}});
    // Triangle 3 (flat) borders triangle 0 (steep) across edge 1 (1 -> 0).
    int up = -1;
    for (int k = 0; k < 3; ++k)
        if (mesh->tri(3).at[k] == 0)
            up = k;
    ASSERT_GE(up, 0);
    int down = -1;
    for (int k = 0; k < 3; ++k)
        if (mesh->tri(0).at[k] == 3)
            down = k;
    ASSERT_GE(down, 0);
    EXPECT_FALSE(naviEdgePassable(*mesh, 3, up, 0));
    EXPECT_TRUE(naviEdgePassable(*mesh, 0, down, 0));
}

TEST(NaviGeneration, FirstExitTablePrefersCheapNodes) {
    // 0 - 1 - 3 and 0 - 2 - 3, node 1 costly: the way to 3 leaves 0 towards 2.
    struct Graph : eAdjacencyGraph {
        int getNumNodes() const override { return 4; }
        int getNumEdges(int) const override { return 2; }
        int getNeighbour(int node, int slot) const override {
            static const int nb[4][2] = {{1, 2}, {0, 3}, {0, 3}, {1, 2}};
            return nb[node][slot];
        }
        int getNodeCost(int node) const override { return node == 1 ? 10 : 1; }
        int getEdgeCost(int, int) const override { return 0; }
    } graph;
    const std::vector<std::uint8_t> table = graph.firstExitTable(false);
    EXPECT_EQ(table[0 * 4 + 3], 1);
    EXPECT_EQ(table[0 * 4 + 1], 0);
    EXPECT_EQ(table[0 * 4 + 0], NAVI_UNREACHABLE);
    EXPECT_EQ(table[3 * 4 + 0], 1);
}

// A fan around the boundary vertex (0, 0): cells of a square, the outer ones bent or not.
NaviCombined fanAround(float bend, float openingDegrees) {
    Source src;
    const int m = src.mesh("fan");
    const float step = openingDegrees / 4 * 3.14159265f / 180;
    auto rim = [&](int i) {
        const float a = -step * 2 + step * i;
        const float r = 200;
        // Triangles beyond the first two rise: a crease along the spoke between them.
        const float z = i > 2 ? bend * (i - 2) : 0;
        return ePoint3(r * std::cos(a), r * std::sin(a), z);
    };
    for (int i = 0; i < 4; ++i)
        src.tri(m, ePoint3(0, 0, 0), rim(i), rim(i + 1), i == 3 ? 7 : 0);
    NaviCombined combined = combineNaviSource(src.s);
    markWalls(combined);
    return combined;
}

TEST(NaviGeneration, SlopeCornersGetDummyTrianglesOnlyWhereTheFanBends) {
    struct Case {
        float bend;
        float opening;
        int dummies;
    };
    const Case cases[] = {
        {0, 300, 0},
        {60, 180, 0},
        // Two creases; the wider fan also turns sharply at its rim and is split once more.
        {60, 240, 2},
        {60, 300, 3},
    };
    for (const Case& c : cases) {
        NaviCombined combined = fanAround(c.bend, c.opening);
        const int before = int(combined.tris.size());
        EXPECT_EQ(insertDummyTrisForSlopes(combined), c.dummies) << c.bend << " " << c.opening;
        ASSERT_EQ(int(combined.tris.size()), before + c.dummies);
        for (int d = before; d < int(combined.tris.size()); ++d) {
            const NaviTri& t = combined.tris[std::size_t(d)];
            int open = 0;
            for (int k = 0; k < 3; ++k)
                open += t.at[k] == d;
            EXPECT_EQ(open, 1);
            EXPECT_EQ(t.at[1], d);
            EXPECT_EQ(t.kind, combined.tris[std::size_t(t.at[0])].kind);
            EXPECT_GT(combined.plane(d).normal.z, 0.0f);
            // Its neighbours point back at it.
            for (int k : {0, 2}) {
                const NaviTri& n = combined.tris[std::size_t(t.at[k])];
                EXPECT_TRUE(n.at[0] == d || n.at[1] == d || n.at[2] == d);
            }
        }
    }
}

TEST(NaviGeneration, JumpLinksArePlacedOrDroppedWithAWarning) {
    Source src;
    const int a = src.mesh("naviMeshA");
    const int b = src.mesh("naviMeshB");
    src.floor(a, 0, 0, 2, 2, 200, 0);
    src.floor(b, 600, 0, 2, 2, 200, 0);
    src.link("JumpPoint01", ePoint3(300, 200, 5), ePoint3(700, 200, 10));
    // Off the meshes: dropped.
    src.link("JumpPoint02", ePoint3(300, 200, 5), ePoint3(3000, 200, 0));
    TestWorld world;
    ASSERT_TRUE(world.generate(src.s, false));
    ASSERT_EQ(world.getNumMeshes(), 2);
    ASSERT_EQ(world.mesh(0)->jumpLinks().size(), 1u);
    const NaviJumpLink& link = world.mesh(0)->jumpLinks()[0];
    EXPECT_EQ(link.targetMesh, 1);
    EXPECT_NEAR(link.targetPoint.z, 0.0f, 1e-3);
    EXPECT_NEAR(link.sourcePoint.x, 300.0f, 1e-3);
    EXPECT_EQ(world.mesh(1)->jumpLinks().size(), 0u);
}

TEST(NaviGeneration, GeneratedWorldRoundTripsByteForByte) {
    registerNaviTestClasses();
    Source src = wallStrip();
    src.link("JumpPoint01", ePoint3(100, 100, 0), ePoint3(700, 300, 100));
    TestWorld world;
    ASSERT_TRUE(world.generate(src.s, false));
    const Bytes first = world.saveToMemory();
    TestWorld read;
    Archive archive;
    archive.openRead(first.data(), int(first.size()));
    archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
    read.serialize(archive);
    archive.endRead();
    EXPECT_EQ(read.saveToMemory(), first);
    EXPECT_EQ(read.mesh(0)->jumpLinks().size(), 1u);
}

} // namespace

// The sample level's world as generated: three meshes (the slope joins A and B, the passage joins
// C and E, D lies beyond the gap), portals both ways over the wall strip, the jump link to D.
TEST(NaviGeneration, SampleLevelWorldHoldsItsLinks) {
    registerNaviTestClasses();
    const std::string text = readWholeFile("golden/navi01.NaviWorld");
    ASSERT_FALSE(text.empty());
    TestWorld world;
    Archive archive;
    archive.openRead(reinterpret_cast<const std::uint8_t*>(text.data()), int(text.size()));
    archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
    world.serialize(archive);
    archive.endRead();
    ASSERT_EQ(world.getNumMeshes(), 3);
    EXPECT_STREQ(world.mesh(0)->getName().c_str(), "naviMeshA + naviMeshSlope + naviMeshB");
    EXPECT_STREQ(world.mesh(1)->getName().c_str(), "naviMeshC + naviMeshSlim + naviMeshE");
    EXPECT_STREQ(world.mesh(2)->getName().c_str(), "naviMeshD");
    EXPECT_EQ(world.numNaviTables(), 2);
    // B's side of the wall strip is one triangle edge.
    EXPECT_EQ(portalsTo(*world.mesh(0), 1), 1);
    EXPECT_EQ(portalsTo(*world.mesh(1), 0), 1);
    EXPECT_EQ(portalsTo(*world.mesh(0), 2), 0);
    ASSERT_EQ(world.mesh(0)->jumpLinks().size(), 1u);
    EXPECT_STREQ(world.mesh(0)->jumpLinks()[0].name.c_str(), "JumpPoint01");
    EXPECT_EQ(world.mesh(0)->jumpLinks()[0].targetMesh, 2);

    // Up the slope within the mesh: the next waypoint heads east, no link.
    NaviWaypoint next;
    EXPECT_TRUE(world.canReach(ePoint3(400, 400, 0), ePoint3(1600, 400, 200), 0));
    world.genWaypoint(next, ePoint3(400, 400, 0), ePoint3(1600, 400, 200), 0);
    EXPECT_EQ(next.linkKind, 0);
    // E lies behind the passage: reachable only with the passage open.
    EXPECT_FALSE(world.canReach(ePoint3(1600, 1000, 300), ePoint3(1600, 2000, 300), 0));
    EXPECT_TRUE(world.canReach(ePoint3(1600, 1000, 300), ePoint3(1600, 2000, 300), 1));
    // The generated tables route through edges only: D is no goal from A, whose waypoint stays the
    // located start; the level's walker takes the jump link itself.
    EXPECT_FALSE(world.canReach(ePoint3(600, 400, 0), ePoint3(-800, 400, 0), 0));
    EXPECT_FALSE(world.genWaypoint(next, ePoint3(600, 400, 0), ePoint3(-800, 400, 0), 0));
    EXPECT_EQ(next.linkKind, 0);
    EXPECT_FLOAT_EQ(next.point.x, 600.0f);
}
