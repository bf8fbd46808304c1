/*
 * Checks the welding of mesh vertices and the edge neighbours built on the welded result. Small
 * meshes with answers worked out by hand come first; later tests hold weldPositions, weldVertices
 * and buildVolumeData against plain quadratic searches written here, on generated and awkward
 * input. weldPositions and the vector form of buildVolumeData edit the caller's positions and
 * indices in place, so a test that still needs the originals passes copies or works out the
 * expected answer first. The generators start from fixed seeds, so a failure comes back on the
 * next run.
 */
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/geometry/volume_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace {

TEST(VolumeData, NeighboursAcrossEdgesWalkedTheOtherWay) {
    std::vector<ePoint3> positions = {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(0, 100, 0),
                                      ePoint3(100, 100, 0)};
    std::vector<std::uint16_t> indices = {0, 1, 2, 2, 1, 3};
    const std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "pair");
    ASSERT_EQ(tris.size(), 2u);
    // Edge k runs from corner k to the next one. Edge 1 of triangle 0 goes 1 to 2 and edge 0 of
    // triangle 1 goes 2 to 1, so these two name each other. An edge without a partner names its
    // own triangle: 0 in the first row, 1 in the second.
    const std::int16_t expected[2][3] = {{0, 1, 0}, {0, 1, 1}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tris[std::size_t(t)].neighbour[k], expected[t][k]) << t << " " << k;
    // One triangle alone: its own neighbour all round.
    std::vector<ePoint3> one = {ePoint3(0, 0, 0), ePoint3(1, 0, 0), ePoint3(0, 1, 0)};
    std::vector<std::uint16_t> oneIndices = {0, 1, 2};
    const std::vector<eVolumeTri> alone = buildVolumeData(one, oneIndices, "one");
    for (std::int16_t n : alone[0].neighbour)
        EXPECT_EQ(n, 0);
}

TEST(VolumeData, WeldingJoinsCloseVerticesAndDropsUnusedOnes) {
    struct Case {
        float tolerance;
        std::vector<std::uint16_t> expectedIndices;
        std::size_t expectedCount;
    };
    // Vertex 1 lies 0.5 from vertex 0; vertex 2 is named by no index.
    const Case cases[] = {
        {1.0f, {0, 0, 1}, 2},
        {0.01f, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        // The weld rewrites both vectors, so each case starts from new ones.
        std::vector<ePoint3> positions = {ePoint3(0, 0, 0), ePoint3(0.5f, 0, 0), ePoint3(7, 7, 7),
                                          ePoint3(50, 0, 0)};
        std::vector<std::uint16_t> indices = {0, 1, 3};
        weldPositions(positions, indices, c.tolerance);
        // With the wide tolerance index 1 moves to vertex 0, vertices 1 and 2 are then unused and
        // go, and vertex 3 moves down to 1. With the narrow one nothing joins and vertex 2 alone
        // goes.
        EXPECT_EQ(indices, c.expectedIndices) << c.tolerance;
        ASSERT_EQ(positions.size(), c.expectedCount);
        EXPECT_EQ(positions.back(), ePoint3(50, 0, 0));
    }
    // Two source meshes meeting along an edge join across it once welded.
    std::vector<ePoint3> positions = {ePoint3(0, 0, 0),      ePoint3(100, 0, 0),    ePoint3(0, 100, 0),
                                      ePoint3(0, 100.4f, 0), ePoint3(100, 0.3f, 0), ePoint3(100, 100, 0)};
    std::vector<std::uint16_t> indices = {0, 1, 2, 3, 4, 5};
    const std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "seam");
    // Vertex 3 joins vertex 2 at a distance of 0.4 and vertex 4 joins vertex 1 at 0.3. The
    // triangles become (0, 1, 2) and (2, 1, 3), the pair of the first test, with the same shared
    // edge.
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_EQ(tris[0].neighbour[1], 1);
    EXPECT_EQ(tris[1].neighbour[0], 0);
}

} // namespace

namespace {

class WeldVerticesTest : public GeometryTest {};

// Two triangles over five vertices: vertex 3 lies on vertex 1, vertex 2 is named by no index.
eRef<eGeoSet> makeSeamedPair() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    set->numVertices = 5;
    // Vertices 1 and 3 agree in position, normal and texture coordinates, so a test can change one
    // attribute of vertex 3 and see whether that alone keeps the two apart.
    set->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {7, 7, 7}, {100, 0, 0}, {0, 100, 0}});
    set->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    set->texCoords[0] = coordArray({{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 1}});
    set->indices = ushortArray({0, 1, 4, 4, 3, 0});
    return set;
}

