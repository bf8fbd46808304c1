/*
 * Draws quads and text through the immediate-mode layer and checks the result by reading the
 * picture back, counting the device's draw calls or looking at renderer state. The quad tests
 * sample a texture that encodes its own coordinates, so a pixel's colour tells which texel landed
 * there. The text tests draw over a pure blue clear and measure the bounding box of what is no
 * longer blue. Text alignment and background outlast the call that sets them, so the tests put
 * them back.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/scene/observer.h"
#include "engine/window/window.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace gfx;

namespace {

// Quads drawn over the whole 96 x 72 picture with a texture whose red channel is u and whose
// green channel is v (twice the texel index over 256 texels), so each pixel shows where it
// sampled.
class QuadsTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        eRef<eBitmap> bitmap(new eBitmap(128, 128, eBitmap::RGBA8));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                std::uint8_t* p = bitmap->getPixels() + (y * 128 + x) * 4;
                // Steps of 2 over 128 texels stay within a byte: texel 127 gives 254, and texel 64
                // gives 128, which sampled() turns back into 0.5.
                p[0] = std::uint8_t(2 * x);
                p[1] = std::uint8_t(2 * y);
                p[2] = 0;
                p[3] = 255;
            }
        material = new eMaterial(bitmap.get());
        material->flags = eMaterial::TWO_SIDED;
        // Mipmaps would average neighbouring texels and blur the encoded coordinate, and without
        // clamping a sample near u = 1 could blend the 254 at one edge with the 0 at the other.
        material->layers[0]->flags = eTexture::NO_MIPMAPS | eTexture::CLAMP_U | eTexture::CLAMP_V;
        beginFrame(0.0f, 0.0f, 1.0f);
        // Bottom is HEIGHT and top is 0, so y runs downwards and one unit is one pixel.
        context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
        context->setMaterial(material, 0);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        context->end2D();
        context->setMaterial(nullptr, 0);
        material = nullptr;
        RenderFixture::TearDown();
    }
    // The texture coordinate a pixel sampled, to within a texel.
    ePoint2 sampled(const Picture& p, int x, int y) {
        return ePoint2(float(p.at(x, y)[0]) / 256.0f, float(p.at(x, y)[1]) / 256.0f);
    }
    eRef<eMaterial> material;
};

void expectUV(const ePoint2& uv, float u, float v, const char* what) {
    EXPECT_NEAR(uv.x, u, 0.02f) << what << " u";
    EXPECT_NEAR(uv.y, v, 0.02f) << what << " v";
}

} // namespace

TEST_F(QuadsTest, TextureRectanglesReachTheCornersAsGiven) {
    const float W = float(WIDTH);
    const float H = float(HEIGHT);
    struct Case {
        const char* what;
        std::function<void()> draw;
        float u0, v0, u1, v1; // at the top-left and bottom-right pixels
    } cases[] = {
        {"insets",
         [&] {
             // The first inset trims the left side and the last the bottom: u starts at 0.25 and v
             // stops at 1 - 0.5.
             const float insets[4] = {0.25f, 0.0f, 0.0f, 0.5f};
             drawTexturedQuad2D(ePoint2(0, 0), ePoint2(W, 0), ePoint2(0, H), ePoint2(W, H), insets);
         },
         0.25f, 0.0f, 1.0f, 0.5f},
        {"cropped",
         [&] {
             // The part kept is centred: half of u leaves a quarter off at either side, hence 0.25
             // to 0.75, while 1 keeps all of v.
             drawCroppedQuad2D(ePoint2(0, 0), ePoint2(W, 0), ePoint2(0, H), ePoint2(W, H),
                               ePoint2(0.5f, 1.0f));
         },
         0.25f, 0.0f, 0.75f, 1.0f},
        {"flipped 1", [&] { drawColoredRectFlipped(ePoint3(1, 1, 1), 1, 0, 0, W, H, 1); }, 0, 1, 1, 0},
        {"flipped 2", [&] { drawColoredRectFlipped(ePoint3(1, 1, 1), 1, 0, 0, W, H, 2); }, 1, 0, 0, 1},
        {"flipped 5", [&] { drawColoredRectFlipped(ePoint3(1, 1, 1), 1, 0, 0, W, H, 5); }, 1, 1, 0, 0},
        {"flipped 4", [&] { drawColoredRectFlipped(ePoint3(1, 1, 1), 1, 0, 0, W, H, 4); }, 0, 0, 1, 1},
        {"oriented 1", [&] { drawColoredRectOriented(ePoint3(1, 1, 1), 1, 0, 0, W, H, 1); }, 1, 1, 0, 0},
        {"oriented 3", [&] { drawColoredRectOriented(ePoint3(1, 1, 1), 1, 0, 0, W, H, 3); }, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        c.draw();
        Picture p = readPicture();
        // Pixel centres lie half a pixel inside the corners.
        float du = (c.u1 - c.u0) * 0.5f / W;
        // The step keeps its sign, so it points inwards for a mirrored case too. From v0 = 1 to v1
        // = 0 over 72 rows, dv is -0.5 / 72, about -0.007, and row 0 is expected at 0.993.
        float dv = (c.v1 - c.v0) * 0.5f / H;
        expectUV(sampled(p, 0, 0), c.u0 + du, c.v0 + dv, c.what);
        expectUV(sampled(p, WIDTH - 1, HEIGHT - 1), c.u1 - du, c.v1 - dv, c.what);
    }
}

TEST_F(QuadsTest, AnUnknownOrientationDrawsNothingButSetsTheColour) {
    DXRDR->getDevice()->resetCounters();
    drawColoredRectOriented(ePoint3(0.5f, 0.25f, 1.0f), 1.0f, 0, 0, 10, 10, 4);
    EXPECT_EQ(DXRDR->getDevice()->getCounters().draws, 0);
    // The current colour is kept on a scale of 0 to 255 with the fraction cut off: 0.5 * 255 =
    // 127.5 becomes 127.
    EXPECT_EQ(getCurrentColor()[0], 127.0f);
}

TEST_F(QuadsTest, NoPositionTrianglesChangesNothing) {
    eEffect* before = DXRDR->state.effect;
    DXRDR->getDevice()->resetCounters();
    drawPositionTriangles(0, nullptr);
    EXPECT_EQ(DXRDR->state.effect.get(), before);
    EXPECT_EQ(DXRDR->getDevice()->getCounters().draws, 0);
    const float triangle[9] = {0, 0, 0, 50, 0, 0, 0, 50, 0};
    context->resetStatistics();
    drawPositionTriangles(1, triangle);
    EXPECT_EQ(context->currentStats->counters[DrawStats::POSITION_TRIANGLES], 1);
    // The pixel lies inside the triangle, since 5 + 5 is less than 50. Red 255 cannot come from
    // the clear colour, whose red is 0, nor from the bound texture, whose red stops at 254.
    EXPECT_EQ(readPicture().at(5, 5)[0], 255); // white
}

namespace {

class ScreenTextTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        beginFrame(0.0f, 0.0f, 1.0f);
    }
    // The columns and rows where the picture is not the clear colour.
    void extent(const Picture& p, int* left, int* right, int* top, int* bottom) {
        *left = *top = 1 << 20;
        *right = *bottom = -1;
        // The start values lie outside the picture, so the first differing pixel replaces all
        // four. With none found, right and bottom stay -1.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.at(x, y)[2] != 255 || p.at(x, y)[0] != 0) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                    *top = std::min(*top, y);
                    *bottom = std::max(*bottom, y);
                }
    }
};

} // namespace

// The y given to drawScreenText counts up from the bottom edge, so y = 0 puts the text at the last
// rows.
TEST_F(ScreenTextTest, TheBackgroundBoxAndTheTextSitOnThePixelsAsked) {
    drawScreenText(10, 0, "ab");
    Picture p = readPicture();
    int left, right, top, bottom;
    extent(p, &left, &right, &top, &bottom);
    // The box runs from x = -2 to 30 and from row H - 17 to H + 7, clipped at the edges of the
    // view. Its edges lie on pixel centres: the left one takes its column, the right one not;
    // rows count from the top, so the top edge's row goes to the row below it.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 29);
    EXPECT_EQ(top, HEIGHT - 16);
    EXPECT_EQ(bottom, HEIGHT - 1);
    // Yellow glyph pixels reach the last row ("b" has no descender; the font's rows end there).
    int yellowBottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[0] > 200 && p.at(x, y)[1] > 200 && p.at(x, y)[2] < 50)
                yellowBottom = std::max(yellowBottom, y);
    EXPECT_GE(yellowBottom, HEIGHT - 4);
}

TEST_F(ScreenTextTest, WithoutTheBackgroundOnlyTheGlyphsShow) {
    setScreenTextBackground(false);
    drawScreenText(10, 20, "ab");
    setScreenTextBackground(true);
    Picture p = readPicture();
    int left, right, top, bottom;
    extent(p, &left, &right, &top, &bottom);
    EXPECT_GE(left, 10);
    EXPECT_LE(right, 10 + 16);
}

// Two 8-pixel cells make the string 16 wide, so around x = 48 alignment 0 covers 48 to 64, 1
// covers 32 to 48 and 2 covers 40 to 56.
TEST_F(ScreenTextTest, AlignedStringsEndAtOrCentreOnTheirPoint) {
    context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    struct Case {
        int align;
        int left, right; // the text's cells
    } cases[] = {{0, 48, 64}, {1, 32, 48}, {2, 40, 56}};
    for (const Case& c : cases) {
        // Clears to the same blue as SetUp, which extent() relies on, and keeps the previous
        // case's glyphs out of the measurement.
        DXRDR->getDevice()->clear(CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        setTextAlign(c.align);
        drawString(48, 40, "MM");
        int left, right, top, bottom;
        extent(readPicture(), &left, &right, &top, &bottom);
        EXPECT_GE(left, c.left) << "align " << c.align;
        EXPECT_LT(right, c.right) << "align " << c.align;
        EXPECT_LT(bottom, 40) << "align " << c.align;
    }
    setTextAlign(0);
    context->end2D();
}

// The world-view matrix is written directly instead of opening a view; drawString has to notice
// the depth and issue no draw call.
TEST_F(ScreenTextTest, NothingIsDrawnBehindTheCamera) {
    DXRDR->state.worldView = eMatrix4::identity();
    DXRDR->state.worldView.m[14] = 5.0f; // the point lands at z = 5, behind the viewer
    DXRDR->getDevice()->resetCounters();
    drawString(0, 0, "x");
    EXPECT_EQ(DXRDR->getDevice()->getCounters().draws, 0);
}

// projectToScreen works in place: on success the world point is replaced by its screen position.
TEST_F(ScreenTextTest, APointStraightAheadProjectsToTheMiddleOfTheScreen) {
    eRef<eObserver> observer(new eObserver(eString("o")));
    observer->setFov(60.0f);
    observer->setNearFar(1.0f, 100.0f);
    observer->setPosition(ePoint3(0.0f, 0.0f, 0.0f));
    observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    context->begin(observer);
    ePoint3 ahead(0.0f, 5.0f, 0.0f);
    ASSERT_TRUE(projectToScreen(ahead, 1.0f));
    EXPECT_NEAR(ahead.x, virtualScreenWidth / 2.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 224.0f, 1e-3f);
    ePoint3 behind(0.0f, -5.0f, 0.0f);
    EXPECT_FALSE(projectToScreen(behind, 1.0f));
    // At 50 across and 5 ahead the point is about 84 degrees off the view axis, far outside a
    // 60-degree field of view.
    ePoint3 aside(50.0f, 5.0f, 0.0f);
    EXPECT_FALSE(projectToScreen(aside, 1.0f));
    context->end();
}
