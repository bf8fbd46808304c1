/*
 * Checks the free text functions: wildcard matching, prefix and suffix tests, searching, trimming,
 * replacing, splitting and joining. Several tests run a table of inputs, with empty text and
 * lengths at the edges among them. The wildcard matcher is also compared with a plain recursive
 * version, matchesByDefinition, over generated texts and patterns, so a change to the matching
 * rules has to be made in both.
 */
#include "lang/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextUtils, MatchWildcard) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // A star at the very end matches nothing or more, but a star with more pattern behind it needs
    // at least one character left in the text. So "a" fails "a**", while "ab" matches: the first
    // star takes nothing and the last takes the b.
    const Case cases[] = {
        {"", "*", true},          {"anything", "*", true},  {"a", "a*", true},
        {"", "?", false},         {"abc", "a?c", true},     {"ac", "a?c", false},
        {"abb", "*b", true},      {"", "**", false},        {"a", "a**", false},
        {"ab", "a**", true},      {"ABC", "abc", false},    {"abc", "ABC", false},
        {"", "", true},           {"a", "", false},         {"", "a", false},
        {"abc", "abc", true},     {"abc", "ab", false},     {"ab", "abc", false},
        {"x.def", "*.def", true}, {"x.de", "*.def", false}, {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false}, {"abc", "???", true},     {"ab", "???", false},
        {"a*c", "a*c", true},     {"xabcd", "*b?d", true},  {"abcbe", "*b?d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchWildcard(c.text, c.pattern), c.matches)
            << "'" << c.text << "' ~ '" << c.pattern << "'";
}

// The definition, one split at a time, for comparison.
bool matchesByDefinition(const char* text, const char* pattern) {
    if (pattern[0] == '*' && pattern[1] == 0)
        return true;
    if (*pattern == '*') {
        if (pattern[1] == 0)
            return true;
        // The star is not the last sign here, so with no text left it fails, even if just stars
        // follow.
        if (*text == 0)
            return false;
        // The first round lets the star take nothing; each further round gives it one more
        // character.
        for (; *text; ++text)
            if (matchesByDefinition(text, pattern + 1))
                return true;
        return false;
    }
    // One side has ended, which is a match only if both have.
    if (*text == 0 || *pattern == 0)
        return *text == *pattern;
    return (*pattern == '?' || *pattern == *text) && matchesByDefinition(text + 1, pattern + 1);
}

// Every text of up to 5 letters against every pattern of up to 5 signs, then a pattern that
// took the split-by-split search hours.
TEST(TextUtils, MatchWildcardKeepsItsDefinitionInLinearTime) {
    std::vector<std::string> texts{""}, patterns{""};
    for (std::size_t from = 0; from < texts.size() && texts.back().size() < 5; ++from)
        for (char c : {'a', 'b'})
            texts.push_back(texts[from] + c);
    for (std::size_t from = 0; from < patterns.size() && patterns.back().size() < 5; ++from)
        for (char c : {'a', 'b', '*', '?'})
            patterns.push_back(patterns[from] + c);
    for (const std::string& text : texts)
        for (const std::string& pattern : patterns)
            ASSERT_EQ(matchWildcard(text.c_str(), pattern.c_str()),
                      matchesByDefinition(text.c_str(), pattern.c_str()))
                << "'" << text << "' ~ '" << pattern << "'";

    std::string many = "1";
    for (int i = 0; i < 40; ++i)
        many += "*a";
    EXPECT_FALSE(matchWildcard(std::string(60, 'a').c_str(), (many + "*b").c_str()));
    // The text has no b, so no way of sharing it out among the stars can succeed; a search that
    // tried the splits one by one would not finish in reasonable time.
    EXPECT_FALSE(matchWildcard(std::string(60, 'a').c_str(), std::string(500, '*').append("b").c_str()));
}

TEST(TextUtils, PrefixAndSuffixTests) {
    EXPECT_TRUE(strStartsWith("texture.tga", "tex"));
    EXPECT_TRUE(strStartsWith("texture.tga", ""));
    EXPECT_FALSE(strStartsWith("tex", "texture"));
    EXPECT_FALSE(strStartsWith("Texture", "tex"));
    EXPECT_TRUE(strStartsWithNoCase("Texture", "tEX"));
    EXPECT_FALSE(strStartsWithNoCase("Te", "tex"));

    EXPECT_TRUE(strEndsWith("file.tga", ".tga"));
    EXPECT_TRUE(strEndsWith("file.tga", ""));
    EXPECT_FALSE(strEndsWith("file.TGA", ".tga"));
    EXPECT_TRUE(strEndsWithNoCase("file.TGA", ".tga"));
    EXPECT_FALSE(strEndsWithNoCase("tga", ".tga"));
    // The suffix is longer than the text, so the lengths must be compared before stepping back
    // from the end.
    EXPECT_FALSE(strEndsWith("a", "aa"));
    EXPECT_FALSE(strEndsWithNoCase("\xC9", "\xE9")); // only ASCII letters fold
}

TEST(TextUtils, FindNoCase) {
    const char* text = "Media\\Levels\\Farm";
    EXPECT_EQ(strFindNoCase(text, "levels"), text + 6);
    EXPECT_EQ(strFindNoCase(text, "FARM"), text + 13);
    EXPECT_EQ(strFindNoCase(text, "farms"), nullptr);
    EXPECT_EQ(strFindNoCase(text, ""), text);
    // An empty search text is found at the start of a text but not in an empty one, unlike
    // eString::find, which gives 0 there.
    EXPECT_EQ(strFindNoCase("", ""), nullptr);
    EXPECT_EQ(strFindNoCase("", "a"), nullptr);
    char writable[] = "aBc";
    EXPECT_EQ(strFindNoCase(writable, "BC"), writable + 1);
}

TEST(TextUtils, SkipAndTrimSpaces) {
    EXPECT_STREQ(skipSpaces(" \t\r\n\v\fx "), "x ");
    EXPECT_STREQ(skipSpaces("   "), "");
    EXPECT_STREQ(skipSpaces("\xA0x"), "\xA0x"); // bytes from 0x80 up are not white space

    // Trimming on the right shortens the text in its own buffer, as blank shows, so the inputs are
    // arrays and not literals.
    char padded[] = " \t key = value \r\n";
    EXPECT_STREQ(trimSpaces(padded), "key = value");
    char blank[] = " \t ";
    trimRightSpaces(blank);
    EXPECT_STREQ(blank, "");
    char none[] = "";
    EXPECT_STREQ(trimSpaces(none), "");

    // Wide trimming knows Unicode spaces: U+3000, U+00A0, U+2003 and, below, U+2028 are removed,
    // although the narrow byte 0xA0 above stays.
    char16_t wide[] = u"\u3000\u00A0 text\u2003\t";
    const std::u16string trimmed = wTrimSpaces(wide);
    EXPECT_EQ(trimmed, u"text");
    char16_t wideBlank[] = u" \u2028 ";
    wTrimRightSpaces(wideBlank);
    EXPECT_EQ(wideBlank[0], u'\0');
    EXPECT_EQ(std::u16string(wSkipSpaces(u"\u200Bx")), u"\u200Bx"); // zero width is not a space
}

TEST(TextUtils, TrimString) {
    struct Case {
        const char* text;
        int n;
        const char* want;
    };
    // n limits the characters read before trimming, and -1 reads to the end: the first 3 of "  a b
    // " are "  a", which trims to "a". A limit past the end, as in "ab " with 9, stops at the end.
    const Case cases[] = {
        {"  a b  ", -1, "a b"}, {"  a b  ", 3, "a"}, {"   ", -1, ""},  {"", -1, ""},       {"abc", 0, ""},
        {"x", -1, "x"},         {" x", 1, ""},       {"ab ", 9, "ab"}, {"\tv\n", -1, "v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimString(eString(c.text), c.n), c.want) << "'" << c.text << "' n=" << c.n;
}

TEST(TextUtils, ReplaceFirst) {
    EXPECT_EQ(replaceFirst("aXbX", "X", "--"), "a--bX");
    EXPECT_EQ(replaceFirst("head", "head", ""), "");
    EXPECT_EQ(replaceFirst("tail.def", ".def", ".bin"), "tail.bin");
    const eString unchanged("abc");
    eString result = replaceFirst(unchanged, "x", "y");
    // With nothing to replace, the result shares the argument's block instead of copying the text.
    EXPECT_EQ(result.block(), unchanged.block());
}

TEST(TextUtils, SplitString) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // There is one piece more than there are separators, so empty text gives one empty piece and
    // not an empty array.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {",a", {"", "a"}}, {"", {""}},
        {"abc", {"abc"}},         {",", {"", ""}},
    };
    for (const Case& c : cases) {
        eArray<eString> pieces = splitString(c.text, ',');
        // A wrong count has to stop the test here, because the loop indexes the expected pieces by
        // the actual count.
        ASSERT_EQ(pieces.count(), static_cast<int>(c.pieces.size())) << "'" << c.text << "'";
        for (int i = 0; i < pieces.count(); ++i)
            EXPECT_EQ(pieces[i], c.pieces[i].c_str()) << "'" << c.text << "' piece " << i;
    }
}

TEST(TextUtils, JoinStrings) {
    eArray<eString> items;
    EXPECT_EQ(joinStrings(items, ';'), "");
    items.push("x");
    items.push("y");
    EXPECT_EQ(joinStrings(items, ';'), "x; y");

    eArray<eString> withEmpty;
    withEmpty.push("a");
    withEmpty.push("");
    withEmpty.push("c");
    EXPECT_EQ(joinStrings(withEmpty, ','), "a, , c");

    // The separator and its space go in once the result holds text, so an empty first item leaves
    // no trace, while one in the middle keeps its place. Joining therefore does not undo
    // splitting.
    eArray<eString> leadingEmpty;
    leadingEmpty.push("");
    leadingEmpty.push("b");
    EXPECT_EQ(joinStrings(leadingEmpty, ','), "b");
}
