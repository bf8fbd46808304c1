/*
 * Checks the reference-counted narrow and wide strings through their blocks: count, length,
 * capacity and address. Copies share a block, a write gives the writer its own, and empty results
 * point to one shared block per string type, so many tests compare block addresses and not just
 * text. Counts are read while the holders are still in scope, since a string that goes out of
 * scope gives its reference back. The last tests cover conversion between 8-bit and 16-bit text,
 * where the functions differ in how they treat bytes from 0x80 up.
 */
#include "lang/string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

int countOf(const eString& s) {
    return s.block()->count;
}

// Compares addresses, not lengths: a string of length 0 with reserved room has a block of its own
// and gives false.
bool isEmptyBlock(const eString& s) {
    return s.block() == eString::emptyBlock();
}

bool isEmptyBlock(const eWString& s) {
    return s.block() == eWString::emptyBlock();
}

} // namespace

// Capacity counts the terminator, so five letters need 6 and two wide ones need 3. The wide text
// also starts 12 bytes in, although its units are larger.
TEST(String, BlockLayoutPutsTextAtByte12) {
    eString s("hello");
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.block());
    EXPECT_EQ(s.c_str(), reinterpret_cast<const char*>(bytes + 12));
    EXPECT_EQ(s.block()->count, 1);
    EXPECT_EQ(s.block()->length, 5);
    EXPECT_EQ(s.block()->capacity, 6);
    EXPECT_EQ(sizeof(eString), sizeof(void*));

    eWString w(u"hi");
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(w.c_str()),
              reinterpret_cast<const unsigned char*>(w.block()) + 12);
    EXPECT_EQ(w.block()->capacity, 3);
}

TEST(String, EmptyResultsShareTheEmptyBlockAndBalanceItsCount) {
    // Other strings may already hold the empty block, so the test compares with the count at the
    // start, once the inner scope has destroyed its own strings.
    const int before = eString::emptyBlock()->count;
    {
        eString abc("abc");
        eString results[] = {eString(),    eString(""),   eString("abc", 0), eString('x', 0),
                             abc.left(0),  abc.mid(5, 2), abc.mid(-1, 2),    abc.mid(3, 1),
                             abc.right(4), abc.right(-1), abc.right(0),      eString("abc", -3)};
        for (const eString& r : results) {
            EXPECT_TRUE(isEmptyBlock(r)) << "'" << r << "'";
            EXPECT_EQ(r.length(), 0);
            EXPECT_STREQ(r.c_str(), "");
        }
        eString cleared("text");
        cleared.clear();
        EXPECT_TRUE(isEmptyBlock(cleared));
        eString assigned("text");
        assigned = "";
        EXPECT_TRUE(isEmptyBlock(assigned));
        EXPECT_GT(eString::emptyBlock()->count, before);
    }
    EXPECT_EQ(eString::emptyBlock()->count, before);
    EXPECT_EQ(eString::emptyBlock()->text()[0], '\0');
}

TEST(String, CopySharesTheBlockAndReleaseFreesItOnce) {
    eString a("shared");
    {
        eString b(a);
        eString c;
        c = b;
        EXPECT_EQ(a.block(), b.block());
        EXPECT_EQ(a.block(), c.block());
        EXPECT_EQ(countOf(a), 3);
    }
    EXPECT_EQ(countOf(a), 1);
}

// With one holder, releasing the old block before taking the new reference would free the very
// text being assigned. With two, a missed or doubled step would show as a count other than 2.
TEST(String, SelfAssignmentKeepsTextAndCount) {
    eString a("same");
    eString b(a);
    eString& alias = a;
    a = alias;
    EXPECT_EQ(a, "same");
    EXPECT_EQ(countOf(a), 2);

    eString only("only");
    eString& onlyAlias = only;
    only = onlyAlias;
    EXPECT_EQ(only, "only");
    EXPECT_EQ(countOf(only), 1);
}

TEST(String, AssigningTextFromItsOwnBlockIsSafe) {
    eString s("prefix-rest");
    // The source pointer lies inside the block being replaced, so the text must be copied before
    // that block is released.
    s = s.c_str() + 7;
    EXPECT_EQ(s, "rest");
}

