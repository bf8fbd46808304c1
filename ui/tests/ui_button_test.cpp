// Buttons: the size taken from the face bitmap, growing while selected, the layers drawn and their
// slices, the clip cutting bitmaps and text on every side, text alignment and unknown tags.
#include "data/lang.h"

#include "engine/material/bitmap.h"
#include "testing/output_capture.h"
#include "ui/font.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_button.h"
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests read a button's layout from the plan that planDraw returns, not from rendered pixels.
// The fixture loads the fonts once for the suite, and button() gives each test new buttons, so no
// latch, blend or timer carries over. Tests then set fields or latches and ask for a fresh plan,
// or step update() to drive the growth on selection. Fonts must be loaded first, because the text
// tests work out their expected positions from uiTextFont.
class UIButton : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerUIClassTable();
        // Fonts left loaded by an earlier suite in the same process go first, so the measurements
        // come from the set loaded here.
        releaseFonts();
        loadFonts(1);
    }
    static void TearDownTestSuite() { releaseFonts(); }

    // A 128 x 32 button at (100, 50) with the faces asked for.
    static eRef<eUIButton> button(bool shadow, bool pressed) {
        eRef<eUIButton> b(new eUIButton);
        b->_leftTop = ePoint2(100.0f, 50.0f);
        b->_normal = new eBitmap(128, 32, eBitmap::RGBA8);
        if (shadow)
            b->_shadow = new eBitmap(128, 32, eBitmap::RGBA8);
        if (pressed)
            b->_pressed = new eBitmap(128, 32, eBitmap::RGBA8);
        // Must follow the bitmaps: the box takes its 128 x 32 from the normal face during this
        // call.
        b->postEdit();
        return b;
    }
    // A clip is measured from the button's own top left corner, not the screen's: an x0 of 64 on a
    // button at 100 cuts at 164. These bounds reach far past the box, so they cut nothing.
    static constexpr eUIRect WHOLE{-1000.0f, -1000.0f, 1000.0f, 1000.0f};
};

TEST_F(UIButton, PostLoadTakesANegativeSizeFromTheNormalFace) {
    eRef<eUIButton> b(new eUIButton);
    // Only x is negative, yet the usable 40 in y is replaced as well, by the face's 32.
    b->_size = ePoint2(-1.0f, 40.0f);
    b->_normal = new eBitmap(128, 32, eBitmap::RGBA8);
    b->postEdit();
    EXPECT_FLOAT_EQ(b->getContentSize().x, 128.0f);
    EXPECT_FLOAT_EQ(b->getContentSize().y, 32.0f);
    EXPECT_NE(b->material(eUIButton::NORMAL), nullptr);
    EXPECT_EQ(b->material(eUIButton::PRESSED), nullptr);

    eRef<eUIButton> sized(new eUIButton);
    sized->_size = ePoint2(50.0f, 20.0f);
    sized->_normal = new eBitmap(128, 32, eBitmap::RGBA8);
    sized->postEdit();
    EXPECT_FLOAT_EQ(sized->getContentSize().x, 50.0f) << "a set size stays";
}

