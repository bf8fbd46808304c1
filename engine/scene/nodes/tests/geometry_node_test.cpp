/*
 * Tests the behaviour that geometry nodes share: choosing a draw pass from the material, keeping a
 * local box lazily up to date, archiving, following a moved parent, and describing or outlining
 * themselves. A small subclass with a fixed box stands in for real geometry and counts its
 * recomputations, so a test can tell a cached box from a fresh one. The last two tests leave nodes
 * aside and check the edges and the summary line produced from a geometry set.
 */
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tri_action.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/world/al_box.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class GeometryNodeTest : public SceneTest {};

// A geometry whose data is one fixed box.
class BoxGeometry : public eGeometry {
public:
    BoxGeometry() = default;
    BoxGeometry(const char* name, eGroup* parent) : eGeometry(eString(name), parent, nullptr) {}
    // Counts each call, including those that find no data. With hasData off the base class
    // decides, and the merging test relies on the box then being empty.
    void computeLocalBox() override {
        ++computed;
        if (hasData)
            localBox = eBox3(ePoint3(-1, -2, -3), ePoint3(1, 2, 3));
        else
            eGeometry::computeLocalBox();
    }
    int computed = 0;
    bool hasData = true;
};

TEST_F(GeometryNodeTest, MaterialPicksThePassUnlessLocked) {
    eRef<BoxGeometry> node(new BoxGeometry());
    eRef<eMaterial> blending(new eMaterial());
    blending->flags = 0x4;
    EXPECT_TRUE(node->setMaterial(blending));
    // The material with flags 0x4 moves the node from pass 1 to pass 2; the two flags exclude each
    // other here.
    EXPECT_TRUE(node->hasFlags(eNode::DRAW_PASS_2));
    EXPECT_FALSE(node->hasFlags(eNode::DRAW_PASS_1));
    node->setMaterial(nullptr);
    EXPECT_TRUE(node->hasFlags(eNode::DRAW_PASS_1)) << "no material draws in pass 1";
    node->setMaterial(blending);
    node->lockMaterial(true);
    EXPECT_TRUE(node->setMaterial(nullptr)) << "a locked material answers true";
    // The true result does not mean the material was changed: the lock keeps the old material and
    // its pass.
    EXPECT_EQ(node->getMaterial(), blending.get());
    EXPECT_TRUE(node->hasFlags(eNode::DRAW_PASS_2));
}

TEST_F(GeometryNodeTest, BoxIsRecomputedLazilyAndLockedBoxesStay) {
    eRef<eGroup> group(new eGroup(eString("group")));
    BoxGeometry* node = new BoxGeometry("box", group);
    node->setLocalBox(eBox3(ePoint3(0, 0, 0), ePoint3(1, 1, 1)));
    // Asking for the bound brings the group up to date, so a dirty flag seen later can only come
    // from invalidateBox.
    group->getBound();
    node->setFlags(eNode::LOCAL_BOX_LOCKED, true);
    node->invalidateBox();
    EXPECT_FALSE(node->hasFlags(eNode::LOCAL_BOX_DIRTY));
    EXPECT_FALSE(group->hasFlags(eNode::BOUND_DIRTY)) << "a locked box leaves the bounds above alone";
    node->setFlags(eNode::LOCAL_BOX_LOCKED, false);
    node->invalidateBox();
    EXPECT_TRUE(node->hasFlags(eNode::LOCAL_BOX_DIRTY));
    EXPECT_TRUE(group->hasFlags(eNode::BOUND_DIRTY));
    // The stale box is computed on this read and replaces the (1,1,1) set by hand. The next read
    // uses the stored result, so the count stays at 1.
    EXPECT_EQ(node->getLocalBox().maximum, ePoint3(1, 2, 3));
    node->getLocalBox();
    EXPECT_EQ(node->computed, 1);
}

