/*
 * Checks the visibility cells, portals and graph: the geometry of points and spheres against
 * cells, the bit masks made from cell numbers, and the archive form of it all. The helpers build
 * valid data, which the round trip tests write, read back and write again, expecting equal bytes.
 * The refusal tests damage that data first and look for the reader's fatal message. Limits and
 * index ranges are therefore tested from both sides, at the largest accepted count and one beyond
 * it.
 */
#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/vis_data.h"
#include "engine/scene/core/vis_graph.h"
#include "testing/archive_bytes.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class VisDataTest : public SceneTest {};

// A point belongs to the volume when it lies on or in front of each plane, that is when normal · p
// + distance is not negative.
eConvexVolume volumeOf(std::initializer_list<ePlane> planes) {
    eConvexVolume volume;
    for (const ePlane& plane : planes)
        volume.planes.push(plane);
    return volume;
}

// The box as the intersection of six inner sides.
eVisCell boxCell(const ePoint3& lo, const ePoint3& hi) {
    eVisCell cell;
    // The normals point inwards. For x from 0 to 10 the first two planes give x - 0 >= 0 and 10 -
    // x >= 0, so the walls themselves belong to the box.
    cell.volumes.push(volumeOf({ePlane(ePoint3(1, 0, 0), -lo.x), ePlane(ePoint3(-1, 0, 0), hi.x),
                                ePlane(ePoint3(0, 1, 0), -lo.y), ePlane(ePoint3(0, -1, 0), hi.y),
                                ePlane(ePoint3(0, 0, 1), -lo.z), ePlane(ePoint3(0, 0, -1), hi.z)}));
    return cell;
}

