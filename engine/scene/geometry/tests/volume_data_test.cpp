#include "engine/scene/geometry/volume_data.h"

#include <gtest/gtest.h>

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