TEST_F(WeldVerticesTest, WeldsAndCompactsEveryArrayOfASharedIndexList) {
    eRef<eGeoSet> set = makeSeamedPair();
    eRef<eGeoSet> sharer(new eGeoSet());
    // Two sets now hold the same index array. The weld must give its own set a new list, because
    // rewriting the shared one would leave the sharer with indices that do not fit its vertices.
    sharer->indices = set->indices;
    eWeldRequest request;
    request.mesh = set.get();
    request.tolerance = 0.01f;
    weldVertices(request);

    // Vertex 3 joins vertex 1, then 2 and 3 are unused and go, so old vertex 4 becomes 2.
    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(valuesOf(sharer->indices), (std::vector<int>{0, 1, 4, 4, 3, 0})) << "the sharer keeps its list";
    EXPECT_EQ(set->numVertices, 3);
    // The arrays run parallel to each other, so each of them must lose the same vertices; one left
    // at five elements would pair positions with the wrong normals.
    ASSERT_EQ(set->points[0]->count, 3);
    ASSERT_EQ(set->normals[0]->count, 3);
    ASSERT_EQ(set->texCoords[0]->count, 3);
    EXPECT_EQ(pointAt(set->points[0], 2), ePoint3(0, 100, 0)) << "the vertex after the unused one moves down";
    EXPECT_EQ(set->texCoords[0]->data[2].y, 1.0f);
}

TEST_F(WeldVerticesTest, FullCompareWeighsEveryAttribute) {
    struct Case {
        const char* what;
        bool fullCompare;
        // Changes vertex 3 of the seamed pair. If it still joins vertex 1 three vertices are left,
        // otherwise four.
        void (*change)(eGeoSet&);
        int expectedVertices;
    };
    // The first case ignores a large difference in texture coordinates because full comparison is
    // off. The others put a difference on one side of its limit or the other: 0.0001 joins and
    // 0.0002 does not for coordinates, and 0.002 is too much for normals and colours.
    const Case cases[] = {
        {"positions only", false, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.5f; }, 3},
        {"coordinates 0.0001 apart", true, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.0001f; }, 3},
        {"coordinates 0.0002 apart", true, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.0002f; }, 4},
        {"normals 0.002 apart", true, [](eGeoSet& s) { s.normals[0]->data[3].x = 0.002f; }, 4},
        {"colours 0.002 apart", true,
         [](eGeoSet& s) {
             // The seamed pair comes without colours, so the whole array is made here; vertex 3
             // differs in alpha alone.
             s.colors =
                 colorArray({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0.998f}, {1, 1, 1, 1}});
         },
         4},
        {"tangents 0.0005 apart", true,
         [](eGeoSet& s) {
             s.tangents = vectorArray({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0.0005f, 0}, {1, 0, 0}});
         },
         3},
    };
    for (const Case& c : cases) {
        eRef<eGeoSet> set = makeSeamedPair();
        c.change(*set);
        eWeldRequest request;
        request.mesh = set.get();
        request.tolerance = 0.01f;
        request.fullCompare = c.fullCompare;
        weldVertices(request);
        EXPECT_EQ(set->numVertices, c.expectedVertices) << c.what;
    }
}

