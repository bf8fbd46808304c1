/*
 * Checks localisation from its files to finished text. A load picks the text and voice languages
 * from langs.cfg, fills the variable table and gathers the tag files into one sorted table without
 * exact duplicates. convert(), hasTag() and the methods that add, save or remove tags then work on
 * that table. A typical test writes files, calls loadPc() and reads back text, audio flag or
 * boxes. theLang and the global settings are shared objects, so the fixture resets the language
 * before and after a test and the platform after it.
 */
#include "data/global_settings.h"
#include "data/lang.h"

#include "io/file_not_found_exception.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "testing/media_folder_test.h"
#include "xml/input_desc.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A small language set in the temporary folder for the localisation tests: a language
// configuration, variables, an input description with the button A, and the five tag files
// of a language (empty unless a test gives them lines). theLang is put back to its start.
class LangTest : public MediaFolderTest {
protected:
    // Writes a complete set, because a load throws when a tag file is absent. A test then
    // overwrites just the files it is about.
    void SetUp() override {
        resetLang();
        // Two voices for four text languages means that en and de have speech while fr and pl do
        // not. The Wii has a single language, de.
        put("localization/langs.cfg", "[pc]\n"
                                      "numVoiceLangs = 2\n"
                                      "numTextLangs = 4\n"
                                      "lang1 = en lang2 = de lang3 = fr lang4 = pl\n"
                                      "[wii]\n"
                                      "numVoiceLangs = 1 numTextLangs = 1 lang1 = de\n");
        put("localization/variables.ini", "[default]\nplayer = \"Rider\"\nhorse = Star\n");
        put("localization/input.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
            "<input>\n"
            "  <font name=\"glyphA\" code=\"41\"/>\n"
            "  <button name=\"A\" tag=\"A\" pc=\"glyphA\" xbox=\"glyphA\" wii=\"glyphA\"/>\n"
            "</input>\n");
        for (const char* language : {"en", "de", "fr", "pl"})
            putTagFiles(language, u"", u"");
        putShared(u"", u"", u"");
    }

    void TearDown() override {
        resetLang();
        theGlobalSettings.clearPlatform();
        theGlobalSettings.updatePlatform();
    }

    // The variable table is zeroed because a load fills only as many entries as its file has and
    // keeps the rest, so names from an earlier test would linger.
    static void resetLang() {
        theLang.clearTags();
        theLang.langID = "en";
        theLang.voiceLangID = "en";
        theLang.legalLangID = "en";
        theLang.tolerateMissingTags = false;
        theLang.dumpUnusedTags = false;
        std::memset(theLang.variables(), 0, eLang::VARIABLE_TABLE_SIZE);
    }

    // The language's main tag file and its PC extras.
    void putTagFiles(const std::string& language, const std::u16string& main, const std::u16string& extra) {
        // The Wii extras are written empty as well, so a test that wants Wii tags has to write
        // that file after this call.
        putWide("localization/" + language + "/lang_" + language + ".ini", main);
        putWide("localization/" + language + "/lang_" + language + "_extra_pc.ini", extra);
        putWide("localization/" + language + "/lang_" + language + "_extra_wii.ini", u"");
    }
    void putShared(const std::u16string& extra, const std::u16string& talks,
                   const std::u16string& testTalks) {
        putWide("localization/lang_extra.ini", extra);
        putWide("localization/lang_talks.ini", talks);
        putWide("localization/lang_test_talks.ini", testTalks);
    }

    // Loads for the PC, returning what went to standard error (boxes and the log).
    std::string loadPc() {
        // Standard output is not caught here; a test that needs the console lines wraps the call
        // in stdoutOf().
        return stderrOf([] { theLang.loadForSpecificPlatform("pc"); });
    }

    static std::u16string textOf(const eWString& text) {
        // The length is passed so that a zero character inside the text would not cut the
        // comparison short.
        return std::u16string(text.c_str(), std::size_t(text.length()));
    }
};

