// The observer's view on screen, measured against the numbers a pinhole camera gives.
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/observer.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ObserverViewTest : public RenderFixture {
protected:
    void SetUp() override { startRenderer(640, 480, false); }
    void TearDown() override { stopRenderer(); }

    // The bounds of the pixels that are not the clear colour (red > 128).
    static void litBounds(const Picture& picture, int& left, int& right, int& top, int& bottom) {
        left = picture.width;
        right = -1;
        top = picture.height;
        bottom = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.at(x, y)[0] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    }
};

// A 200 x 200 quad 500 units ahead under the default 75-degree view: its half-size is
// 100 / 500 / tan(37.5 degrees) x 240 = 62.55 pixels, and around it the clear colour stays.
TEST_F(ObserverViewTest, AQuadAheadIsTheSquareThePinholeGives) {
    eRef<eObserver> observer(new eObserver());
    beginFrame(0.0f, 0.0f, 0.5f);
    context->begin(observer);
    context->loadWorldMatrix();
    drawFacingSquare(100.0f, 500.0f);
    context->end();
    Picture picture = readPicture();
    int left = 0, right = 0, top = 0, bottom = 0;
    litBounds(picture, left, right, top, bottom);
    float expected = 100.0f / 500.0f / std::tan(37.5f * 3.14159265f / 180.0f) * 240.0f;
    EXPECT_NEAR(expected, 62.55f, 0.01f);
    EXPECT_NEAR((right - left + 1) / 2.0f, expected, 1.0f);
    EXPECT_NEAR((bottom - top + 1) / 2.0f, expected, 1.0f);
    EXPECT_NEAR((left + right + 1) / 2.0f, 320.0f, 1.0f);
    EXPECT_NEAR((top + bottom + 1) / 2.0f, 240.0f, 1.0f);
    const std::uint8_t* corner = picture.at(2, 2);
    EXPECT_EQ(corner[0], 0);
    EXPECT_NEAR(corner[2], 128, 1);
}

} // namespace
