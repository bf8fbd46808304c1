/*
 * Checks the bounds tree of geometry sets: how it is built and dumped, and what the box and
 * segment queries find through it. makeSet and trianglesAt build small sets in memory, and
 * checkTree compares a whole tree with the triangles of its set. Tiny meshes have results worked
 * out by hand, while random ones are compared with a test of each triangle in turn. Trees filled
 * in by hand with bad links or references check that the walk ends and that the queries pass over
 * such leaves.
 */
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tri_stripifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace {

// An empty index or strip list leaves its member null instead of making a zero-length array. The
// random query test uses this to get a lone triangle made of three vertices in order.
eRef<eGeoSet> makeSet(const std::vector<ePoint3>& points, const std::vector<ushort>& indices,
                      const std::vector<ushort>& strips = {}) {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = int(points.size());
    set->points[0] = new e3fXArray(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        (*set->points[0])[int(i)] = ePoint4(points[i].x, points[i].y, points[i].z, 0);
    if (!indices.empty()) {
        set->indices = new eGeoArray<ushort>(int(indices.size()));
        std::copy(indices.begin(), indices.end(), set->indices->data);
    }
    if (!strips.empty()) {
        set->strips = new eGeoArray<ushort>(int(strips.size()));
        std::copy(strips.begin(), strips.end(), set->strips->data);
    }
    return set;
}

// n triangles, each a small triangle around its own point.
eRef<eGeoSet> trianglesAt(const std::vector<ePoint3>& centres) {
    std::vector<ePoint3> points;
    std::vector<ushort> indices;
    for (const ePoint3& c : centres) {
        // Triangle k takes index positions 3k to 3k + 2, so its reference is 3k. With these
        // offsets the given point is the low corner of a box of 0.5 by 0.5 by 0.25.
        for (ePoint3 offset : {ePoint3(0, 0, 0), ePoint3(0.5f, 0, 0), ePoint3(0, 0.5f, 0.25f)}) {
            // Read before the push, the size is the index the new point is about to get.
            indices.push_back(ushort(points.size()));
            points.push_back(c + offset);
        }
    }
    return makeSet(points, indices);
}

bool contains(const eAABBNode& node, const eBox3& box) {
    return node.min[0] <= box.minimum.x && node.min[1] <= box.minimum.y && node.min[2] <= box.minimum.z &&
           node.max[0] >= box.maximum.x && node.max[1] >= box.maximum.y && node.max[2] >= box.maximum.z;
}

// Every triangle is a leaf exactly once, nodes are numbered depth first, every node box is the union
// of its triangle boxes grown by 1.0. Walked without recursion.
void checkTree(const eGeoSet& set, const eAABBTree& tree) {
    std::vector<std::uint32_t> expected = makeTriangleReferences(set);
    // Leaves live in the links and take no node of their own, so a binary tree over n triangles
    // has n - 1 nodes.
    ASSERT_EQ(tree.count, int(expected.size()) - 1);
    std::vector<std::uint32_t> leaves;
    std::vector<int> order;
    // Links are followed without a range or cycle check, so the tree has to come straight from the
    // builder.
    std::vector<std::int32_t> stack = {0};
    while (!stack.empty()) {
        std::int32_t at = stack.back();
        stack.pop_back();
        if (isAABBLeaf(at)) {
            leaves.push_back(aabbLeafReference(at));
            continue;
        }
        order.push_back(at);
        // The right child goes on the stack first so that the left one is popped first, which
        // gives the depth-first order checked below.
        stack.push_back(tree[at].right);
        stack.push_back(tree[at].left);
    }
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], int(i)) << "depth-first numbering";
    // The leaf order depends on the splits, so both lists are sorted; a missing or doubled
    // triangle still shows as a difference.
    std::vector<std::uint32_t> sortedLeaves = leaves;
    std::sort(sortedLeaves.begin(), sortedLeaves.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sortedLeaves, expected);
    // Each node's box against the union of the triangle boxes below it.
    for (int j = tree.count - 1; j >= 0; --j) {
        // Starts inverted, with minimum x above maximum x, to stand for an empty box; a real
        // starting point would be pulled into the union.
        eBox3 below(ePoint3(1, 0, 0), ePoint3(0, 0, 0));
        std::vector<std::int32_t> walk = {tree[j].left, tree[j].right};
        while (!walk.empty()) {
            std::int32_t at = walk.back();
            walk.pop_back();
            if (isAABBLeaf(at)) {
                below.merge(getTriangleBox(set, aabbLeafReference(at)));
            } else {
                walk.push_back(tree[at].left);
                walk.push_back(tree[at].right);
            }
        }
        // Only min x and max z are compared by value; the containment check holds the other sides
        // to a lower limit of growth, not to the exact 1.0.
        EXPECT_FLOAT_EQ(tree[j].min[0], below.minimum.x - 1.0f);
        EXPECT_FLOAT_EQ(tree[j].max[2], below.maximum.z + 1.0f);
        ASSERT_TRUE(contains(tree[j], below));
    }
}

} // namespace