TEST_F(LangTest, ConvertsTagsWithVariablesAndAudioFlags) {
    // A line holds a tag, an audio flag and a quoted text, with spaces around the parts dropped.
    // The text runs to the last quote of the line, so the quotes around hi stay in it. %name% is
    // replaced by a variable, and %% gives one percent sign.
    putTagFiles("en",
                u"// greetings\r\n"
                u"hello, 1, \"Hello %player%, ride %horse%!\"\r\n"
                u"\r\n"
                u"   quoted ,0,  \"say \"hi\" now\"   \r\n"
                u"percent,0,\"100%% done\"\r\n"
                u"unknownVar,0,\"%rider% here\"\r\n",
                u"extra_pc,2,\"PC only\"");
    loadPc();
    bool audio = false;
    EXPECT_EQ(textOf(theLang.convert("hello", &audio)), u"Hello Rider, ride Star!");
    EXPECT_TRUE(audio);
    EXPECT_EQ(textOf(theLang.convert("HELLO", &audio)), u"Hello Rider, ride Star!");
    EXPECT_EQ(textOf(theLang.convert("quoted", &audio)), u"say \"hi\" now");
    EXPECT_FALSE(audio);
    EXPECT_EQ(textOf(theLang.convert("percent")), u"100% done");
    EXPECT_EQ(textOf(theLang.convert("extra_pc", &audio)), u"PC only");
    // The flag in the file is 2, so audio is not tied to the value 1.
    EXPECT_TRUE(audio);

    std::string boxes;
    eWString kept;
    // A variable that is not in the table is left in the text with its percent signs and raises a
    // warning box; it is not fatal.
    boxes = stderrOf([&] { kept = theLang.convert("unknownVar"); });
    EXPECT_EQ(textOf(kept), u"%rider% here");
    EXPECT_TRUE(contains(boxes, warning("WARNING: theLang.getVariable: Key 'rider' not found."))) << boxes;
}

TEST_F(LangTest, EmptyAndUnknownTags) {
    putTagFiles("en", u"known,0,\"k\"", u"");
    loadPc();
    // Starts as true, so that the false below must have been written by convert().
    bool audio = true;
    EXPECT_EQ(theLang.convert("", &audio).length(), 0);
    EXPECT_FALSE(audio);
    // The empty tag counts as present although no file defines it.
    EXPECT_TRUE(theLang.hasTag(""));

    audio = true;
    eWString text;
    std::string boxes = stderrOf([&] { text = theLang.convert("nope", &audio); });
    EXPECT_EQ(textOf(text), u"tag <nope>");
    EXPECT_FALSE(audio);
    EXPECT_TRUE(contains(boxes, continuableError("eLang::convert(): tag <nope> not found."))) << boxes;
    EXPECT_FALSE(theLang.hasTag("nope"));

    // Tolerance moves the report from an error box to standard output and lets hasTag() answer
    // true for an unknown tag. The text stays "tag <nope>" either way.
    theLang.tolerateMissingTags = true;
    std::string out = stdoutOf([&] { boxes = stderrOf([&] { text = theLang.convert("nope"); }); });
    EXPECT_EQ(textOf(text), u"tag <nope>");
    EXPECT_FALSE(contains(boxes, "Continuable Error")) << boxes;
    EXPECT_TRUE(contains(out, "eLang::convert(): tag <nope> not found.\n")) << out;
    EXPECT_TRUE(theLang.hasTag("nope"));
}

TEST_F(LangTest, HasTagAndConvertMarkTagsUsed) {
    putTagFiles("en", u"a,0,\"1\"\nb,0,\"2\"\nc,0,\"3\"", u"");
    loadPc();
    theLang.dumpUnusedTags = true;
    // Asked for in upper case, this still marks the tag a as used. convert() marks c, which leaves
    // b for the file.
    EXPECT_TRUE(theLang.hasTag("A"));
    theLang.convert("c");
    theLang.writeUnusedTags();
    EXPECT_EQ(contentOf("unused_tags.ini"), "b\n");
}