TEST_F(WeldVerticesTest, SkinnedMeshesCompareRestPositionsAndLinks) {
    struct Case {
        const char* what;
        ePhyVertex second;
        int expectedVertices;
    };
    // The shared base has two links of equal weight. The cases change vertex 3 by a weight within
    // the limit, by a weight past it, and by a bone; a different bone keeps the vertices apart
    // even with equal weights.
    const ePhyVertex base = {{1, 2, 0}, 2, {0.5f, 0.5f, 0}};
    const Case cases[] = {
        {"same links, weights 0.0005 apart", {{1, 2, 0}, 2, {0.5005f, 0.4995f, 0}}, 3},
        {"weights 0.01 apart", {{1, 2, 0}, 2, {0.51f, 0.49f, 0}}, 4},
        {"another bone", {{1, 3, 0}, 2, {0.5f, 0.5f, 0}}, 4},
    };
    for (const Case& c : cases) {
        eRef<eGeoSet> set = makeSeamedPair();
        // The current positions are posed apart; the rest positions are what counts.
        set->skinPoints = pointArray({{0, 0, 0}, {100, 0, 0}, {7, 7, 7}, {100, 0, 0}, {0, 100, 0}});
        set->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {7, 7, 7}, {50, 50, 0}, {0, 100, 0}});
        set->physique = new eGeoArray<ePhyVertex>(5);
        for (int i = 0; i < 5; ++i)
            set->physique->data[i] = base;
        set->physique->data[3] = c.second;
        // The tolerance is left at the request's default. Vertices 1 and 3 rest at exactly the
        // same place, so the links decide alone.
        eWeldRequest request;
        request.mesh = set.get();
        request.skinned = true;
        weldVertices(request);
        EXPECT_EQ(set->numVertices, c.expectedVertices) << c.what;
        // The link and rest position arrays must shrink together with the other vertex arrays.
        EXPECT_EQ(set->physique->count, c.expectedVertices) << c.what;
        EXPECT_EQ(set->skinPoints->count, c.expectedVertices) << c.what;
    }
}

TEST_F(WeldVerticesTest, BuildsFromStripsAndRefusesWhatItCannotIndex) {
    eRef<eGeoSet> strip(new eGeoSet());
    strip->flags = eGeoSet::POSITIONS;
    strip->numVertices = 4;
    strip->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}});
    // One strip of four vertices and no index list, so the vertices are taken in order. The second
    // triangle is reversed to (2, 1, 3), which gives the edge pair checked below.
    strip->strips = ushortArray({4});
    const std::vector<eVolumeTri> tris = buildVolumeData(strip.get(), false, "strip");
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].neighbour[1], 1);
    EXPECT_EQ(tris[1].neighbour[0], 0);

    struct Case {
        const char* what;
        // A function rather than a finished set, so that each set is made inside the loop, right
        // before it is used.
        eRef<eGeoSet> (*make)();
        const char* expected;
    };
    const Case cases[] = {
        {"no index list",
         [] {
             // Neither an index list nor strips: there is nothing to build triangles from.
             eRef<eGeoSet> set(new eGeoSet());
             set->numVertices = 3;
             set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             return set;
         },
         "Only indexed meshes are supported."},
        {"an index past the vertices",
         [] {
             eRef<eGeoSet> set(new eGeoSet());
             set->numVertices = 3;
             set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             // Three vertices allow the indices 0 to 2. The message names the place in the list,
             // counted from zero, and then the vertex found there.
             set->indices = ushortArray({0, 1, 3});
             return set;
         },
         "hostile: index 2 names vertex 3 of 3."},
        {"positions shorter than the count",
         [] {
             eRef<eGeoSet> set(new eGeoSet());
             // The set claims one vertex more than its position array holds. It is refused
             // although the three indices stay within the array.
             set->numVertices = 4;
             set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             set->indices = ushortArray({0, 1, 2});
             return set;
         },
         "hostile: position array holds 3 of 4 vertices."},
        {"more triangles than 16 bits hold",
         [] {
             eRef<eGeoSet> set(new eGeoSet());
             set->numVertices = 3;
             set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             // One triangle more than the limit. Neighbours are signed 16-bit triangle numbers, so
             // 32767 is the largest count the data can take.
             set->indices = new eGeoArray<ushort>(3 * 32768);
             for (int i = 0; i < set->indices->count; ++i)
                 set->indices->data[i] = ushort(i % 3);
             return set;
         },
         "hostile: 32768 triangles over 0 vertices; volume data holds at most 32767 of each."},
    };
    for (const Case& c : cases) {
        eRef<eGeoSet> set = c.make();
        EXPECT_EQ(fatalMessage([&] { buildVolumeData(set.get(), false, "hostile"); }), c.expected) << c.what;
    }
}

