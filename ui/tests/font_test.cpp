// Bitmap fonts: glyph lookup with the apostrophe and the replacement, inline codes, measuring,
// the line breaking rules, batched glyph quads, the archive record and its glyph-count check.
#include "engine/material/bitmap.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"
#include "testing/output_capture.h"
#include "ui/font.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_screen.h"
#include "xml/input_desc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every glyph is 10 x 16 pixels (5 x 8 units at size 1), 'W' 20 high.
eRef<eFont> makeFont(bool withReplacement = true) {
    std::vector<eGlyph> glyphs;
    for (std::uint32_t c = 0x20; c < 0x7f; ++c)
        glyphs.push_back({c, 0.0f, 0.0f, 10.0f / 128.0f, (c == 'W' ? 20.0f : 16.0f) / 128.0f, 128, 128});
    if (withReplacement)
        glyphs.push_back({eFont::REPLACEMENT, 0.5f, 0.5f, 20.0f / 128.0f, 16.0f / 128.0f, 128, 128});
    eRef<eFont> font(new eFont);
    font->buildFromBitmap(new eBitmap(4, 4, eBitmap::RGBA8), glyphs.data(), int(glyphs.size()));
    return font;
}

std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

class FrenchLink : public eInputDescLink {
public:
    eString language() override { return "fr"; }
};

class Font : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void TearDown() override { setInputDescLink(nullptr); }

    // Breaks the first line off text for a line of the given width, as callers do.
    std::string wrap(eWString& text, float width, bool* forced = nullptr, bool ignoreParentheses = false) {
        return narrow(font->wrapText(text, 0.0f, uiScreenWidth() - width, 1.0f, ignoreParentheses, forced));
    }

    eRef<eFont> font = makeFont();
};

TEST_F(Font, GlyphsAreFoundWithTheApostropheAndTheReplacement) {
    EXPECT_EQ(font->findGlyph('A'), 'A' - 0x20);
    EXPECT_EQ(font->findGlyph(0x1234), -1);
    EXPECT_EQ(font->glyphIndex(char16_t(0x92)), font->findGlyph('\''));
    EXPECT_EQ(font->glyphIndex(char16_t(0x1234)), font->findGlyph(eFont::REPLACEMENT));
    // An unknown '#' code is one replacement glyph that swallows the text up to the next '#'.
    EXPECT_EQ(font->countGlyphs(u"a#xyz#b"), 3);
    EXPECT_FLOAT_EQ(font->getTextWidth(u"a#xyz", 1.0f), 5.0f + 10.0f);
    EXPECT_FLOAT_EQ(font->getTextWidth(u"ab", 2.0f), 20.0f);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 10.0f);
    EXPECT_FLOAT_EQ(font->getCharHeight('a'), 8.0f);

    eRef<eFont> bare = makeFont(false);
    EXPECT_EQ(fatalMessage([&] { bare->glyphIndex(char16_t(0x1234)); }),
              "Replacement character for nonprintable characters not found in font.");
}

TEST_F(Font, LinesBreakAtWordsAndKeepShortWordsWithTheNext) {
    struct Case {
        const char* text;
        float width;
        const char* line;
        const char* rest;
        bool forced;
    };
    const Case cases[] = {
        {"aaaa bbbb", 30.0f, "aaaa ", "bbbb", false},
        {"aaaa bbbb", 100.0f, "aaaa bbbb", "", false},
        // A one-letter word, a number and a '#' code go with the word that did not fit.
        {"xxx a bbbb", 40.0f, "xxx ", "a bbbb", false},
        {"xxx 12 bbbb", 45.0f, "xxx ", "12 bbbb", false},
        {"xxx #B bbbb", 40.0f, "xxx ", "#B bbbb", false},
        {"aaa|bbb", 200.0f, "aaa", "bbb", true},
        {"aa-bbbb", 20.0f, "aa-", "bbbb", false},
        // A group in parentheses stays whole while it fits and breaks at an earlier space when not.
        {"(aa bb) cc", 45.0f, "(aa bb) ", "cc", false},
        {"(aaaa bbbb cccc)", 35.0f, "(aaaa ", "bbbb cccc)", false},
    };
    for (const Case& c : cases) {
        eWString text(c.text);
        bool forced = !c.forced;
        EXPECT_EQ(wrap(text, c.width, &forced), c.line) << c.text;
        EXPECT_EQ(narrow(text), c.rest) << c.text;
        EXPECT_EQ(forced, c.forced) << c.text;
    }
    eWString text("(aa bb) cc");
    EXPECT_EQ(wrap(text, 30.0f, nullptr, true), "(aa ") << "without groups";
}

