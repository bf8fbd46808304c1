/*
 * Checks how subtitle text becomes timed pages, in three stages: one line parsed into a start
 * frame and a tag, a whole file read into entries sorted by time, and the entries broken into
 * pages of up to three lines. Bad input in the last two stages ends in a fatal report, whose
 * message the tests capture and search. The language table theLang is global, so both fixtures
 * clear it before adding their tags and again when they finish.
 */
#include "data/lang.h"
#include "data/text_file_reader.h"

#include "game/story/subtitles.h"
#include "testing/media_folder_test.h"
#include "ui/built_in_font.h"
#include "ui/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SubtitleLine, ReadsSecondsFramesAndATag) {
    struct Case {
        const char* line;
        bool ok;
        int start;
        const char* tag;
    };
    // A time is seconds:frames at 30 frames a second, so 2:15 is 2 * 30 + 15 = 75. The limit is
    // that of int: 71582788 * 30 = 2147483640 still fits, while one second more gives 2147483670
    // and is refused. 1:2147483647 is refused because the sum overflows.
    const Case cases[] = {
        {"2:15 intro", true, 75, "intro"},
        {"0:0 -1", true, 0, "-1"},
        {"1:45\tlong_tag_name_without_a_fixed_limit_at_all_0123456789", true, 75,
         "long_tag_name_without_a_fixed_limit_at_all_0123456789"},
        {"1:2", false, 0, ""},
        {"1:2 ", false, 0, ""},
        {"1 2 tag", false, 0, ""},
        {"a:b tag", false, 0, ""},
        {"-1:0 tag", false, 0, ""},
        {"0:-5 tag", false, 0, ""},
        {"71582789:0 tag", false, 0, ""},
        {"71582788:0 tag", true, 71582788 * 30, "tag"},
        {"99999999999:0 tag", false, 0, ""},
        {"0:2147483647 tag", true, 2147483647, "tag"},
        {"1:2147483647 tag", false, 0, ""},
    };
    for (const Case& c : cases) {
        eSubtitleEntry entry;
        ASSERT_EQ(parseSubtitleLine(c.line, entry), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(entry.start, c.start) << c.line;
            EXPECT_EQ(std::string(entry.tag.c_str()), c.tag) << c.line;
        }
    }
}

class SubtitleFile : public MediaFolderTest {
protected:
    SubtitleFile() {
        theLang.clearTags();
        theLang.addTag("a", eWString(u"Hello."), 0);
        theLang.addTag("b", eWString(u"Bye."), 0);
    }
    ~SubtitleFile() override { theLang.clearTags(); }
    // Writes the text into the media folder, reads it back as the subtitle file of "cut" and
    // returns the fatal message. The reader is built inside the callback, so a failure to open the
    // file would be captured too.
    std::string errorOf(const std::string& text) {
        put("movies/cut.txt", text);
        return fatalMessage([&] {
            TextFileReader reader(subtitleFileName(eString("cut")).c_str(), false);
            readSubtitleEntries(reader);
        });
    }
};

TEST_F(SubtitleFile, RefusesBadLinesUnknownTagsAndUnsortedTimes) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0:45 a\n1:15 b\n", "(2): Time of tag b not sorted correctly!"},
        {"0:10 a\n0:10 b\n", "(2): Time of tag b not sorted correctly!"},
        {"0:10 nothing\n", "(1): tag not found <nothing>."},
        {"; comment\n0:-1 a\n", "(2): parse error <0:-1 a>."},
        {"0:10 a\n0:1x b\n", "(2): parse error <0:1x b>."},
    };
    for (const Case& c : cases) {
        std::string message = errorOf(c.text);
        EXPECT_NE(message.find(c.error), std::string::npos) << c.text << " gave " << message;
        EXPECT_NE(message.find("cut.txt"), std::string::npos) << message;
    }
}

TEST_F(SubtitleFile, ReadsEntriesWithCommentsAndClearingLines) {
    // Five lines give three entries, since the comment and the empty line yield none. The -1 entry
    // is accepted although no such tag was added: it clears the screen and names no text.
    put("movies/cut.txt", "// opening\n0:10 a ; first\n\n1:0 -1\n2:15 b\n");
    TextFileReader reader(subtitleFileName(eString("cut")).c_str(), false);
    eArray<eSubtitleEntry> entries = readSubtitleEntries(reader);
    ASSERT_EQ(entries.count(), 3);
    EXPECT_EQ(entries[0].start, 10);
    EXPECT_EQ(entries[1].start, 30);
    EXPECT_EQ(entries[1].tag, "-1");
    EXPECT_EQ(entries[2].start, 75);
}

