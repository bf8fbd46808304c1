// The credits: lines from the language table (a missing or broken count gives none), headings and
// the second line's lost first character, the spacing above level-2 headings, the open - move -
// close run ending in "finished", and the immediate drawing's scroll.
#include "data/lang.h"

#include "game/screens/credits.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Credits : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        theLang.clearTags();
    }
    void TearDown() override {
        theLang.clearTags();
        ScreenTest::TearDown();
    }
    void lines(const std::vector<std::u16string>& texts) {
        theLang.addTag("num_credits", eWString(std::to_string(texts.size()).c_str()), 0);
        for (std::size_t i = 0; i < texts.size(); ++i)
            theLang.addTag(eString::format("credits_%.3d", int(i + 1)).c_str(), eWString(texts[i].c_str()),
                           0);
    }
    eUITextArea* area(eCredits& credits, int i) {
        return static_cast<eUITextArea*>(credits.listNode()->child(i));
    }
    int count(const char* event) {
        int n = 0;
        for (const std::string& e : events())
            n += e == event;
        return n;
    }
};

std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

TEST_F(Credits, CountMissingOrNotANumberGivesNoLines) {
    const struct {
        const char* what;
        const char16_t* count;
        int n;
    } cases[] = {{"missing", nullptr, 0},
                 {"word", u"many", 0},
                 {"empty", u"", 0},
                 {"number", u"2", 2},
                 {"spaces", u" 2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        theLang.clearTags();
        if (c.count)
            theLang.addTag("num_credits", eWString(c.count), 0);
        theLang.addTag("credits_001", eWString(u"a"), 0);
        theLang.addTag("credits_002", eWString(u"b"), 0);
        EXPECT_EQ(eCredits::creditCount(), c.n);
    }
}

TEST_F(Credits, WithoutLinesTheRunStillEndsInFinished) {
    eCredits credits;
    credits.begin(owner.get(), nullptr);
    EXPECT_EQ(credits.lines().count(), 0);
    EXPECT_EQ(credits.listNode()->childCount(), 0);
    credits.activate(true);
    credits.drawLines([](const eWString&, float, float) { FAIL() << "nothing to draw"; });
    EXPECT_EQ(count("finished"), 1) << "with nothing to draw the first frame finishes";

    // Fade in (0.3 s), the 110 s move, then the fade out and its "closed"; 30 UI steps a second.
    for (int i = 0; i < 10; ++i)
        credits.advance(1.0f);
    EXPECT_TRUE(credits.isPlaying(eString("startMoving")));
    for (int i = 0; i < 3290; ++i)
        credits.advance(1.0f);
    EXPECT_TRUE(credits.isPlaying(eString("startMoving")));
    EXPECT_EQ(count("finished"), 0);
    for (int i = 0; i < 10; ++i)
        credits.advance(1.0f);
    EXPECT_FALSE(credits.isPlaying(eString("startMoving")));
    EXPECT_TRUE(credits.isPlaying(eString("show")));
    for (int i = 0; i < 10; ++i)
        credits.advance(1.0f);
    EXPECT_EQ(count("finished"), 1) << "the closed fade tells the owner";
    EXPECT_FALSE(credits.isActive());
    credits.end(nullptr, nullptr);
}

TEST_F(Credits, CancelAndAcceptCloseAtOnce) {
    lines({u"a", u"b"});
    for (const char* action : {"cancel", "accept"}) {
        SCOPED_TRACE(action);
        eCredits credits;
        credits.begin(owner.get(), nullptr);
        credits.activate(true);
        for (int i = 0; i < 20; ++i)
            credits.advance(1.0f);
        events();
        credits.processAction(eString(action));
        for (int i = 0; i < 20; ++i)
            credits.advance(1.0f);
        EXPECT_FALSE(credits.isActive());
        EXPECT_EQ(count("finished"), 1);
        credits.end(nullptr, nullptr);
    }
}

TEST_F(Credits, HeadingsSecondLineAndSpacing) {
    lines({u"1Team", u"xProducer", u"Ann", u"2Art", u"Bob", u"2Sound", u"2Music"});
    eCredits credits;
    credits.begin(owner.get(), nullptr);
    ASSERT_EQ(credits.listNode()->childCount(), 7);
    const ePoint2 space = credits.listNode()->getMaxSpace();
    const ePoint2 first = area(credits, 0)->getBaseLeftTop();
    const float step = 0.12f * space.y;
    const struct {
        const char* text;
        float indent;
        float y;
    } expected[] = {
        {"TEAM", 0.0f, space.y},
        {"Producer", 20.0f, space.y + step}, // index 1 loses its first character, whatever it is
        {"Ann", 20.0f, space.y + 2 * step},  // before a level-2 heading: one step more after it
        {"ART", 0.0f, space.y + 4 * step},
        {"Bob", 20.0f, space.y + 5 * step},  // again
        {"SOUND", 0.0f, space.y + 7 * step}, // a heading before a heading adds nothing
        {"MUSIC", 0.0f, space.y + 8 * step},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        eUITextArea* text = area(credits, i);
        EXPECT_EQ(narrow(text->getText()), expected[i].text);
        // Relative to the first line, which sits at (-0.05 W, H) in the list.
        EXPECT_NEAR(text->getBaseLeftTop().x - first.x, expected[i].indent, 1e-3f);
        EXPECT_NEAR(text->getBaseLeftTop().y - first.y, expected[i].y - space.y, 1e-3f);
    }
    credits.end(nullptr, nullptr);
}

TEST_F(Credits, SecondLineMarkerIsNotAHeading) {
    lines({u"a", u"1b", u"c"});
    eCredits credits;
    credits.begin(owner.get(), nullptr);
    EXPECT_EQ(narrow(area(credits, 1)->getText()), "b") << "lower case: not taken as a heading";
    credits.end(nullptr, nullptr);
}

TEST_F(Credits, DrawingScrollsAndHeadingsTakeTheirSpace) {
    lines({u"1Team", u"xAnn", u"2Art"});
    eCredits credits;
    credits.begin(owner.get(), nullptr);
    credits.activate(true);
    struct Piece {
        std::string text;
        float y;
        float scale;
    };
    std::vector<Piece> drawn;
    auto sink = [&](const eWString& piece, float y, float scale) {
        drawn.push_back({narrow(piece), y, scale});
    };
    credits.drawLines(sink);
    ASSERT_EQ(drawn.size(), 3u);
    // 460, then a level-1 heading 64 lower at 0.8; the line below it 0.8 x 75 further; a level-2
    // heading 32 lower at 0.6.
    EXPECT_EQ(drawn[0].text, "Team");
    EXPECT_FLOAT_EQ(drawn[0].y, 460.0f + 64.0f);
    EXPECT_FLOAT_EQ(drawn[0].scale, 0.8f);
    EXPECT_EQ(drawn[1].text, "xAnn") << "the drawing keeps the second line whole";
    EXPECT_FLOAT_EQ(drawn[1].y, 524.0f + 60.0f);
    EXPECT_FLOAT_EQ(drawn[1].scale, 0.5f);
    EXPECT_EQ(drawn[2].text, "Art");
    EXPECT_FLOAT_EQ(drawn[2].y, 584.0f + 37.5f + 32.0f);

    // 1.5 units a UI step; once the heading is above the top the next line becomes the first.
    for (int i = 0; i < 400; ++i)
        credits.advance(1.0f);
    EXPECT_FLOAT_EQ(credits.scrollOffset(), 460.0f - 600.0f);
    drawn.clear();
    credits.drawLines(sink);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "xAnn");
    EXPECT_FLOAT_EQ(drawn[0].y, -140.0f + 64.0f + 60.0f);
    EXPECT_EQ(credits.firstLine(), 1);
    EXPECT_FLOAT_EQ(credits.scrollOffset(), -16.0f) << "where the new first line starts";
    EXPECT_EQ(count("finished"), 0);

    // Everything above the top: "finished" every frame until the screen closes.
    for (int i = 0; i < 200; ++i)
        credits.advance(1.0f);
    credits.drawLines(sink);
    credits.drawLines(sink);
    EXPECT_EQ(count("finished"), 2);

    credits.restart();
    EXPECT_FALSE(credits.isActive());
    EXPECT_EQ(credits.scrollOffset(), 460.0f);
    credits.end(nullptr, nullptr);
}

} // namespace
