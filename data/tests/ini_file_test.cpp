/*
 * Checks two readers of ini text: eIniFile, which keeps sections of keys and values, and
 * theMiscINI, a flat list of keys from a level's misc.ini. A test writes a file, loads it and asks
 * for values, or expects an error. eIniFile reads tokens of the script language, so comments,
 * includes and defines work and several entries may share a line. Number and bool spellings are
 * judged at lookup, not while loading. theMiscINI is one shared object, which its fixture clears
 * after a test.
 */
#include "data/ini_file.h"
#include "data/misc_ini.h"

#include "io/file_not_found_exception.h"
#include "testing/media_folder_test.h"

#include <string>

namespace {

using IniFileTest = MediaFolderTest;

TEST_F(IniFileTest, SectionsKeysAndValuesInFileOrder) {
    put("a.ini", "top = 1\n"
                 "[x] a = -5 b = 3.25 ; statements need no line ends\n"
                 "[localization.pc]\n"
                 "name = \"two words\"\n"
                 "[default]\n"
                 "lang1 = en\n");
    eIniFile ini;
    ini.parse("a.ini");
    // Three headers make four sections, because keys ahead of the first header go into a section
    // with an empty name.
    ASSERT_EQ(ini.sections().count(), 4);
    EXPECT_EQ(ini.sections()[0]->name(), "");
    EXPECT_EQ(ini.sections()[1]->name(), "x");
    EXPECT_EQ(ini.sections()[2]->name(), "localization.pc");
    EXPECT_EQ(ini.sections()[3]->name(), "default");
    EXPECT_EQ(ini.getInt("", "top", 0), 1);
    EXPECT_EQ(ini.getInt("x", "a", 0), -5);
    EXPECT_EQ(ini.getFloat("x", "b", 0.0f), 3.25f);
    EXPECT_EQ(ini.getString("localization.pc", "name"), "two words");
    EXPECT_EQ(ini.getString("default", "lang1"), "en");
}

TEST_F(IniFileTest, MissingSectionsAndKeysAnswerTheDefault) {
    put("a.ini", "[x]\nA = 1\n");
    eIniFile ini;
    ini.parse("a.ini");
    EXPECT_EQ(ini.getInt("x", "a", 7), 7); // keys compare with case
    EXPECT_EQ(ini.getInt("y", "A", 8), 8);
    EXPECT_EQ(ini.getFloat("y", "A", 2.5f), 2.5f);
    // getString() takes no default, so a missing key or section gives the empty string.
    EXPECT_EQ(ini.getString("x", "B"), "");
    EXPECT_EQ(ini.getString("y", "A"), "");
    EXPECT_FALSE(ini.hasSection("X"));
    EXPECT_TRUE(ini.hasKey("x", "A"));
    EXPECT_FALSE(ini.hasKey("x", "a"));
}

TEST_F(IniFileTest, FindMarksEntriesUsedAndHasKeyDoesNot) {
    put("a.ini", "[x]\na = 1\nb = 2\n");
    eIniFile ini;
    ini.parse("a.ini");
    eIniSection* section = ini.findSection("x");
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->hasKey("a"));
    EXPECT_FALSE(section->entries()[0].used);
    ASSERT_NE(section->find("a"), nullptr);
    EXPECT_TRUE(section->entries()[0].used);
    // Looking up a marks that entry alone; its neighbour b stays unused.
    EXPECT_FALSE(section->entries()[1].used);
    EXPECT_EQ(section->find("c"), nullptr);
}

