/*
 * Feeds a small subtitle file and three tagged texts to the movie gadget and checks which page
 * each draw shows and where its lines sit. The texts must be in theLang before the movie loads,
 * because the file names them by tag. The tests then call advanceTo with a frame number, as a draw
 * would, and read the page back.
 */
#include "data/lang.h"

#include "game/story/movie.h"
#include "testing/media_folder_test.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string textOf(const eWString& text) {
    return std::u16string(text.c_str(), std::size_t(text.length()));
}

class Subtitled : public MediaFolderTest {
protected:
    void SetUp() override {
        uiTextFont = buildBuiltInFont();
        theLang.clearTags();
        theLang.addTag("a", eWString(u"One."), 0);
        theLang.addTag("b", eWString(u"Two|lines."), 0);
        theLang.addTag("c", eWString(u"Three|short|lines."), 0);
        // Times are seconds and frames at 30 a second, so "1:0" starts at frame 30. The closing
        // entry counts as a fourth page.
        put("movies/cut.txt", "0:10 a\n0:20 b\n1:0 c\n2:0 -1\n");
        movie = new eMovie;
        movie->load(eString("cut"));
    }
    void TearDown() override {
        movie = nullptr;
        theLang.clearTags();
        uiTextFont = nullptr;
    }
    eRef<eMovie> movie;
};

TEST_F(Subtitled, AFrameJumpShowsOneDuePagePerDraw) {
    ASSERT_EQ(movie->pages().count(), 4);
    movie->advanceTo(5.0f, true);
    EXPECT_EQ(movie->current(), -1);
    // Past the third page's start at once: the pages follow one a draw.
    std::vector<int> shown;
    // Frame 35.9 is past the starts at 10, 20 and 30, so three draws step through pages 0, 1 and
    // 2; the fourth stays, as the last page is not due yet.
    for (int draw = 0; draw < 4; ++draw) {
        movie->advanceTo(35.9f, true);
        shown.push_back(movie->current());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(textOf(movie->shown(2)), u"lines.");
    // Not playing: nothing is shown, and the pages start over.
    movie->advanceTo(0.0f, false);
    EXPECT_EQ(movie->current(), -1);
    EXPECT_TRUE(movie->shown(0).isEmpty());
}

TEST_F(Subtitled, LinesSitByTheirCount) {
    struct Case {
        float frame;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {10.0f, {385.0f}},
        {20.0f, {370.0f, 400.0f}},
        {30.0f, {340.0f, 370.0f, 400.0f}},
    };
    for (const Case& c : cases) {
        // The cases must stay in time order: each call moves on by one page at most.
        movie->advanceTo(c.frame, true);
        ASSERT_EQ(movie->shownLineCount(), int(c.ys.size())) << c.frame;
        for (std::size_t i = 0; i < c.ys.size(); ++i)
            EXPECT_EQ(movie->lineY(int(i)), c.ys[i]) << c.frame;
    }
}

} // namespace
