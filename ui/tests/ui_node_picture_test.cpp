// Nodes drawn headless: a turned image turns about its box's centre and leaves the next node
// unturned; an image cut by its parent's area shows only the part inside.
#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "testing/render_fixture.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 224;

class UINodePicture : public RenderFixture {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, false);
    }
    void TearDown() override {
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    // A white bar of the given box under a root area covering the 640 × 448 units of the picture.
    eRef<eUIImage> bar(float x, float y, float w, float h) {
        eRef<eUIImage> image(new eUIImage);
        auto* bitmap = new eBitmap(4, 4, eBitmap::RGBA8);
        std::fill(bitmap->getPixels(), bitmap->getPixels() + 64, std::uint8_t(0xFF));
        image->setBitmap(bitmap);
        image->_leftTop = ePoint2(x, y);
        image->_maxSpace = ePoint2(w, h);
        image->_fitToMaxSpace = true;
        image->postEdit();
        root->addChild(image.get());
        return image;
    }

    Picture draw(const eUIRect& area) {
        beginFrame(0.0f, 0.0f, 0.0f);
        context->begin2D(0.0f, 640.0f, 448.0f, 0.0f);
        glDisable(GL_CULL_FACE);
        root->draw(context.get(), area, 1.0f);
        context->end2D();
        return readPicture();
    }
    // White at the point given in units.
    static bool lit(const Picture& picture, float x, float y) {
        return picture.at(int(x * float(picture.width) / 640.0f),
                          int(y * float(picture.height) / 448.0f))[0] > 200;
    }

    eRef<eUIArrayArea> root{new eUIArrayArea};
};

TEST_F(UINodePicture, ATurnedImageTurnsAboutItsCentreAndTheNextOneDoesNot) {
    eRef<eUIImage> turned = bar(100.0f, 100.0f, 200.0f, 20.0f);
    turned->setRotation(90.0f);
    bar(400.0f, 300.0f, 200.0f, 20.0f);
    root->_maxSpace = ePoint2(640.0f, 448.0f);
    Picture picture = draw(eUIRect{0.0f, 0.0f, 640.0f, 448.0f});
    // Upright about (200, 110): 190..210 across, 10..210 down.
    EXPECT_TRUE(lit(picture, 200.0f, 30.0f));
    EXPECT_TRUE(lit(picture, 200.0f, 190.0f));
    EXPECT_FALSE(lit(picture, 120.0f, 110.0f));
    EXPECT_FALSE(lit(picture, 280.0f, 110.0f));
    EXPECT_TRUE(lit(picture, 420.0f, 310.0f));
    EXPECT_TRUE(lit(picture, 580.0f, 310.0f));
    EXPECT_FALSE(lit(picture, 500.0f, 340.0f));
}

TEST_F(UINodePicture, AnImageShowsOnlyWhatLiesInsideTheArea) {
    bar(100.0f, 100.0f, 200.0f, 40.0f);
    root->_maxSpace = ePoint2(640.0f, 448.0f);
    Picture picture = draw(eUIRect{0.0f, 0.0f, 200.0f, 120.0f});
    EXPECT_TRUE(lit(picture, 150.0f, 110.0f));
    EXPECT_FALSE(lit(picture, 250.0f, 110.0f));
    EXPECT_FALSE(lit(picture, 150.0f, 130.0f));
}

} // namespace
