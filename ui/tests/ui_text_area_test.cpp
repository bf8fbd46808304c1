// Text areas: tags and their warning, lines and their widths, fitting, partial text.
#include "data/lang.h"

#include "testing/output_capture.h"
#include "ui/font.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_fonts.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The std::string copy is made before the narrowed temporary dies, so the result can be kept or
// compared freely.
std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

// The fonts are loaded once for the suite, and each test measures its own strings with width(), so
// the expected values follow the loaded font instead of fixed numbers.
class UITextArea : public ::testing::Test {
protected:
    // Fonts that an earlier suite in the same process may have left are released first, so the
    // measurements start from a fresh load.
    static void SetUpTestSuite() {
        registerUIClassTable();
        releaseFonts();
        loadFonts(1);
    }
    static void TearDownTestSuite() { releaseFonts(); }

    // A text area of the given box.
    eRef<eUITextArea> area(float w, float h) {
        eRef<eUITextArea> text(new eUITextArea);
        text->_maxSpace = ePoint2(w, h);
        return text;
    }
    // The width of a text at size 1.
    static float width(const char16_t* text) { return uiTextFont->getTextWidth(text, 1.0f); }
};

// Each setTag() call runs inside stdoutOf(), so the test sees the shown text as well as what was
// printed. An unknown tag shows its own name between percent signs.
TEST_F(UITextArea, TagsGiveTheirTextAndAnUnknownTagWarns) {
    theLang.addTag("menu_title", eWString("Stable"), 0);
    eRef<eUITextArea> text = area(200.0f, 50.0f);
    text->_name = "title";
    std::string out = stdoutOf([&] { text->setTag(eString("menu_title")); });
    EXPECT_EQ(narrow(text->getText()), "Stable");
    EXPECT_EQ(out, "");
    out = stdoutOf([&] { text->setTag(eString()); });
    EXPECT_EQ(narrow(text->getText()), "");
    EXPECT_EQ(out, "") << "an empty tag is no warning";
    out = stdoutOf([&] { text->setTag(eString("no_such_tag")); });
    EXPECT_EQ(narrow(text->getText()), "%no_such_tag%");
    EXPECT_NE(out.find("WARNING: eUITextArea: 'title': tag 'no_such_tag' not found."), std::string::npos)
        << out;
}

// The box is one unit wider than the first two words and their space, so the third word must wrap.
// The space at the break then counts neither in the line's text nor in its width.
TEST_F(UITextArea, LinesLoseOneTrailingSpaceAndTheLastEndsAParagraph) {
    // Room for "aaaa bbbb " but not the third word.
    eRef<eUITextArea> text = area(width(u"aaaa bbbb ") + 1.0f, 100.0f);
    text->setText(eWString("aaaa bbbb cccc"));
    ASSERT_EQ(text->lines().count(), 2);
    EXPECT_EQ(narrow(text->lines()[0].text), "aaaa bbbb");
    EXPECT_FLOAT_EQ(text->lines()[0].width, width(u"aaaa bbbb"));
    EXPECT_FALSE(text->lines()[0].paragraphEnd);
    EXPECT_TRUE(text->lines()[1].paragraphEnd);
    EXPECT_FLOAT_EQ(text->getContentSize().y, 2.0f * uiTextFont->getLineHeight());

    // The bar is the forced break. Unlike the wrapped first line above, the line before it counts
    // as the end of a paragraph.
    text->setText(eWString("one|two"));
    ASSERT_EQ(text->lines().count(), 2);
    EXPECT_TRUE(text->lines()[0].paragraphEnd) << "a forced break ends a paragraph";
}

// The box has 0.9 of the full width. Two shrinks give 0.9025, still too wide; the third gives
// about 0.857 and fits.
TEST_F(UITextArea, FittingShrinksByFivePercentUntilOneLineFits) {
    const float full = width(u"aaaa bbbb");
    eRef<eUITextArea> text = area(full * 0.9f, 100.0f);
    text->setFit(true);
    text->setText(eWString("aaaa bbbb"));
    ASSERT_EQ(text->lines().count(), 1);
    // 0.95 ^ 3 is the first power below 0.9.
    EXPECT_FLOAT_EQ(text->fittedSize(), 0.95f * 0.95f * 0.95f);

    // No size that is tried fits a box of one unit, so the shrinking stops at its limit, at about
    // 0.36 of the size.
    eRef<eUITextArea> tiny = area(1.0f, 1.0f);
    tiny->setFit(true);
    tiny->setText(eWString("aaaa bbbb"));
    float expected = 1.0f;
    for (int i = 0; i < eUITextArea::MAX_FITS; ++i)
        expected *= 0.95f;
    EXPECT_FLOAT_EQ(tiny->fittedSize(), expected) << "at most 20 shrinks";
}

