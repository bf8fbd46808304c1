/*
 * Pins a running 32-bit checksum to known values. A state is reset to zero, takes words or the
 * characters of a string in turn, and is complemented by the finish step, so the tests check both
 * the raw state and the finished value.
 */
#include "lang/crc32.h"
#include "lang/string.h"

#include <gtest/gtest.h>

TEST(Crc32, TableEntries) {
    EXPECT_EQ(crc32TableEntry(0), 0u);
    EXPECT_EQ(crc32TableEntry(1), 0xB71DC104u);
    std::uint32_t before = crc32TableEntry(0x80);
    // Building the table again must reproduce it, so earlier readings stay valid.
    crc32BuildTable();
    EXPECT_EQ(crc32TableEntry(0x80), before);
    EXPECT_EQ(crc32TableEntry(1), 0xB71DC104u);
}

TEST(Crc32, KnownChecksums) {
    std::uint32_t crc = 123;
    crc32Reset(crc);
    EXPECT_EQ(crc, 0u);
    crc32AddWord(crc, 1);
    EXPECT_EQ(crc, 1u);
    crc32AddWord(crc, 2);
    EXPECT_EQ(crc, 0xB79A6DDEu);
    crc32Finish(crc);
    EXPECT_EQ(crc, 0x48659221u);

    struct Case {
        eString text;
        std::uint32_t state;
        std::uint32_t finished;
    };
    const Case cases[] = {
        {eString(""), 0u, 0xFFFFFFFFu},
        {eString("\xE9"), 0xFFFFFFE9u, 0x00000016u},
        {eString("abc"), ~0x2B2B2EA1u, 0x2B2B2EA1u},
    };
    // The one-character case shows sign extension: \xE9 enters the zero state as 0xFFFFFFE9, and
    // its complement is 0x16.
    for (const Case& c : cases) {
        crc32Reset(crc);
        crc32AddString(crc, c.text);
        EXPECT_EQ(crc, c.state) << "'" << c.text << "'";
        crc32Finish(crc);
        EXPECT_EQ(crc, c.finished) << "'" << c.text << "'";
    }
}

TEST(Crc32, StringsAreAddedCharacterByCharacterAsWords) {
    std::uint32_t fromString = 0;
    crc32AddWord(fromString, 7);
    crc32AddString(fromString, eString("x\x80"));
    crc32AddString(fromString, eString());

    std::uint32_t fromWords = 0;
    crc32AddWord(fromWords, 7);
    crc32AddWord(fromWords, 'x');
    // As a signed char \x80 is -128, which widens to this word rather than to 0x80.
    crc32AddWord(fromWords, 0xFFFFFF80u);
    EXPECT_EQ(fromString, fromWords);

    std::uint32_t swapped = 0;
    crc32AddWord(swapped, 2);
    crc32AddWord(swapped, 1);
    std::uint32_t ordered = 0;
    crc32AddWord(ordered, 1);
    crc32AddWord(ordered, 2);
    EXPECT_NE(swapped, ordered);
}
