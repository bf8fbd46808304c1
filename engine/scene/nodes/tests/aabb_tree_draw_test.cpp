/*
 * Builds the AABB tree of a three-triangle geometry set and looks for the expected lines in the
 * recorded text of its debug drawing at depths 0, 1 and 2.
 */
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/aabb_tree_draw.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <string>

// Debug drawing shows the boxes of one depth: inner nodes red, leaves green.
TEST(AABBTree, DebugDrawingShowsOneDepth) {
    // Three small triangles, each around its own point.
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 9;
    set->points[0] = pointArray({ePoint3(0, 0, 0), ePoint3(0.5f, 0, 0), ePoint3(0, 0.5f, 0.25f),
                                 ePoint3(10, 0, 0), ePoint3(10.5f, 0, 0), ePoint3(10, 0.5f, 0.25f),
                                 ePoint3(20, 0, 0), ePoint3(20.5f, 0, 0), ePoint3(20, 0.5f, 0.25f)});
    set->indices = ushortArray({0, 1, 2, 3, 4, 5, 6, 7, 8});
    set->flags |= eGeoSet::WANTS_AABB_TREE;
    set->rebuildAABBTree();
    // A box has 12 edges, so it takes 24 line vertices. Three triangles split into one inner node
    // and one leaf at depth 1, hence a red and a green batch; at depth 2 the inner node's two
    // leaves share one green batch of 48.
    struct Case {
        int depth;
        const char* expected;
    } cases[] = {
        {0, "lines of 24 vertices (0.8,0,0,1)"},
        {1, "lines of 24 vertices (0.8,0,0,1)\nlines of 24 vertices (0,0.8,0,1)"},
        {2, "lines of 48 vertices (0,0.8,0,1)"},
    };
    for (const Case& c : cases) {
        eRecordingDraw context;
        drawAABBTree(context, *set, c.depth);
        EXPECT_NE(context.text().find(c.expected), std::string::npos) << c.depth << "\n" << context.text();
    }
}