TEST_F(IniFileTest, NumberForms) {
    // isInt chooses between getInt() and getFloat(); expected is read only when the form is
    // accepted.
    struct Case {
        const char* value;
        bool isInt;
        bool accepted;
        float expected;
    };
    // Both readers take digits with an optional minus, and the float reader also a point that may
    // lead or trail: "3." is 3 and ".5" is 0.5. Exponents, suffixes and a plus sign are refused.
    // Quotes are gone by the time the text is examined, so "12" in quotes is still the number 12.
    const Case cases[] = {
        {"-5", true, true, -5.0f},     {"0", true, true, 0.0f},        {"3.25", false, true, 3.25f},
        {"3.", false, true, 3.0f},     {".5", false, true, 0.5f},      {"-2.5", false, true, -2.5f},
        {"17", false, true, 17.0f},    {"1e5", false, false, 0.0f},    {"1e5", true, false, 0.0f},
        {"3.5", true, false, 0.0f},    {"2s", true, false, 0.0f},      {"0.5f", false, false, 0.0f},
        {"\"12\"", true, true, 12.0f}, {"\"1 2\"", true, false, 0.0f}, {"\"-\"", true, false, 0.0f},
        {"+5", true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        put("n.ini", std::string("[n]\nv = ") + c.value + "\n");
        eIniFile ini;
        ini.parse("n.ini");
        if (c.isInt) {
            if (c.accepted) {
                // The default 99 is not the expected value of any row, so getting it back would
                // show that the key was not found.
                EXPECT_EQ(ini.getInt("n", "v", 99), int(c.expected));
            } else {
                // The message shows the value as it was stored, without its quotes, so the
                // expected text is fetched with getString() instead of being copied from the row.
                std::string value = ini.getString("n", "v").c_str();
                EXPECT_EQ(fatalMessage([&] { ini.getInt("n", "v", 0); }), "invalid number: v = " + value);
            }
        } else {
            if (c.accepted) {
                EXPECT_EQ(ini.getFloat("n", "v", 99.0f), c.expected);
            } else {
                std::string value = ini.getString("n", "v").c_str();
                EXPECT_EQ(fatalMessage([&] { ini.getFloat("n", "v", 0.0f); }), "invalid float: v = " + value);
            }
        }
    }
}

TEST_F(IniFileTest, SyntaxErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[]\n", "bad.ini(1): empty section name."},
        {"[a]\nk = 1\n[a]\n", "bad.ini(3): section a already defined."},
        {"[a]\nk 1\n", "bad.ini(2): = expected."},
        {"[a]\nk = 1\n\nk = 2\n", "bad.ini(4): key k already defined."},
        {"[a]\n5 = 1\n", "bad.ini(2): identifier expected."},
        {"[a]\nstate = 1\n", "bad.ini(2): identifier expected."},
        {"[a\nk = 1", "bad.ini(2): ']' expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put("bad.ini", c.text);
        eIniFile ini;
        EXPECT_EQ(fatalMessage([&] { ini.parse("bad.ini"); }),
                  std::string("Preprocessor error:\n") + c.message);
    }
}

TEST_F(IniFileTest, LexicalErrorsAreFatalAtTheFile) {
    put("bad.ini", "[a]\nname = \"unterminated\nnext = 1\n");
    eIniFile ini;
    std::string message = fatalMessage([&] { ini.parse("bad.ini"); });
    // Matched only up to the comma, which leaves open what the lexer reports after the line
    // number.
    EXPECT_TRUE(contains(message, "bad.ini(2,")) << message;
    EXPECT_TRUE(contains(message, "end-of-line while parsing string literal.")) << message;
    EXPECT_TRUE(contains(message, "while compiling 'bad.ini'")) << message;
}

TEST_F(IniFileTest, DirectivesOfTheScriptLanguageApply) {
    put("cfg/base.inc", "#define COUNT 4\n#define SPEED -2.5\n");
    // The include is named without a folder and found beside the file that includes it, in cfg.
    // SPEED also shows that a define may hold a minus sign and a number.
    put("cfg/a.ini", "#include \"base.inc\"\n/* block\ncomment */\n[s]\nn = COUNT\nv = SPEED\n");
    eIniFile ini;
    ini.parse("cfg/a.ini");
    EXPECT_EQ(ini.getInt("s", "n", 0), 4);
    EXPECT_EQ(ini.getFloat("s", "v", 0.0f), -2.5f);
}

TEST_F(IniFileTest, MissingFileIsTheFileLayersError) {
    eIniFile ini;
    // An absent file does not go through the fatal report, so it is caught by its exception type
    // and not with fatalMessage().
    EXPECT_THROW(ini.parse("absent.ini"), eFileNotFoundException);
}

class MiscIniTest : public MediaFolderTest {
protected:
    // theMiscINI is given the level's folder and finds misc.ini in it by itself, so the text has
    // to be put under that name.
    void load(const std::string& text) {
        put("level/misc.ini", text);
        theMiscINI.load("level");
    }
    void TearDown() override { theMiscINI.clear(); }
};

TEST_F(MiscIniTest, BooleansTakeExactlyFourSpellings) {
    load("a = true b = false c = 1 d = 0 e = TRUE f = yes");
    EXPECT_TRUE(theMiscINI.getBool("a", false));
    EXPECT_FALSE(theMiscINI.getBool("b", true));
    EXPECT_TRUE(theMiscINI.getBool("c", false));
    EXPECT_FALSE(theMiscINI.getBool("d", true));
    EXPECT_TRUE(theMiscINI.getBool("absent", true));
    // TRUE and yes pass the load without complaint; they become fatal when getBool() is asked for
    // them.
    EXPECT_EQ(fatalMessage([] { theMiscINI.getBool("e", false); }),
              "Bad <bool> value 'TRUE' in misc.ini for key 'e'.");
    EXPECT_EQ(fatalMessage([] { theMiscINI.getBool("f", false); }),
              "Bad <bool> value 'yes' in misc.ini for key 'f'.");
}

TEST_F(MiscIniTest, NumbersPointsAndStrings) {
    load("fogStart = 12.5 sunHeading = -45 pos = \"[1.5,-2,3]\" half = \"[4,x]\" sky = \"clouds\"");
    EXPECT_EQ(theMiscINI.getFloat("fogStart", 0.0f), 12.5f);
    EXPECT_EQ(theMiscINI.getFloat("sunHeading", 0.0f), -45.0f);
    EXPECT_EQ(theMiscINI.getFloat("absent", 0.1234567f), 0.123457f); // the default as "%f" reads back
    ePoint3 pos = theMiscINI.getPoint3("pos", "[0,0,0]");
    EXPECT_EQ(pos.x, 1.5f);
    EXPECT_EQ(pos.y, -2.0f);
    EXPECT_EQ(pos.z, 3.0f);
    ePoint2 half = theMiscINI.getPoint2("half", "[0,0]");
    EXPECT_EQ(half.x, 4.0f);
    // The second part of "[4,x]" is no number. The first part is kept, y comes out as 0 and
    // nothing is reported.
    EXPECT_EQ(half.y, 0.0f);
    // The default of a point is text in the file's own form, so a missing key still yields a
    // parsed point.
    ePoint2 fallback = theMiscINI.getPoint2("absent2", "[7,8]");
    EXPECT_EQ(fallback.x, 7.0f);
    EXPECT_EQ(fallback.y, 8.0f);
    EXPECT_EQ(theMiscINI.getString("sky", "none"), "clouds");
    EXPECT_EQ(theMiscINI.getString("absent3", "none"), "none");
}

TEST_F(MiscIniTest, UnreferencedEntriesAreListedAfterTheLookups) {
    load("fog = true\nunused = 5\nalso = \"x\"\n");
    // This lookup is what marks fog as referenced. The report has to come after the lookups, or it
    // would list keys that are in use.
    theMiscINI.getBool("fog", false);
    std::string out = stdoutOf([] { theMiscINI.warnUnreferenced(); });
    EXPECT_FALSE(contains(out, "<fog>"));
    EXPECT_TRUE(contains(out, "WARNING: unreferenced key <unused> = <5> in misc.ini.\n")) << out;
    EXPECT_TRUE(contains(out, "WARNING: unreferenced key <also> = <x> in misc.ini.\n")) << out;
}

TEST_F(MiscIniTest, LoadingReplacesTheEntries) {
    load("a = 1");
    load("b = 2");
    ASSERT_EQ(theMiscINI.entries().count(), 1);
    EXPECT_EQ(theMiscINI.entries()[0].key, "b");
}

TEST_F(MiscIniTest, SyntaxErrors) {
    put("level/misc.ini", "a = 1\n5 = 2\n");
    // The message names the path as load() put it together, folder and file joined by a forward
    // slash.
    EXPECT_EQ(fatalMessage([&] { theMiscINI.load("level"); }),
              "Preprocessor error:\nlevel/misc.ini(2): identifier expected.");
    put("level/misc.ini", "a 1\n");
    EXPECT_EQ(fatalMessage([&] { theMiscINI.load("level"); }),
              "Preprocessor error:\nlevel/misc.ini(1): = expected.");
}

} // namespace