TEST_F(GeometryNodeTest, AddLocalBoxToMergesNonEmptyBoxes) {
    eRef<BoxGeometry> empty(new BoxGeometry());
    empty->hasData = false;
    eBox3 given(ePoint3(5, 5, 5), ePoint3(6, 6, 6));
    empty->addLocalBoxTo(given);
    EXPECT_EQ(given.minimum, ePoint3(5, 5, 5)) << "an empty local box adds nothing";
    eRef<BoxGeometry> node(new BoxGeometry());
    node->setLocalBox(eBox3(ePoint3(0, 0, 0), ePoint3(1, 1, 1)));
    // A minimum above the maximum is how an empty box looks.
    eBox3 none(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
    node->addLocalBoxTo(none);
    EXPECT_EQ(none.maximum, ePoint3(1, 1, 1)) << "an empty given box becomes the local box";
    node->addLocalBoxTo(given);
    // Merging 0..1 with 5..6 covers the gap as well and gives 0..6.
    EXPECT_EQ(given.minimum, ePoint3(0, 0, 0));
    EXPECT_EQ(given.maximum, ePoint3(6, 6, 6));
}

TEST_F(GeometryNodeTest, ArchiveFormKeepsTheMaterialAndWritesAnEmptyBoxCanonically) {
    eRef<BoxGeometry> node(new BoxGeometry());
    // Written straight to the field to get an inverted box with unusual numbers; after the round
    // trip it must read as minimum 1, maximum 0, whatever it held before.
    node->localBox = eBox3(ePoint3(7, 7, 7), ePoint3(-7, -7, -7));
    eRef<eMaterial> material(new eMaterial());
    node->setMaterial(material);
    std::vector<std::uint8_t> bytes = archiveBytes(node, 177);
    eRef<BoxGeometry> read(new BoxGeometry());
    // BoxGeometry has no type info of its own to be created from, so the bytes are read into a
    // node made here.
    readRootInto(read, bytes);
    ASSERT_TRUE(read->getMaterial());
    EXPECT_EQ(read->localBox.minimum, ePoint3(1, 1, 1));
    EXPECT_EQ(read->localBox.maximum, ePoint3(0, 0, 0));
    EXPECT_TRUE(read->localBox.isEmpty());

    node->setLocalBox(eBox3(ePoint3(-1, 0, 0), ePoint3(1, 2, 3)));
    eRef<BoxGeometry> again(new BoxGeometry());
    readRootInto(again, archiveBytes(node, 177));
    EXPECT_EQ(again->localBox.maximum, ePoint3(1, 2, 3));
}

TEST_F(GeometryNodeTest, MovingRefreshesTheCollisionBoxOfCollidableNodes) {
    eRef<eTransform> transform(new eTransform(eString("t")));
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(10, 0, 0);
    transform->setSRP(srp);
    // The transform goes first, so that the world placement handed to the node below is already at
    // x 10.
    transform->updateFrame(nullptr, 1.0f, 0.0f, nullptr, true);
    BoxGeometry* node = new BoxGeometry("box", transform);
    node->setLocalBox(eBox3(ePoint3(-1, -1, -1), ePoint3(1, 1, 1)));
    node->setNoCollideFlags(0);

    node->updateFrame(nullptr, 1.0f, 0.0f, &transform->getWorldSRP(), true);
    EXPECT_FALSE(node->hasFlags(eNode::WORLD_MOVED)) << "collidable: the move is consumed";

    node->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    node->updateFrame(nullptr, 1.0f, 0.0f, &transform->getWorldSRP(), true);
    EXPECT_TRUE(node->hasFlags(eNode::WORLD_MOVED)) << "not collidable: the move stays recorded";

    node->setNoCollideFlags(0);
    const float bounds[6] = {0, 0, 0, 0, 0, 0};
    node->setALBox(new eALBox(node, bounds));
    node->updateFrame(nullptr, 1.0f, 0.0f, &transform->getWorldSRP(), true);
    // The entries start at 0 and are refreshed by the move: the local x range -1..1 shifted by 10
    // gives 9 and 11.
    EXPECT_EQ(node->getALBox()->entry(0).value, 9.0f);
    EXPECT_EQ(node->getALBox()->entry(1).value, 11.0f);
    node->setALBox(nullptr);
}

TEST_F(GeometryNodeTest, DescribeAndDumpShowTheBoxState) {
    eRef<BoxGeometry> node(new BoxGeometry("box", nullptr));
    node->invalidateBox();
    std::string text = node->describe().c_str();
    // The description ends in the box state, and the D is there because the box was just
    // invalidated.
    EXPECT_EQ(text.substr(text.size() - 5), "BD/__");
    setDebugKeyCount('"', 1);
    std::ostringstream out;
    node->dump(out, 2);
    EXPECT_EQ(out.str().rfind("  & Geometry", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("         - boxBound: D_   "), std::string::npos) << out.str();
}

TEST_F(GeometryNodeTest, DebugDrawOutlinesTheBox) {
    eRef<BoxGeometry> node(new BoxGeometry("box", nullptr));
    node->setLocalBox(eBox3(ePoint3(0, 0, 0), ePoint3(1, 1, 1)));
    eRecordingDraw draw;
    node->debugDraw(draw);
    // The text is copied before the key is set, because the second debug draw adds to the same
    // recording. A box has 12 edges of two ends each, hence 24 vertices.
    std::string quiet = draw.text();
    setDebugKeyCount(';', 1);
    node->debugDraw(draw);
    std::string drawn = draw.text();
    EXPECT_EQ(quiet.find("lines of 24 vertices (1,1,1,1)"), std::string::npos);
    EXPECT_NE(drawn.find("lines of 24 vertices (1,1,1,1)"), std::string::npos) << drawn;
}

// Edges and summaries of sets, as the mesh dump and the edge drawing use them.
TEST_F(GeometryNodeTest, EdgeDrawerVisitsEveryTriangleOfAStrip) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 5;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}});
    set->strips = ushortArray({5});
    eDrawEdgesAction edges;
    set->forEachTriangle(edges);
    // A strip of 5 vertices holds 3 triangles, each with 3 edges of 2 points: 18. Edges shared by
    // neighbouring triangles are stored again for each.
    EXPECT_EQ(edges.vertices.size(), 18u);
    EXPECT_EQ(edges.vertices[2], ePoint3(1, 0, 0)) << "second segment: point1 to point2";

    set->points[0] = nullptr;
    eDrawEdgesAction none;
    set->forEachTriangle(none);
    EXPECT_TRUE(none.vertices.empty()) << "a set without float positions draws no edges";
}

TEST_F(GeometryNodeTest, SummaryLines) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    set->texCoords[0] = coordArray({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    std::ostringstream plain;
    set->writeSummary(plain, 0);
    // Four vertices without strips or indices make one whole triangle, with one vertex left over.
    EXPECT_EQ(plain.str(), " 4 verts, 1 tris, 0 strips, 0 indices, P[4], TC[4]\n");

    set->flags |= eGeoSet::COLORS | eGeoSet::NORMALS;
    set->points[0] = nullptr;
    set->numTexCoordArrays = 2;
    set->indices = ushortArray({0, 1, 2});
    std::ostringstream packed;
    set->writeSummary(packed, 2);
    // The flags announce arrays that are not there: missing normals and points show as 0, missing
    // colours and the second coordinate array as null. The indent of 2 adds two spaces in front.
    EXPECT_EQ(packed.str(),
              "   4 verts, 1 tris, 0 strips, 3 indices, N[0], P[0], C[null], TC[4 | null], I[3]\n");
}

} // namespace