// A single triangle needs no inner node, so the builder returns null and the queries, given a null
// tree, test reference 0 directly.
TEST(AABBTree, OneTriangleHasNoTreeAndIsQueriedAsReferenceZero) {
    eRef<eGeoSet> set = trianglesAt({ePoint3(0, 0, 0)});
    EXPECT_EQ(buildGeoSetTree(*set), nullptr);
    EXPECT_EQ(findTrianglesInBox(*set, nullptr, eBox3(ePoint3(0, 0, 0), ePoint3(0.1f, 0.1f, 0.1f))),
              std::vector<std::uint32_t>{0});
    EXPECT_TRUE(findTrianglesInBox(*set, nullptr, eBox3(ePoint3(5, 5, 5), ePoint3(6, 6, 6))).empty());
}

TEST(AABBTree, TwoTrianglesGiveOneNodeOverTwoLeaves) {
    eRef<eGeoSet> set = trianglesAt({ePoint3(0, 0, 0), ePoint3(10, 0, 0)});
    eRef<eAABBTree> tree(buildGeoSetTree(*set));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->count, 1);
    // A leaf link is the leaf bit plus the triangle's reference; the second triangle starts at
    // index position 3, hence 0x80000003.
    EXPECT_EQ(std::uint32_t((*tree)[0].left), 0x80000000u);
    EXPECT_EQ(std::uint32_t((*tree)[0].right), 0x80000003u);
    // The union of the vertex boxes grown by 2.0.
    EXPECT_FLOAT_EQ((*tree)[0].min[0], -2.0f);
    // The second triangle reaches x = 10.5. Its own box adds 1.0 and the node another 1.0, which
    // makes 12.5.
    EXPECT_FLOAT_EQ((*tree)[0].max[0], 12.5f);
    EXPECT_FLOAT_EQ((*tree)[0].min[2], -2.0f);
    EXPECT_FLOAT_EQ((*tree)[0].max[2], 2.25f);
}

TEST(AABBTree, StripReferencesSwapEveryOddTriangle) {
    // All points coincide because only the numbering matters here.
    std::vector<ePoint3> points(9, ePoint3(0, 0, 0));
    // A strip of 2 (no triangle), then one of 5 starting at vertex 2 of the index list.
    eRef<eGeoSet> set = makeSet(points, {0, 1, 2, 3, 4, 5, 6}, {2, 5});
    // The strip of 5 covers positions 2 to 6 and holds triangles at 2, 3 and 4. The middle one
    // carries the bit 0x40000000, which marks its last two vertices as swapped.
    std::vector<std::uint32_t> expected = {2, 3 | 0x40000000u, 4};
    EXPECT_EQ(makeTriangleReferences(*set), expected);
    int v[3];
    getTriangleVertices(*set, 3 | 0x40000000u, v);
    // Each position holds its own number as index, so the triangle at 3 would read 3, 4, 5; the
    // swap makes it 3, 5, 4 and keeps the winding of its neighbours.
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 4);
}

TEST(AABBTree, EqualCentresSplitByIndexHalves) {
    // With equal centres no axis can separate the triangles, so the list is halved by position:
    // references 0 and 3 go under node 1, 6 and 9 under node 2.
    eRef<eGeoSet> set = trianglesAt(std::vector<ePoint3>(4, ePoint3(1, 2, 3)));
    eRef<eAABBTree> tree(buildGeoSetTree(*set));
    ASSERT_EQ(tree->count, 3);
    EXPECT_EQ((*tree)[0].left, 1);
    EXPECT_EQ((*tree)[0].right, 2);
    EXPECT_EQ(std::uint32_t((*tree)[1].left), 0x80000000u);
    EXPECT_EQ(std::uint32_t((*tree)[1].right), 0x80000003u);
    EXPECT_EQ(std::uint32_t((*tree)[2].left), 0x80000006u);
    EXPECT_EQ(std::uint32_t((*tree)[2].right), 0x80000009u);
}