std::u16string textOf(const eWString& text) {
    return std::u16string(text.c_str(), std::size_t(text.length()));
}

// Pages on a 4:3 screen whose lines hold exactly four of the five-letter words below.
class Paging : public ::testing::Test {
protected:
    void SetUp() override {
        font = buildBuiltInFont();
        theLang.clearTags();
        // Four words plus half a word of slack: small differences in letter width cannot push the
        // fourth word out, and a fifth never fits. The margin is then half of what remains of the
        // screen width.
        float line = font->getTextWidth(u"Aaaaa aaaaa aaaaa aaaaa ", SIZE) +
                     0.5f * font->getTextWidth(u"aaaaa ", SIZE);
        margin = (HEIGHT * 1.3333334f - line) / 2.0f;
    }
    void TearDown() override { theLang.clearTags(); }
    eArray<eSubtitlePage> pagesOf(std::vector<eSubtitleEntry> list) {
        eArray<eSubtitleEntry> entries;
        for (const eSubtitleEntry& e : list)
            entries.push(e);
        return pageSubtitles(entries, *font, SIZE, margin, HEIGHT * 1.3333334f, HEIGHT, eString("cut"),
                             false);
    }

    static constexpr float SIZE = 0.4f;
    static constexpr float HEIGHT = 448.0f;
    eRef<eFont> font;
    float margin = 0.0f;
};

TEST_F(Paging, ThreeSentencesInFourLinesMakeTwoPagesAtTheirProportionalFrames) {
    // Three words, three words, then seven: thirteen words, four lines.
    const char16_t* text =
        u"Aaaaa bbbbb ccccc. Ddddd eeeee fffff. Ggggg hhhhh iiiii jjjjj kkkkk lllll mmmmm.";
    theLang.addTag("s", eWString(text), 0);
    theLang.addTag("next", eWString(u"Ok."), 0);
    eArray<eSubtitlePage> pages = pagesOf({{eString("s"), 30}, {eString("next"), 30 + 160}});
    // The text needs four lines and a page holds three, so it is split at a sentence end. The
    // first two sentences fill page one with six words, and the third opens page two.
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(textOf(pages[0].lines[0]), u"Aaaaa bbbbb ccccc. Ddddd ");
    EXPECT_EQ(textOf(pages[0].lines[1]), u"eeeee fffff. ");
    EXPECT_TRUE(pages[0].lines[2].isEmpty());
    EXPECT_EQ(pages[0].start, 30);
    EXPECT_EQ(textOf(pages[1].lines[0]), u"Ggggg hhhhh iiiii jjjjj ");
    EXPECT_TRUE(pages[1].lines[2].isEmpty());
    // The second page starts where its first character lies in the entry's 160 frames.
    int at = int(std::u16string(text).find(u"Ggggg"));
    // With the third sentence at character 38 of 80, this is 30 + 38 * 160 / 80 = 106. Multiplying
    // before dividing keeps the integer result from collapsing to zero.
    EXPECT_EQ(pages[1].start, 30 + at * 160 / int(std::u16string(text).size()));
    EXPECT_EQ(pages[2].start, 190);
    // The last entry lasts its length x 1.7 frames.
    eArray<eSubtitlePage> last = pagesOf({{eString("s"), 0}});
    ASSERT_EQ(last.count(), 2);
    EXPECT_EQ(last[1].start, at * int(std::u16string(text).size() * 1.7) / int(std::u16string(text).size()));
}

TEST_F(Paging, ShortTextsAndClearingEntriesMakeOnePageEach) {
    theLang.addTag("a", eWString(u"Aaaaa."), 0);
    eArray<eSubtitlePage> pages = pagesOf({{eString("a"), 5}, {eString("-1"), 40}});
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(textOf(pages[0].lines[0]), u"Aaaaa.");
    EXPECT_EQ(pages[1].start, 40);
    // The clearing entry still makes a page, with its own start and empty lines, so the text
    // before it disappears at frame 40.
    for (const eWString& line : pages[1].lines)
        EXPECT_TRUE(line.isEmpty());
}

TEST_F(Paging, ASentenceBeyondThreeLinesIsFatal) {
    QuietFatalReports quiet;
    theLang.addTag(
        "x", eWString(u"Aaaaa bbbbb ccccc ddddd eeeee fffff ggggg hhhhh iiiii jjjjj kkkkk lllll mmmmm."), 0);
    // Thirteen words need four lines, and the one full stop is at the very end, so there is no
    // sentence break where a second page could begin.
    std::string message = fatalMessage([&] { pagesOf({{eString("x"), 0}}); });
    EXPECT_NE(message.find("ERROR: Subtitle tag 'x' can't fit into 3 lines."), std::string::npos) << message;
}

} // namespace