TEST_F(LangTest, ExactDuplicatesAreRemovedAndNamedOnce) {
    putTagFiles("en", u"same,0,\"main\"\nCase,0,\"upper\"\nalpha,0,\"a\"", u"");
    putShared(u"same,1,\"extra\"\ncase,0,\"lower\"", u"", u"");
    std::string boxes;
    std::string out = stdoutOf([&] { boxes = loadPc(); });
    // Five lines give four tags: the second "same" replaces the first, while "Case" and "case"
    // differ in spelling and both stay.
    EXPECT_EQ(theLang.tags().count(), 4);
    bool audio = false;
    EXPECT_EQ(textOf(theLang.convert("same", &audio)), u"extra"); // the copy read last stays
    EXPECT_TRUE(audio);
    // The lookup ignores case, so both entries match any of these spellings. Which of the two is
    // found is left open.
    for (const char* spelling : {"CASE", "Case", "case"}) {
        std::u16string either = textOf(theLang.convert(spelling));
        EXPECT_TRUE(either == u"upper" || either == u"lower");
    }

    std::string duplicate = "theLang: Duplicate tag 'same' in language 'en'.\n";
    EXPECT_NE(out.find(duplicate), std::string::npos) << out;
    // First and last occurrence at the same position means that the line was printed once.
    EXPECT_EQ(out.find(duplicate), out.rfind(duplicate));
    EXPECT_TRUE(contains(boxes, warning("Please correct loc kit to remove any duplicates!\n1 numDuplicated "
                                        "tag(s)...\nPlease see console for details...\n")))
        << boxes;
}

TEST_F(LangTest, TableIsSortedWithoutRegardToCase) {
    putTagFiles("en", u"b,0,\"\"\nC,0,\"\"\na,0,\"\"\nB2,0,\"\"", u"");
    loadPc();
    std::vector<std::string> order;
    for (const TagEntry& entry : theLang.tags())
        order.push_back(entry.tag.c_str());
    // Comparing plain bytes would put the capitals first and give B2, C, a, b.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "B2", "C"}));
}

TEST_F(LangTest, VoiceLanguageFollowsTheConfiguration) {
    struct Case {
        const char* langID;
        const char* text;
        const char* voice;
    };
    // The first two languages of the list have voices, so de speaks for itself while fr and pl
    // fall back to en, the first. "DE" matches de without regard to case and keeps its own
    // spelling in both ids.
    const Case cases[] = {
        {"en", "en", "en"}, {"de", "de", "de"}, {"DE", "DE", "DE"}, {"fr", "fr", "en"}, {"pl", "pl", "en"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langID);
        resetLang();
        theLang.langID = c.langID;
        std::string boxes = loadPc();
        EXPECT_EQ(theLang.langID, c.text);
        EXPECT_EQ(theLang.voiceLangID, c.voice);
        EXPECT_FALSE(contains(boxes, "Continuable Error")) << boxes;
    }
}

TEST_F(LangTest, UnknownLanguageFallsBackToTheFirst) {
    theLang.langID = "xx";
    std::string boxes = loadPc();
    // The fallback is reported in a box the run can continue from, after which the load goes on
    // with lang1 for both text and voice.
    EXPECT_TRUE(
        contains(boxes, continuableError("Lang 'xx' not found for platform 'pc'. Using default 'en'.")))
        << boxes;
    EXPECT_EQ(theLang.langID, "en");
    EXPECT_EQ(theLang.voiceLangID, "en");
}

TEST_F(LangTest, CurrentPlatformComesFromTheGlobalSettings) {
    // The [wii] section lists de alone, so another language would set off the fallback instead.
    theLang.langID = "de";
    putTagFiles("de", u"", u"");
    putWide("localization/de/lang_de_extra_wii.ini", u"wiiOnly,0,\"Wii\"");
    theGlobalSettings.parseOption(eString("-wii"));
    stderrOf([] { theLang.loadForCurrentPlatform(); });
    EXPECT_EQ(textOf(theLang.convert("wiiOnly")), u"Wii");

    theGlobalSettings.parseOption(eString("-xbox"));
    // The -xbox switch leads to a section called x360, which the fixture's langs.cfg does not
    // have.
    EXPECT_EQ(fatalMessage([] { theLang.loadForCurrentPlatform(); }),
              "Platform 'x360' not found in 'localization/langs.cfg'.");
}

