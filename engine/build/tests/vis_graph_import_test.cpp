/*
 * Turns hand-made eVisGraph4 graphs into the portals and cells of a scene and checks the result.
 * In a graph, cells refer to edges by index, edges refer to points by index, and the openings on
 * an edge say which stretches of it can be seen through. storeVisGraph converts a graph held in
 * memory, while importVisGraph first reads it from the vis4.VisGraph file of a level's folder.
 */
#include "engine/build/vis_graph_import.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_core_classes.h"
#include "engine/scene/core/vis_graph.h"
#include "io/file_system.h"
#include "io/host_path.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class VisGraphImportTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        // SetUp runs before each test but the class table outlives them, so the classes are bound
        // and registered only once, binding first.
        if (!ClassTable::isRegistered()) {
            bindSceneCoreClasses();
            ClassTable::registerAll();
        }
        scene = new eScene();
    }

    // Points 0..3 on a square of side 100 at height 10; edge e joins point e and point e + 1.
    static eRef<eVisGraph4> square() {
        eRef<eVisGraph4> graph(new eVisGraph4());
        for (ePoint3 p : {ePoint3(0, 0, 10), ePoint3(100, 0, 10), ePoint3(100, 100, 10), ePoint3(0, 100, 10)})
            graph->points.push(p);
        // Three edges for four points: the side from point 3 back to point 0 is left out. The
        // edges have no openings until a test adds them.
        for (int e = 0; e < 3; ++e) {
            eVisGraphEdge edge;
            edge.from = std::uint16_t(e);
            edge.to = std::uint16_t(e + 1);
            graph->edges.push(edge);
        }
        return graph;
    }

    static void addCell(eVisGraph4& graph, std::initializer_list<int> edges, float planeD) {
        eVisGraphCell cell;
        // The distance planeD serves as a label, by which a test recognises the cell again after
        // storing.
        cell.planes.planes.push(ePlane(ePoint3(0, 0, 1), planeD));
        for (int e : edges)
            cell.edges.push(std::uint16_t(e));
        graph.cells.push(cell);
    }

    eRef<eScene> scene;
};

TEST_F(VisGraphImportTest, SeeThroughStretchesBecomeTallPortals) {
    eRef<eVisGraph4> graph = square();
    // Openings are fractions along the edge. Edge 0 runs from x = 0 to x = 100, so 0.25 to 0.5
    // becomes the portal from x = 25 to x = 50.
    graph->edges[0].openings.push(eVisGraphOpening{0.25f, 0.5f});
    graph->edges[0].openings.push(eVisGraphOpening{0.75f, 1.0f});
    graph->edges[1].openings.push(eVisGraphOpening{0.0f, 1.0f});
    graph->edges[2].openings.push(eVisGraphOpening{0.0f, 1.0f});
    // Edge 0 joins cells 0 and 2 (cell 3 lists it too and is ignored); edge 1 has one cell only;
    // edge 2 joins cells 1 and 2.
    addCell(*graph, {1, 0}, 1.0f);
    addCell(*graph, {2}, 2.0f);
    addCell(*graph, {0, 2}, 3.0f);
    addCell(*graph, {0}, 4.0f);
    storeVisGraph(*scene, *graph, "vis4");

    ASSERT_EQ(scene->visPortals.count(), 3);
    const eVisPortal& quarter = scene->visPortals[0];
    EXPECT_EQ(quarter.cellA, 0);
    EXPECT_EQ(quarter.cellB, 2);
    EXPECT_EQ(quarter.flags, 1);
    EXPECT_EQ(quarter.exclusionSet, 0u);
    // Bottom corners come first, then the top ones in reverse, going round the outline. The
    // points' height of 10 is stretched down by 1048 and up by 8192.
    const ePoint3 corners[4] = {ePoint3(25, 0, 10 - 1048), ePoint3(50, 0, 10 - 1048),
                                ePoint3(50, 0, 10 + 8192), ePoint3(25, 0, 10 + 8192)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quarter.corners[i], corners[i]) << i;
    EXPECT_EQ(scene->visPortals[1].corners[1], ePoint3(100, 0, 10 - 1048));
    EXPECT_EQ(scene->visPortals[2].cellA, 1);
    EXPECT_EQ(scene->visPortals[2].cellB, 2);

    ASSERT_EQ(scene->visCells.count(), 4);
    struct Expected {
        std::vector<int> portals;
        // Portals 0 and 1 come from edge 0 and portal 2 from edge 2; edge 1 gives none. Cell 3 is
        // not a side of portals 0 and 1, yet it still lists them.
        float d;
    } expected[] = {{{0, 1}, 1.0f}, {{2}, 2.0f}, {{0, 1, 2}, 3.0f}, {{0, 1}, 4.0f}};
    for (int c = 0; c < 4; ++c) {
        const eVisCell& cell = scene->visCells[c];
        std::vector<int> portals(cell.portals.items(), cell.portals.items() + cell.portals.count());
        EXPECT_EQ(portals, expected[c].portals) << c;
        ASSERT_EQ(cell.volumes.count(), 1);
        EXPECT_EQ(cell.volumes[0].planes[0].d, expected[c].d);
        EXPECT_EQ(cell.flags, 0);
        EXPECT_EQ(cell.weight, 0);
    }
}

