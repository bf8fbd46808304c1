/*
 * Makes small rooms out of triangles in memory and checks the cells, portals and messages that
 * buildVis3_buildGraph produces from them. A MeshBuilder gathers points and indices, attach()
 * hangs them in the scene as a named mesh, and the fixture's build() runs the graph builder and
 * keeps what it prints. The scene is the state shared between a test and the graph builder, so it
 * must be current before the build. Tests that expect a fatal report call the graph builder
 * directly and compare the report's text.
 */
#include "engine/build/vis_graph_build.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Triangles gathered face by face, vertices shared by position.
struct MeshBuilder {
    std::vector<ePoint3> points;
    std::vector<int> indices;

    // Returns the index of an equal point already stored, else appends p. Faces added by separate
    // calls thus get the same index at a common corner, which lets their triangles share an edge.
    // The search is linear.
    int vertex(const ePoint3& p) {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i] == p)
                return int(i);
        points.push_back(p);
        return int(points.size() - 1);
    }
    void triangle(const ePoint3& a, const ePoint3& b, const ePoint3& c) {
        // A braced list is evaluated from left to right, so new corners are numbered in the order
        // a, b, c. vertex() changes only points, which keeps indices.end() valid meanwhile.
        indices.insert(indices.end(), {vertex(a), vertex(b), vertex(c)});
    }
    void quad(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A face whose outline (n corners) surrounds a hole of n corners (each the matching outer corner
    // moved towards the face's centre).
    void frame(const std::vector<ePoint3>& outer, const std::vector<ePoint3>& inner) {
        const std::size_t n = outer.size();
        // Each outer edge and its matching inner edge make a strip of two triangles, so four
        // corners give eight. The modulo closes the ring: with n = 4, k = 3 joins corner 3 to
        // corner 0. inner must hold at least n corners.
        for (std::size_t k = 0; k < n; ++k) {
            triangle(outer[k], outer[(k + 1) % n], inner[(k + 1) % n]);
            triangle(outer[k], inner[(k + 1) % n], inner[k]);
        }
    }
    // The box [x0, x1] x [0, 100] x [0, 100]; the wall at x = x1 with a square hole when asked.
    void box(float x0, float x1, bool holeAtX1, bool wallAtX1 = true) {
        const float y0 = 0, y1 = 100, z0 = 0, z1 = 100;
        auto p = [](float x, float y, float z) { return ePoint3(x, y, z); };
        quad(p(x0, y0, z0), p(x0, y1, z0), p(x0, y1, z1), p(x0, y0, z1));
        quad(p(x0, y0, z0), p(x1, y0, z0), p(x1, y1, z0), p(x0, y1, z0));
        quad(p(x0, y0, z1), p(x0, y1, z1), p(x1, y1, z1), p(x1, y0, z1));
        quad(p(x0, y0, z0), p(x0, y0, z1), p(x1, y0, z1), p(x1, y0, z0));
        quad(p(x0, y1, z0), p(x1, y1, z0), p(x1, y1, z1), p(x0, y1, z1));
        // Without this wall the caller has to close the box itself, and holeAtX1 has no effect.
        if (!wallAtX1)
            return;
        if (holeAtX1)
            frame({p(x1, y0, z0), p(x1, y1, z0), p(x1, y1, z1), p(x1, y0, z1)},
                  {p(x1, 25, 25), p(x1, 75, 25), p(x1, 75, 75), p(x1, 25, 75)});
        else
            quad(p(x1, y0, z0), p(x1, y1, z0), p(x1, y1, z1), p(x1, y0, z1));
    }

    // The name decides how the graph builder uses the mesh: "visibility" supplies the walls of the
    // cells, while the ant and exclude meshes only separate portals.
    eTriMesh* attach(eGroup* parent, const char* name) const {
        auto* mesh = new eTriMesh(eString(name), parent, nullptr, 0, 0, 0, 1, 1, 1);
        mesh->geoSet = indexedPositions(points, indices);
        return mesh;
    }
};

class VisGraphBuildTest : public SceneTest {
protected:
    // buildVis3_buildGraph takes no scene, so the new one is made current. Tests that build
    // several times call SetUp() again, to start without the cells and portals of the last build.
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene();
        eScene::setCurrent(scene);
    }

    bool build() {
        bool answer = false;
        said = stdoutOf([&] { answer = buildVis3_buildGraph(); });
        return answer;
    }

    eRef<eScene> scene;
    std::string said;
};