TEST_F(LangTest, ConfigurationErrors) {
    struct Case {
        const char* config;
        const char* message;
    };
    // A missing count is reported as -1, and zero text languages are refused as well. The
    // languages have to be numbered without a gap: with lang1 and lang3 present, the missing lang2
    // is named. The last row fails in the ini reader's number check, so its message names neither
    // file nor platform.
    const Case cases[] = {
        {"[wii]\nnumVoiceLangs = 1\n", "Platform 'pc' not found in 'localization/langs.cfg'."},
        {"[pc]\nnumTextLangs = 1\nlang1 = en\n",
         "localization/langs.cfg: Invalid key 'numVoiceLangs' (-1) for platform 'pc'."},
        {"[pc]\nnumVoiceLangs = 1\nnumTextLangs = 0\n",
         "localization/langs.cfg: Invalid key 'numTextLangs' (0) for platform 'pc'."},
        {"[pc]\nnumVoiceLangs = 3\nnumTextLangs = 2\n",
         "localization/langs.cfg: numTextLangs(2) < numVoiceLangs(3) for platform 'pc'."},
        {"[pc]\nnumVoiceLangs = 1\nnumTextLangs = 3\nlang1 = de\nlang3 = en\n",
         "localization/langs.cfg: key 'lang2' not found for platform 'pc'."},
        {"[pc]\nnumVoiceLangs = many\n", "invalid number: numVoiceLangs = many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        put("localization/langs.cfg", c.config);
        EXPECT_EQ(fatalMessage([] { theLang.loadForSpecificPlatform("pc"); }), c.message);
    }
}

TEST_F(LangTest, VariableFileErrors) {
    std::string sixteen;
    // Makes seventeen entries, one more than the table takes.
    for (int i = 0; i < 17; ++i)
        sixteen += "v" + std::to_string(i) + " = x\n";
    struct Case {
        std::string variables;
        std::string message;
    };
    // The name of 20 characters and the value of 60 are each one character over the limit, so
    // these rows fix the exact boundary together with the next test.
    const Case cases[] = {
        {"[other]\na = b\n", "localization\\variables.ini: Section [default] not found.."},
        {"[default]\n" + sixteen, "localization\\variables.ini: Too many variables in (17), max 16."},
        {"[default]\nabcdefghijklmnopqrst = x\n",
         "localization\\variables.ini: Key 'abcdefghijklmnopqrst' too long, max 19 characters."},
        {"[default]\nname = \"" + std::string(60, 'v') + "\"\n",
         "localization\\variables.ini: Key 'name' - default value ('" + std::string(60, 'v') +
             "') too long, max 59 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables);
        put("localization/variables.ini", c.variables);
        EXPECT_EQ(fatalMessage([] { theLang.loadForSpecificPlatform("pc"); }), c.message);
    }
}

TEST_F(LangTest, VariablesAtTheirLimits) {
    // 19 characters of name and 59 of value are the longest accepted. The bytes B9 and EA are ą
    // and ę in windows-1250, so the narrow file is widened through that code page.
    put("localization/variables.ini",
        "[default]\nabcdefghijklmnopqrs = \"" + std::string(59, 'v') + "\"\npolish = \"\xB9\xEA\"\n");
    putTagFiles("en", u"t,0,\"%ABCDEFGHIJKLMNOPQRS%|%polish%\"", u"");
    loadPc();
    EXPECT_EQ(textOf(theLang.convert("t")), std::u16string(59, u'v') + u"|ąę");
}

TEST_F(LangTest, TagFileErrorsNameTheFileAndLine) {
    const std::string file = "localization/en/lang_en.ini";
    struct Case {
        std::u16string text;
        std::string message;
    };
    const Case cases[] = {
        {u"ok,0,\"x\"\n,0,\"x\"", file + "(2): empty token while scanning 'tag'."},
        {u"ok,0,\"x\"\rtag,", file + "(2): broken line while scanning 'audioFlag' (ltrim)."},
        {u"tag 0 \"x\"", file + "(1): broken line while scanning 'tag' (process)."},
        {u"tag,0 \"x\"", file + "(1): broken line while scanning 'audioFlag' (process)."},
        {u"tag,1a,\"x\"", file + "(1): number expected while scanning 'audioFlag'."},
        {u"tag,-1,\"x\"", file + "(1): number expected while scanning 'audioFlag'."},
        {u"tag,  ,\"x\"", file + "(1): empty token while scanning 'audioFlag'."},
        {u"t\x4E00g,0,\"x\"", file + "(1): 0x4E00 is invalid ansi character name."},
        {std::u16string(256, u't') + u",0,\"x\"",
         file + "(1): buffer overrun while scanning 'tag' (buffer capacity = 256)."},
        {u"tag," + std::u16string(64, u'1') + u",\"x\"",
         file + "(1): buffer overrun while scanning 'audioFlag' (buffer capacity = 64)."},
        {u"tag,0,x", file + "(1): bad format for value - (\"text\" expected). Tag name tag"},
        {u"tag,0,\"", file + "(1): bad format for value - (\"text\" expected). Tag name tag"},
        {u"tag,0,\"open", file + "(1): bad format for value - (\"text\" expected). Tag name tag"},
        {u"tag,0,\"50%\"", "theLang::convert(): No variable end char '%' in tag 'tag'.\nNote: please use "
                           "doubled percent sign ('%%') "
                           "for percent sign ('%')\n\nLocalized: '50%'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.message));
        // A load that fails part of the way may leave tags behind, so the next row starts from a
        // clean object.
        resetLang();
        putTagFiles("en", c.text, u"");
        EXPECT_EQ(fatalMessage([] { theLang.loadForSpecificPlatform("pc"); }), c.message);
    }
}

TEST_F(LangTest, TagFileShapes) {
    putTagFiles("en", u"", u"");
    // Three bytes are the byte-order mark and half a character; UTF-16 text needs an even number
    // of bytes.
    put("localization/en/lang_en.ini", "\xFF\xFE\x41");
    EXPECT_EQ(fatalMessage([] { theLang.loadForSpecificPlatform("pc"); }),
              "localization/en/lang_en.ini: invalid unicode file (size = 3).");

    resetLang();
    putTagFiles("en", u"\r\n   \r\n// comment\r\n\t// indented comment\n", u"");
    loadPc();
    EXPECT_EQ(theLang.tags().count(), 0);

    resetLang();
    // A file of no bytes, without even a byte-order mark, is accepted and adds no tags.
    put("localization/en/lang_en.ini", "");
    // Written without a byte-order mark, mixing the three kinds of line end and with none after
    // the last entry. All four tags must still come out.
    putWide("localization/en/lang_en_extra_pc.ini", u"a,0,\"1\"\rb,0,\"2\"\n\nc,0,\"3\"\r\n\r\nlast,0,\"4\"",
            false);
    loadPc();
    EXPECT_EQ(theLang.tags().count(), 4);
    EXPECT_EQ(textOf(theLang.convert("last")), u"4");
}

TEST_F(LangTest, TagsTakeTheirNarrowForm) {
    putTagFiles("en", u"zażółć_\x00E9,0,\"polish\"", u"");
    loadPc();
    ASSERT_EQ(theLang.tags().count(), 1);
    // Tags are kept as windows-1250 bytes: ż is BF, ó F3, ł B3, ć E6 and é E9. A character without
    // a place there, such as 4E00 in the error rows above, is refused.
    EXPECT_EQ(std::string(theLang.tags()[0].tag.c_str()), "za\xBF\xF3\xB3\xE6_\xE9");
    EXPECT_EQ(textOf(theLang.convert("za\xBF\xF3\xB3\xE6_\xE9")), u"polish");
}

TEST_F(LangTest, ButtonReferencesAreCheckedWhenLoading) {
    // #a# finds button A, so case does not matter here either. Q is not in the fixture's
    // input.xml, and the third tag lacks its closing sign.
    putTagFiles("en", u"ok,0,\"Press #A# or #a# now\"\nbad,0,\"Press #Q# then #A#\"\nopen,0,\"Press #A\"",
                u"");
    std::string boxes = loadPc();
    EXPECT_TRUE(
        contains(boxes, warning("theLang::convert(): Button #Q not recognized in tag 'bad'\nin language "
                                "'en'.\nLocalized: 'Press #Q# then #A#'.")))
        << boxes;
    EXPECT_TRUE(
        contains(boxes, warning("theLang::convert(): No button end char '#' in tag 'open'.\nin language "
                                "'en'.\nLocalized: 'Press #A'.")))
        << boxes;
    EXPECT_FALSE(contains(boxes, "tag 'ok'")) << boxes;
    // The warning does not drop the tag, and convert() passes button references through as
    // written.
    EXPECT_EQ(textOf(theLang.convert("bad")), u"Press #Q# then #A#");
}

// The input description asks the localisation for its language while it loads, and the global
// settings for the platform whenever a glyph is looked up, whoever asked before.
TEST_F(LangTest, InputDescriptionFollowsTheLanguageAndThePlatform) {
    put("localization/input.xml",
        "<input>\n"
        "  <font name=\"pad\" code=\"41\" code.de=\"42\"/>\n"
        "  <font name=\"cross\" code=\"58\"/>\n"
        "  <font name=\"remote\" code=\"57\"/>\n"
        "  <button name=\"jump\" tag=\"A\" pc=\"pad\" xbox=\"cross\" wii=\"remote\"/>\n"
        "</input>\n");
    putTagFiles("de", u"jump,0,\"Press #a#\"", u"");
    // Both queries are set to wrong answers first. Unless they are replaced, the font would load
    // for fr with code 41 and the glyphs would be looked up for the Wii.
    eInputDesc::setLanguageQuery([] { return eString("fr"); });
    eInputDesc::setPlatformQuery([] { return eInputDesc::Platform::WII; });
    theLang.setLanguage(eString("de"));
    std::string boxes = loadPc();
    EXPECT_EQ(boxes, "");
    ASSERT_EQ(theInputDesc.fonts().count(), 3);
    // The pad font has a code of its own for German, so 42 in place of 41 shows that de was asked
    // for.
    EXPECT_EQ(theInputDesc.fonts()[0].code, 0x42);

    struct Case {
        const char* switches;
        int glyph;
    };
    // The platform is not reset between rows, so each switch acts on what the one before left.
    // -usebuttons therefore applies to the PC and makes it show the glyph of the xbox column.
    for (const Case& c :
         {Case{"-pc", 0x42}, Case{"-usebuttons", 0x58}, Case{"-xbox", 0x58}, Case{"-wii", 0x57}}) {
        SCOPED_TRACE(c.switches);
        theGlobalSettings.parseOption(eString(c.switches));
        int code = 0;
        // The text starts just after the opening sign. The result counts the characters that the
        // rest of the reference takes, here A and #, and code receives the glyph.
        EXPECT_EQ(theInputDesc.findButtonGlyph(u"A# now", code), 2);
        EXPECT_EQ(code, c.glyph);
    }
}

TEST_F(LangTest, MissingTagFileIsTheFileLayersError) {
    // Even the test talks file is required; its absence is not treated as an empty file.
    std::filesystem::remove(root + "/localization/lang_test_talks.ini");
    EXPECT_THROW(theLang.loadForSpecificPlatform("pc"), eFileNotFoundException);
}

TEST_F(LangTest, ScriptVariables) {
    loadPc();
    EXPECT_EQ(textOf(theLang.getVariable(eString("PLAYER"))), u"Rider");
    theLang.setVariable(eString("player"), eWString(u"Ann"));
    EXPECT_EQ(textOf(theLang.getVariable(eString("player"))), u"Ann");

    // A value of 70 characters is cut to 59 and stored with a warning. The same excess in
    // variables.ini is fatal.
    std::string boxes =
        stderrOf([] { theLang.setVariable(eString("horse"), eWString(std::u16string(70, u'h').c_str())); });
    EXPECT_TRUE(contains(boxes, warning("WARNING: setVariable(): Key 'horse' - value ('" +
                                        std::string(70, 'h') + "') too long, max 59 characters.\n")))
        << boxes;
    EXPECT_EQ(textOf(theLang.getVariable(eString("horse"))), std::u16string(59, u'h'));

    eWString missing;
    boxes = stderrOf([&] { missing = theLang.getVariable(eString("nobody")); });
    // An unknown name answers with its own reference, percent signs included, so the gap shows in
    // the text.
    EXPECT_EQ(textOf(missing), u"%nobody%");
    EXPECT_TRUE(contains(boxes, warning("WARNING: theLang.getVariable: Key 'nobody' not found."))) << boxes;
    boxes = stderrOf([] { theLang.setVariable(eString("nobody"), eWString(u"x")); });
    EXPECT_TRUE(contains(boxes, warning("WARNING: theLang.setVariable: Key 'nobody' not found."))) << boxes;
}

TEST_F(LangTest, VariablesReloadAndEntriesBeyondTheFileKeepTheirValues) {
    loadPc();
    LangVariable* table = theLang.variables();
    // variables.ini fills two entries, so number 5 lies beyond them. The six bytes are "saved" and
    // its closing zero.
    std::memcpy(table[5].name, "saved", 6);
    table[5].value[0] = u'S';
    theLang.setVariable(eString("player"), eWString(u"Ann"));
    loadPc();
    // The reload writes the file's entries again, so Ann gives way to Rider, while entry 5 is left
    // alone.
    EXPECT_EQ(textOf(theLang.getVariable(eString("player"))), u"Rider");
    EXPECT_EQ(textOf(theLang.getVariable(eString("saved"))), u"S");
}

TEST_F(LangTest, ReloadSwitchesTheLanguage) {
    putTagFiles("en", u"title,0,\"Title\"", u"");
    putTagFiles("de", u"title,0,\"Titel\"", u"");
    loadPc();
    stderrOf([] { theLang.reload(eString("de")); });
    EXPECT_EQ(theLang.langID, "de");
    // de is among the two languages with voices, so the voice changes along with the text.
    EXPECT_EQ(theLang.voiceLangID, "de");
    EXPECT_EQ(theLang.tags().count(), 1);
    EXPECT_EQ(textOf(theLang.convert("title")), u"Titel");
}

TEST_F(LangTest, Switches) {
    // Hands the switch over as a message. The handler answers -1 for one it does not take, such as
    // -ltl with an extra letter or -lang without a value.
    auto offer = [](const char* text) {
        eRefMsg msg(eString("parseOption"), new eString2(eString(text)));
        return langMsgHandler(nullptr, &msg);
    };
    EXPECT_EQ(offer("-ltl"), 1);
    EXPECT_TRUE(theLang.tolerateMissingTags);
    EXPECT_EQ(offer("-dut"), 1);
    EXPECT_TRUE(theLang.dumpUnusedTags);
    EXPECT_EQ(offer("-lang=pl"), 1);
    EXPECT_EQ(theLang.langID, "pl");
    // pl has no voice in langs.cfg, yet the switch sets it here unchecked. The step back to en
    // comes with the next load.
    EXPECT_EQ(theLang.voiceLangID, "pl");
    EXPECT_EQ(theLang.legalLangID, "pl");
    EXPECT_EQ(offer("-ltlx"), -1);
    EXPECT_EQ(offer("-lang"), -1);
}

TEST_F(LangTest, AddAndSaveTags) {
    putTagFiles("en", u"b,3,\"bee\"\nd,0,\"dee\"\nskip_me,0,\"no\"", u"");
    loadPc();
    // The new tag has to land at its sorted place without regard to case, between b and d. The
    // second call below is refused and leaves the table as it was.
    theLang.addTag("C", eWString(u"cee"), 0);
    std::string boxes = stderrOf([] { theLang.addTag("b", eWString(u"again"), 0); });
    EXPECT_TRUE(contains(boxes, warning("eLang::addTag: Tag 'b' already exist."))) << boxes;
    std::vector<std::string> order;
    for (const TagEntry& entry : theLang.tags())
        order.push_back(entry.tag.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "C", "d", "skip_me"}));

    // The last argument is a prefix to leave out, which keeps skip_me from being written.
    ASSERT_TRUE(theLang.saveAllTagsStartsWithToFile("saved.ini", "", "skip"));
    // Saving uses the form that the loader reads: a byte-order mark, CR LF line ends and the flag
    // as its number, so b keeps its 3 and is not reduced to 1.
    std::u16string expected = u"\xFEFF"
                              u"b,3,\"bee\"\r\nC,0,\"cee\"\r\nd,0,\"dee\"\r\n";
    std::string bytes;
    for (char16_t c : expected) {
        // The low byte goes first, as UTF-16LE demands.
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    EXPECT_EQ(contentOf("saved.ini"), bytes);

    theLang.removeTagsStartingWith("skip");
    EXPECT_EQ(theLang.tags().count(), 3);
}

} // namespace
