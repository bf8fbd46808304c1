/*
 * Checks the turning of triangle lists into strips: small lists with known strips, the neighbour
 * lists, the length limit, random meshes and the rewriting of a geometry set. The helpers expand
 * strips back into triangles in a form that ignores rotation but keeps winding, then sort them, so
 * that two meshes can be compared without regard to order. On random meshes the neighbour lists
 * are held against the pairwise build, and the strips made from both must agree vertex by vertex.
 */
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/stripifier_oracle.h"
#include "engine/scene/geometry/tri_stripifier.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Triangle = std::array<ushort, 3>;

std::vector<std::vector<ushort>> stripsOf(const std::vector<ushort>& list) {
    // The stripifier counts triangles, not indices, so the list's length is divided by three.
    eTriStripifier stripifier(list.data(), int(list.size() / 3), 0);
    stripifier.run();
    std::vector<std::vector<ushort>> result;
    for (const eTriStripifier::Strip& strip : stripifier.getStrips()) {
        std::vector<ushort> vertices;
        for (int k = 0; k < strip.numStripVertices; ++k)
            vertices.push_back(strip.vertex(k));
        result.push_back(vertices);
    }
    return result;
}

// The least of the triangle's three rotations: one form per winding.
Triangle canonical(Triangle t) {
    // Rotating a triangle keeps its winding, so (2, 0, 1) and (0, 1, 2) both become (0, 1, 2),
    // while the reversed (0, 2, 1) stays different.
    return std::min({t, Triangle{t[1], t[2], t[0]}, Triangle{t[2], t[0], t[1]}});
}

