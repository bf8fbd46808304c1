// A small language set in the temporary folder for the localisation tests: a language
// configuration, variables, an input description with the button A, and the five tag files
// of a language (empty unless a test gives them lines). theLang is put back to its start.
#pragma once

#include "data/global_settings.h"
#include "data/lang.h"

#include "testing/media_folder_test.h"

#include <cstring>
#include <string>

class LangTest : public MediaFolderTest {
protected:
    void SetUp() override {
        resetLang();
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
        return stderrOf([] { theLang.loadForSpecificPlatform("pc"); });
    }

    static std::u16string textOf(const eWString& text) {
        return std::u16string(text.c_str(), std::size_t(text.length()));
    }
};
