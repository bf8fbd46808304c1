#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/npc_map.h"
#include "engine/scene/nodes/recording_draw.h"
#include "platform/debug_keys.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A 5 x 4 grid of 100-unit cells from (0, 0, -50) to (500, 400, 50).
struct NpcMapTest : FatalReportTest {
    eRef<eNPCMap> map{new eNPCMap};
    NpcMapTest() {
        registerSceneClasses();
        map->setName(eString("crowd"));
        map->setGrid(5, 4, 100, eBox3(ePoint3(0, 0, -50), ePoint3(500, 400, 50)));
    }
    eRef<eTransform> actorAt(const char* name, const ePoint3& at) {
        eRef<eTransform> actor(new eTransform(eString(name)));
        eSRP srp = eSRP::identity();
        srp.position = at;
        actor->setWorldSRP(srp);
        return actor;
    }
};

TEST_F(NpcMapTest, FlowFieldFromWeightsAndBlockedCells) {
    ePoint3 force;
    // Nothing weighted around: no force.
    map->getFF(force, ePoint3(250, 150, 0), 1, false);
    EXPECT_FLOAT_EQ(force.length(), 0.0f);
    // A weighted cell to the right pushes to the left, by weight / 15 over the squared distance.
    map->setCellState(3, 1, 6);
    map->getFF(force, ePoint3(250, 150, 0), 1, false);
    EXPECT_FLOAT_EQ(force.x, (6.0f / 15.0f) * -100.0f / (100.0f * 100.0f));
    EXPECT_FLOAT_EQ(force.y, 0.0f);
    // Blocked (bit 7, weight bits 0) pushes like weight 15 from the other side.
    map->setCellState(1, 1, eNPCMap::BLOCKED);
    map->getFF(force, ePoint3(250, 150, 0), 1, false);
    EXPECT_FLOAT_EQ(force.x, (15.0f - 6.0f) / 15.0f * 100.0f / 10000.0f);
    EXPECT_FALSE(map->isCellFree(ePoint3(150, 150, 0)));
    EXPECT_TRUE(map->isCellFree(ePoint3(50, 50, 0)));
    // Outside the map: zero.
    map->getFF(force, ePoint3(-10, 150, 0), 1, true);
    EXPECT_FLOAT_EQ(force.length(), 0.0f);
    // An obstacle the point stands inside pushes with divisor 0.1.
    map->addObstacle(240, 150, 0, 20);
    EXPECT_TRUE(map->isInsideObstacle(250, 150, 0));
    map->getFF(force, ePoint3(250, 150, 0), 0, true);
    EXPECT_FLOAT_EQ(force.x, 10.0f / 0.1f);
    map->removeObstacle(240.5f, 150, 0);
    EXPECT_EQ(fatalMessage([&] { map->removeObstacle(240, 150, 0); }), "Cannot remove obstacle !!");
}

