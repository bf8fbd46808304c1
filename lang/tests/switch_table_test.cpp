/*
 * Checks how numbers are read from command-line switches and how a switch finds its handler in a
 * table. Reading a value either stores it or leaves the target as it was; the cases give the
 * target a known number first, so that a refusal can be told from a write. A wrapper adds a
 * warning on standard output that names the switch. The dispatch test uses a small table whose
 * entries overlap, so the outcome depends on their order and on whether a handler passes, declines
 * or takes.
 */
#include "lang/switch_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int INT_MAXIMUM = std::numeric_limits<int>::max();

TEST(SwitchTable, IntegersAreReadAsTheCLibraryReadsThemAndRefusedOutsideTheirRange) {
    struct Case {
        const char* value;
        int min;
        int base;
        eSwitchValue expected;
        int number;
    };
    // Base 0 takes the base from the prefix, so 0x10 is 16 and 010 is 8, while base 10 stops at
    // the x and reads 0. Text after the digits is ignored. 2147483648 is one above the largest
    // 32-bit int and is refused, not clamped.
    const Case cases[] = {
        {"640", 1, 10, eSwitchValue::READ, 640},
        {" 12px", 1, 10, eSwitchValue::READ, 12},
        {"-7", -10, 10, eSwitchValue::READ, -7},
        {"0x10", 0, 0, eSwitchValue::READ, 16},
        {"010", 0, 0, eSwitchValue::READ, 8},
        {"0x10", 0, 10, eSwitchValue::READ, 0},
        {"", 0, 10, eSwitchValue::NOT_A_NUMBER, 99},
        {"abc", 0, 10, eSwitchValue::NOT_A_NUMBER, 99},
        {"-1", 0, 10, eSwitchValue::OUT_OF_RANGE, 99},
        {"0", 1, 10, eSwitchValue::OUT_OF_RANGE, 99},
        {"2147483648", 0, 10, eSwitchValue::OUT_OF_RANGE, 99},
        {"-99999999999999999999", std::numeric_limits<int>::min(), 10, eSwitchValue::OUT_OF_RANGE, 99},
    };
    for (const Case& c : cases) {
        int number = 99;
        EXPECT_EQ(parseSwitchNumber(c.value, number, c.min, INT_MAXIMUM, c.base), c.expected) << c.value;
        EXPECT_EQ(number, c.number) << c.value;
    }
}

TEST(SwitchTable, RealsMustBeFiniteAndFitTheirType) {
    struct Case {
        const char* value;
        float min;
        eSwitchValue expected;
        float number;
    };
    // lowest() is the most negative float; min() would be the smallest positive normal one.
    const float lowest = std::numeric_limits<float>::lowest();
    // 1e39 fits a double but not a float, whose limit is about 3.4e38. 1e999 overflows both and
    // still counts as out of range; NOT_FINITE is for an infinity or nan written out.
    const Case cases[] = {
        {"2.5", 0.0f, eSwitchValue::READ, 2.5f},
        {"1e3x", 0.0f, eSwitchValue::READ, 1000.0f},
        {"0", 0.0f, eSwitchValue::READ, 0.0f},
        {"nan", lowest, eSwitchValue::NOT_FINITE, 7.0f},
        {"inf", lowest, eSwitchValue::NOT_FINITE, 7.0f},
        {"-INFINITY", lowest, eSwitchValue::NOT_FINITE, 7.0f},
        {"1e39", lowest, eSwitchValue::OUT_OF_RANGE, 7.0f},
        {"1e999", lowest, eSwitchValue::OUT_OF_RANGE, 7.0f},
        {"-0.5", 0.0f, eSwitchValue::OUT_OF_RANGE, 7.0f},
        {"fast", lowest, eSwitchValue::NOT_A_NUMBER, 7.0f},
    };
    for (const Case& c : cases) {
        float number = 7.0f;
        EXPECT_EQ(parseSwitchNumber(c.value, number, c.min, std::numeric_limits<float>::max()), c.expected)
            << c.value;
        EXPECT_EQ(number, c.number) << c.value;
    }
}

