/*
 * Checks how an eInputDesc reads fonts and buttons from XML and answers glyph lookups. The tests
 * write an input file into the media folder, load it and compare the tables and the printed
 * messages. Language and platform come from a link object that the fixture installs before each
 * test and removes afterwards; tests change its fields to steer the description. Fonts map names
 * to glyph codes, and buttons take a code for each platform from the fonts they name.
 */
#include "io/file_not_found_exception.h"
#include "testing/media_folder_test.h"
#include "xml/input_desc.h"

#include <filesystem>
#include <string>

namespace {

// The language and platform a test sets.
struct ScriptedInput : eInputDescLink {
    eString code = "en";
    eInputDesc::Platform current = eInputDesc::Platform::PC;
    // Returns whatever code holds at the time of the call, so a test has to set code before it
    // loads.
    eString language() override { return code; }
    eInputDesc::Platform platform() override { return current; }
};

class InputDesc : public MediaFolderTest {
protected:
    void SetUp() override { setInputDescLink(&input); }
    // The link points at a member of this fixture, so it has to be cleared before the fixture is
    // destroyed.
    void TearDown() override { setInputDescLink(nullptr); }

    // Loads an input description of these elements; returns the messages.
    std::string load(const std::string& elements) {
        put("localization/input.xml", "<?xml version=\"1.0\"?>\r\n<input>\r\n" + elements + "</input>\r\n");
        return stderrOf([&] { desc.load(); });
    }

    int fontCode(const char* name) const {
        for (const eInputFont& font : desc.fonts())
            if (font.name == name)
                return font.code;
        // No font has that name. A font that is present but has no code gives 0 instead.
        return -1;
    }

