/*
 * Feeds small indexed meshes to eVisMesh and checks the edges, vertices and triangles it records,
 * along with the repairs made on the way. visibilityMesh() makes the input, build() turns it into
 * incidence records, and classifyEdges() then names each edge by the triangles that meet on it.
 * The helpers pointOnSegment and removeDegenerates are also tested alone. Meshes that exceed the
 * fixed limits must end in a fatal report, whose full text is compared.
 */
#include "engine/build/vis_mesh.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using VisMeshTest = SceneTest;

eRef<eTriMesh> visibilityMesh(const std::vector<ePoint3>& points, const std::vector<int>& indices) {
    eRef<eTriMesh> mesh(new eTriMesh(eString("visibility"), nullptr, nullptr, 0, 0, 0, 1, 1, 1));
    mesh->geoSet = indexedPositions(points, indices);
    return mesh;
}

// How many edges of each type the built and classified mesh has.
std::map<std::string, int> edgeTypes(eVisMesh& vis) {
    // Classification relies on the records made by build(), so that has to run first. Types that
    // do not occur are missing from the map, so comparing whole maps also rules out unexpected
    // types.
    vis.classifyEdges();
    std::map<std::string, int> types;
    for (const eVisEdge& edge : vis.edges)
        ++types[visEdgeTypeName(edge.type)];
    return types;
}

std::map<std::string, int> built(const std::vector<ePoint3>& points, const std::vector<int>& indices) {
    eRef<eTriMesh> mesh = visibilityMesh(points, indices);
    eVisMesh vis;
    stdoutOf([&] { vis.build(mesh); });
    return edgeTypes(vis);
}

