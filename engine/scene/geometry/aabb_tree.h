// The AABB tree of a geometry set: a binary tree of boxes over the set's triangles, node 0 the
// root, n - 1 nodes for n triangles, built from the current positions. Queries walk it with their
// own stack to the few triangles near them. A negative child is a leaf holding a triangle
// reference (top bit cleared): bit 0x40000000 swaps the second and third vertex, the rest is the
// position of the triangle's first vertex in the set's vertex sequence (through the index list
// when there is one). Every triangle box is grown by 1.0 on each side, every node box by a
// further 1.0, so the tree is conservative for queries with a small tolerance. Main thread only.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "lang/math/box.h"

#include <cstdint>
#include <ostream>
#include <vector>

class eGeoSet;

// One tree node, 32 bytes in memory and in archives.
struct eAABBNode {
    float min[3];
    std::int32_t left;
    float max[3];
    std::int32_t right;
};
static_assert(sizeof(eAABBNode) == 32);

// Registered as "eGeoArray<eABB>" and "eGeoArray<uint>" beside the other geometry arrays.
using eAABBTree = eGeoArray<eAABBNode>;
using eTriangleRefArray = eGeoArray<std::uint32_t>;

template <>
eTypeInfo eGeoArray<eAABBNode>::typeInfo;
template <>
eTypeInfo eGeoArray<std::uint32_t>::typeInfo;
template <>
std::uint32_t eGeoArray<eAABBNode>::classId;
template <>
std::uint32_t eGeoArray<std::uint32_t>::classId;

constexpr std::uint32_t AABB_LEAF_BIT = 0x80000000u;
constexpr std::uint32_t AABB_SWAPPED_BIT = 0x40000000u;

inline bool isAABBLeaf(std::int32_t child) {
    return child < 0;
}
inline std::uint32_t aabbLeafReference(std::int32_t child) {
    return std::uint32_t(child) & ~AABB_LEAF_BIT;
}

// The axis with the largest half-extent, the lower axis on equal extents.
int longestAxis(const eBox3& box);
// The three vertex numbers of a triangle reference.
void getTriangleVertices(const eGeoSet& geoSet, std::uint32_t reference, int vertices[3]);
// The box of the triangle's vertices in the current positions, grown by 1.0 on every side.
eBox3 getTriangleBox(const eGeoSet& geoSet, std::uint32_t reference);
// The union of the triangle boxes of references[first .. last].
eBox3 getTrianglesBox(const eGeoSet& geoSet, const std::uint32_t* references, int first, int last);
// Every triangle's reference in order: 3i for a list; along the strips, every odd triangle swapped.
std::vector<std::uint32_t> makeTriangleReferences(const eGeoSet& geoSet);
// Whether every triangle's index positions and vertex numbers lie inside the set's arrays.
bool trianglesInRange(const eGeoSet& geoSet);
// The same for one triangle reference (a stored tree's leaf may name any); the queries skip one
// that is not.
bool triangleInRange(const eGeoSet& geoSet, std::uint32_t reference);
// The tree over the set's triangles, or null for fewer than two. Always terminates: a range whose
// split by the box middle leaves one side empty is split by position.
eAABBTree* buildGeoSetTree(const eGeoSet& geoSet);

// The set's tree, or null.
const eAABBTree* getAABBTree(const eGeoSet& geoSet);

// "ab length : " with the node count, then a line per node; nothing without a tree.
void dumpAABBTree(const eAABBTree* tree, std::ostream& out);

// The deepest walk a query's stack takes; a stored tree deeper than this is not walked further.
constexpr int AABB_WALK_STACK = 1996;

// Depth first from node 0: a node whose box passes boxTest(min, max) has its children visited,
// left first; a leaf's reference goes to leaf(reference), which answers false to stop the walk.
// Without a tree the set is the single leaf with reference 0. Returns false when stopped. A
// stored tree may be hostile: a link outside the tree, a walk deeper than AABB_WALK_STACK or
// longer than a sound tree's (a cycle) ends it there, so the walk never reads past nor hangs.
template <class BoxTest, class Leaf>
bool walkAABBTree(const eAABBTree* tree, BoxTest&& boxTest, Leaf&& leaf) {
    if (!tree || tree->count == 0)
        return leaf(std::uint32_t(0));
    // On the caller's stack: a heap block per walk costs a ground query about as much as its tests.
    std::int32_t stack[AABB_WALK_STACK];
    int depth = 0;
    stack[depth++] = 0;
    // A sound tree pops each of its nodes and leaves once.
    std::int64_t budget = 2 * std::int64_t(tree->count) + 2;
    while (depth > 0 && budget-- > 0) {
        std::int32_t at = stack[--depth];
        if (isAABBLeaf(at)) {
            if (!leaf(aabbLeafReference(at)))
                return false;
            continue;
        }
        if (at >= tree->count)
            return true;
        const eAABBNode& node = (*tree)[at];
        if (!boxTest(ePoint3(node.min[0], node.min[1], node.min[2]),
                     ePoint3(node.max[0], node.max[1], node.max[2])))
            continue;
        if (depth + 2 > AABB_WALK_STACK)
            return true;
        stack[depth++] = node.right;
        stack[depth++] = node.left;
    }
    return true;
}

// The references of the triangles whose grown boxes overlap the box (bounds touching count).
std::vector<std::uint32_t> findTrianglesInBox(const eGeoSet& geoSet, const eAABBTree* tree, const eBox3& box);
// The nearest hit of the segment from a to b with the set's triangles (both sides), as the
// fraction t along it, and the hit triangle's reference; false when nothing is hit.
bool intersectSegment(const eGeoSet& geoSet, const eAABBTree* tree, const ePoint3& a, const ePoint3& b,
                      float& t, std::uint32_t& reference);
