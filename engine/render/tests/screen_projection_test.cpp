#include "engine/render/draw_context.h"
#include "engine/render/screen_text.h"
#include "engine/window/window.h"

#include <gtest/gtest.h>

namespace {

// A projection whose w is the view depth, x and y left as they are.
struct DepthProjection : ::testing::Test {
    DepthProjection() {
        saved = lastProjection();
        eMatrix4 depth = eMatrix4::identity();
        depth.m[11] = 1.0f;
        depth.m[15] = 0.0f;
        setLastProjection(depth);
    }
    ~DepthProjection() override { setLastProjection(saved); }
    eMatrix4 saved;
};

TEST_F(DepthProjection, MarkersNearTheCameraSlideToTheBottomEdge) {
    ASSERT_EQ(eDrawContext::getCurrent(), nullptr) << "the view is the identity without a context";
    struct Case {
        ePoint3 point;
        float x, y;
        bool inside;
    } cases[] = {
        {ePoint3(50.0f, 20.0f, 200.0f), 0.25f, 0.1f, true},  // far: the plain projection
        {ePoint3(50.0f, 20.0f, 100.0f), 0.5f, 0.2f, true},   // at depth 100 still plain
        {ePoint3(50.0f, 20.0f, 1.0f), 0.5f, -1.0f, true},    // at depth 1: x / 100, the bottom edge
        {ePoint3(50.0f, 20.0f, -5.0f), 0.5f, -1.0f, true},   // behind the camera the same
        {ePoint3(300.0f, 20.0f, 200.0f), 1.5f, 0.1f, false}, // outside, but placed all the same
    };
    for (const Case& c : cases) {
        ePoint3 p = c.point;
        EXPECT_EQ(projectToScreenEased(p, 1.0f), c.inside) << c.point.z;
        EXPECT_NEAR(p.x, (c.x + 1.0f) / 2.0f * virtualScreenWidth(), 1e-3f) << c.point.z;
        EXPECT_NEAR(p.y, (1.0f - c.y) / 2.0f * virtualScreenHeight(), 1e-3f) << c.point.z;
    }
    ePoint3 mid(10.0f, 0.0f, 50.5f);
    projectToScreenEased(mid, 1.0f);
    // Half way in depth, half way between the eased and the true place.
    float f = 49.5f / 99.0f;
    float x = 0.1f + (10.0f / 50.5f - 0.1f) * f;
    EXPECT_NEAR(mid.x, (x + 1.0f) / 2.0f * virtualScreenWidth(), 1e-3f);
    EXPECT_NEAR(mid.z, 1.0f, 1e-6f) << "depth over w";
}

} // namespace