TEST_F(VisMeshTest, EdgesAreClassifiedByTheirTriangles) {
    // The shared edge runs from (0, 0, 0) to (0, 100, 0).
    const ePoint3 a(0, 0, 0), b(0, 100, 0), flat(100, 50, 0), otherSide(-100, 50, 0), up(0, 50, 100),
        down(0, 50, -100);
    struct Case {
        const char* what;
        std::vector<ePoint3> points;
        std::vector<int> indices;
        std::map<std::string, int> expected;
    };
    // Two triangles sharing an edge have 6 - 1 = 5 distinct edges, and three on one edge have 9 -
    // 2 = 7. The shared edge is HIDDEN when both triangles lie in one plane, whichever way they
    // are wound, and CORNER when they meet at an angle.
    const Case cases[] = {
        {"one plane", {a, b, flat, otherSide}, {0, 1, 2, 1, 0, 3}, {{"HIDDEN", 1}, {"OPEN", 4}}},
        {"opposite windings", {a, b, flat, otherSide}, {0, 1, 2, 0, 1, 3}, {{"HIDDEN", 1}, {"OPEN", 4}}},
        {"folded", {a, b, flat, up}, {0, 1, 2, 1, 0, 3}, {{"CORNER", 1}, {"OPEN", 4}}},
        {"three on one edge",
         {a, b, flat, up, down},
         {0, 1, 2, 1, 0, 3, 0, 1, 4},
         {{"MULTI", 1}, {"OPEN", 6}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(built(c.points, c.indices), c.expected) << c.what;
}

// A cube of side 200 around the origin, two triangles a face.
std::vector<ePoint3> cubeCorners() {
    std::vector<ePoint3> corners;
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (100, -100, 100).
    for (int i = 0; i < 8; ++i)
        corners.push_back(
            ePoint3(i & 1 ? 100.0f : -100.0f, i & 2 ? 100.0f : -100.0f, i & 4 ? 100.0f : -100.0f));
    return corners;
}
std::vector<int> cubeFaces(int skipFace) {
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<int> indices;
    for (int f = 0; f < 6; ++f) {
        if (f == skipFace)
            continue;
        const int* q = faces[f];
        indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return indices;
}

TEST_F(VisMeshTest, AClosedCubeHasNoOpenEdgesUntilAFaceIsCut) {
    EXPECT_EQ(built(cubeCorners(), cubeFaces(-1)),
              (std::map<std::string, int>{{"CORNER", 12}, {"HIDDEN", 6}}));
    // Cutting a face removes its diagonal, leaving 5 hidden edges, and leaves its four sides with
    // one triangle each, so 12 corners become 8 and 4 edges open.
    EXPECT_EQ(built(cubeCorners(), cubeFaces(0)),
              (std::map<std::string, int>{{"CORNER", 8}, {"HIDDEN", 5}, {"OPEN", 4}}));
}

TEST_F(VisMeshTest, IncidenceRecordsFollowDiscoveryOrder) {
    eRef<eTriMesh> mesh = visibilityMesh(cubeCorners(), cubeFaces(-1));
    eVisMesh vis;
    stdoutOf([&] { vis.build(mesh); });
    ASSERT_EQ(vis.triangles.size(), 12u);
    // Twelve triangles have 36 sides, and each edge is shared by two of them: 18 edges.
    ASSERT_EQ(vis.edges.size(), 18u);
    // The first triangle (0, 1, 3) finds edges 0-1, 1-3 and 0-3 first.
    EXPECT_EQ(vis.edges[0].low, 0);
    EXPECT_EQ(vis.edges[0].high, 1);
    EXPECT_EQ(vis.edges[1].low, 1);
    EXPECT_EQ(vis.edges[1].high, 3);
    EXPECT_EQ(vis.edges[2].low, 0);
    EXPECT_EQ(vis.edges[2].high, 3);
    EXPECT_EQ(vis.triangles[0].edges[2], 2);
    for (const eVisEdge& edge : vis.edges)
        EXPECT_EQ(edge.triangleCount, 2);
    for (const eVisVertex& vertex : vis.vertices)
        EXPECT_GE(vertex.edgeCount, 3);
    EXPECT_EQ(vis.vertices[0].edges[0], 0) << "lists in edge order";
}

TEST_F(VisMeshTest, PointOnSegmentNeedsRealDistancesAndAShortDetour) {
    struct Case {
        const char* what;
        ePoint3 b;
        bool on;
    };
    const ePoint3 a(0, 0, 0), c(100, 0, 0);
    // The distance to an end must exceed the tolerance of 1.0, so exactly 1.0 fails. The way
    // through the point must also be hardly longer than the segment: 8 off the middle makes it
    // about 101.3 instead of 100, while 0.5 off adds only 0.005.
    const Case cases[] = {
        {"0.5 off the middle", ePoint3(50, 0.5f, 0), true},
        {"exactly 1.0 from an end", ePoint3(1, 0, 0), false},
        {"just beyond 1.0 from an end", ePoint3(1.01f, 0, 0), true},
        {"too far off the line", ePoint3(50, 8, 0), false},
        {"beyond the end", ePoint3(120, 0, 0), false},
    };
    for (const Case& t : cases) {
        // Starts outside 0..1, so a fraction that was not written would fail the check below.
        float fraction = -1;
        bool on = false;
        stdoutOf([&] { on = pointOnSegment(a, t.b, c, 1.0f, fraction); });
        EXPECT_EQ(on, t.on) << t.what;
        if (t.on) {
            EXPECT_NEAR(fraction, t.b.x / 100.0f, 1e-3) << t.what;
        }
    }
}

TEST_F(VisMeshTest, TJunctionsAreSplitAndWelded) {
    // Below the edge (0,0)-(100,0) one triangle; above it two, meeting at a vertex 0.5 off its middle.
    eRef<eTriMesh> mesh =
        visibilityMesh({{0, 0, 0}, {100, 0, 0}, {50, -100, 0}, {50, 0.5f, 0}, {0, 100, 0}, {100, 100, 0}},
                       {0, 2, 1, 0, 3, 4, 3, 1, 5, 3, 5, 4});
    eVisMesh vis;
    stdoutOf([&] { vis.build(mesh); });
    // Vertex 3 lies near the middle of the lower triangle's edge 0-1. Splitting there makes 4
    // triangles into 5 and adds a seventh vertex, which welding with vertex 3 takes away again.
    // Both halves of the edge then have a triangle on each side and count as HIDDEN.
    EXPECT_EQ(vis.triangles.size(), 5u) << "the lower triangle split in two";
    EXPECT_EQ(vis.vertices.size(), 6u) << "the T-vertex welded with the split point";
    EXPECT_EQ(edgeTypes(vis), (std::map<std::string, int>{{"HIDDEN", 5}, {"OPEN", 5}}));
    EXPECT_NEAR(vis.position(3).y, 0.0f, 1e-4) << "moved onto the edge";
}

TEST_F(VisMeshTest, SliversGoAndTheReplacementIsExaminedNext) {
    const std::vector<ePoint3> points = {{0, 0, 0}, {50, 0.5f, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}};
    // The first and last triangles are slivers: the last moves into the first place and goes too.
    eRef<eTriMesh> mesh = visibilityMesh(points, {0, 1, 2, 3, 0, 2, 2, 1, 0});
    int removed = 0;
    // Had the loop moved on after filling the first place, the triangle (2, 1, 0) would have
    // stayed and the count would be 1.
    stdoutOf([&] { removed = removeDegenerates(mesh->getGeoSet(), 1.0f); });
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(valuesOf(mesh->getGeoSet()->indices), (std::vector<int>{3, 0, 2}));
}

TEST_F(VisMeshTest, BrokenMeshesAreFatalNamingTheMesh) {
    // Six triangles on the edge (0,0,0)-(0,100,0).
    std::vector<ePoint3> fanPoints = {{0, 0, 0}, {0, 100, 0}};
    std::vector<int> onOneEdge;
    // Steps of 0.9 radians reach 4.5 at most, less than a full turn, so the six triangles are
    // distinct. Six is one above the limit of 5.
    for (int i = 0; i < 6; ++i) {
        float angle = float(i) * 0.9f;
        fanPoints.push_back(ePoint3(100 * std::cos(angle), 50, 100 * std::sin(angle)));
        onOneEdge.insert(onOneEdge.end(), {0, 1, i + 2});
    }
    // 21 spokes around the origin.
    std::vector<ePoint3> starPoints = {{0, 0, 0}};
    std::vector<int> star;
    // Spoke i ends at point i + 1, and from the second spoke on a triangle joins it to the one
    // before. The last angle is 5.6 radians, so the ring stays open and the hub has 21 edges, one
    // above the limit.
    for (int i = 0; i < 21; ++i) {
        float angle = float(i) * 0.28f;
        starPoints.push_back(ePoint3(100 * std::cos(angle), 100 * std::sin(angle), 0));
        if (i > 0)
            star.insert(star.end(), {0, i, i + 1});
    }
    // Repeats one triangle until there are 65536, one too many, while the vertices stay at 3.
    std::vector<int> sameTriangle;
    // Refused before any record is made.
    for (int i = 0; i <= MAX_VIS_MESH_ELEMENTS; ++i)
        sameTriangle.insert(sameTriangle.end(), {0, 1, 2});

    struct Case {
        std::vector<ePoint3> points;
        std::vector<int> indices;
        std::string message;
    };
    const Case cases[] = {
        {fanPoints, onOneEdge,
         "eVisMesh::build(): mesh 'visibility'\nToo many faces connected to single edge.\nPlease increase "
         "E_MAX_VIS_EDGE_INCIDENT_TRIS=5."},
        {starPoints, star,
         "eVisMesh::build(): mesh 'visibility'\nToo many edges connected to single vertex.\nPlease increase "
         "E_MAX_VIS_VERT_INCIDENT_EDGES=20."},
        {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}},
         sameTriangle,
         "eVisMesh::build(): mesh 'visibility'\nToo many vertices (3) or triangles (65536): at most 65535."},
    };
    for (const Case& c : cases) {
        eRef<eTriMesh> mesh = visibilityMesh(c.points, c.indices);
        eVisMesh vis;
        std::string message;
        stdoutOf([&] { message = fatalMessage([&] { vis.build(mesh); }); });
        EXPECT_EQ(message, c.message);
    }
    eRef<eTriMesh> unindexed = visibilityMesh({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {});
    // The index list is removed altogether, not just left empty, so the mesh counts as unindexed.
    unindexed->getGeoSet()->indices = nullptr;
    eVisMesh vis;
    EXPECT_EQ(fatalMessage([&] { vis.build(unindexed); }), "Only indexed meshes are supported.");
}

} // namespace
