// The box tree of a navigation mesh: XY rectangles quantised to 16 bits inside the tree's frame,
// two children per inner node, the triangles as leaves. Each triangle's rectangle reaches 700
// units beyond its boundary edges, so that points a little off the mesh still find the triangles
// whose shrunk boundary is nearest. Built once per mesh after generation, read-only afterwards.
// The walk compares integers only and keeps its stack in a fixed local array, as deep as the
// tallest tree a mesh may hold (taller ones are refused when built or read).
#pragma once

#include "engine/scene/nodes/navi_mesh.h"

#include <cassert>
#include <cstdint>

// Builds the tree of a mesh from its triangles and boundary records. More than
// E_MAX_NAVI_ABB_TREE_TRIS triangles, or a tree deeper than the walk's stack, is fatal.
void buildNaviAbbTree(eNaviMesh& mesh);

// The point in the tree's units; false outside the frame.
bool quantiseNaviPoint(const NaviAbbTree& tree, const ePoint3& p, int& qx, int& qy);

// Offers every triangle whose rectangle (or whose ancestors' rectangles) hold p to visit(tri), in
// tree order; nothing outside the frame.
template <class Visit>
void walkNaviAbbTree(const NaviAbbTree& tree, const ePoint3& p, Visit&& visit) {
    int qx, qy;
    if (!quantiseNaviPoint(tree, p, qx, qy))
        return;
    if (tree.nodes.empty()) {
        visit(0);
        return;
    }
    std::uint16_t stack[MAX_NAVI_TREE_HEIGHT];
    int top = 0;
    std::uint16_t current = 0;
    for (;;) {
        if (current & NaviAbbNode::LEAF) {
            visit(int(current & ~NaviAbbNode::LEAF));
        } else {
            const NaviAbbNode& node = tree.nodes[current];
            if (qx >= node.minX && qx <= node.maxX && qy >= node.minY && qy <= node.maxY) {
                assert(top < MAX_NAVI_TREE_HEIGHT);
                stack[top++] = node.child1;
                current = node.child0;
                continue;
            }
        }
        if (top == 0)
            return;
        current = stack[--top];
    }
}
