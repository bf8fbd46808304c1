/*
 * Checks the conversion between Windows-1250 bytes and UTF-16 in both directions, for chosen bytes
 * and for whole strings.
 */
#include "lang/windows_1250.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1250, PolishLettersAndTheUpperHalfMapByTable) {
    struct Case {
        unsigned char byte;
        char16_t character;
    } cases[] = {
        {'A', u'A'},       {0x7F, 0x7F},      {0x80, u'\u20AC'}, {0x8C, u'\u015A'}, {0x8F, u'\u0179'},
        {0x9C, u'\u015B'}, {0x9F, u'\u017A'}, {0xA3, u'\u0141'}, {0xA5, u'\u0104'}, {0xAF, u'\u017B'},
        {0xB3, u'\u0142'}, {0xB9, u'\u0105'}, {0xBF, u'\u017C'}, {0xC6, u'\u0106'}, {0xCA, u'\u0118'},
        {0xD1, u'\u0143'}, {0xD3, u'\u00D3'}, {0xE6, u'\u0107'}, {0xEA, u'\u0119'}, {0xF1, u'\u0144'},
        {0xF3, u'\u00F3'}, {0xFF, u'\u02D9'}, {0x81, 0x81},      {0x98, 0x98},
    };
    // Each pair is tested both ways, so two bytes that shared a character would show up. 0x81 and
    // 0x98 map to the code of the same number.
    for (const Case& c : cases) {
        EXPECT_EQ(windows1250ToUnicode(c.byte), c.character) << int(c.byte);
        char byte = 0;
        EXPECT_TRUE(unicodeToWindows1250(c.character, byte));
        EXPECT_EQ(static_cast<unsigned char>(byte), c.byte);
    }
}

TEST(Windows1250, EveryByteSurvivesARoundTripAndOtherCharactersBecomeQuestionMarks) {
    char all[256];
    // Byte 0 is replaced by 1 so that no terminator lies inside the string.
    for (int i = 0; i < 256; ++i)
        all[i] = char(i == 0 ? 1 : i);
    eString bytes(all, 256);
    EXPECT_TRUE(toWindows1250(fromWindows1250(bytes)) == bytes);
    // The d is written as \x64 because a plain d after \xF3 would be read as another hex digit.
    EXPECT_STREQ(toWindows1250(eWString(u"\u0141\u00F3d\u017A \u4E2D\u00E3")).c_str(), "\xA3\xF3\x64\x9F ??");
}

} // namespace