// The weld's answer stated plainly: every index names the first vertex within tolerance on each
// axis, then unused vertices go. The welded meshes must agree with it exactly, also for points
// on and across the tolerance's edges and for chains of points each close to the next.
TEST(VolumeData, WeldingMatchesTheFirstCloseVertexRule) {
    // Both vectors come in by value, so the caller's originals are still there for the weld under
    // test.
    auto reference = [](std::vector<ePoint3> positions, std::vector<std::uint16_t> indices, float tolerance) {
        auto close = [&](const ePoint3& a, const ePoint3& b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                   std::fabs(a.z - b.z) <= tolerance;
        };
        for (auto& index : indices)
            for (std::uint16_t i = 0; i < index; ++i)
                if (close(positions[i], positions[index])) {
                    // The index goes to the first close vertex and stops there, even if that
                    // vertex itself joins an earlier one. With tolerance 1 and points at 0, 0.75
                    // and 1.5, index 1 becomes 0 but index 2 becomes 1, so the chain does not
                    // collapse into one point.
                    index = i;
                    break;
                }
        // -1 marks a vertex that no index names after the search. Kept vertices are numbered in
        // their old order, and the last loop meets none of the marked ones, since each index it
        // reads marks its own vertex as used.
        std::vector<int> renumbered(positions.size(), -1);
        std::vector<ePoint3> kept;
        for (std::size_t v = 0; v < positions.size(); ++v)
            if (std::find(indices.begin(), indices.end(), std::uint16_t(v)) != indices.end()) {
                renumbered[v] = int(kept.size());
                kept.push_back(positions[v]);
            }
        for (auto& index : indices)
            index = std::uint16_t(renumbered[index]);
        return std::make_pair(kept, indices);
    };
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result lies in the range from 0 up to but
        // not including 1.
        return float(seed >> 8) / float(1u << 24);
    };
    for (float tolerance : {1.0f, 0.5f, 0.01f}) {
        // The lattice has 12 x 3 x 2 places for 600 points, so many share one. The chain lies at y
        // = -5, at least five tolerances from the lattice, and steps by three quarters of a
        // tolerance.
        std::vector<ePoint3> positions;
        // Points on a lattice of the tolerance's step, jittered by up to a tenth of it, and a chain.
        for (int v = 0; v < 600; ++v)
            positions.emplace_back(std::floor(next() * 12.0f) * tolerance +
                                       (next() - 0.5f) * 0.2f * tolerance,
                                   std::floor(next() * 3.0f) * tolerance, (next() < 0.5f ? 0.0f : tolerance));
        for (int v = 0; v < 30; ++v)
            positions.emplace_back(float(v) * tolerance * 0.75f, -5.0f, 7.0f);
        // Random picks may name a vertex several times or not at all, which exercises both the
        // joining and the dropping.
        std::vector<std::uint16_t> indices;
        for (int p = 0; p < 900; ++p)
            indices.push_back(std::uint16_t(next() * float(positions.size() - 1)));
        // This must come before the weld, which overwrites positions and indices.
        const auto expected = reference(positions, indices, tolerance);
        weldPositions(positions, indices, tolerance);
        ASSERT_EQ(indices, expected.second) << tolerance;
        ASSERT_EQ(positions.size(), expected.first.size()) << tolerance;
    }
}

TEST(VolumeData, DescriptionCountsBoundaryAndActiveEdges) {
    std::vector<ePoint3> positions = {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(0, 100, 0),
                                      ePoint3(100, 100, 0)};
    std::vector<std::uint16_t> indices = {0, 1, 2, 2, 1, 3};
    const std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "pair");
    std::ostringstream out;
    describeVolumeData(tris.data(), int(tris.size()), true, out);
    // Two triangles have six edge sides. Four of them name their own triangle and count as
    // boundary, 4 of 6 being 66.7%. The two remaining sides are one shared edge, counted once as
    // active, 1 of 6 being 16.7%.
    EXPECT_EQ(out.str(), "  0: ia[  0,  1,  2], na[  0,  1,  0] r: 0\n"
                         "  1: ia[  2,  1,  3], na[  0,  1,  1] r: 0\n"
                         "2 tris, 6 total edges.\n"
                         "4 boundary edges (66.7%), 1 active edges(16.7%).\n");
}

} // namespace

