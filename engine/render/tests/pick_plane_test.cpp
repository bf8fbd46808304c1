/*
 * Checks how a screen pixel is turned into a point on a plane, and how single bits of the render
 * debug flags are switched. Identity matrices and a 100 x 50 screen keep the expected points easy
 * to work out by hand. The two ways of failing differ in what they leave in the output point.
 */
#include "engine/app/render_link.h"
#include "engine/render/pick_plane.h"

#include <gtest/gtest.h>

namespace {

// With identity matrices clip space is the world: the ray of a pixel runs along +z.
TEST(PickPlane, ScreenPositionsMeetThePlaneAlongTheViewRay) {
    const eMatrix4 identity = eMatrix4::identity();
    struct Case {
        float x, y;
        ePoint3 normal;
        ePoint3 expected;
    };
    const Case cases[] = {
        {50.0f, 25.0f, {0, 0, 1}, {0, 0, 5}},       // the centre
        {0.0f, 0.0f, {0, 0, 1}, {-1, 1, 5}},        // top left: clip (-1, +1)
        {100.0f, 50.0f, {0, 0, 2}, {1, -1, 5}},     // bottom right; the normal's length does not matter
        {50.0f, 25.0f, {0, 0.6f, 0.8f}, {0, 0, 5}}, // a tilted plane through the same origin
    };
    for (const Case& c : cases) {
        PickPlane plane{{1, 0, 0}, {0, 1, 0}, c.normal, {0, 0, 5}};
        // No expected coordinate is 9, so a point that was never written cannot pass.
        ePoint3 point(9, 9, 9);
        ASSERT_TRUE(pickPlaneWith(point, c.x, c.y, plane, identity, identity, 100, 50)) << c.x << "," << c.y;
        EXPECT_NEAR(point.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(point.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(point.z, c.expected.z, 1e-5f);
    }
}

TEST(PickPlane, ParallelRaysAndAMissingProjectionFail) {
    const eMatrix4 identity = eMatrix4::identity();
    // The normal is x and the ray runs along z, so their dot product is 0 and there is no single
    // meeting point; the output is zeroed.
    PickPlane side{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 5}};
    ePoint3 point(9, 9, 9);
    EXPECT_FALSE(pickPlaneWith(point, 50.0f, 25.0f, side, identity, identity, 100, 50));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 0.0f);

    // Four zeros in none[3] leave the matrix without an inverse. The plane is one the centre ray
    // does meet in the test above, so the failure comes from the matrix alone.
    eMatrix4 none = identity;
    for (int c = 0; c < 4; ++c)
        none[3][c] = 0.0f;
    PickPlane floor{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}};
    point = ePoint3(9, 9, 9);
    EXPECT_FALSE(pickPlaneWith(point, 50.0f, 25.0f, floor, identity, none, 100, 50));
    EXPECT_EQ(point.x, 9.0f) << "the point is left as it was";
}

TEST(PickPlane, DrawSwitchesSetAndClearOneBit) {
    const std::uint32_t saved = renderDebugFlags();
    setRenderDebugFlags(0);
    setDrawSwitch(23);
    setDrawSwitch(1, true);
    EXPECT_EQ(renderDebugFlags(), (1u << 23) | (1u << 1));
    clearDrawSwitch(1);
    setDrawSwitch(23, false);
    // Switch 40 lies past the 32 bits and must change nothing; a shift count wrapped to 40 - 32 =
    // 8 would show up as bit 8.
    setDrawSwitch(40, true);
    EXPECT_EQ(renderDebugFlags(), 0u);
    setRenderDebugFlags(saved);
}

} // namespace