TEST(SwitchTable, ARefusedValueIsAWarningNamingTheSwitch) {
    struct Case {
        const char* argument;
        const char* value;
        int min;
        int max;
        const char* reason;
    };
    // The warning names just the bounds that are tighter than the type's own: from 0 to the
    // largest int reads "at least 0", and the full int range gives no bounds.
    const Case cases[] = {
        {"-w=abc", "abc", 1, INT_MAXIMUM, "'abc' is not a number"},
        {"-maxfps=-1", "-1", 0, INT_MAXIMUM, "'-1' is out of range (at least 0)"},
        {"-k1=9", "9", 0, 5, "'9' is out of range (0 to 5)"},
        {"-x=99999999999", "99999999999", std::numeric_limits<int>::min(), INT_MAXIMUM,
         "'99999999999' is out of range"},
    };
    for (const Case& c : cases) {
        int number = 42;
        // The capture has to start before the call, and fetching the text ends it before the next
        // round starts another; googletest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readSwitchNumber(c.argument, c.value, number, c.min, c.max));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("WARNING: option \"") + c.argument + "\": " + c.reason +
                           "; the option is ignored.\n");
        EXPECT_EQ(number, 42);
    }
    float gamma = 1.0f;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readSwitchNumber("-gamma=nan", "nan", gamma));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: option \"-gamma=nan\": 'nan' is not a finite number; the option is ignored.\n");
    EXPECT_EQ(gamma, 1.0f);
}

// Records which entry took a switch.
struct Taker {
    // A list and not a single value, so that a switch taken by two entries would show.
    std::vector<std::string> taken;
};

// PASS lets the search go on to later entries; DECLINED and TAKEN both end it.
enum class Answer { PASS, DECLINED, TAKEN };

using Entry = eSwitch<Taker, Answer>;

constexpr Entry TABLE[] = {
    {"-w", eSwitchMatch::EQUALS,
     [](Taker& t, const char*, const char*) {
         t.taken.push_back("equals -w");
         return Answer::TAKEN;
     }},
    // Passes on anything but one character behind it.
    {"-k", eSwitchMatch::BEGINS,
     [](Taker& t, const char*, const char* value) {
         // "-kab" leaves "ab", two characters, so it passes on to "-ka", which gets "b". A plain
         // "-ka" would stop here as key a.
         if (std::string(value).size() != 1)
             return Answer::PASS;
         t.taken.push_back(std::string("key ") + value);
         return Answer::TAKEN;
     }},
    {"-ka", eSwitchMatch::BEGINS,
     [](Taker& t, const char*, const char* value) {
         t.taken.push_back(std::string("ka then '") + value + "'");
         return Answer::TAKEN;
     }},
    // Declines without a digit: the later entries never see the switch.
    {"-p", eSwitchMatch::BEGINS,
     [](Taker& t, const char*, const char* value) {
         // "-play" matches this prefix with the value "lay" and is declined, so the "-play" entry
         // below is not reached. An empty value is declined as well, its terminator being below
         // '0'.
         if (*value < '0' || *value > '9')
             return Answer::DECLINED;
         t.taken.push_back(std::string("p ") + value);
         return Answer::TAKEN;
     }},
    {"-play", eSwitchMatch::EQUALS,
     [](Taker& t, const char*, const char*) {
         t.taken.push_back("play");
         return Answer::TAKEN;
     }},
    {"-w=", eSwitchMatch::BEGINS,
     [](Taker& t, const char*, const char* value) {
         t.taken.push_back(std::string("width ") + value);
         return Answer::TAKEN;
     }},
};

TEST(SwitchTable, TheFirstEntryThatDecidesAnswersInTableOrder) {
    struct Case {
        const char* argument;
        eSwitchCase letterCase;
        Answer answer;
        const char* taken;
    };
    const Case cases[] = {
        {"-w", eSwitchCase::EXACT, Answer::TAKEN, "equals -w"},
        {"-W", eSwitchCase::EXACT, Answer::PASS, ""},
        {"-W", eSwitchCase::IGNORED, Answer::TAKEN, "equals -w"},
        {"-W=800", eSwitchCase::IGNORED, Answer::TAKEN, "width 800"},
        {"-kx", eSwitchCase::EXACT, Answer::TAKEN, "key x"},
        {"-kab", eSwitchCase::EXACT, Answer::TAKEN, "ka then 'b'"},
        {"-p7", eSwitchCase::EXACT, Answer::TAKEN, "p 7"},
        {"-play", eSwitchCase::EXACT, Answer::DECLINED, ""},
        {"-other", eSwitchCase::EXACT, Answer::PASS, ""},
    };
    for (const Case& c : cases) {
        Taker taker;
        // The last argument is the answer that means go on, and it is also what comes back when no
        // entry decides, as for "-other".
        EXPECT_EQ(dispatchSwitch(TABLE, taker, c.argument, c.letterCase, Answer::PASS), c.answer)
            << c.argument;
        std::string taken = taker.taken.empty() ? "" : taker.taken[0];
        EXPECT_EQ(taken, c.taken) << c.argument;
        EXPECT_LE(taker.taken.size(), 1u) << c.argument;
    }
}

} // namespace