TEST_F(Font, FrenchMarksStayWithTheirWord) {
    eWString text("aaa bb !");
    EXPECT_EQ(wrap(text, 36.0f), "aaa bb ");
    FrenchLink french;
    setInputDescLink(&french);
    text = eWString("aaa bb !");
    EXPECT_EQ(wrap(text, 36.0f), "aaa ");
    EXPECT_EQ(narrow(text), "bb !");
}

TEST_F(Font, LongTextsAndWordsTooWide) {
    eWString longest(std::string(2048, 'a').c_str());
    EXPECT_EQ(wrap(longest, 100.0f), "Text size too big to get line");
    EXPECT_EQ(longest.length(), 2048);

    std::string words;
    while (words.size() < 2047)
        words += "ab ";
    words.resize(2047);
    eWString text(words.c_str());
    EXPECT_EQ(wrap(text, 100.0f), std::string(words, 0, 18)) << "2047 characters are broken";

    // 200 units more than asked for is found on the third try.
    eWString wide(std::string(40, 'w').c_str());
    std::string line;
    std::string out = stdoutOf([&] { line = wrap(wide, 10.0f); });
    EXPECT_EQ(line, std::string(40, 'w'));
    EXPECT_NE(out.find("Text doesn't fit within specified space:"), std::string::npos);
    EXPECT_EQ(out.find("strongly"), std::string::npos);

    eWString widest(std::string(400, 'w').c_str());
    out = stdoutOf([&] { line = wrap(widest, 10.0f); });
    EXPECT_EQ(line, "");
    EXPECT_TRUE(widest.isEmpty());
    EXPECT_NE(out.find("Text doesn't fit within strongly extended space"), std::string::npos);
    EXPECT_NE(out.find("Text length: 400"), std::string::npos);
}

TEST_F(Font, GlyphQuadsFollowEachOtherAndSlantWhenItalic) {
    ePoint4 corners[8];
    ePoint2 uvs[8];
    ASSERT_EQ(font->buildGlyphQuads(corners, uvs, u"ab", 10.0f, 20.0f, 2.0f, true), 8);
    // 10 x 16 pixels at size 2 x scale 0.5; the slant is a tenth of the height.
    EXPECT_FLOAT_EQ(corners[0].x, 11.6f);
    EXPECT_FLOAT_EQ(corners[1].x, 21.6f);
    EXPECT_FLOAT_EQ(corners[2].x, 18.4f);
    EXPECT_FLOAT_EQ(corners[2].y, 36.0f);
    EXPECT_FLOAT_EQ(corners[3].x, 8.4f);
    EXPECT_FLOAT_EQ(corners[4].x, 21.6f);
    EXPECT_FLOAT_EQ(uvs[2].x, 10.0f / 128.0f);
    EXPECT_FLOAT_EQ(uvs[2].y, 16.0f / 128.0f);
}

TEST_F(Font, TheArchiveRecordKeepsTheGlyphsAndRefusesABadCount) {
    font->setColourOverride(1.0f, 0.0f, 0.0f);
    std::vector<std::uint8_t> bytes = archiveBytes(font.get(), 177);
    eRef<eFont> back = readArchive<eFont>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->glyphCount(), font->glyphCount());
    EXPECT_EQ(std::memcmp(&back->glyph(0), &font->glyph(0), sizeof(eGlyph) * std::size_t(font->glyphCount())),
              0);
    EXPECT_FLOAT_EQ(back->fontScale(), 0.5f);
    EXPECT_EQ(back->layers.count(), 1);

    for (std::int32_t count : {-1, 257}) {
        std::vector<std::uint8_t> bad = bytes;
        std::memcpy(&bad[bad.size() - 4], &count, 4);
        // The font read before the refusal is left to its fate, as the program ends.
        [[maybe_unused]] LeaksIgnored leaks;
        std::string message = fatalMessage([&] { readArchive<eFont>(bad); });
        EXPECT_NE(message.find("a font of " + std::to_string(count) + " glyphs"), std::string::npos)
            << message;
        EXPECT_NE(message.find("<memory>"), std::string::npos) << message;
    }
    std::vector<eGlyph> many(257, font->glyph(0));
    eRef<eFont> big(new eFont);
    EXPECT_EQ(fatalMessage([&] { big->buildFromBitmap(nullptr, many.data(), 257); }),
              "Too many chrawcters in font ");
}

} // namespace
