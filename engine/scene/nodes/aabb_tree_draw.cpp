/*
 * Collects the boxes of one tree level as line endpoints, then draws them in at most two batches,
 * one for inner nodes and one for leaves. The walk keeps its own stack of links and levels instead
 * of recursing. A set with no tree or an empty one returns before the context is touched.
 */
#include "engine/scene/nodes/aabb_tree_draw.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/geometry/aabb_tree.h"

#include <cstdint>
#include <utility>
#include <vector>

void drawAABBTree(eSceneDraw& context, const eGeoSet& set, int depth) {
    const eAABBTree* tree = getAABBTree(set);
    if (!tree || tree->count == 0)
        return;
    // The twelve edges of a box by corner numbers (bit 0 x, bit 1 y, bit 2 z from the maximum).
    static const int EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::vector<ePoint3> inner;
    std::vector<ePoint3> leaves;
    auto addBox = [](std::vector<ePoint3>& lines, const eBox3& box) {
        for (const int* edge : EDGES) {
            lines.push_back(box.corner(edge[0]));
            lines.push_back(box.corner(edge[1]));
        }
    };
    std::vector<std::pair<std::int32_t, int>> stack = {{0, 0}};
    while (!stack.empty()) {
        auto [at, level] = stack.back();
        stack.pop_back();
        // A leaf link encodes a triangle reference, not a node index, so it is sorted out before
        // the range check and the lookup. A leaf above the wanted depth adds nothing.
        if (isAABBLeaf(at)) {
            if (level == depth && triangleInRange(set, aabbLeafReference(at)))
                addBox(leaves, getTriangleBox(set, aabbLeafReference(at)));
            continue;
        }
        // A stored tree may link outside itself.
        if (at >= tree->count)
            continue;
        const eAABBNode& node = (*tree)[at];
        // The walk stops at the wanted level: for depth 1 the root's inner children are boxed and
        // nothing below them is visited. For a depth of 0 or more this also ends the walk when
        // stored links form a cycle.
        if (level == depth) {
            addBox(inner, eBox3(ePoint3(node.min[0], node.min[1], node.min[2]),
                                ePoint3(node.max[0], node.max[1], node.max[2])));
            continue;
        }
        stack.push_back({node.right, level + 1});
        stack.push_back({node.left, level + 1});
    }
    context.setMaterial(nullptr, 0);
    if (!inner.empty())
        context.drawPrimitives(eSceneDraw::LINES, inner.data(), int(inner.size()),
                               ePoint4(0.8f, 0.0f, 0.0f, 1.0f));
    if (!leaves.empty())
        context.drawPrimitives(eSceneDraw::LINES, leaves.data(), int(leaves.size()),
                               ePoint4(0.0f, 0.8f, 0.0f, 1.0f));
    context.resetStateCache();
}
