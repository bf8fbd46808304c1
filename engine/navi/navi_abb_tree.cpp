/*
 * Turns the triangles of a mesh into a binary tree of quantised rectangles and maps query points
 * into the same units. A float box is taken for each triangle first and merged into a frame,
 * because the scale to 16 bits depends on the finished frame. Triangle numbers are then
 * partitioned in place and nodes are handed out parent first, so the root is node 0, where the
 * walk starts. The boundary records must already hold their bisector lines, since the boxes are
 * widened along them.
 */
#include "engine/navi/navi_abb_tree.h"

#include "lang/math/plane.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr eErrorSite ABB_TREE_SITE = eErrorSite::here("NaviMeshAbbTree");
// How far beyond a boundary edge a triangle's rectangle reaches.
constexpr float BOUNDARY_REACH = 700.0f;
constexpr float FRAME_MARGIN = 8.0f;
constexpr double QUANTA = 65535.0;

struct Rect {
    std::uint16_t minX, minY, maxX, maxY;
};

ePoint3 point3(const ePoint4& p) {
    return ePoint3(p.x, p.y, p.z);
}

// The point (x, y) dropped vertically onto the triangle's plane; a vertical triangle keeps z.
ePoint3 dropOntoPlane(const ePlane& plane, bool flat, float x, float y, float z) {
    if (flat || std::fabs(plane.normal.z) < 1e-6f)
        return ePoint3(x, y, z);
    return ePoint3(x, y, -(plane.normal.x * x + plane.normal.y * y + plane.d) / plane.normal.z);
}

// The box of the three corners, widened at each boundary edge by the two points where that edge,
// moved out by BOUNDARY_REACH, cuts the bisector lines of its boundary record.
eBox3 triangleBox(const eNaviMesh& mesh, int i) {
    const NaviTri& t = mesh.tri(i);
    eBox3 box(point3(mesh.vertex(t.ia[0])), point3(mesh.vertex(t.ia[0])));
    box.extend(point3(mesh.vertex(t.ia[1])));
    box.extend(point3(mesh.vertex(t.ia[2])));
    ePlane plane;
    bool flat = !planeFromPoints(plane, point3(mesh.vertex(t.ia[0])), point3(mesh.vertex(t.ia[1])),
                                 point3(mesh.vertex(t.ia[2])));
    const float midZ = (box.minimum.z + box.maximum.z) * 0.5f;
    for (int k = 0; k < 3; ++k) {
        // An edge is a boundary when its neighbour entry names the triangle itself; the index
        // check skips edges without a boundary record.
        if (t.at[k] != i || t.ib[k] >= mesh.boundaries().size())
            continue;
        const NaviBoundary& b = mesh.boundaries()[t.ib[k]];
        const ePoint4& s = mesh.vertex(b.startVertex);
        const ePoint4& e = mesh.vertex(b.endVertex);
        eLine2 edge = line2DFromPoints(ePoint2(e.x, e.y), ePoint2(s.x, s.y));
        edge.c -= BOUNDARY_REACH;
        ePoint2 a, c;
        if (!edge.intersect(eLine2(b.startLine[0], b.startLine[1], b.startLine[2]), a) ||
            !edge.intersect(eLine2(b.endLine[0], b.endLine[1], b.endLine[2]), c))
            continue;
        box.extend(dropOntoPlane(plane, flat, a.x, a.y, midZ));
        box.extend(dropOntoPlane(plane, flat, c.x, c.y, midZ));
    }
    return box;
}

// Minima are rounded down and maxima up, so inside the frame quantising can only enlarge a
// rectangle: 10.2 becomes 10 as a minimum and 11 as a maximum.
std::uint16_t quantum(double value, bool up) {
    double q = up ? std::ceil(value) : std::floor(value);
    return std::uint16_t(std::clamp(q, 0.0, QUANTA));
}

struct Builder {
    std::vector<Rect> rects;
    std::vector<int> list;
    std::vector<NaviAbbNode>& nodes;
    int nextNode = 0;
    int height = 0;