    ScriptedInput input;
    eInputDesc desc;
};

const char* const FILE_NAME = "localization/input.xml";

TEST_F(InputDesc, FontCodesAreHexFirstAndMayDependOnTheLanguage) {
    input.code = "de";
    // The text 41 is read as hexadecimal and gives 65, and a 0x prefix is accepted too. With the
    // language set to de, code.de overrides code, while code.en is ignored.
    std::string messages = load("<font name=\"hex\" code=\"41\"/>"
                                "<font name=\"prefixed\" code=\"0x1F\"/>"
                                "<font name=\"bad\" code=\"zz\"/>"
                                "<font name=\"empty\" code=\"\"/>"
                                "<font name=\"german\" code=\"10\" code.de=\"20\"/>"
                                "<font name=\"english\" code=\"10\" code.en=\"20\"/>"
                                "<font name=\"none\"/>"
                                "<font code=\"7\"/>");
    EXPECT_EQ(fontCode("hex"), 0x41);
    EXPECT_EQ(fontCode("prefixed"), 0x1F);
    EXPECT_EQ(fontCode("bad"), NO_BUTTON_GLYPH);
    EXPECT_EQ(fontCode("empty"), NO_BUTTON_GLYPH);
    EXPECT_EQ(fontCode("german"), 0x20);
    EXPECT_EQ(fontCode("english"), 0x10);
    EXPECT_EQ(fontCode("none"), 0) << "no code reads as the text 0";
    EXPECT_EQ(fontCode(""), 7);
    // The empty code gives no message, and the warnings come in the order of the elements.
    EXPECT_EQ(messages,
              warning(std::string(FILE_NAME) + ": <font> 'bad': hex or decimal 'zz' expected for code.") +
                  warning(std::string(FILE_NAME) + ": <font> needs 'code' or 'code.de' attribute") +
                  warning(std::string(FILE_NAME) + ": <font> needs 'name' attribute"));
}

TEST_F(InputDesc, TheLanguageIsEnglishUntilTheLocalisationSaysOtherwise) {
    // The scripted language starts as en, so code.en wins over the plain code.
    load("<font name=\"f\" code=\"10\" code.en=\"20\"/>");
    EXPECT_EQ(fontCode("f"), 0x20);
}

TEST_F(InputDesc, ButtonsTakeTheirGlyphsFromTheFonts) {
    std::string messages =
        load("<font name=\"ButtonA\" code=\"E000\"/>"
             "<font name=\"wiiA\" code=\"E100\"/>"
             "<button name=\"jump\" tag=\"A\" pc=\"buttona\" xbox=\"BUTTONA\" wii=\"wiiA\"/>"
             "<button name=\"pcOnly\" tag=\"B\" pc=\"ButtonA\"/>"
             "<button name=\"broken\" tag=\"C\" pc=\"NoSuchFont\"/>"
             "<button pc=\"ButtonA\"/>");
    // The last button, without name and tag, is reported twice but still kept, which makes four.
    ASSERT_EQ(desc.buttons().count(), 4);
    const eInputButton& jump = desc.buttons()[0];
    EXPECT_STREQ(jump.name.c_str(), "jump");
    EXPECT_STREQ(jump.tag.c_str(), "A#");
    EXPECT_EQ(jump.pcCode, 0xE000) << "font names match without regard to case";
    EXPECT_EQ(jump.xboxCode, 0xE000);
    EXPECT_EQ(jump.wiiCode, 0xE100);
    // This button names no Wii font, which leaves the glyph unset without a warning. An unknown
    // font name, as in the next button, is reported.
    EXPECT_EQ(desc.buttons()[1].wiiCode, NO_BUTTON_GLYPH);
    EXPECT_EQ(desc.buttons()[2].pcCode, NO_BUTTON_GLYPH);
    EXPECT_STREQ(desc.buttons()[3].tag.c_str(), "#");
    EXPECT_EQ(messages, warning(std::string(FILE_NAME) + ": button 'broken' - font 'NoSuchFont' not found.") +
                            warning(std::string(FILE_NAME) + ": <button> needs 'name' attribute") +
                            warning(std::string(FILE_NAME) + ": <button> needs 'tag' attribute"));
}

TEST_F(InputDesc, OtherElementsAreReportedAndTheRestIsIgnored) {
    std::string printed;
    // One message is expected on stderr and another on stdout, so the two streams are captured
    // apart. The font that follows the odd nodes must still be read.
    std::string messages = stderrOf([&] {
        printed = stdoutOf([&] {
            put(FILE_NAME, "<?xml version=\"1.0\"?><!-- fonts --><input>text<keys/>"
                           "<![CDATA[x]]><font name=\"f\" code=\"1\"/></input>");
            desc.load();
        });
    });
    EXPECT_EQ(messages, warning(std::string(FILE_NAME) + ": Unsupported xml node \"keys\"."));
    EXPECT_EQ(printed, "Unknown XML element encountered (type = 5)\n");
    EXPECT_EQ(desc.fonts().count(), 1);
}

TEST_F(InputDesc, EachLoadReplacesTheTables) {
    load("<font name=\"f\" code=\"1\"/><button name=\"b\" tag=\"A\" pc=\"f\"/>");
    load("<font name=\"g\" code=\"2\"/>");
    EXPECT_EQ(desc.fonts().count(), 1);
    EXPECT_EQ(fontCode("g"), 2);
    EXPECT_EQ(desc.buttons().count(), 0);
    std::filesystem::remove(root + "/" + FILE_NAME);
    // A missing file is an exception, unlike mistakes inside a file, which are just reported.
    EXPECT_THROW(desc.load(), eFileNotFoundException);
}

TEST_F(InputDesc, GlyphLookupMatchesTagsExactlyForTheCurrentPlatform) {
    load("<font name=\"pcA\" code=\"E000\"/><font name=\"boxA\" code=\"E001\"/><font name=\"wiiA\" "
         "code=\"E002\"/>"
         "<font name=\"hidden\" code=\"FFFF\"/>"
         "<button name=\"a\" tag=\"A\" pc=\"pcA\" xbox=\"boxA\" wii=\"wiiA\"/>"
         "<button name=\"again\" tag=\"A\" pc=\"boxA\" xbox=\"boxA\" wii=\"boxA\"/>"
         "<button name=\"plus\" tag=\"PLUS\" pc=\"hidden\" xbox=\"hidden\" wii=\"wiiA\"/>");
    // Two buttons share the tag A and the first wins, so the PC gets E000 and not the E001 of the
    // second. On a match the length covers the tag and its # sign, 2 for "A#"; without one it is
    // the whole text, 10 characters for "a# to jump". A font code of FFFF ends as NO_BUTTON_GLYPH.
    struct Case {
        eInputDesc::Platform platform;
        const char16_t* text;
        int length;
        int code;
    } cases[] = {
        {eInputDesc::Platform::PC, u"A# to jump", 2, 0xE000},
        {eInputDesc::Platform::XBOX, u"A# to jump", 2, 0xE001},
        {eInputDesc::Platform::WII, u"A# to jump", 2, 0xE002},
        {eInputDesc::Platform::PC, u"a# to jump", 10, NO_BUTTON_GLYPH},
        {eInputDesc::Platform::PC, u"A", 1, NO_BUTTON_GLYPH},
        {eInputDesc::Platform::PC, u"PLUS#", 5, NO_BUTTON_GLYPH},
        {eInputDesc::Platform::WII, u"PLUS#", 5, 0xE002},
    };
    for (const Case& c : cases) {
        // The platform is asked for at lookup: the file was loaded once, before these changes.
        input.current = c.platform;
        int code = 0;
        EXPECT_EQ(desc.findButtonGlyph(c.text, code), c.length);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(InputDesc, ButtonTagsAreKnownWithoutRegardToCase) {
    // The # sign belongs to the tag, so "start" alone is unknown. Case is ignored here, unlike in
    // findButtonGlyph.
    load("<button name=\"b\" tag=\"Start\"/>");
    EXPECT_TRUE(desc.isButtonTag("START#"));
    EXPECT_TRUE(desc.isButtonTag("start#"));
    EXPECT_FALSE(desc.isButtonTag("start"));
    EXPECT_FALSE(desc.isButtonTag("stop#"));
}

} // namespace
