#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/geometry/volume_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        std::vector<ePoint3> positions = {ePoint3(0, 0, 0), ePoint3(0.5f, 0, 0), ePoint3(7, 7, 7),
                                          ePoint3(50, 0, 0)};
        std::vector<std::uint16_t> indices = {0, 1, 3};
        weldPositions(positions, indices, c.tolerance);
        EXPECT_EQ(indices, c.expectedIndices) << c.tolerance;
        ASSERT_EQ(positions.size(), c.expectedCount);
        EXPECT_EQ(positions.back(), ePoint3(50, 0, 0));
    }
    // Two source meshes meeting along an edge join across it once welded.
    std::vector<ePoint3> positions = {ePoint3(0, 0, 0),      ePoint3(100, 0, 0),    ePoint3(0, 100, 0),
                                      ePoint3(0, 100.4f, 0), ePoint3(100, 0.3f, 0), ePoint3(100, 100, 0)};
    std::vector<std::uint16_t> indices = {0, 1, 2, 3, 4, 5};
    const std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "seam");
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
    set->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {7, 7, 7}, {100, 0, 0}, {0, 100, 0}});
    set->normals[0] = pointArray({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    set->texCoords[0] = coordArray({{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 1}});
    set->indices = ushortArray({0, 1, 4, 4, 3, 0});
    return set;
}

TEST_F(WeldVerticesTest, WeldsAndCompactsEveryArrayOfASharedIndexList) {
    eRef<eGeoSet> set = makeSeamedPair();
    eRef<eGeoSet> sharer(new eGeoSet());
    sharer->indices = set->indices;
    eWeldRequest request;
    request.mesh = set.get();
    request.tolerance = 0.01f;
    weldVertices(request);

    EXPECT_EQ(valuesOf(set->indices), (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(valuesOf(sharer->indices), (std::vector<int>{0, 1, 4, 4, 3, 0})) << "the sharer keeps its list";
    EXPECT_EQ(set->numVertices, 3);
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
        void (*change)(eGeoSet&);
        int expectedVertices;
    };
    const Case cases[] = {
        {"positions only", false, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.5f; }, 3},
        {"coordinates 0.0001 apart", true, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.0001f; }, 3},
        {"coordinates 0.0002 apart", true, [](eGeoSet& s) { s.texCoords[0]->data[3].x = 0.0002f; }, 4},
        {"normals 0.002 apart", true, [](eGeoSet& s) { s.normals[0]->data[3].x = 0.002f; }, 4},
        {"colours 0.002 apart", true,
         [](eGeoSet& s) {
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
        eWeldRequest request;
        request.mesh = set.get();
        request.skinned = true;
        weldVertices(request);
        EXPECT_EQ(set->numVertices, c.expectedVertices) << c.what;
        EXPECT_EQ(set->physique->count, c.expectedVertices) << c.what;
        EXPECT_EQ(set->skinPoints->count, c.expectedVertices) << c.what;
    }
}

TEST_F(WeldVerticesTest, BuildsFromStripsAndRefusesWhatItCannotIndex) {
    eRef<eGeoSet> strip(new eGeoSet());
    strip->flags = eGeoSet::POSITIONS;
    strip->numVertices = 4;
    strip->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}});
    strip->strips = ushortArray({4});
    const std::vector<eVolumeTri> tris = buildVolumeData(strip.get(), false, "strip");
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].neighbour[1], 1);
    EXPECT_EQ(tris[1].neighbour[0], 0);

    struct Case {
        const char* what;
        eRef<eGeoSet> (*make)();
        const char* expected;
    };
    const Case cases[] = {
        {"no index list",
         [] {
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
             set->indices = ushortArray({0, 1, 3});
             return set;
         },
         "hostile: index 2 names vertex 3 of 3."},
        {"positions shorter than the count",
         [] {
             eRef<eGeoSet> set(new eGeoSet());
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
    auto reference = [](std::vector<ePoint3> positions, std::vector<std::uint16_t> indices, float tolerance) {
        auto close = [&](const ePoint3& a, const ePoint3& b) {
            return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                   std::fabs(a.z - b.z) <= tolerance;
        };
        for (auto& index : indices)
            for (std::uint16_t i = 0; i < index; ++i)
                if (close(positions[i], positions[index])) {
                    index = i;
                    break;
                }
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
        return float(seed >> 8) / float(1u << 24);
    };
    for (float tolerance : {1.0f, 0.5f, 0.01f}) {
        std::vector<ePoint3> positions;
        // Points on a lattice of the tolerance's step, jittered by up to a tenth of it, and a chain.
        for (int v = 0; v < 600; ++v)
            positions.emplace_back(std::floor(next() * 12.0f) * tolerance +
                                       (next() - 0.5f) * 0.2f * tolerance,
                                   std::floor(next() * 3.0f) * tolerance, (next() < 0.5f ? 0.0f : tolerance));
        for (int v = 0; v < 30; ++v)
            positions.emplace_back(float(v) * tolerance * 0.75f, -5.0f, 7.0f);
        std::vector<std::uint16_t> indices;
        for (int p = 0; p < 900; ++p)
            indices.push_back(std::uint16_t(next() * float(positions.size() - 1)));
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
    EXPECT_EQ(out.str(), "  0: ia[  0,  1,  2], na[  0,  1,  0] r: 0\n"
                         "  1: ia[  2,  1,  3], na[  0,  1,  1] r: 0\n"
                         "2 tris, 6 total edges.\n"
                         "4 boundary edges (66.7%), 1 active edges(16.7%).\n");
}

} // namespace