// The first argument is the part to show, the second the whole text. lines() holds the shown part
// and partialLines() the whole text, broken at the same place; a plain setText() empties the
// latter.
TEST_F(UITextArea, APartialTextKeepsTheFullTextsLines) {
    eRef<eUITextArea> text = area(width(u"aaaaaaaaa ") + 1.0f, 100.0f);
    text->setPartialText(eWString("aaaaaaaaa bb"), eWString("aaaaaaaaa bbbbbbb"));
    ASSERT_EQ(text->lines().count(), 2);
    ASSERT_EQ(text->partialLines().count(), 2);
    EXPECT_EQ(narrow(text->lines()[0].text), "aaaaaaaaa");
    EXPECT_EQ(narrow(text->lines()[1].text), "bb");
    EXPECT_EQ(narrow(text->partialLines()[1].text), "bbbbbbb");
    text->setText(eWString("x"));
    EXPECT_EQ(text->partialLines().count(), 0);
}

} // namespace

// The scroll node with its arrows' places given: the pointer rests at the screen's top left.
#include "ui/ui_scroll.h"

namespace {

// The area moves by step times frames: 10 frames at 2 units give -20. A further 100 frames would
// reach -220 but stop at -100, the area's height.
TEST(UIScroll, HoldingAnArrowMovesTheAreaBetweenHomeAndItsHeight) {
    eRef<eUIArrayArea> area(new eUIArrayArea);
    area->_maxSpace = ePoint2(200.0f, 100.0f);
    eRef<eUIScroll> scroll(new eUIScroll);
    scroll->_scrollStep = ePoint2(0.0f, 2.0f);
    scroll->_arrayArea = area.get();
    scroll->postEdit();
    // The pointer at (0, 0) lies inside the first rectangle and outside the second, so swapping
    // the two chooses the arrow that is held.
    const eUIRect atPointer{-1.0f, -1.0f, 1.0f, 1.0f}, elsewhere{50.0f, 50.0f, 60.0f, 60.0f};
    scroll->selectedLatch = scroll->pressedLatch = true;

    scroll->setArrowRects(elsewhere, atPointer);
    scroll->update(10.0f);
    EXPECT_EQ(area->_leftTop.y, -20.0f) << "the lower arrow moves the area up";
    scroll->update(100.0f);
    EXPECT_EQ(area->_leftTop.y, -100.0f) << "no further than its height";
    scroll->setArrowRects(atPointer, elsewhere);
    // From -100, 30 frames at 2 units give -40; the next 100 would overshoot to 160 and stop at 0.
    scroll->update(30.0f);
    EXPECT_EQ(area->_leftTop.y, -40.0f);
    scroll->update(100.0f);
    EXPECT_EQ(area->_leftTop.y, 0.0f) << "and back no further than home";

    scroll->pressedLatch = false;
    scroll->setArrowRects(elsewhere, atPointer);
    scroll->update(10.0f);
    EXPECT_EQ(area->_leftTop.y, 0.0f) << "only while pressed";
    // The latch is set again so that the scroll type alone can be what keeps the area still.
    scroll->pressedLatch = true;
    scroll->_scrollType = eUIScroll::HORIZONTAL;
    scroll->update(10.0f);
    EXPECT_EQ(area->_leftTop.y, 0.0f) << "a horizontal scroll never moves";

    // No area is assigned here, so isScrolling() has to answer from the held arrow and not from a
    // movement.
    eRef<eUIScroll> alone(new eUIScroll);
    alone->postEdit();
    alone->selectedLatch = alone->pressedLatch = true;
    alone->setArrowRects(elsewhere, atPointer);
    alone->update(10.0f);
    EXPECT_TRUE(alone->isScrolling()) << "without an area it scrolls nothing and does not fail";
}

} // namespace