TEST(AABBTree, DumpListsEveryNodeWithItsLeaves) {
    eRef<eGeoSet> set = trianglesAt({ePoint3(0, 0, 0), ePoint3(10, 0, 0), ePoint3(20, 0, 0)});
    eRef<eAABBTree> tree(buildGeoSetTree(*set));
    std::ostringstream out;
    dumpAABBTree(tree, out);
    // The root's left child is node 1, printed after "l:", while leaves are printed as LTRI or
    // RTRI with their reference. The length is the node count, 2 for three triangles.
    EXPECT_EQ(out.str(), "ab length : 2\n"
                         "i: 0    l: 1 RTRI: 6|(-2, -2, -2)(22.5, 2.5, 2.25)\n"
                         "i: 1 LTRI: 0 RTRI: 3|(-2, -2, -2)(12.5, 2.5, 2.25)\n");
    std::ostringstream none;
    dumpAABBTree(nullptr, none);
    EXPECT_EQ(none.str(), "");
}

// A lopsided mesh (each triangle twice as far out as the one before, so every split peels off one)
// reaches a depth of n without recursion.
TEST(AABBTree, LopsidedMeshBuildsADeepTree) {
    std::vector<ePoint3> centres;
    // The farthest point lies at 2^119, still within float range. Beyond 2^24 the offset of 0.5 is
    // lost in rounding, so the far triangles have no width in x.
    for (int i = 0; i < 120; ++i)
        centres.push_back(ePoint3(std::ldexp(1.0f, i), 0, 0));
    eRef<eGeoSet> set = trianglesAt(centres);
    eRef<eAABBTree> tree(buildGeoSetTree(*set));
    ASSERT_TRUE(tree);
    checkTree(*set, *tree);
    int depth = 0;
    // The near group stays on the left while far triangles split off to the right. A pure chain of
    // 120 leaves would be 119 deep, so the bound leaves room for a few less lopsided splits.
    for (std::int32_t at = 0; !isAABBLeaf(at); at = (*tree)[at].left)
        ++depth;
    EXPECT_GT(depth, 100);
}

// Random lists and strips: the tree is sound, and its queries find what testing every triangle finds.
TEST(AABBTree, QueriesMatchTestingEveryTriangle) {
    // The fixed seed lets a failure be repeated with the same build.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    for (int round = 0; round < 20; ++round) {
        int vertices = 30 + int(random() % 200);
        std::vector<ePoint3> points;
        // Heights are scaled to within 5 units of zero, so the vertical segments from 10 to -10
        // below cross the full height of the mesh.
        for (int i = 0; i < vertices; ++i)
            points.push_back(ePoint3(coordinate(random), coordinate(random), coordinate(random) * 0.1f));
        std::vector<ushort> indices;
        std::vector<ushort> strips;
        // Gives 6 to 303 indices, a multiple of three, so that even rounds can read them as 2 to
        // 101 whole triangles.
        int count = 3 * (2 + int(random() % 100));
        for (int i = 0; i < count; ++i)
            indices.push_back(ushort(random() % unsigned(vertices)));
        if (round & 1) {
            for (int left = count; left > 0;) {
                // Lengths run from 1 to 9 and add up to count, so the strips use exactly the index
                // list. Those of length 1 or 2 hold no triangle.
                int length = std::min(left, 1 + int(random() % 9));
                strips.push_back(ushort(length));
                left -= length;
            }
        }
        eRef<eGeoSet> set = makeSet(points, indices, strips);
        eRef<eAABBTree> tree(buildGeoSetTree(*set));
        std::vector<std::uint32_t> all = makeTriangleReferences(*set);
        // Short strips can leave fewer than two triangles, and then there is no tree to check.
        if (all.size() < 2) {
            EXPECT_FALSE(tree);
            continue;
        }
        ASSERT_TRUE(tree);
        checkTree(*set, *tree);

        for (int q = 0; q < 20; ++q) {
            ePoint3 a(coordinate(random), coordinate(random), coordinate(random) * 0.1f);
            eBox3 box(a, a + ePoint3(8, 8, 8));
            std::vector<std::uint32_t> found = findTrianglesInBox(*set, tree, box);
            std::vector<std::uint32_t> expected;
            for (std::uint32_t ref : all) {
                eBox3 t = getTriangleBox(*set, ref);
                // The expected result is overlap with the triangle's box, not with the triangle
                // itself, and touching sides count.
                if (t.minimum.x <= box.maximum.x && box.minimum.x <= t.maximum.x &&
                    t.minimum.y <= box.maximum.y && box.minimum.y <= t.maximum.y &&
                    t.minimum.z <= box.maximum.z && box.minimum.z <= t.maximum.z)
                    expected.push_back(ref);
            }
            // The query returns triangles in the order of its walk, so both lists are sorted
            // before they are compared.
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);

            // A vertical segment hits what a walk over every triangle hits, at the same fraction.
            ePoint3 top(a.x, a.y, 10.0f);
            ePoint3 bottom(a.x, a.y, -10.0f);
            float t = 0;
            std::uint32_t hit = 0;
            bool any = intersectSegment(*set, tree, top, bottom, t, hit);
            float bruteT = 0;
            bool bruteAny = false;
            for (std::uint32_t ref : all) {
                float rt;
                std::uint32_t rr;
                // Each triangle alone, as the single leaf of a set without a tree.
                int v[3];
                getTriangleVertices(*set, ref, v);
                // The vertices are copied in the order getTriangleVertices gives, so a swapped
                // strip triangle keeps its winding.
                eRef<eGeoSet> single = makeSet(
                    {ePoint3((*set->points[0])[v[0]].x, (*set->points[0])[v[0]].y, (*set->points[0])[v[0]].z),
                     ePoint3((*set->points[0])[v[1]].x, (*set->points[0])[v[1]].y, (*set->points[0])[v[1]].z),
                     ePoint3((*set->points[0])[v[2]].x, (*set->points[0])[v[2]].y,
                             (*set->points[0])[v[2]].z)},
                    {});
                // rt is read only after a hit, and the smallest fraction is the hit nearest to
                // top.
                if (intersectSegment(*single, nullptr, top, bottom, rt, rr) && (!bruteAny || rt < bruteT)) {
                    bruteAny = true;
                    bruteT = rt;
                }
            }
            // Two triangles can be hit at the same fraction, so the fraction is compared and not
            // the reference.
            ASSERT_EQ(any, bruteAny);
            if (any) {
                EXPECT_FLOAT_EQ(t, bruteT);
            }
        }
    }
}