TEST_F(VisDataTest, PointsAndSpheresAgainstCells) {
    eVisCell box = boxCell(ePoint3(0, 0, 0), ePoint3(10, 10, 10));
    eVisCell open;
    // A volume without planes rules nothing out and holds the whole of space, while a cell without
    // volumes holds nothing, however large the sphere.
    open.volumes.push(eConvexVolume());
    eVisCell empty;
    struct Case {
        const char* what;
        const eVisCell& cell;
        ePoint3 p;
        float radius;
        bool contains;
        bool touches;
    } cases[] = {
        {"inside", box, ePoint3(5, 5, 5), 1.0f, true, true},
        {"on a plane", box, ePoint3(10, 5, 5), 0.0f, true, true},
        {"on a corner", box, ePoint3(0, 0, 0), 0.0f, true, true},
        {"exactly r behind a plane", box, ePoint3(12, 5, 5), 2.0f, false, true},
        {"just further", box, ePoint3(12.01f, 5, 5), 2.0f, false, false},
        {"no planes", open, ePoint3(1e6f, -1e6f, 3), 0.0f, true, true},
        {"no volumes", empty, ePoint3(0, 0, 0), 1e6f, false, false},
    };
    // A sphere touches while its centre is no further than the radius behind a plane. At x = 12
    // the wall at 10 gives 10 - 12 = -2, just enough for radius 2; at 12.01 it gives -2.01 and
    // misses.
    for (const Case& c : cases) {
        EXPECT_EQ(c.cell.contains(c.p), c.contains) << c.what;
        EXPECT_EQ(c.cell.touches(c.p, c.radius), c.touches) << c.what;
    }

    // The union of the volumes.
    eVisCell two = boxCell(ePoint3(0, 0, 0), ePoint3(1, 1, 1));
    // The second box leaves a gap from x = 1 to x = 5. The point at 3 lies in that gap and must
    // not count as inside.
    two.volumes.push(boxCell(ePoint3(5, 0, 0), ePoint3(6, 1, 1)).volumes[0]);
    EXPECT_TRUE(two.contains(ePoint3(5.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(two.contains(ePoint3(3, 0.5f, 0.5f)));
}

TEST_F(VisDataTest, MasksAndFirstCells) {
    eArray<eVisCell> cells;
    // Cell i spans x from 10i to 10i + 10, and bit i of a mask stands for it. The point at x = 25
    // is in cell 2, which gives 0b100.
    for (int i = 0; i < 6; ++i)
        cells.push(boxCell(ePoint3(10.0f * i, 0, 0), ePoint3(10.0f * i + 10, 10, 10)));
    EXPECT_EQ(cellMaskOfPoint(cells, ePoint3(25, 5, 5)), 0b100u);
    EXPECT_EQ(cellMaskOfPoint(cells, ePoint3(20, 5, 5)), 0b110u) << "a shared wall is in both";
    EXPECT_EQ(firstCellOf(cells, ePoint3(20, 5, 5)), 1) << "the lower number first";
    // No cell is reported as -1 here, because 0 is a valid cell number; the mask says the same
    // with no bits set.
    EXPECT_EQ(firstCellOf(cells, ePoint3(-1, 5, 5)), -1);
    EXPECT_EQ(cellMaskOfPoint(cells, ePoint3(-1, 5, 5)), 0u);
    // The sphere reaches from x = 19 to x = 31 and so touches cells 1, 2 and 3.
    EXPECT_EQ(cellMaskOfSphere(cells, ePoint3(25, 5, 5), 6.0f), 0b1110u);

    eVisPortal portal;
    portal.corners[0] = ePoint3(0, 0, 0);
    portal.corners[1] = ePoint3(4, 0, 0);
    portal.corners[2] = ePoint3(4, 0, 8);
    portal.corners[3] = ePoint3(0, 0, 8);
    // The centre is the mean of the four corners: x = (0 + 4 + 4 + 0) / 4 = 2 and z = (0 + 0 + 8 +
    // 8) / 4 = 4.
    EXPECT_EQ(portal.centre(), ePoint3(2, 0, 4));
    portal.addExclusion(63);
    portal.addExclusion(0);
    // Portal n is bit n of the set. Number 63 needs the top bit, so the shift has to be made in 64
    // bits.
    EXPECT_EQ(portal.exclusionSet, 0x8000000000000001ull);
}

// A scene with cells in a row, each joined to the next by a portal.
eRef<eScene> rowScene(int cells, int portals) {
    eRef<eScene> scene(new eScene());
    for (int i = 0; i < cells; ++i)
        scene->visCells.push(boxCell(ePoint3(10.0f * i, 0, 0), ePoint3(10.0f * i + 10, 10, 10)));
    for (int j = 0; j < portals; ++j) {
        eVisPortal portal;
        // Portals beyond the number of walls start again at the first wall: with 4 cells, portal 3
        // joins cells 0 and 1 like portal 0. At least two cells are needed, or the remainder would
        // be taken by zero.
        portal.cellA = std::uint8_t(j % (cells - 1));
        portal.cellB = std::uint8_t(portal.cellA + 1);
        // Beyond the 64th portal there is no bit left to exclude.
        portal.exclusionSet = j < 64 ? std::uint64_t(1) << (63 - j) : 0;
        portal.flags = std::uint8_t(j & 1);
        portal.name = eString::format("p%i", j);
        // Both cells list the portal by its number, which is the place it gets in visPortals at
        // the end of this round.
        scene->visCells[portal.cellA].portals.push(std::uint8_t(j));
        scene->visCells[portal.cellB].portals.push(std::uint8_t(j));
        scene->visPortals.push(portal);
    }
    return scene;
}

TEST_F(VisDataTest, TheBlockRoundTripsAtItsLimits) {
    eRef<eScene> scene = rowScene(MAX_VIS_CELLS, MAX_VIS_PORTALS);
    scene->visCells[3].weight = 77;
    scene->visCells[3].name = eString("hall");
    std::vector<std::uint8_t> bytes = archiveBytes(scene, eScene::NEWEST_VERSION);
    eRef<eScene> loaded = readArchive<eScene>(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->visCells.count(), MAX_VIS_CELLS);
    ASSERT_EQ(loaded->visPortals.count(), MAX_VIS_PORTALS);
    EXPECT_EQ(loaded->visCells[3].weight, 77);
    EXPECT_STREQ(loaded->visCells[3].name.c_str(), "hall");
    EXPECT_EQ(loaded->visCells[3].volumes[0].planes.count(), 6);
    // Portal 63 was given bit 63 - 63 = 0, and as an odd number it carries flag 1.
    EXPECT_EQ(loaded->visPortals[63].exclusionSet, 1u);
    EXPECT_EQ(loaded->visPortals[63].flags, 1);
    EXPECT_STREQ(loaded->visPortals[40].name.c_str(), "p40");
    // Writing the loaded scene again must give the same bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(archiveBytes(loaded, eScene::NEWEST_VERSION), bytes);
}

// Each case breaks one rule of a row that is otherwise valid. Numbers start at 0, so with 4 cells
// the number 4 is the first one out of range, and with 3 portals it is 3.
TEST_F(VisDataTest, BlocksBeyondTheLimitsAreRefusedNamingTheArchive) {
    [[maybe_unused]] LeaksIgnored leaks;
    struct Case {
        const char* what;
        int cells;
        int portals;
        void (*damage)(eScene&);
        const char* expected;
    } cases[] = {
        {"32 cells", 32, 1, nullptr, "32 visibility cells (at most 31)"},
        {"65 portals", 4, 65, nullptr, "65 visibility portals (at most 64)"},
        {"cellA beyond", 4, 3, [](eScene& s) { s.visPortals[1].cellA = 4; },
         "portal 1 joins cells 4 and 2 of 4"},
        {"cellB of none", 4, 3, [](eScene& s) { s.visPortals[2].cellB = 255; },
         "portal 2 joins cells 2 and 255 of 4"},
        {"a listed portal beyond", 4, 3, [](eScene& s) { s.visCells[2].portals.push(3); },
         "cell 2 lists portal 3 of 3"},
    };
    for (const Case& c : cases) {
        eRef<eScene> scene = rowScene(c.cells, c.portals);
        if (c.damage)
            c.damage(*scene);
        // The writing stands outside fatalMessage: the damaged scene is written without complaint,
        // and it is the reader that refuses it.
        std::vector<std::uint8_t> bytes = archiveBytes(scene, eScene::NEWEST_VERSION);
        std::string message = fatalMessage([&] { readArchive(bytes); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        // The message has to start with a quotation mark, the one that opens the archive's name.
        EXPECT_EQ(message.rfind("\"", 0), 0u) << "names the archive first: " << message;
    }
}

// In 16 bits -1 is 0xFFFF and must be widened back to -1, not to 65535. The value 6 shows that an
// ordinary mask passes through unchanged.
TEST_F(VisDataTest, A16BitMaskOfAllOnesReadsAsAllOnes) {
    for (std::int32_t mask : {-1, 6}) {
        eRef<eScene> scene(new eScene());
        eNode* node = new eNode(eString("n"), scene);
        node->setLayerMask(mask);
        eRef<eScene> loaded = readArchive<eScene>(archiveBytes(scene, 142));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->child(0)->getLayerMask(), mask);
    }
}

// The smallest graph with something in each list: two points, an edge between them with one
// opening, and a cell that names this edge. The tag 0xFFFF fills its 16 bits, so a narrower or
// signed read would show.
eRef<eVisGraph4> smallGraph() {
    eRef<eVisGraph4> graph(new eVisGraph4());
    graph->points.push(ePoint3(0, 0, 0));
    graph->points.push(ePoint3(0, 10, 0));
    eVisGraphEdge edge;
    edge.from = 0;
    edge.to = 1;
    edge.openings.push(eVisGraphOpening{0.25f, 0.5f});
    graph->edges.push(edge);
    eVisGraphCell cell;
    cell.tagCount = 3;
    cell.tags[0] = 7;
    cell.tags[1] = 8;
    cell.tags[2] = 0xFFFF;
    cell.planes.planes.push(ePlane(ePoint3(1, 0, 0), 2.0f));
    cell.edges.push(0);
    graph->cells.push(cell);
    return graph;
}

TEST_F(VisDataTest, TheGraphKeepsItsFieldOrder) {
    eRef<eVisGraph4> graph = smallGraph();
    std::vector<std::uint8_t> bytes = archiveBytes(graph, 177);
    eRef<eVisGraph4> loaded = readArchive<eVisGraph4>(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->cells.count(), 1);
    EXPECT_EQ(loaded->cells[0].tagCount, 3);
    EXPECT_EQ(loaded->cells[0].tags[2], 0xFFFF);
    EXPECT_EQ(loaded->cells[0].tags[3], 0) << "only three tags are read";
    EXPECT_EQ(loaded->edges[0].openings[0].t1, 0.5f);
    EXPECT_EQ(loaded->points[1], ePoint3(0, 10, 0));
    EXPECT_EQ(archiveBytes(loaded, 177), bytes);

    // Cell: tags (4 + 3 x 2), planes (4 + 16), edges (4 + 2); then the edge count, the opening
    // count and its two floats, and only then the two point numbers.
    const std::uint8_t expected[] = {1, 0, 0, 0, 3, 0, 0, 0, 7, 0, 8, 0, 0xFF, 0xFF};
    // The cell count 1, the tag count 3 and the three tags make 14 bytes, enough to find where the
    // cells begin without knowing the length of what comes before.
    auto at = std::search(bytes.begin(), bytes.end(), expected, expected + sizeof expected);
    ASSERT_NE(at, bytes.end());
    // Skips the rest of the cell: 20 bytes for the plane count and one plane of four floats, and 6
    // for the edge count and one 16-bit edge number.
    std::size_t edge = std::size_t(at - bytes.begin()) + sizeof expected + 20 + 6;
    std::int32_t counts[2];
    // Copied out with memcpy, since an offset in the byte vector need not be aligned for the type
    // read there.
    std::memcpy(counts, &bytes[edge], 8);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    float t0;
    std::memcpy(&t0, &bytes[edge + 8], 4);
    EXPECT_EQ(t0, 0.25f);
    std::uint16_t ends[2];
    // The point numbers follow two 4-byte counts and two 4-byte floats, hence 16 bytes on.
    std::memcpy(ends, &bytes[edge + 16], 4);
    EXPECT_EQ(ends[0], 0);
    EXPECT_EQ(ends[1], 1);
}

TEST_F(VisDataTest, BrokenGraphsAreRefused) {
    [[maybe_unused]] LeaksIgnored leaks;
    struct Case {
        const char* what;
        void (*damage)(eVisGraph4&);
        const char* expected;
    } cases[] = {
        {"ten tags", [](eVisGraph4& g) { g.cells[0].tagCount = 10; }, "a visibility graph cell with 10 tags"},
        {"a negative tag count", [](eVisGraph4& g) { g.cells[0].tagCount = -1; }, "with -1 tags"},
        {"32 cells",
         [](eVisGraph4& g) {
             while (g.cells.count() < 32)
                 g.cells.push(g.cells[0]);
         },
         "32 visibility graph cells (at most 31)"},
        {"an edge beyond", [](eVisGraph4& g) { g.cells[0].edges.push(1); }, "cell 0 names edge 1 of 1"},
        {"a point beyond", [](eVisGraph4& g) { g.edges[0].to = 2; }, "edge 0 joins points 0 and 2 of 2"},
    };
    for (const Case& c : cases) {
        eRef<eVisGraph4> graph = smallGraph();
        std::int32_t tags = graph->cells[0].tagCount;
        c.damage(*graph);
        // Written with a count the writer would not check, so the reader sees it.
        std::int32_t written = graph->cells[0].tagCount;
        // A tag count of 10 or -1 is put back to 3 for the writing. The other cases leave the
        // count at 3, so written and tagCount stay equal and the patch below is skipped.
        graph->cells[0].tagCount = written > 9 || written < 0 ? tags : written;
        std::vector<std::uint8_t> bytes = archiveBytes(graph, 177);
        if (written != graph->cells[0].tagCount) {
            const std::uint8_t pattern[] = {3, 0, 0, 0, 7, 0};
            // The count 3 followed by the first tag 7 marks the place, and the bad count then
            // overwrites those four bytes. The tags behind it stay as they were.
            auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + sizeof pattern);
            ASSERT_NE(at, bytes.end());
            std::memcpy(&*at, &written, 4);
        }
        std::string message = fatalMessage([&] { readArchive(bytes); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
}

} // namespace