    // The leaf of list[first] or the index of a new node over list[first..last].
    std::uint16_t make(int first, int last, int depth) {
        if (first == last)
            return std::uint16_t(list[std::size_t(first)] | NaviAbbNode::LEAF);
        height = std::max(height, depth);
        // Past the limit the recursion stops, but height has already recorded the excess depth,
        // which buildNaviAbbTree reports as fatal.
        if (depth > MAX_NAVI_TREE_HEIGHT)
            return 0;
        const int index = nextNode++;
        NaviAbbNode node{0xFFFF, 0xFFFF, 0, 0, 0, 0};
        for (int i = first; i <= last; ++i) {
            const Rect& r = rects[std::size_t(list[std::size_t(i)])];
            node.minX = std::min(node.minX, r.minX);
            node.minY = std::min(node.minY, r.minY);
            node.maxX = std::max(node.maxX, r.maxX);
            node.maxY = std::max(node.maxY, r.maxY);
        }
        const bool alongX = node.maxX - node.minX >= node.maxY - node.minY;
        auto centre2 = [&](int tri) {
            const Rect& r = rects[std::size_t(tri)];
            return alongX ? r.minX + r.maxX + 1 : r.minY + r.maxY + 1;
        };
        // Both centres round the same way: a rectangle 0..10 has (10 + 1) >> 1 = 5 and a node
        // 0..100 has 50, so that triangle goes to the first child.
        const int c = ((alongX ? node.minX + node.maxX : node.minY + node.maxY) + 1) >> 1;
        int j = first, i = last;
        while (i >= j) {
            if ((centre2(list[std::size_t(j)]) >> 1) < c) {
                ++j;
            } else {
                std::swap(list[std::size_t(j)], list[std::size_t(i)]);
                --i;
            }
        }
        // After the loop i is the last entry whose centre lies below c. If one side came out
        // empty, as with equal centres, the list is halved instead: entries 0..3 split after 1.
        // Both parts thus hold at least one triangle and the recursion ends.
        const int split = (i >= first && i < last) ? i : (first + last) / 2;
        node.child0 = make(first, split, depth + 1);
        node.child1 = make(split + 1, last, depth + 1);
        nodes[std::size_t(index)] = node;
        return std::uint16_t(index);
    }
};

} // namespace

void buildNaviAbbTree(eNaviMesh& mesh) {
    const int count = mesh.numTris();
    if (count > E_MAX_NAVI_ABB_TREE_TRIS)
        eErrorfAt(ABB_TREE_SITE, "Too many tris (%i) in NaviAbbTree; (E_MAX_NAVI_ABB_TREE_TRIS = %i).", count,
                  E_MAX_NAVI_ABB_TREE_TRIS);
    NaviAbbTree& tree = mesh.tree();
    std::vector<eBox3> boxes;
    boxes.reserve(std::size_t(count));
    eBox3 frame(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
    for (int i = 0; i < count; ++i) {
        boxes.push_back(triangleBox(mesh, i));
        frame.merge(boxes.back());
    }
    // The margin also keeps the width and height above zero for the divisions below, even when the
    // mesh is only a line in the plan.
    frame.minimum.x = std::floor(frame.minimum.x - FRAME_MARGIN);
    frame.minimum.y = std::floor(frame.minimum.y - FRAME_MARGIN);
    frame.maximum.x = std::ceil(frame.maximum.x + FRAME_MARGIN);
    frame.maximum.y = std::ceil(frame.maximum.y + FRAME_MARGIN);
    tree.frame = frame;
    tree.nodes.clear();
    tree.height = 0;
    // A single triangle needs no inner node; the walk visits triangle 0 when nodes is empty.
    if (count < 2)
        return;

    const double sx = QUANTA / (double(frame.maximum.x) - frame.minimum.x);
    const double sy = QUANTA / (double(frame.maximum.y) - frame.minimum.y);
    Builder builder{{}, {}, tree.nodes};
    for (int i = 0; i < count; ++i) {
        const eBox3& b = boxes[std::size_t(i)];
        builder.rects.push_back({quantum((b.minimum.x - frame.minimum.x) * sx, false),
                                 quantum((b.minimum.y - frame.minimum.y) * sy, false),
                                 quantum((b.maximum.x - frame.minimum.x) * sx, true),
                                 quantum((b.maximum.y - frame.minimum.y) * sy, true)});
        builder.list.push_back(i);
    }
    // A binary tree over count leaves has count - 1 inner nodes. They are allocated up front
    // because make writes each one by index after its children are done.
    tree.nodes.assign(std::size_t(count - 1), NaviAbbNode{});
    builder.make(0, count - 1, 1);
    if (builder.height > MAX_NAVI_TREE_HEIGHT)
        eErrorf("Navigation mesh '%s': its box tree would be deeper than %i levels.", mesh.getName().c_str(),
                MAX_NAVI_TREE_HEIGHT);
    tree.height = builder.height;
}

bool quantiseNaviPoint(const NaviAbbTree& tree, const ePoint3& p, int& qx, int& qy) {
    const eBox3& f = tree.frame;
    const double x = (double(p.x) - f.minimum.x) * QUANTA / (double(f.maximum.x) - f.minimum.x);
    const double y = (double(p.y) - f.minimum.y) * QUANTA / (double(f.maximum.y) - f.minimum.y);
    // Truncated towards zero, so values just below 0 still count as 0.
    if (!(x > -1.0 && x < QUANTA + 1.0 && y > -1.0 && y < QUANTA + 1.0))
        return false;
    qx = int(x);
    qy = int(y);
    return true;
}