TEST_F(VisGraphImportTest, GraphsBeyondTheLimitsAreRefused) {
    [[maybe_unused]] LeaksIgnored leaks;
    eRef<eVisGraph4> graph = square();
    // Openings are counted even when they repeat the same stretch, so these make 65 portals. Two
    // cells must list the edge, since an edge with one cell gives no portal.
    for (int i = 0; i < 65; ++i)
        graph->edges[0].openings.push(eVisGraphOpening{0.0f, 0.01f});
    addCell(*graph, {0}, 0.0f);
    addCell(*graph, {0}, 0.0f);
    std::string message = fatalMessage([&] { storeVisGraph(*scene, *graph, "levels\\x\\vis4.VisGraph"); });
    EXPECT_EQ(message,
              "\"levels\\x\\vis4.VisGraph\": the visibility graph makes 2 cells and 65 portals (at most "
              "31 and 64).");
    EXPECT_EQ(scene->visPortals.count(), 0) << "nothing is stored";
}

TEST_F(VisGraphImportTest, TheFileIsOptionalAndMustHoldAGraph) {
    MediaFolder media;
    installArchiveFileAccess();
    fs::create_directories(fs::path(media.root) / "none");
    // The folder exists but has no graph file, which is an answer of false and not a fatal report.
    EXPECT_FALSE(importVisGraph("none"));

    eRef<eVisGraph4> graph = square();
    graph->edges[1].openings.push(eVisGraphOpening{0.0f, 1.0f});
    addCell(*graph, {1}, 0.0f);
    addCell(*graph, {1}, 0.0f);
    fs::path level = fs::path(media.root) / "levels" / "level";
    fs::create_directories(level);
    ASSERT_TRUE(saveObjectToArchive((level / "vis4.VisGraph").c_str(), graph, 177, false));
    // The file was written after the file system was set up, so listings read earlier are dropped
    // before the lookup. The import then finds the folder "level" under the name "Level".
    forgetDirectoryListings();
    EXPECT_TRUE(importVisGraph("levels\\Level"));
    EXPECT_EQ(scene->visCells.count(), 2);
    EXPECT_EQ(scene->visPortals.count(), 1);

    [[maybe_unused]] LeaksIgnored leaks;
    fs::path wrong = fs::path(media.root) / "wrong";
    fs::create_directories(wrong);
    {
        eRef<eScene> other(new eScene());
        ASSERT_TRUE(saveObjectToArchive((wrong / "vis4.VisGraph").c_str(), other, 177, false));
    }
    forgetDirectoryListings();
    // Another scene was created for saving, so the fixture's scene is made current again before
    // the import.
    eScene::setCurrent(scene);
    std::string message = fatalMessage([&] { importVisGraph("wrong"); });
    EXPECT_NE(message.find("wrong\\vis4.VisGraph\": the root object is not an eVisGraph4."),
              std::string::npos)
        << message;
    eScene::setCurrent(scene);
}

} // namespace