TEST_F(UIButton, GrowsWhileSelectedAndShrinksBack) {
    eRef<eUIButton> b = button(false, false);
    b->selectedLatch = true;
    float previous = 1.0f;
    // Not less, rather than greater, is asked of each step, since an update may leave the scale
    // where it was.
    for (int i = 0; i < 5; ++i) {
        b->update(1.0f);
        EXPECT_GE(b->getRuntimeScale().x, previous);
        EXPECT_LT(b->getRuntimeScale().x, 1.1f) << "still growing after " << i + 1;
        previous = b->getRuntimeScale().x;
    }
    // The scale trails the timer by one update: after five steps of 1.0 the timer reads 5 but the
    // scale is still short of 1.1, and the sixth update completes it.
    EXPECT_FLOAT_EQ(b->resizeTime(), 5.0f);
    b->update(1.0f);
    EXPECT_FLOAT_EQ(b->getRuntimeScale().x, 1.1f);
    EXPECT_FLOAT_EQ(b->getRuntimeScale().y, 1.1f);
    b->update(1.0f);
    EXPECT_FLOAT_EQ(b->getRuntimeScale().x, 1.1f) << "it stays grown";

    b->selectedLatch = false;
    // Shrinking gets the same six updates that growing took, and both scale and timer must be back
    // at their start.
    for (int i = 0; i < 6; ++i)
        b->update(1.0f);
    EXPECT_FLOAT_EQ(b->getRuntimeScale().x, 1.0f);
    EXPECT_FLOAT_EQ(b->resizeTime(), 0.0f);

    eRef<eUIButton> still = button(false, false);
    still->_resizeOnSelect = false;
    still->selectedLatch = true;
    for (int i = 0; i < 10; ++i)
        still->update(1.0f);
    EXPECT_FLOAT_EQ(still->getRuntimeScale().x, 1.0f);

    eRef<eUIButton> instant = button(false, false);
    // Growth worked out as time over duration would divide by zero here, so the first update has
    // to give the full scale.
    instant->_resizeDuration = 0.0f;
    instant->selectedLatch = true;
    instant->update(1.0f);
    EXPECT_FLOAT_EQ(instant->getRuntimeScale().x, 1.1f) << "a zero duration grows at once";
}

TEST_F(UIButton, DrawsThePressedFaceOverTheNormalOne) {
    eRef<eUIButton> b = button(true, true);
    // Each call makes a new plan, so a latch set between calls shows up. Letters follow drawing
    // order: a later one is painted over those before it.
    auto layers = [&] {
        std::string out;
        for (const eUIButton::BitmapDraw& d : b->planDraw(WHOLE, 1.0f).bitmaps)
            out += d.layer == eUIButton::SHADOW ? "S" : d.layer == eUIButton::NORMAL ? "N" : "P";
        return out;
    };
    EXPECT_EQ(layers(), "SN");
    // The pressed bitmap was there from the start, but only the latch brings it into the plan, and
    // the normal face stays underneath.
    b->pressedLatch = true;
    EXPECT_EQ(layers(), "SNP");

    const eUIButton::DrawPlan plan = b->planDraw(WHOLE, 0.5f);
    const eUIButton::BitmapDraw& shadow = plan.bitmaps[0];
    // The opacity passed in scales the layers' alpha: the normal face gets 0.5, and the shadow,
    // with 0.3 of its own, gets 0.15.
    EXPECT_FLOAT_EQ(shadow.colour.w, 0.5f * 0.3f);
    EXPECT_FLOAT_EQ(shadow.quads[0].area.x0, 101.0f) << "moved by the shadow offset";
    EXPECT_FLOAT_EQ(plan.bitmaps[1].colour.w, 0.5f);
    EXPECT_FLOAT_EQ(plan.bitmaps[1].quads[0].area.x0, 100.0f);

    // The button's own blend counts even though the opacity argument is 1, and at zero the layers
    // are left out, not planned with zero alpha.
    b->setBlend(0.0f);
    EXPECT_TRUE(b->planDraw(WHOLE, 1.0f).bitmaps.empty()) << "an invisible button draws nothing";
}

