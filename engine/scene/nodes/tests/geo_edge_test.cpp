/*
 * Checks a node that holds a plain array of edge points: the box and the debug lines made from
 * them, what a clone shares, and what an archive returns. A helper builds each edge from a list of
 * points, and the fixture restores the global draw switches that the debug drawing depends on.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

namespace {

class GeoEdgeTest : public SceneTest {
protected:
    void TearDown() override {
        setDrawSwitches(saved);
        SceneTest::TearDown();
    }
    // Read when the fixture is constructed, before the test body can change a switch, so TearDown
    // restores the state from before the test.
    std::uint32_t saved = drawSwitches();
};

eRef<eGeoEdge> ledge(std::initializer_list<ePoint3> points) {
    eRef<eGeoEdge> edge(new eGeoEdge);
    edge->edgePoints = pointArray(points);
    // The points are assigned directly to the field, so the box has to be marked stale by hand to
    // be computed from them.
    edge->invalidateBox();
    return edge;
}

} // namespace

TEST_F(GeoEdgeTest, BoxAndDebugLinesComeFromThePoints) {
    eRef<eGeoEdge> edge = ledge({{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 5, 2}, {7, 7, 7}});
    EXPECT_TRUE(edge->hasFlags(eNode::DRAW_PASS_3));
    const eBox3& box = edge->getLocalBox();
    EXPECT_FLOAT_EQ(box.maximum.x, 10.0f);
    // The 7 comes from the last point, which has no partner for a segment but still counts towards
    // the box.
    EXPECT_FLOAT_EQ(box.maximum.z, 7.0f);
    EXPECT_GT(edge->getBound().radius, 0.0f);

    eRecordingDraw context;
    edge->draw(context);
    setDrawSwitch(eGeoEdge::DRAW_SWITCH_EDGES, false);
    edge->debugDraw(context);
    // Neither the normal draw nor the debug draw with its switch off may record anything.
    EXPECT_EQ(context.callCount(), 0) << context.text();
    setDrawSwitch(eGeoEdge::DRAW_SWITCH_EDGES, true);
    edge->debugDraw(context);
    // Two segments; the trailing point has no partner.
    EXPECT_NE(context.text().find("lines of 4 vertices (1,1,0,1)"), std::string::npos) << context.text();

    eRef<eGeoEdge> empty(new eGeoEdge);
    EXPECT_TRUE(empty->getLocalBox().isEmpty());
}

TEST_F(GeoEdgeTest, ClonesShareThePoints) {
    eRef<eGeoEdge> edge = ledge({{0, 0, 0}, {1, 0, 0}});
    eCloner cloner;
    // The clone refers to the same point array, so a write through the original shows in the copy.
    // Moving the points of one edge moves them for its clones too.
    eRef<eGeoEdge> copy(static_cast<eGeoEdge*>(cloner.clone(edge.get())));
    (*edge->edgePoints)[1].x = 4.0f;
    EXPECT_EQ((*copy->edgePoints)[1].x, 4.0f);
}

TEST_F(GeoEdgeTest, ArchivesHoldThePointsByReferenceOrInline) {
    eRef<eGeoEdge> edge = ledge({{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 5, 2}});
    // One version for each of the two stored forms; both must give back all four points.
    for (int version : {105, 177}) {
        eRef<eRefCounter> read = readArchive(archiveBytes(edge, version), 100, 177);
        ASSERT_TRUE(read) << version;
        ASSERT_EQ(read->getTypeInfo(), &eGeoEdge::typeInfo);
        auto* back = static_cast<eGeoEdge*>(read.get());
        ASSERT_TRUE(back->edgePoints) << version;
        EXPECT_EQ(back->edgePoints->count, 4);
        EXPECT_FLOAT_EQ((*back->edgePoints)[3].z, 2.0f);
    }
    // The two forms differ: a reference carries a tag and a class id.
    EXPECT_NE(archiveBytes(edge, 105).size(), archiveBytes(edge, 177).size());
}