namespace {

// The weld stated plainly on a geometry set: every index names the first vertex whose position is
// within tolerance on each axis (and, with fullCompare, whose texture coordinates are within
// 0.0001), then the vertices no index names go.
struct PlainWeld {
    // The indices refer to the kept vertices; positions and coords are parallel arrays of those,
    // in their old order.
    std::vector<int> indices;
    std::vector<ePoint4> positions;
    std::vector<ePoint2> coords;
};

PlainWeld plainWeld(const std::vector<ePoint4>& positions, const std::vector<ePoint2>& coords,
                    std::vector<int> indices, float tolerance, bool fullCompare) {
    // A comparison with NaN is false, so a NaN coordinate matches nothing, not even its like. Two
    // equal infinities do not match either, as their difference is NaN.
    auto close = [](float a, float b, float within) { return std::fabs(a - b) <= within; };
    auto same = [&](std::size_t a, std::size_t b) {
        const ePoint4& pa = positions[a];
        const ePoint4& pb = positions[b];
        if (!close(pa.x, pb.x, tolerance) || !close(pa.y, pb.y, tolerance) || !close(pa.z, pb.z, tolerance))
            return false;
        return !fullCompare ||
               (close(coords[a].x, coords[b].x, 0.0001f) && close(coords[a].y, coords[b].y, 0.0001f));
    };
    // Candidates are compared by their original positions, not by where they were welded to, and
    // the lowest number wins. Any faster search has to keep both properties.
    for (int& index : indices)
        for (int i = 0; i < index; ++i)
            if (same(std::size_t(i), std::size_t(index))) {
                index = i;
                break;
            }
    PlainWeld welded;
    std::vector<int> renumbered(positions.size(), -1);
    // Usage is judged after the search, so a vertex that no index named at first stays if another
    // one joined it.
    for (std::size_t v = 0; v < positions.size(); ++v)
        if (std::find(indices.begin(), indices.end(), int(v)) != indices.end()) {
            renumbered[v] = int(welded.positions.size());
            welded.positions.push_back(positions[v]);
            welded.coords.push_back(coords[v]);
        }
    for (int index : indices)
        welded.indices.push_back(renumbered[std::size_t(index)]);
    return welded;
}

bool sameBits(const void* a, const void* b, std::size_t size) {
    // Comparing bytes tells -0.0 from 0.0 and accepts identical NaNs, which comparing with ==
    // would get the wrong way round for this purpose.
    return std::memcmp(a, b, size) == 0;
}

// Grids and hashes must not change which vertex an index ends on: points on and just past the
// tolerance, chains of points each close to the next, dense clusters told apart by texture
// coordinates only, coordinates that are not finite or far beyond any grid, and vertices no index
// names that others weld to.
TEST_F(WeldVerticesTest, WeldsAsThePlainFirstMatchSearchOnTrickyInputs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float biggest = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        float tolerance;
        bool fullCompare;
        std::vector<ePoint4> positions;
        std::vector<ePoint2> coords; // empty: all zero
        std::vector<int> indices;    // empty: every vertex once, in order
    };
    std::vector<Case> cases;
    {
        Case c{"on and just past the tolerance, on every axis", 0.01f, false, {}, {}, {}};
        for (float base : {0.0f, 0.07f, -0.13f, 1.0f, 1000.0f, -4096.0f}) {
            // Near 1000 or -4096 a float cannot hold an offset of exactly 0.01, so the rounded
            // difference may land on either side of the tolerance. The weld has to decide by the
            // same subtraction as the plain search.
            const float d = 0.01f;
            for (const ePoint3& step :
                 {ePoint3(1, 0, 0), ePoint3(0, 1, 0), ePoint3(0, 0, 1), ePoint3(1, 1, 1)}) {
                // The base point has the lowest number of its group, which makes it the first
                // candidate for the ones that follow: one at the tolerance, one a single float
                // step beyond, and one at the tolerance on the other side.
                c.positions.emplace_back(base, base, base, 1.0f);
                c.positions.emplace_back(base + step.x * d, base + step.y * d, base + step.z * d, 1.0f);
                c.positions.emplace_back(std::nextafter(base + step.x * d, inf),
                                         std::nextafter(base + step.y * d, inf),
                                         std::nextafter(base + step.z * d, inf), 1.0f);
                c.positions.emplace_back(base - step.x * d, base - step.y * d, base - step.z * d, 1.0f);
            }
        }
        cases.push_back(c);
    }
    for (float tolerance : {0.01f, 1.0f, 2.0f}) {
        // Steps finer than the tolerance across many of its widths, so that runs of points cross
        // every cell boundary a grid may draw; later ones weld to the first within reach only.
        Case c{"a fine line and a chain", tolerance, false, {}, {}, {}};
        // With steps of 0.37 tolerances, points 1 and 2 reach back to point 0, but point 3 lies
        // 1.11 away from it and ends on point 1. The line starts 20 tolerances below zero and so
        // crosses it.
        for (int i = 0; i < 300; ++i)
            c.positions.emplace_back(float(i) * tolerance * 0.37f - 20.0f * tolerance, 0.5f * tolerance,
                                     -3.0f * tolerance, 1.0f);
        // Neighbours in this chain differ by exactly one tolerance in z, which still joins. It
        // lies 6.5 tolerances from the line in y, so the two do not mix.
        for (int i = 0; i < 40; ++i)
            c.positions.emplace_back(float(i) * tolerance * 0.75f, 7.0f * tolerance, float(i % 2) * tolerance,
                                     1.0f);
        cases.push_back(c);
    }
    // Identical infinite or NaN vertices stay apart, while equal huge coordinates have a
    // difference of zero and join: the two at 1e30 with y 5 and 5.5 become one. Signed zeros and
    // the tiny 1e-45 count as close, so vertices 15, 16 and 19 end on vertex 14. Cell numbers made
    // from such coordinates would not fit an integer.
    cases.push_back(
        {"not finite, huge and signed zero",
         1.0f,
         false,
         {{nan, 0, 0, 1},        {0, nan, 0, 1},        {nan, 0, 0, 1},        {inf, 0, 0, 1},
          {inf, 0, 0, 1},        {-inf, 0, 0, 1},       {0, 0, -inf, 1},       {0, 0, -inf, 1},
          {1e30f, 5, 5, 1},      {1e30f, 5.5f, 5, 1},   {-1e30f, 5, 5, 1},     {biggest, 0, 0, 1},
          {biggest, 0.9f, 0, 1}, {-biggest, 0, 0, 1},   {1e-45f, 0, 0, 1},     {-0.0f, -0.0f, 0, 1},
          {0, 0, 0, 1},          {3e9f, 3e9f, 3e9f, 1}, {3e9f, 3e9f, 3e9f, 1}, {0.5f, 0.5f, 0.5f, 1},
          {1e30f, 0, 7, 1},      {1e30f, 0.75f, 7, 1},  {1e30f, 1.5f, 7, 1}},
         {},
         {}});
    {
        Case c{"a dense cluster told apart by texture coordinates", 0.01f, true, {}, {}, {}};
        std::uint32_t seed = 99;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        // Some of these values lie within 0.0001 of each other and some do not, so vertices close
        // in space may still have to stay apart.
        const float us[] = {0.0f, 0.00005f, 0.0001f, 0.0002f, 0.5f};
        for (int i = 0; i < 400; ++i) {
            // The cluster is three tolerances wide and holds 400 points, so a search meets many
            // near positions and must pass over those whose coordinates differ.
            c.positions.emplace_back(next() * 0.03f, next() * 0.03f, next() * 0.03f, 1.0f);
            c.coords.emplace_back(us[int(next() * 5.0f) % 5], 0.25f);
        }
        cases.push_back(c);
    }
    // Vertex 0 is named by no index, yet vertex 1 welds to it; indices need not come in order.
    cases.push_back({"an unnamed vertex as the match",
                     0.5f,
                     false,
                     {{0, 0, 0, 1}, {0.3f, 0, 0, 1}, {9, 9, 9, 1}, {0.6f, 0, 0, 1}, {0.1f, 0.1f, 0.1f, 1}},
                     {},
                     {4, 3, 1, 2, 1, 3}});