// The 5 x 4 grid with a wall of weight 9 down column 2 except a gap in row 3, and raised ground
// (height 20: z 40) in cell (4, 0).
TEST_F(NpcMapTest, CorridorsAndHeightsAlongTheGrid) {
    for (int r = 0; r < 3; ++r)
        map->setCellState(2, r, 9);
    map->setCellHeight(4, 0, 20);
    struct Case {
        ePoint3 from, to;
        int maxValue, width;
        bool clear;
    };
    const Case cases[] = {
        // Along row 0 up to the wall, then into it: blocked by 9 unless 9 is allowed.
        {ePoint3(50, 50, 0), ePoint3(150, 50, 0), 9, 1, true},
        {ePoint3(50, 50, 0), ePoint3(450, 50, 0), 9, 1, false},
        {ePoint3(50, 50, 0), ePoint3(450, 50, 0), 10, 1, true},
        // Through the gap in row 3; two cells wide the corridor leaves the grid at the top.
        {ePoint3(50, 350, 0), ePoint3(450, 350, 0), 9, 1, true},
        {ePoint3(50, 350, 0), ePoint3(450, 350, 0), 9, 2, false},
        // A corner square that leaves the grid, and an end outside the box.
        {ePoint3(20, 350, 0), ePoint3(150, 350, 0), 9, 1, false},
        {ePoint3(50, 350, 0), ePoint3(550, 350, 0), 9, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map->isCorridorClear(c.from, c.to, c.maxValue, c.width), c.clear)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y << " " << c.maxValue << " "
            << c.width;
    // Cells by number: (0, 3) to (4, 3) through the gap, (0, 0) to (4, 0) across the wall.
    EXPECT_TRUE(map->isCorridorClearPacked(0 | 3 << 8, 4 | 3 << 8, 9, 1));
    EXPECT_FALSE(map->isCorridorClearPacked(0, 4, 9, 1));
    // Heights: a line at z 30 passes the ground at 0 but not the raised cell; at z 45 it passes.
    EXPECT_TRUE(map->isAboveGround(ePoint3(350, 350, 30), ePoint3(450, 350, 30), 10, 1));
    EXPECT_FALSE(map->isAboveGround(ePoint3(350, 150, 30), ePoint3(450, 50, 30), 10, 1));
    EXPECT_TRUE(map->isAboveGround(ePoint3(350, 150, 45), ePoint3(450, 50, 45), 10, 1));
    ASSERT_NE(map->getCell(ePoint3(250, 50, 0)), nullptr);
    EXPECT_EQ(map->getCell(ePoint3(250, 50, 0))[0], 9);
    EXPECT_EQ(map->getCell(ePoint3(-1, 50, 0)), nullptr);
}

TEST_F(NpcMapTest, ActorsCloserThan128RepelWithDivisorPointOne) {
    eRef<eTransform> a = actorAt("a", ePoint3(100, 100, 0));
    eRef<eTransform> b = actorAt("b", ePoint3(150, 100, 0));
    eRef<eTransform> c = actorAt("c", ePoint3(100, 300, 0));
    map->registerActor(b.get());
    map->registerActor(c.get());
    ePoint3 force;
    map->separation(force, a.get(), nullptr, 2.0f);
    // b: 50 away, under 128: (-50, 0) / 0.1; c: 200 away: (0, -200) / (40000 - 16384).
    EXPECT_FLOAT_EQ(force.x, 2.0f * -50.0f / 0.1f);
    EXPECT_NEAR(force.y, 2.0f * -200.0f / (40000.0f - 16384.0f), 1e-6);
    EXPECT_EQ(fatalMessage([&] { map->registerActor(b.get()); }),
              "Cannot register actor b. Actor already registered on map crowd");
    map->unregisterActor(b.get());
    EXPECT_EQ(fatalMessage([&] { map->unregisterActor(b.get()); }),
              "Cannot unregister actor b. Actor not found on map crowd");
    map->restoreInitialState(nullptr);
    map->separation(force, a.get(), nullptr, 1.0f);
    EXPECT_FLOAT_EQ(force.length(), 0.0f);
}

TEST_F(NpcMapTest, NaviPointsGoFirstAndAreCounted) {
    map->attachChild(new eTransform(eString("other")));
    eNaviPoint* point = new eNaviPoint;
    point->setName(eString("gate"));
    map->attachChild(point);
    EXPECT_EQ(map->child(0), point);
    EXPECT_EQ(map->getNaviPointCount(), 1);
    EXPECT_EQ(map->findNaviPoint(eString("gate")), point);
    EXPECT_EQ(map->findNaviPoint(eString("other")), nullptr);
    map->detachChild(point);
    EXPECT_EQ(map->getNaviPointCount(), 0);
}

TEST_F(NpcMapTest, DumpWritesRowsColumnsAndValuesByColumn) {
    map->setCellState(1, 0, 3);
    map->setCellState(4, 3, eNPCMap::BLOCKED | 2);
    map->setCellState(2, 2, 0x30 | 7);
    TemporaryFolder folder;
    const std::string path = (folder.path() / "map.dump").string();
    ASSERT_TRUE(map->dumpToFile(path.c_str()));
    EXPECT_TRUE(matchesGolden("golden/npc_map.dump", readWholeFile(path)));
}

TEST_F(NpcMapTest, ArchiveRoundTripKeepsGridAndGroupManager) {
    map->setCellState(2, 3, eNPCMap::BLOCKED);
    map->setCellHeight(2, 3, -7);
    map->setGoalPoint(1, 2, 3);
    map->groupManager().setSemaphore(eString("door"), 1);
    map->attachChild(new eNaviPoint);
    eRef<eNPCMap> read = roundTrip(map.get(), 177);
    EXPECT_EQ(read->cols(), 5);
    EXPECT_EQ(read->rows(), 4);
    EXPECT_EQ(read->cellValue(2, 3), 15);
    EXPECT_FLOAT_EQ(read->cellCentre(2, 3).z, -14.0f);
    EXPECT_EQ(read->getNaviPointCount(), 1);
    EXPECT_EQ(map->groupManager().getSemaphore(eString("door")), 1);
    EXPECT_EQ(fatalMessage([&] { map->groupManager().getSemaphore(eString("window")); }),
              "Try to get semaphore window state, but semaphore is not defined !");
}

// The grid's debug quads: each covers its cell, with the four corners at the heights of the cell
// and of its right, lower and lower-right neighbours, raised by 8; the colour follows the cell's
// value, the checkerboard and the class; a block of class-5 corners is left out.
TEST_F(NpcMapTest, DebugQuadsShadeEachCellAndSkipClassFiveBlocks) {
    map->setCellHeight(1, 0, 10);
    map->setCellHeight(1, 1, -5);
    map->setCellState(1, 0, 6);
    map->setCellState(2, 1, eNPCMap::BLOCKED);
    map->setCellState(0, 1, 3 << 4);
    map->setCellState(1, 1, 4 << 4 | 15);
    for (int c = 2; c <= 3; ++c)
        for (int r = 2; r <= 3; ++r)
            map->setCellState(c, r, 5 << 4);
    const std::vector<eNPCMap::DebugQuad> quads = map->debugQuads();
    // 4 x 3 cells have all four corners; the class-5 block at (2, 2) is left out.
    ASSERT_EQ(quads.size(), 11u);
    auto quadAt = [&](float x, float y) -> const eNPCMap::DebugQuad* {
        for (const eNPCMap::DebugQuad& q : quads)
            if (q.corners[0].x == x && q.corners[0].y == y)
                return &q;
        return nullptr;
    };
    EXPECT_EQ(quadAt(200, 200), nullptr) << "class-5 block";
    ASSERT_NE(quadAt(100, 200), nullptr) << "only its right corners have class 5";
    ASSERT_NE(quadAt(300, 200), nullptr) << "its right corners are free";

    struct Case {
        int col, row;
        ePoint4 colour;
    };
    const float dark = 0.95f;
    const Case cases[] = {
        {0, 0, ePoint4(0.5f, 0.5f, 0.5f, 1)},                              // free, light square
        {1, 0, ePoint4(0.3f * dark, 0.3f * dark, 0.3f * dark, 1)},         // weight 6, dark square
        {2, 1, ePoint4(0, 0, 0, 1)},                                       // blocked
        {0, 1, ePoint4(0.5f * dark + 0.35f, 0.5f * dark, 0.5f * dark, 1)}, // class 3, red
        {1, 1, ePoint4(0, 0, 0.35f, 1)},                                   // class 4, weight 15
        {1, 2, ePoint4(0.5f * dark, 0.5f * dark, 0.5f * dark, 1)},         // beside the class-5 block
    };
    for (const Case& c : cases) {
        const eNPCMap::DebugQuad* q = quadAt(100.0f * float(c.col), 100.0f * float(c.row));
        ASSERT_NE(q, nullptr) << c.col << "," << c.row;
        EXPECT_NEAR(q->colour.x, c.colour.x, 1e-6f) << c.col << "," << c.row;
        EXPECT_NEAR(q->colour.y, c.colour.y, 1e-6f) << c.col << "," << c.row;
        EXPECT_NEAR(q->colour.z, c.colour.z, 1e-6f) << c.col << "," << c.row;
        EXPECT_EQ(q->colour.w, 1.0f);
    }
    // Corners: the cell's own square, each at its cell's ground plus 8.
    const eNPCMap::DebugQuad* q = quadAt(0, 0);
    const ePoint3 expected[4] = {{0, 0, 8}, {100, 0, 28}, {100, 100, -2}, {0, 100, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q->corners[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(q->corners[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(q->corners[i].z, expected[i].z) << i;
    }

    // Drawn only while '?' is toggled, as triangle lists holding every quad.
    clearDebugKeyCounts();
    eRecordingDraw context;
    map->debugDraw(context);
    EXPECT_EQ(context.text().find("triangles"), std::string::npos) << context.text();
    countDebugKey('?');
    map->debugDraw(context);
    int vertices = 0;
    for (const std::string& entry : context.entries()) {
        int n = 0;
        if (std::sscanf(entry.c_str(), "triangles of %d vertices", &n) == 1)
            vertices += n;
    }
    EXPECT_EQ(vertices, 11 * 6) << context.text();
    clearDebugKeyCounts();
}

// Without the script runtime's link no node is an actor of any script and there is no hero.
TEST_F(NpcMapTest, WithoutTheRuntimeLinkActorQueriesFindNothing) {
    eRef<eTransform> a = actorAt("a", ePoint3(100, 100, 0));
    eRef<eTransform> b = actorAt("b", ePoint3(110, 100, 0));
    map->registerActor(b.get());
    EXPECT_EQ(map->findActor(a.get(), eString("Npc"), 1000, 1000, false), nullptr);
    EXPECT_FALSE(map->hasVisibleActor());
    map->groupManager().addActor(b.get());
    EXPECT_FALSE(map->groupManager().anyActorInState(eString("Idle")));
    ScopedEnvironment logged("QUILL_LOG", std::string("stderr"));
    bool near = true;
    EXPECT_EQ(stderrOf([&] { near = map->isHeroNear(); }), " No actr ");
    EXPECT_FALSE(near);
}

} // namespace