// The set builds its tree through its own member, when it has or wants one; stripifying rebuilds it
// over the strips.
TEST(AABBTree, GeoSetsBuildTheirTreeWhenTheyWantOne) {
    eRef<eGeoSet> set = trianglesAt({ePoint3(0, 0, 0), ePoint3(10, 0, 0), ePoint3(20, 0, 0)});
    // The set has neither the flag nor a tree yet, so this call does nothing.
    set->rebuildAABBTree();
    EXPECT_EQ(getAABBTree(*set), nullptr);
    // Setting the flag builds nothing by itself; the tree comes with the next rebuild.
    set->flags |= eGeoSet::WANTS_AABB_TREE;
    set->rebuildAABBTree();
    ASSERT_NE(getAABBTree(*set), nullptr);
    EXPECT_EQ(getAABBTree(*set)->count, 2);
    // Even with their boxes grown by 1.0, the first triangle ends at x = 1.5 and the third starts
    // at 19, so only reference 3 meets the box.
    EXPECT_EQ(findTrianglesInBox(*set, getAABBTree(*set), eBox3(ePoint3(9, -1, -1), ePoint3(11, 1, 1))),
              std::vector<std::uint32_t>{3});

    // Two triangles along a shared edge become one strip; the tree follows.
    eRef<eGeoSet> pair =
        makeSet({ePoint3(0, 0, 0), ePoint3(1, 0, 0), ePoint3(0, 1, 0), ePoint3(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    pair->flags |= eGeoSet::WANTS_AABB_TREE;
    pair->rebuildAABBTree();
    ASSERT_TRUE(stripifyGeoSet(*pair));
    // Fetched after stripifying, because a rebuild replaces the tree and an earlier pointer would
    // not follow it.
    const eAABBTree* tree = getAABBTree(*pair);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(std::uint32_t((*tree)[0].left), 0x80000000u);
    // In the index list the second triangle had reference 3. In the strip it starts at position 1
    // and, being odd, carries the swap bit.
    EXPECT_EQ(std::uint32_t((*tree)[0].right), 0x80000000u | 0x40000000u | 1u);
}

// Stored trees come from archives: links outside the tree, cycles and chains deeper than the
// walk's stack end the walk instead of reading past the nodes or running forever.
TEST(AABBTree, HostileTreesEndTheWalk) {
    auto node = [](std::int32_t left, std::int32_t right) {
        return eAABBNode{{-1e9f, -1e9f, -1e9f}, left, {1e9f, 1e9f, 1e9f}, right};
    };
    const std::int32_t leaf = std::int32_t(AABB_LEAF_BIT | 3u);
    struct Case {
        const char* what;
        std::vector<eAABBNode> nodes;
    };
    std::vector<eAABBNode> chain;
    // Each node links to the next on its left and to a leaf on its right; the last one has two
    // leaves.
    for (int i = 0; i < 3000; ++i)
        chain.push_back(node(i + 1 < 3000 ? i + 1 : leaf, leaf));
    const Case cases[] = {
        {"a link past the nodes", {node(1, leaf), node(7, leaf)}},
        {"a node its own child", {node(0, leaf)}},
        {"two nodes each other's child", {node(1, 1), node(0, 0)}},
        {"a chain deeper than the stack", chain},
    };
    for (const Case& c : cases) {
        eRef<eAABBTree> tree(new eAABBTree(int(c.nodes.size())));
        for (std::size_t i = 0; i < c.nodes.size(); ++i)
            (*tree)[int(i)] = c.nodes[i];
        int leaves = 0;
        // The box test accepts everything and the leaf callback asks to go on, so only the walk's
        // own limits can end it.
        walkAABBTree(
            tree.get(), [](const ePoint3&, const ePoint3&) { return true; },
            [&](std::uint32_t) {
                ++leaves;
                return true;
            });
        // A sound tree of n nodes has n + 1 leaves. Twice that number allows for some repeats in a
        // cycle but not for a walk that keeps circling.
        EXPECT_LE(leaves, 2 * int(c.nodes.size()) + 2) << c.what;
    }
}

// A stored tree's leaves may name any triangle: the queries pass over references past the set's
// indices or vertices (and over every leaf of a set without points) instead of reading past them.
TEST(AABBTree, QueriesSkipLeavesPastTheSet) {
    eRef<eGeoSet> set = makeSet({ePoint3(0, 0, 0), ePoint3(10, 0, 0), ePoint3(0, 10, 0)}, {0, 1, 2});
    auto leaf = [](std::uint32_t reference) { return std::int32_t(AABB_LEAF_BIT | reference); };
    eRef<eAABBTree> tree(new eAABBTree(2));
    (*tree)[0] = eAABBNode{{-1e9f, -1e9f, -1e9f}, 1, {1e9f, 1e9f, 1e9f}, leaf(0)};
    (*tree)[1] = eAABBNode{{-1e9f, -1e9f, -1e9f}, leaf(1), {1e9f, 1e9f, 1e9f}, leaf(40000)};
    // Reference 1 would need index positions 1 to 3, but the list ends at 2, so of the leaves 0, 1
    // and 40000 only the first names a triangle.
    EXPECT_FALSE(triangleInRange(*set, 1));
    EXPECT_TRUE(triangleInRange(*set, 0));
    const eBox3 everywhere(ePoint3(-100, -100, -100), ePoint3(100, 100, 100));
    EXPECT_EQ(findTrianglesInBox(*set, tree, everywhere), std::vector<std::uint32_t>{0u});
    float t = 0.0f;
    // Starts at a value that no leaf holds, so the 0 expected below must have been written by the
    // hit.
    std::uint32_t reference = 7;
    ASSERT_TRUE(intersectSegment(*set, tree, ePoint3(1, 1, 5), ePoint3(1, 1, -5), t, reference));
    EXPECT_EQ(reference, 0u);
    // The segment runs from z = 5 to z = -5 and meets the triangle's plane at z = 0, halfway
    // along.
    EXPECT_FLOAT_EQ(t, 0.5f);

    // An index pointing past the vertices.
    (*set->indices)[2] = 9;
    // The index positions are still in range, but the set has three vertices, so index 9 rules out
    // the last usable leaf.
    EXPECT_FALSE(triangleInRange(*set, 0));
    EXPECT_TRUE(findTrianglesInBox(*set, tree, everywhere).empty());
    // A set without points has no triangle 0 either, so the direct test used for a null tree must
    // find nothing.
    eRef<eGeoSet> empty(new eGeoSet);
    EXPECT_TRUE(findTrianglesInBox(*empty, nullptr, everywhere).empty());
    EXPECT_FALSE(intersectSegment(*empty, nullptr, ePoint3(0, 0, 5), ePoint3(0, 0, -5), t, reference));
}