    // In the last case the indices 4, 3, 1, 2, 1, 3 become 0, 1, 0, 2, 0, 1: vertices 4 and 1 join
    // the unnamed vertex 0, and vertex 3, at 0.6, is out of its reach and joins vertex 1.
    for (const Case& c : cases) {
        const int count = int(c.positions.size());
        std::vector<ePoint2> coords = c.coords;
        // Cases without coordinates get zeros, so the coordinate array can be built and compared
        // in the same way for all of them.
        coords.resize(c.positions.size(), ePoint2(0, 0));
        std::vector<int> indices = c.indices;
        if (indices.empty())
            for (int v = 0; v < count; ++v)
                indices.push_back(v);

        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS | eGeoSet::TEXCOORDS;
        set->numVertices = count;
        set->points[0] = new e3fXArray(count);
        set->texCoords[0] = new eGeoArray<ePoint2>(count);
        for (int v = 0; v < count; ++v) {
            set->points[0]->data[v] = c.positions[std::size_t(v)];
            set->texCoords[0]->data[v] = coords[std::size_t(v)];
        }
        set->indices = new eGeoArray<ushort>(int(indices.size()));
        for (std::size_t k = 0; k < indices.size(); ++k)
            set->indices->data[k] = ushort(indices[k]);
        eWeldRequest request;
        request.mesh = set.get();
        request.tolerance = c.tolerance;
        request.fullCompare = c.fullCompare;
        weldVertices(request);

        // The set received copies, so the case's own vectors still hold the input after the weld.
        const PlainWeld expected = plainWeld(c.positions, coords, indices, c.tolerance, c.fullCompare);
        EXPECT_EQ(valuesOf(set->indices), expected.indices) << c.what;
        // The loop below reads both results by the same number, so a differing count has to end
        // the test here.
        ASSERT_EQ(set->numVertices, int(expected.positions.size())) << c.what;
        for (int v = 0; v < set->numVertices; ++v) {
            EXPECT_TRUE(
                sameBits(&set->points[0]->data[v], &expected.positions[std::size_t(v)], sizeof(ePoint4)))
                << c.what << ": vertex " << v;
            EXPECT_TRUE(
                sameBits(&set->texCoords[0]->data[v], &expected.coords[std::size_t(v)], sizeof(ePoint2)))
                << c.what << ": vertex " << v;
        }
    }
}