TEST_F(VisGraphBuildTest, WithoutAVisibilityMeshTheOthersAreConsumedAndNothingIsBuilt) {
    MeshBuilder ant;
    ant.quad({0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0});
    ant.attach(scene, "Visibility.ant");
    // The answer is false, yet the mesh has left the scene, and its capital V shows that names are
    // matched without regard to case.
    EXPECT_FALSE(build());
    EXPECT_EQ(scene->childCount(), 0);
    EXPECT_EQ(scene->visCells.count(), 0);
}

TEST_F(VisGraphBuildTest, AHoleIntoNowhereMakesACellButNoPortal) {
    MeshBuilder walls;
    walls.box(0, 100, true);
    walls.attach(scene, "visibility");
    ASSERT_TRUE(build());
    EXPECT_EQ(scene->visCells.count(), 1);
    // The hole's outline is found, so the printed text counts 1 portal, but it has a cell on one
    // side only and is not stored.
    EXPECT_EQ(scene->visPortals.count(), 0) << "the outside gives no cell";
    EXPECT_EQ(scene->badPortalOutlines.count(), 0);
    EXPECT_TRUE(contains(said, "buildVis3: cell-portal-graph: 1 cells, 1 portals (")) << said;
    ASSERT_EQ(scene->visCells[0].volumes.count(), 1);
    // One plane for each side of the box: the frame's eight triangles lie in one plane, which
    // counts once.
    EXPECT_EQ(scene->visCells[0].volumes[0].planes.count(), 6);
    EXPECT_TRUE(scene->visCells[0].contains(ePoint3(50, 50, 50)));
    EXPECT_FALSE(scene->visCells[0].contains(ePoint3(150, 50, 50)));
    EXPECT_LT(scene->nonConvexSphere.radius, 0.0f);
    EXPECT_EQ(scene->childCount(), 0) << "the mesh leaves the scene";
}

TEST_F(VisGraphBuildTest, TwoRoomsThroughAHoleAreTwoCellsAndAPortal) {
    MeshBuilder walls;
    walls.box(0, 100, true);
    walls.box(100, 200, false, false);
    walls.quad({200, 0, 0}, {200, 100, 0}, {200, 100, 100}, {200, 0, 100});
    walls.attach(scene, "visibility");
    ASSERT_TRUE(build()) << said;
    ASSERT_EQ(scene->visCells.count(), 2) << said;
    ASSERT_EQ(scene->visPortals.count(), 1) << said;
    const eVisPortal& portal = scene->visPortals[0];
    EXPECT_NE(portal.cellA, portal.cellB);
    EXPECT_EQ(portal.centre(), ePoint3(100, 50, 50));
    std::uint32_t left = cellMaskOfPoint(scene->visCells, ePoint3(50, 50, 50));
    std::uint32_t right = cellMaskOfPoint(scene->visCells, ePoint3(150, 50, 50));
    // Together the masks hold the bits of both cells. The test does not fix which room is numbered
    // first, so it asks only that the two masks differ.
    EXPECT_EQ(left | right, 3u);
    EXPECT_NE(left, right);
    for (const eVisCell& cell : scene->visCells) {
        ASSERT_EQ(cell.portals.count(), 1);
        EXPECT_EQ(cell.portals[0], 0);
    }
}

// Three rooms in a row along x, joined through holes at x = 100 and x = 200.
MeshBuilder threeRooms() {
    MeshBuilder walls;
    walls.box(0, 100, true);
    walls.box(100, 200, true, true);
    walls.box(200, 300, false, false);
    walls.quad({300, 0, 0}, {300, 100, 0}, {300, 100, 100}, {300, 0, 100});
    return walls;
}

