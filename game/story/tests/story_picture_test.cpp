// The dialogue writer's icon drawn headless: at its place on a 480-unit-high screen, upright, and
// gone with an empty text.
#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/scene/core/scene.h"
#include "game/story/tests/story_class_table.h"
#include "game/story/text_writer_ex.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A 160 by 120 target is a quarter of 640 by 480, so one pixel covers four units of the 480-unit
// height.
constexpr int W = 160;
constexpr int H = 120;

class StoryPicture : public RenderFixture {
protected:
    static void SetUpTestSuite() { bindStoryClassTable(); }
    void SetUp() override {
        // The renderer is installed before it is started, and the font and scene are made once it
        // runs.
        installDXRenderer();
        startRenderer(W, H, false);
        uiTextFont = buildBuiltInFont();
        scene = new eScene();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
    }
    void TearDown() override {
        uiTextFont = nullptr;
        eScene::setCurrent(nullptr);
        // This override hides the fixture's own TearDown, so it is called by hand; the render link
        // is cleared after it.
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    // Top half red, bottom half blue, so a flipped icon shows.
    static eRef<eBitmap> twoColours() {
        eRef<eBitmap> bitmap(new eBitmap(4, 4, eBitmap::RGBA8));
        std::uint8_t* p = bitmap->getPixels();
        // Sixteen pixels in rows of four: indices 0 to 7 are the two upper rows, 8 to 15 the two
        // lower ones.
        for (int i = 0; i < 16; ++i) {
            const bool top = i < 8;
            p[i * 4 + 0] = top ? 255 : 0;
            p[i * 4 + 1] = 0;
            p[i * 4 + 2] = top ? 0 : 255;
            p[i * 4 + 3] = 255;
        }
        return bitmap;
    }
    // The colour at a point in units of the icon's screen (uiWidth × 480).
    static const std::uint8_t* at(const Picture& picture, float x, float y) {
        // Scales units to pixels and cuts off the fraction: y = 190 gives 190 * 120 / 480 = 47.5,
        // row 47.
        return picture.at(int(x * float(picture.width) / uiScreenWidth()),
                          int(y * float(picture.height) / 480.0f));
    }

    eRef<eScene> scene;
    eRef<Actor> owner{new Actor()};
};

TEST_F(StoryPicture, TheIconIsAnUprightSquareMeasuredFromTheTopAndAnEmptyTextTakesItAway) {
    QuietFatalReports quiet;
    eRef<eTextWriterEx> writer(new eTextWriterEx);
    writer->iconPosX = 100.0f;
    writer->iconPosY = 160.0f;
    writer->iconScl = 2.0f;
    writer->begin(owner.get(), nullptr);
    // Clears to black, so a red or blue value above zero must come from the icon.
    beginFrame(0.0f, 0.0f, 0.0f);
    writer->onPostDraw(context.get());
    EXPECT_EQ(at(readPicture(), 164.0f, 190.0f)[0], 0) << "no icon, nothing drawn";

    // The temporary reference is gone after this statement, so the writer must hold the bitmap
    // itself to draw it on the next line.
    writer->setIconBitmap(twoColours().get());
    writer->onPostDraw(context.get());
    Picture picture = readPicture();
    // 128 units a side: 100..228 across, 160..288 down.
    const std::uint8_t* upper = at(picture, 164.0f, 190.0f);
    // The icon's middle is at 160 + 64 = 224, so 190 falls in the red half and 260 in the blue
    // one. A flipped icon would swap them.
    const std::uint8_t* lower = at(picture, 164.0f, 260.0f);
    EXPECT_GT(upper[0], 200);
    EXPECT_LT(upper[2], 50);
    EXPECT_LT(lower[0], 50);
    EXPECT_GT(lower[2], 200);
    // One point beyond each side, left, right, above and below, must still be black, which bounds
    // the square's size and place.
    for (auto [x, y] : {std::pair{80.0f, 220.0f}, {250.0f, 220.0f}, {164.0f, 140.0f}, {164.0f, 310.0f}})
        EXPECT_EQ(at(picture, x, y)[0] + at(picture, x, y)[2], 0) << x << ", " << y;

    // An empty text drops the icon, and no storage gives none.
    writer->setText(eString());
    EXPECT_EQ(writer->icon(), nullptr);
    writer->setIconBitmap(twoColours().get());
    // An icon is set again just before, so the null found afterwards comes from this call and not
    // from the empty text.
    writer->setIcon(nullptr);
    EXPECT_EQ(writer->icon(), nullptr);
    writer->end(owner.get(), nullptr);
}

} // namespace