TEST_F(UIButton, SlicesTheBitmapsAndCutsThemOnEverySide) {
    struct Case {
        const char* what;
        // Fitting widens the box to the 160 of _maxSpace. The ends keep their 32 pixels each and
        // the middle takes the other 96, from 132 to 228.
        bool fit;
        // The share of the face kept for each end: 0.25 of 128 gives ends of 32 pixels and a
        // middle of 64. Zero leaves a single quad.
        float textureCut;
        // Cutting moves the texture coordinates along with the edges. With a left cut of 64, the
        // first slice (100 to 132) vanishes and the middle one starts at 164, half way through, so
        // its u0 is 0.25 + 0.5 * 0.5 = 0.5. The top cut of 16 out of 32 gives a v0 of 0.5.
        eUIRect clip;
        // Each slice: screen x0, x1, texture u0, u1; then the common y0, y1, v0, v1.
        float slices[3][4];
        float y0, y1, v0, v1;
    } cases[] = {
        {"whole, no cut", false, 0.0f, WHOLE, {{100, 228, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 50, 82, 0, 1},
        {"quarter ends",
         false,
         0.25f,
         WHOLE,
         {{100, 132, 0, 0.25f}, {132, 196, 0.25f, 0.75f}, {196, 228, 0.75f, 1}},
         50,
         82,
         0,
         1},
        {"fitted to a wider box",
         true,
         0.25f,
         WHOLE,
         {{100, 132, 0, 0.25f}, {132, 228, 0.25f, 1.0f}, {228, 260, 0.75f, 1}},
         50,
         82,
         0,
         1},
        {"top and left cut",
         false,
         0.25f,
         {64, 16, 1000, 1000},
         {{164, 196, 0.5f, 0.75f}, {196, 228, 0.75f, 1}, {0, 0, 0, 0}},
         66,
         82,
         0.5f,
         1},
        {"bottom and right cut",
         false,
         0.0f,
         {0, 0, 64, 8},
         {{100, 164, 0, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         50,
         58,
         0,
         0.25f},
    };
    for (const Case& c : cases) {
        eRef<eUIButton> b = button(false, false);
        b->_textureCut = c.textureCut;
        b->_fitToMaxSpace = c.fit;
        // Set for every case, but it matters only when fitting: the others stay 128 wide.
        b->_maxSpace = ePoint2(160.0f, 32.0f);
        const eUIButton::DrawPlan plan = b->planDraw(c.clip, 1.0f);
        ASSERT_EQ(plan.bitmaps.size(), 1u) << c.what;
        const std::vector<eUIButton::Quad>& quads = plan.bitmaps[0].quads;
        size_t expected = 0;
        // Rows of zeros are padding, so only rows with some width count as expected slices.
        for (const auto& s : c.slices)
            expected += s[1] > s[0];
        // Has to stop the test on a mismatch, because the loop below indexes the three rows of
        // c.slices by quad number.
        ASSERT_EQ(quads.size(), expected) << c.what;
        for (size_t i = 0; i < quads.size(); ++i) {
            const eUIButton::Quad& q = quads[i];
            EXPECT_FLOAT_EQ(q.area.x0, c.slices[i][0]) << c.what << ", slice " << i;
            EXPECT_FLOAT_EQ(q.area.x1, c.slices[i][1]) << c.what << ", slice " << i;
            EXPECT_FLOAT_EQ(q.u0, c.slices[i][2]) << c.what << ", slice " << i;
            EXPECT_FLOAT_EQ(q.u1, c.slices[i][3]) << c.what << ", slice " << i;
            EXPECT_FLOAT_EQ(q.area.y0, c.y0) << c.what;
            EXPECT_FLOAT_EQ(q.area.y1, c.y1) << c.what;
            EXPECT_FLOAT_EQ(q.v0, c.v0) << c.what;
            EXPECT_FLOAT_EQ(q.v1, c.v1) << c.what;
        }
    }

    eRef<eUIButton> outside = button(false, false);
    outside->setText(eWString("OK"));
    // The box covers 0 to 32 in clip coordinates, so a clip starting at 40 misses it. The text is
    // set to show that lines are dropped along with bitmaps.
    const eUIButton::DrawPlan none = outside->planDraw(eUIRect{0, 40, 128, 80}, 1.0f);
    EXPECT_TRUE(none.bitmaps.empty() && none.lines.empty()) << "a clip below the box hides it all";
}

TEST_F(UIButton, TextIsCentredAndOffsetExceptRightAlignedLines) {
    eRef<eUIButton> b = button(false, false);
    b->_textOffset = ePoint2(7.0f, 3.0f);
    b->setText(eWString("OK"));
    ASSERT_EQ(b->lines().count(), 1);
    const float width = uiTextFont->getTextWidth(u"OK", 1.0f);
    const float height = uiTextFont->getLineHeight();

    b->_textAlign = eUIButton::LEFT;
    // Copied by value, because the plan is a temporary that is gone after this statement.
    eUIButton::LineDraw left = b->planDraw(WHOLE, 1.0f).lines.at(0);
    // LEFT centres the line in the box on both axes and then adds the text offset.
    EXPECT_FLOAT_EQ(left.x, 100.0f + (128.0f - width) * 0.5f + 7.0f);
    EXPECT_FLOAT_EQ(left.y, 50.0f + (32.0f - height) * 0.5f + 3.0f);
    EXPECT_FLOAT_EQ(left.size, 1.0f);

    b->_textAlign = eUIButton::RIGHT;
    eUIButton::LineDraw right = b->planDraw(WHOLE, 1.0f).lines.at(0);
    EXPECT_FLOAT_EQ(right.x, 100.0f) << "right-aligned lines start at the box's left";
    EXPECT_FLOAT_EQ(right.y, 50.0f) << "and at its top, whatever the offset";

    b->_textAlign = eUIButton::LEFT;
    b->setTextScale(2.0f);
    EXPECT_FLOAT_EQ(b->planDraw(WHOLE, 1.0f).lines.at(0).size, 2.0f) << "the text scale grows the text";
}

TEST_F(UIButton, TheClipCutsTextLines) {
    eRef<eUIButton> b = button(false, false);
    b->_size = ePoint2(128.0f, 200.0f);
    // Each bar starts a new line, so two bars make three lines.
    b->setText(eWString("A|B|C"));
    ASSERT_EQ(b->lines().count(), 3);
    const float step = uiTextFont->getLineHeight();
    // The three lines are centred as one block, so the first starts half the spare height down.
    const float top = (200.0f - 3.0f * step) * 0.5f;
    const eUIButton::DrawPlan plan = b->planDraw(eUIRect{0, top + step * 1.5f, 128, 200}, 1.0f);
    ASSERT_EQ(plan.lines.size(), 2u) << "the line above the clip is dropped";
    EXPECT_EQ(plan.lines[0].line, 1);
    // The crop is a share of the line height, and its negative sign marks a cut from the top.
    EXPECT_FLOAT_EQ(plan.lines[0].crop, -0.5f) << "the half above the clip is cut";
    EXPECT_FLOAT_EQ(plan.lines[1].crop, 0.0f);

    b->_ignoreDrawingArea = true;
    EXPECT_EQ(b->planDraw(eUIRect{0, top + step * 1.5f, 128, 200}, 1.0f).lines.size(), 3u);
}

TEST_F(UIButton, AnUnknownTagWarnsAndShowsBetweenPercentSigns) {
    theLang.addTag("button_play", eWString("Play"), 0);
    eRef<eUIButton> b(new eUIButton);
    b->_name = "play";
    b->_size = ePoint2(128.0f, 32.0f);
    std::string out = stdoutOf([&] { b->setTag(eString("button_play")); });
    EXPECT_EQ(std::string(b->getText().toNarrow().c_str()), "Play");
    EXPECT_EQ(out, "");
    out = stdoutOf([&] { b->setTag(eString("no_such_button")); });
    EXPECT_EQ(std::string(b->getText().toNarrow().c_str()), "%no_such_button%");
    // The warning names the button by its _name, not by its tag. Searching for it lets other
    // output stand beside it.
    EXPECT_NE(out.find("WARNING: eUIButton: 'play': tag 'no_such_button' not found.\n"), std::string::npos);
}

} // namespace