// The triangles a strip draws: odd ones reversed, as the device draws strips.
std::vector<Triangle> drawnTriangles(const std::vector<std::vector<ushort>>& strips) {
    // A strip of n vertices draws n - 2 triangles: 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3).
    // Writing the bound as k + 2 keeps the unsigned size from wrapping on strips shorter than two.
    // Sorting at the end keeps duplicates, so a triangle drawn twice does not pass for one drawn
    // once.
    std::vector<Triangle> result;
    for (const std::vector<ushort>& strip : strips)
        for (std::size_t k = 0; k + 2 < strip.size(); ++k)
            result.push_back(canonical(k & 1 ? Triangle{strip[k + 1], strip[k], strip[k + 2]}
                                             : Triangle{strip[k], strip[k + 1], strip[k + 2]}));
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<Triangle> listTriangles(const std::vector<ushort>& list) {
    std::vector<Triangle> result;
    for (std::size_t i = 0; i + 2 < list.size(); i += 3)
        result.push_back(canonical({list[i], list[i + 1], list[i + 2]}));
    std::sort(result.begin(), result.end());
    return result;
}

// A grid of w x h quads, two triangles each, wound alike, in shuffled order with shuffled
// rotations, plus some random triangles over the grid's vertices.
std::vector<ushort> randomMesh(std::mt19937& random, int w, int h, int extra) {
    std::vector<Triangle> triangles;
    // A row of w quads has w + 1 vertices, hence the row step.
    auto at = [w](int x, int y) { return ushort(y * (w + 1) + x); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The two triangles walk their common edge in opposite directions, which is what lets
            // a strip run from one into the other.
            triangles.push_back({at(x, y), at(x + 1, y), at(x, y + 1)});
            triangles.push_back({at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    // The upper bound is inclusive: a 12 x 12 grid has 169 vertices, numbered 0 to 168. The extra
    // triangles may repeat a corner.
    std::uniform_int_distribution<int> vertex(0, (w + 1) * (h + 1) - 1);
    for (int i = 0; i < extra; ++i)
        triangles.push_back({ushort(vertex(random)), ushort(vertex(random)), ushort(vertex(random))});
    std::shuffle(triangles.begin(), triangles.end(), random);
    std::vector<ushort> list;
    for (Triangle t : triangles) {
        // A rotation changes which corner comes first but not the winding, so the stripifier has
        // to try each rotation to find a fit.
        int r = int(random() % 3);
        for (int k = 0; k < 3; ++k)
            list.push_back(t[std::size_t((k + r) % 3)]);
    }
    return list;
}

} // namespace

// A strip grows at the back with triangles wound to fit, and at the front by an even number of
// vertices. One more vertex in front would move each triangle to a place of the other parity and
// turn its winding over; that is why the last case starts its first strip at 1 and leaves (0, 1,
// 2) to a second one.
TEST(TriStripifier, SmallListsGiveTheirStrips) {
    struct Case {
        const char* name;
        std::vector<ushort> list;
        std::vector<std::vector<ushort>> strips;
    } cases[] = {
        {"one triangle", {0, 1, 2}, {{0, 1, 2}}},
        {"second continues the edge", {0, 1, 2, 2, 1, 3}, {{0, 1, 2, 3}}},
        {"second fits in its rotation 2", {0, 1, 2, 1, 3, 2}, {{0, 1, 2, 3}}},
        {"second wound against the first", {0, 1, 2, 1, 2, 3}, {{0, 1, 2}, {1, 2, 3}}},
        {"one shared vertex", {0, 1, 2, 2, 3, 4}, {{0, 1, 2}, {2, 3, 4}}},
        {"grows backward when the first triangle is in the middle",
         {2, 3, 4, 0, 1, 2, 2, 1, 3, 4, 3, 5},
         {{0, 1, 2, 3, 4, 5}}},
        {"an odd vertex in front is dropped", {2, 1, 3, 0, 1, 2, 2, 3, 4}, {{1, 3, 2, 4}, {0, 1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripsOf(c.list), c.strips) << c.name;
}

TEST(TriStripifier, TwoTrianglesSharingOneVertexAreNeighbours) {
    std::vector<ushort> list = {0, 1, 2, 2, 3, 4, 5, 6, 7};
    eTriNeighbours neighbours = eTriStripifier::buildNeighbours(list.data(), 3);
    // Triangle i owns the entries of list from first[i] up to first[i + 1]. Triangle 2 shares no
    // vertex, so its range from 2 to 2 is empty.
    EXPECT_EQ(neighbours.first, (std::vector<std::int32_t>{0, 1, 2, 2}));
    EXPECT_EQ(neighbours.list, (std::vector<std::int32_t>{1, 0}));
}

TEST(TriStripifier, LongChainSplitsAt200VerticesWithTheConsoleLine) {
    // A chain of 250 triangles that one strip could hold: (k, k+1, k+2), odd ones reversed.
    std::vector<ushort> list;
    for (int k = 0; k < 250; ++k) {
        if (k & 1)
            list.insert(list.end(), {ushort(k + 1), ushort(k), ushort(k + 2)});
        else
            list.insert(list.end(), {ushort(k), ushort(k + 1), ushort(k + 2)});
    }
    std::vector<std::vector<ushort>> strips;
    // Capturing the output both checks the line printed at the limit and keeps it out of the
    // test's log.
    std::string out = stdoutOf([&] { strips = stripsOf(list); });
    ASSERT_GE(strips.size(), 2u);
    // The whole chain would need 252 vertices. The first strip stops at 200, which draws 198
    // triangles and leaves 52 for later strips.
    EXPECT_EQ(strips[0].size(), 200u);
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ(strips[0][std::size_t(k)], k);
    EXPECT_NE(out.find("eTriStripifier::main(): max strip vertices (fwd) \n"), std::string::npos);
    EXPECT_EQ(drawnTriangles(strips), listTriangles(list));
}

// The bucketed neighbour build gives the lists the pairwise definition gives, and so the same strips;
// every triangle comes out exactly once with its winding.
TEST(TriStripifier, MatchesThePairwiseNeighbourBuildOnRandomMeshes) {
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        int w = 1 + int(random() % 12);
        int h = 1 + int(random() % 12);
        std::vector<ushort> list = randomMesh(random, w, h, int(random() % 20));
        int n = int(list.size() / 3);
        eTriNeighbours bucketed = eTriStripifier::buildNeighbours(list.data(), n);
        eTriNeighbours pairwise = buildNeighboursByPairs(list.data(), n);
        ASSERT_EQ(bucketed, pairwise) << "round " << round;

        eTriStripifier fast(list.data(), n, 0);
        fast.run();
        eTriStripifier oracle(list.data(), n, 0);
        // This run is handed the pairwise lists, while the one above builds its own.
        oracle.run(pairwise);
        ASSERT_EQ(fast.getStrips().size(), oracle.getStrips().size()) << "round " << round;
        for (std::size_t s = 0; s < fast.getStrips().size(); ++s) {
            const eTriStripifier::Strip& a = fast.getStrips()[s];
            const eTriStripifier::Strip& b = oracle.getStrips()[s];
            ASSERT_EQ(a.numStripVertices, b.numStripVertices);
            for (int k = 0; k < a.numStripVertices; ++k)
                ASSERT_EQ(a.vertex(k), b.vertex(k));
        }

        std::vector<std::vector<ushort>> strips = stripsOf(list);
        EXPECT_EQ(drawnTriangles(strips), listTriangles(list)) << "round " << round;
        // Smaller grids are left out, since the random extra triangles can outnumber their own.
        if (w * h >= 16) {
            EXPECT_LT(strips.size(), std::size_t(n)) << "a grid should join triangles";
        }
    }
}

TEST(TriStripifier, GeoSetGetsStripsOnlyFromAPlainIndexList) {
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 4;
    set->indices = new eGeoArray<ushort>(6);
    const ushort list[] = {0, 1, 2, 2, 1, 3};
    std::copy(list, list + 6, set->indices->data);
    ASSERT_TRUE(stripifyGeoSet(*set));
    ASSERT_TRUE(set->strips);
    // The strips array holds the length of each strip, and the index list is replaced by the
    // strips' vertices: six indices become one strip of four, still two triangles.
    EXPECT_EQ(set->strips->count, 1);
    EXPECT_EQ((*set->strips)[0], 4);
    ASSERT_EQ(set->indices->count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((*set->indices)[k], k);
    EXPECT_EQ(set->getNumTriangles(), 2);

    // Already stripped, or without an index list: unchanged.
    eGeoArray<ushort>* before = set->indices;
    EXPECT_FALSE(stripifyGeoSet(*set));
    // The same pointer shows that the refused call did not even replace the list with an equal
    // one.
    EXPECT_EQ(set->indices.get(), before);
    eRef<eGeoSet> plain(new eGeoSet);
    plain->numVertices = 3;
    EXPECT_FALSE(stripifyGeoSet(*plain));
    EXPECT_FALSE(plain->strips);
}