// Every write detaches only the writer; the other sharers keep the old text.
TEST(String, CopyOnWriteDetachesOnlyTheWriter) {
    struct Case {
        const char* name;
        void (*write)(eString&);
        const char* written;
    };
    // Writes that add no text detach too: appending an empty string or reserving nothing still
    // gives the writer a private block.
    const Case cases[] = {
        {"append string", [](eString& s) { s += eString("!"); }, "Mixed!"},
        {"append text", [](eString& s) { s += "!"; }, "Mixed!"},
        {"append char", [](eString& s) { s += '!'; }, "Mixed!"},
        {"append empty string", [](eString& s) { s += eString(); }, "Mixed"},
        {"append empty text", [](eString& s) { s += ""; }, "Mixed"},
        {"reserve nothing", [](eString& s) { s.reserveExtra(0); }, "Mixed"},
        {"lower", [](eString& s) { s.toLower(); }, "mixed"},
        {"upper", [](eString& s) { s.toUpper(); }, "MIXED"},
        {"replace", [](eString& s) { s.replace('i', 'o'); }, "Moxed"},
        {"reverse", [](eString& s) { s.reverse(); }, "dexiM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eString original("Mixed");
        eString other(original);
        eString writer(original);
        c.write(writer);
        EXPECT_EQ(writer, c.written);
        EXPECT_NE(writer.block(), original.block());
        EXPECT_EQ(countOf(writer), 1);
        EXPECT_EQ(original, "Mixed");
        EXPECT_EQ(other, "Mixed");
        EXPECT_EQ(original.block(), other.block());
        EXPECT_EQ(countOf(original), 2);
    }
}

TEST(String, EditsThatChangeNothingLeaveSharedAndEmptyBlocksAlone) {
    eString a("banana");
    eString b(a);
    // Replacing a character by itself returns 0 and does not detach, unlike appending empty text
    // to a shared block.
    EXPECT_EQ(b.replace('a', 'a'), 0);
    EXPECT_EQ(a.block(), b.block());

    eString empty;
    empty.toLower();
    empty.toUpper();
    empty.reverse();
    empty += "";
    empty += eString();
    EXPECT_TRUE(isEmptyBlock(empty));
    EXPECT_EQ(empty.replace('a', 'b'), 0);
    EXPECT_TRUE(isEmptyBlock(empty));
}

TEST(String, ReplaceCountsReplacements) {
    eString s("banana");
    EXPECT_EQ(s.replace('a', 'o'), 3);
    EXPECT_EQ(s, "bonono");
    EXPECT_EQ(s.replace('x', 'y'), 0);
}

TEST(String, GrowthIsExactAndPrivateBlocksWithRoomStay) {
    eString s("ab");
    s += "cd";
    EXPECT_EQ(s.block()->capacity, 5);
    // 4 characters + 10 extra + 1 for the terminator make 15. The next two appends bring the
    // length to 10 and then 14, which with the terminator just fits; one more character needs 16
    // and a new block.
    s.reserveExtra(10);
    EXPECT_EQ(s.block()->capacity, 15);
    const eString::Block* roomy = s.block();
    s += "efghij";
    EXPECT_EQ(s.block(), roomy);
    EXPECT_EQ(s, "abcdefghij");
    s += "klmn"; // exactly fills the block
    EXPECT_EQ(s.block(), roomy);
    s += 'o';
    EXPECT_NE(s.block(), roomy);
    EXPECT_EQ(s.block()->capacity, 16);
    EXPECT_EQ(s, "abcdefghijklmno");

    eString fresh;
    // Reserving moves even an empty string off the shared empty block, so that later appends have
    // room of their own. 0 + 4 + 1 gives capacity 5.
    fresh.reserveExtra(4);
    EXPECT_FALSE(isEmptyBlock(fresh));
    EXPECT_EQ(fresh.block()->capacity, 5);
    EXPECT_EQ(fresh.length(), 0);
}

TEST(String, AppendingItselfOrAPieceOfItself) {
    eString s("abc");
    // The added text lies in the block that has to grow, so it must be read before that block
    // goes. In the second append, the text from index 4 of "abcabc" is "bc".
    s += s;
    EXPECT_EQ(s, "abcabc");
    s += s.c_str() + 4;
    EXPECT_EQ(s, "abcabcbc");

    eString shared("xy");
    eString copy(shared);
    shared += copy;
    EXPECT_EQ(shared, "xyxy");
    EXPECT_EQ(copy, "xy");
}

TEST(String, ConstructionAndConcatenation) {
    EXPECT_EQ(eString("abcdef", 3), "abc");
    EXPECT_EQ(eString('z', 3), "zzz");
    EXPECT_EQ(eString(-42), "-42");
    EXPECT_EQ(eString(0), "0");
    EXPECT_EQ(eString("a") + eString("b") + "c" + 'd', "abcd");
    EXPECT_EQ("x" + eString("y"), "xy");
    EXPECT_EQ('x' + eString("y"), "xy");
    EXPECT_EQ("x" + eString(), "x");
}

TEST(String, Pieces) {
    const eString abc("abc");
    struct Case {
        eString got;
        const char* want;
    };
    // left and mid shorten a count that runs past the end, but right gives an empty string for a
    // count above the length: left(9) is "abc", right(4) is "".
    const Case cases[] = {
        {abc.left(2), "ab"}, {abc.left(3), "abc"}, {abc.mid(1, 1), "b"}, {abc.mid(0, 3), "abc"},
        {abc.mid(5, 2), ""}, {abc.mid(-1, 2), ""}, {abc.mid(2, 9), "c"}, {abc.right(3), "abc"},
        {abc.right(4), ""},  {abc.right(1), "c"},  {abc.left(9), "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(String, Search) {
    const eString s("a/b/c");
    EXPECT_EQ(s.find('/'), 1);
    EXPECT_EQ(s.find('/', 2), 3);
    EXPECT_EQ(s.find('x'), -1);
    // The terminator can be searched for, so '\0' is found at the length, 5. A start position past
    // it finds nothing.
    EXPECT_EQ(s.find('\0'), 5);
    EXPECT_EQ(s.find('/', 5), -1);
    EXPECT_EQ(s.find('/', 6), -1);
    EXPECT_EQ(s.findLast('/'), 3);
    // The second argument is the lowest index looked at; the 'a' at 0 lies below it.
    EXPECT_EQ(s.findLast('a', 1), -1);
    EXPECT_EQ(s.findLast('x'), -1);
    EXPECT_EQ(s.find(eString("b/")), 2);
    EXPECT_EQ(s.find(eString("")), 0);
    EXPECT_EQ(s.find(eString("c/")), -1);
    EXPECT_EQ(eString().find(eString("")), 0);
    EXPECT_EQ(eString("abc").find('\0'), 3);
}

TEST(String, Prefixes) {
    const eString s("Media/Textures");
    EXPECT_TRUE(s.startsWith("Media"));
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_TRUE(s.startsWith(eString("Media/")));
    EXPECT_FALSE(s.startsWith("media"));
    EXPECT_FALSE(s.startsWith("Media/Textures/x"));
    EXPECT_TRUE(s.iStartsWith("mEDIA/t"));
    EXPECT_TRUE(s.iStartsWith(eString("MEDIA")));
    EXPECT_FALSE(s.iStartsWith("media/textures/x"));
    EXPECT_FALSE(eString("\xC9").iStartsWith("\xE9")); // only ASCII letters fold
}

TEST(String, CaseMappingTouchesOnlyAsciiLetters) {
    // The z also ends the hex escape; a letter from a to f in its place would be read as part of
    // the escape.
    eString s("Ab\xC9z-\xE9");
    s.toLower();
    EXPECT_EQ(s, "ab\xC9z-\xE9");
    s.toUpper();
    EXPECT_EQ(s, "AB\xC9Z-\xE9");
}

TEST(String, Reverse) {
    eString odd("abc");
    odd.reverse();
    EXPECT_EQ(odd, "cba");
    eString even("abcd");
    EXPECT_EQ(even.reverse(), "dcba");
}

TEST(String, ComparisonIsByteWiseOnUnsignedBytes) {
    const eString accented("\xE9t\xE9");
    // 0xE9 is 233 as an unsigned byte and sorts behind 'z', 122; as a signed char it would be -23
    // and sort before it.
    EXPECT_GT(accented.compare("z"), 0);
    EXPECT_LT(eString("z"), accented);
    EXPECT_LT(eString("abc").compare("abd"), 0);
    EXPECT_LT(eString("ab").compare("abc"), 0);
    EXPECT_EQ(eString("abc").compare("abc"), 0);
    EXPECT_TRUE(eString("abc") == eString("abc"));
    EXPECT_FALSE(eString("abc") == eString("ABC"));
    EXPECT_TRUE(eString("abc") != eString("ab"));
    EXPECT_TRUE("abc" == eString("abc"));
    EXPECT_TRUE(eString() == "");
}

TEST(String, FormatKeepsLongResultsWhole) {
    EXPECT_EQ(eString::format("%s(%i): %05.1f", "file", 12, 2.5), "file(12): 002.5");
    EXPECT_TRUE(isEmptyBlock(eString::format("%s", "")));

    // 5000 characters and two brackets make 5002, and the terminator 5003, so the result is
    // neither cut nor given spare room.
    const std::string big(5000, 'q');
    eString s = eString::format("<%s>", big.c_str());
    EXPECT_EQ(s.length(), 5002);
    EXPECT_EQ(s.block()->capacity, 5003);
    EXPECT_EQ(std::string(s.c_str()), "<" + big + ">");
}

TEST(String, StreamOutputStopsAtTheFirstZero) {
    std::ostringstream out;
    out << eString("ab\0cd", 5) << '|' << eString("x");
    EXPECT_EQ(out.str(), "ab|x");
}

TEST(WString, ConstructionAndCopyOnWrite) {
    eWString a(u"Wide");
    eWString b(a);
    b += u'!';
    EXPECT_TRUE(a == u"Wide");
    EXPECT_TRUE(b == u"Wide!");
    EXPECT_EQ(a.block()->count, 1);

    eWString c(a);
    c.toUpper();
    EXPECT_TRUE(c == u"WIDE");
    EXPECT_TRUE(a == u"Wide");

    eWString d(a);
    EXPECT_EQ(d.replace(u'W', u'W'), 0);
    EXPECT_EQ(d.block(), a.block());

    EXPECT_TRUE(eWString(u'-', 3) == u"---");
    EXPECT_TRUE(eWString(-7) == u"-7");
    EXPECT_TRUE(eWString(u"abcdef", 2) + u"cd" + eWString(u"e") == u"abcde");
    EXPECT_TRUE(u"x" + eWString(u"y") == u"xy");
    EXPECT_TRUE(isEmptyBlock(eWString(u"")));
    EXPECT_TRUE(isEmptyBlock(eWString("")));
    EXPECT_TRUE(isEmptyBlock(eWString(u"abc").mid(3, 1)));
    eWString empty;
    empty.toLower();
    EXPECT_TRUE(isEmptyBlock(empty));
}

TEST(WString, PiecesAndSearch) {
    const eWString s(u"a.b.c");
    EXPECT_EQ(s.find(u'.'), 1);
    EXPECT_EQ(s.find(u'.', 2), 3);
    EXPECT_EQ(s.find(u'\0'), 5);
    EXPECT_EQ(s.find(eWString(u"b.c")), 2);
    EXPECT_EQ(s.find(eWString()), 0);
    EXPECT_EQ(s.find(eWString(u"x")), -1);
    EXPECT_TRUE(s.left(3) == u"a.b");
    EXPECT_TRUE(s.mid(2, 3) == u"b.c");
    EXPECT_TRUE(s.right(1) == u"c");
    EXPECT_TRUE(s.right(6) == u"");
    EXPECT_TRUE(s.startsWith(u"a.") && !s.startsWith(u"a.b.c.d"));
    EXPECT_TRUE(s.startsWith(eWString(u"a.b")));
}

TEST(WString, WideningAndNarrowing) {
    eWString viaConstructor("\xE9t\xE9");
    // The constructor widens bytes as unsigned, 0xE9 to 0x00E9, whereas widenCopyN below extends
    // the sign, 0xE9 to 0xFFE9.
    EXPECT_EQ(viaConstructor[0], u'\u00E9');
    EXPECT_EQ(viaConstructor.length(), 3);
    EXPECT_EQ(eWString(eString("\xE9"))[0], u'\u00E9');
    EXPECT_EQ(eWString::format("%c%s", 0xE9, "!")[0], u'\u00E9');

    char16_t units[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(widenCopyN(units, "\xE9", 4), units);
    EXPECT_EQ(units[0], u'\uFFE9');
    EXPECT_EQ(units[1], u'\0');
    EXPECT_EQ(units[2], u'#'); // nothing written behind the terminator
    // The limit of 2 is used up before the terminator, so none is written; the '#' at index 2 is
    // left from before.
    widenCopyN(units, "abc", 2);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], u'b');
    EXPECT_EQ(units[2], u'#');

    // U+2019 is mapped to an apostrophe, while U+0141 just keeps its low byte, 0x41, which is 'A'.
    eWString quoted(u"it\u2019s \u0141");
    eString narrow = quoted.toNarrow();
    EXPECT_EQ(narrow, "it's A");

    char bytes[4];
    narrowCopy(bytes, u"\u00E9\u0100z");
    EXPECT_EQ(bytes[0], '\xE9');
    EXPECT_EQ(bytes[1], '\0'); // only the low byte is kept
}

TEST(WString, CompareWideNarrow) {
    struct Case {
        const char16_t* wide;
        const char* narrow;
        int n;
        int sign;
    };
    // The narrow byte is compared sign-extended, so "\xE9" equals U+FFE9 and ranks above U+00E9. A
    // limit beyond both texts stops at the terminators, and a limit of 0 makes them equal.
    const Case cases[] = {
        {u"abc", "abd", 2, 0}, {u"abc", "abd", 3, -1},    {u"abc", "abc", 10, 0},
        {u"abd", "abc", 3, 1}, {u"ab", "abc", 3, -1},     {u"abc", "ab", 3, 1},
        {u"abc", "xyz", 0, 0}, {u"\uFFE9", "\xE9", 1, 0}, {u"\u00E9", "\xE9", 1, -1},
    };
    for (const Case& c : cases) {
        int result = compareWideNarrow(c.wide, c.narrow, c.n);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.narrow << " over " << c.n;
    }
}

TEST(WString, StreamOutputIsUtf8) {
    std::ostringstream out;
    // U+1F600 is stored as two surrogates and must come out as one four-byte sequence. The lone
    // 0xD800 has no partner and becomes U+FFFD, without swallowing the z behind it.
    out << eWString(u"a\u00E9\u20AC\U0001F600\xD800z");
    EXPECT_EQ(out.str(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDz");
}