// Neighbours stated plainly: every pair of triangles i < j in order, every edge of i against every
// edge of j, a later match overwriting an earlier one.
std::vector<std::array<int, 3>> plainNeighbours(const std::vector<std::uint16_t>& indices) {
    const std::size_t count = indices.size() / 3;
    std::vector<std::array<int, 3>> neighbours(count);
    // Each edge starts with its own triangle as neighbour, the value that stands for no partner.
    for (std::size_t t = 0; t < count; ++t)
        neighbours[t] = {int(t), int(t), int(t)};
    // The remainder lets edge 2 run from corner 2 back to corner 0.
    auto corner = [&](std::size_t t, int k) { return indices[3 * t + std::size_t(k % 3)]; };
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    if (corner(i, k) == corner(j, l + 1) && corner(i, k + 1) == corner(j, l)) {
                        // Both sides are written, but a later pair may replace one of them, so
                        // neighbours need not name each other. In the fin below, edge 0 of
                        // triangle 0 ends on triangle 4, while the matching edge 1 of triangle 4
                        // ends on triangle 2.
                        neighbours[i][std::size_t(k)] = int(j);
                        neighbours[j][std::size_t(l)] = int(i);
                    }
    return neighbours;
}

// Edges shared by three or more triangles, edges walked the same way twice, triangles with a
// repeated corner or all three alike, and repeated triangles: each keeps the partner the pairwise
// rule leaves it.
TEST(VolumeData, PairsEdgesAsThePairwiseRule) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> indices;
    };
    std::vector<Case> cases = {
        {"a fin of four triangles on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5, 2, 1, 0}},
        {"the same direction twice", {0, 1, 2, 0, 1, 3, 1, 0, 4}},
        {"degenerate corners", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 1, 1, 2, 2}},
        {"repeated triangles", {0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1, 0, 0, 1, 2}},
    };
    std::uint32_t seed = 7;
    for (int mesh = 0; mesh < 6; ++mesh) {
        // Few vertices and many triangles, so most edges are met many times in both directions.
        Case c{"random", {}};
        for (int k = 0; k < 3 * 60; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The meshes use 4 to 9 vertices for 60 triangles. A corner may repeat, so degenerate
            // triangles can turn up here as well.
            c.indices.push_back(std::uint16_t((seed >> 16) % std::uint32_t(4 + mesh)));
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        // Vertices far apart: nothing welds (unnamed ones go, which keeps which corners are alike).
        std::vector<ePoint3> positions;
        // Ten positions cover the highest vertex number in use, which is 8. They lie 100 apart in
        // x, far more than the distances the seam test sees joined.
        for (int v = 0; v < 10; ++v)
            positions.emplace_back(float(v) * 100.0f, float(v % 3) * 100.0f, 0.0f);
        // The build renumbers the indices it is given, so it gets a copy and the plain rule reads
        // the case's own list.
        std::vector<std::uint16_t> indices = c.indices;
        const std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "pairs");
        const auto expected = plainNeighbours(c.indices);
        // Degenerate and repeated triangles are kept too, so triangle t means the same one in both
        // results.
        ASSERT_EQ(tris.size(), expected.size()) << c.what;
        for (std::size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(tris[t].neighbour[k], expected[t][std::size_t(k)])
                    << c.what << ": " << t << ", " << k;
    }
}

} // namespace