TEST_F(VisGraphBuildTest, AntWallsAndExcludeTrianglesSeparatePortals) {
    struct Case {
        const char* what;
        bool ant;
        bool exclude;
        bool separated;
    };
    const Case cases[] = {
        {"free sight", false, false, false},
        {"an ant wall between the portals", true, false, true},
        {"an exclude triangle from one portal to the other", false, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        threeRooms().attach(scene, "visibility");
        if (c.ant) {
            MeshBuilder ant;
            // The wall stands midway between the holes and reaches 50 beyond the room on each
            // side, so it crosses the whole middle room.
            ant.quad({150, -50, -50}, {150, 150, -50}, {150, 150, 150}, {150, -50, 150});
            ant.attach(scene, "visibility.ant");
        }
        if (c.exclude) {
            MeshBuilder exclude;
            // The first two corners are the centres of the two holes and the third lies inside the
            // second hole, so the triangle spans the middle room.
            exclude.triangle({100, 50, 50}, {200, 50, 50}, {200, 60, 60});
            exclude.attach(scene, "visibility.exclude");
        }
        ASSERT_TRUE(build()) << c.what;
        ASSERT_EQ(scene->visPortals.count(), 2) << c.what << said;
        // Bit i stands for portal i: portal 0 holds 0b10 and portal 1 holds 0b01, so a separated
        // pair is recorded in both portals.
        EXPECT_EQ(scene->visPortals[0].exclusionSet, c.separated ? 0b10u : 0u) << c.what;
        EXPECT_EQ(scene->visPortals[1].exclusionSet, c.separated ? 0b01u : 0u) << c.what;
        // The ant quad has two triangles of 3 points each, and four outer edges of 2 points each;
        // its diagonal would have raised the 8 edge points to 10.
        EXPECT_EQ(scene->antTrianglePoints.count(), c.ant ? 6 : 0) << c.what;
        EXPECT_EQ(scene->antEdgePoints.count(), c.ant ? 8 : 0)
            << c.what << ": the hidden diagonal is left out";
        EXPECT_EQ(scene->childCount(), 0) << c.what;
    }
}

TEST_F(VisGraphBuildTest, AnLShapedRoomIsOneNonConvexCell) {
    // The square 0..200 without its quarter beyond (100, 100), 100 high.
    const ePoint3 floorCorners[6] = {{0, 0, 0},     {200, 0, 0},   {200, 100, 0},
                                     {100, 100, 0}, {100, 200, 0}, {0, 200, 0}};
    MeshBuilder walls;
    auto up = [](const ePoint3& p) { return ePoint3(p.x, p.y, 100); };
    // Corner 3, at (100, 100), is the one that points inwards. Cutting from corner 0 to corner 3
    // gives two convex quads that stay inside the L.
    walls.quad(floorCorners[0], floorCorners[3], floorCorners[2], floorCorners[1]);
    walls.quad(floorCorners[0], floorCorners[5], floorCorners[4], floorCorners[3]);
    walls.quad(up(floorCorners[0]), up(floorCorners[1]), up(floorCorners[2]), up(floorCorners[3]));
    walls.quad(up(floorCorners[0]), up(floorCorners[3]), up(floorCorners[4]), up(floorCorners[5]));
    for (int k = 0; k < 6; ++k) {
        const ePoint3& a = floorCorners[k];
        const ePoint3& b = floorCorners[(k + 1) % 6];
        walls.quad(a, b, up(b), up(a));
    }
    walls.attach(scene, "visibility");
    // An ASSERT inside a lambda leaves only the lambda, so the test still reaches the checks below
    // when the build fails.
    std::string warned = stderrOf([&] { ASSERT_TRUE(build()); });
    ASSERT_EQ(scene->visCells.count(), 1) << said;
    EXPECT_TRUE(contains(warned, "NON-CONVEX CELL.")) << warned;
    EXPECT_TRUE(contains(warned, "napotkał 1 celkę/celki")) << warned;
    const eSphere& sphere = scene->nonConvexSphere;
    ASSERT_GT(sphere.radius, 0.0f);
    EXPECT_GT(sphere.centre.x, 0.0f);
    EXPECT_LT(sphere.centre.x, 200.0f);
    EXPECT_NEAR(sphere.centre.z, 50.0f, 1e-3) << "between the floor's and the ceiling's centroids";
    // The floor's centroid lies 50 below the centre: the sphere is at least that far times pi/2.
    EXPECT_GE(sphere.radius, 1.5707964f * 50.0f - 1e-3f);
    int marked = 0;
    for (const eVisDebugSegment& segment : scene->debugSegments)
        marked += segment.color[3] == 5.0f;
    EXPECT_GT(marked, 0) << "the cell's edges are drawn";
}

TEST_F(VisGraphBuildTest, HolesThatAreNotQuadrilateralsAreReportedNotKept) {
    // A pentagon's walk is cut after five corners, which leaves one of its edges to start another.
    struct Case {
        const char* what;
        int corners;
        int outlines;
    };
    // The frame has two open borders, the outer one and the hole. As triangles they give one
    // outline each, 2 together; as pentagons two each, 4 together.
    for (const Case& c : {Case{"triangular", 3, 2}, Case{"pentagonal", 5, 4}}) {
        SetUp();
        std::vector<ePoint3> outer, inner;
        // The corners lie evenly on circles of radius 200 and 60, rounded to whole units: for the
        // triangle, k = 1 gives (-100, 173) outside and (-30, 52) inside.
        for (int k = 0; k < c.corners; ++k) {
            float angle = 6.2831853f * float(k) / float(c.corners);
            outer.push_back(ePoint3(std::round(200 * std::cos(angle)), std::round(200 * std::sin(angle)), 0));
            inner.push_back(ePoint3(std::round(60 * std::cos(angle)), std::round(60 * std::sin(angle)), 0));
        }
        MeshBuilder frame;
        frame.frame(outer, inner);
        frame.attach(scene, "visibility");
        std::string warned = stderrOf([&] { ASSERT_TRUE(build()) << c.what; });
        // The frame's outer border gives outlines as well.
        EXPECT_EQ(scene->badPortalOutlines.count(), c.outlines) << c.what;
        EXPECT_TRUE(contains(warned, "PORTAL EXTRACTION ERRORS.")) << c.what << warned;
        EXPECT_TRUE(contains(warned, "napotkał " + std::to_string(c.outlines) + " portal/portale")) << c.what;
        if (c.corners == 3) {
            ASSERT_GE(scene->badPortalOutlines.count(), 1);
            EXPECT_EQ(scene->badPortalOutlines[0].count(), 3) << "a closed outline of three";
        }
        EXPECT_EQ(scene->visPortals.count(), 0) << c.what;
    }
}

TEST_F(VisGraphBuildTest, MoreCellsThanTheRecordsHoldIsFatal) {
    // The boxes are closed, 100 wide and 100 apart, so they share no vertices and each becomes a
    // cell of its own: 32, one more than the limit.
    MeshBuilder walls;
    for (int i = 0; i < 32; ++i)
        walls.box(float(i) * 200, float(i) * 200 + 100, false);
    walls.attach(scene, "visibility");
    std::string message;
    stdoutOf([&] { message = fatalMessage([&] { buildVis3_buildGraph(); }); });
    EXPECT_EQ(message,
              "Nie można zbudować listy widoczności,\nponieważ scena jest podzielona aż na 32 STREF.\n"
              "Dopuszczalne maksimum to 31 STREF.");
    EXPECT_EQ(scene->visCells.count(), 0) << "nothing half stored";
}

// Two long rooms side by side, joined through a row of doorways: one square hole in each 100-unit
// stretch of the wall between them. Every face is cut at the same stretches, so no vertex lies on
// another face's edge.
MeshBuilder twoRoomsThrough(int doorways) {
    MeshBuilder walls;
    auto p = [](float x, float y, float z) { return ePoint3(x, y, z); };
    const float length = 100.0f * float(doorways);
    for (int k = 0; k < doorways; ++k) {
        // Stretch k = 1 runs from y = 100 to y = 200 and its hole from 125 to 175. Neighbouring
        // frames share the two corners where they meet at y1.
        const float y0 = 100.0f * float(k), y1 = y0 + 100.0f;
        for (float x0 : {0.0f, 100.0f}) {
            const float x1 = x0 + 100.0f;
            walls.quad(p(x0, y0, 0), p(x0, y1, 0), p(x1, y1, 0), p(x1, y0, 0));
            walls.quad(p(x0, y0, 100), p(x1, y0, 100), p(x1, y1, 100), p(x0, y1, 100));
        }
        walls.quad(p(0, y0, 0), p(0, y0, 100), p(0, y1, 100), p(0, y1, 0));
        walls.quad(p(200, y0, 0), p(200, y1, 0), p(200, y1, 100), p(200, y0, 100));
        walls.frame({p(100, y0, 0), p(100, y1, 0), p(100, y1, 100), p(100, y0, 100)},
                    {p(100, y0 + 25, 25), p(100, y1 - 25, 25), p(100, y1 - 25, 75), p(100, y0 + 25, 75)});
    }
    for (float x0 : {0.0f, 100.0f})
        for (float y : {0.0f, length})
            walls.quad(p(x0, y, 0), p(x0 + 100, y, 0), p(x0 + 100, y, 100), p(x0, y, 100));
    return walls;
}

TEST_F(VisGraphBuildTest, MorePortalsThanTheRecordsHoldIsFatal) {
    // 64 doorways reach the limit exactly and 65 pass it by one, so both sides of the comparison
    // are covered.
    twoRoomsThrough(64).attach(scene, "visibility");
    ASSERT_TRUE(build()) << said;
    EXPECT_EQ(scene->visCells.count(), 2) << said;
    EXPECT_EQ(scene->visPortals.count(), 64) << "the most the records hold";

    // The first scene already holds 2 cells and 64 portals, so the empty lists expected below need
    // a new one.
    SetUp();
    twoRoomsThrough(65).attach(scene, "visibility");
    std::string message;
    stdoutOf([&] { message = fatalMessage([&] { buildVis3_buildGraph(); }); });
    EXPECT_EQ(message, "Nie można zbudować listy widoczności,\nponieważ scena używa aż 65 PORTALI.\n"
                       "Dopuszczalne maksimum to 64 PORTALI.");
    EXPECT_EQ(scene->visCells.count(), 0) << "nothing half stored";
    EXPECT_EQ(scene->visPortals.count(), 0);
}

} // namespace
