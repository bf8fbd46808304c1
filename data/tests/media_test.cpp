// The start-up data of media/ read through the real readers, for every platform and language
// the configuration lists: nothing may be reported while loading.

#include "data/global_settings.h"
#include "data/ini_file.h"
#include "data/lang.h"

#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "xml/input_desc.h"

#include <filesystem>
#include <set>
#include <string>

namespace {

// Tests here share the one theLang object, so TearDown clears its tags and puts the language back
// to English for whichever test runs next.
class MediaTest : public ::testing::Test {
protected:
    void TearDown() override {
        theLang.clearTags();
        theLang.setLanguage(eString("en"));
    }

    // A set ignores the order of the tags and drops repeats, so two languages compare equal when
    // they define the same names, whatever their texts say.
    static std::set<std::string> tagSet() {
        std::set<std::string> tags;
        for (const TagEntry& entry : theLang.tags())
            tags.insert(entry.tag.c_str());
        return tags;
    }

private:
    QuietFatalReports _reports;
    // The tests run in data/tests.
    ScopedCommonPaths _media{std::filesystem::absolute("../../media").string(),
                             std::filesystem::absolute("../../media").string()};
};

TEST_F(MediaTest, EveryPlatformAndLanguageLoadsWithoutReports) {
    eIniFile config;
    config.parse(eLang::CONFIG_FILE);
    ASSERT_EQ(config.sections().count(), 3);
    for (const char* platform : {"pc", "wii", "x360"}) {
        // The default of 0 turns a missing numTextLangs key into a failed assertion, so the loop
        // below cannot pass by running zero times.
        int count = config.getInt(platform, "numTextLangs", 0);
        ASSERT_GT(count, 0) << platform;
        std::set<std::string> firstLanguageTags;
        // Languages are numbered from 1 in the configuration: a count of 4 reads lang1 to lang4.
        for (int i = 1; i <= count; ++i) {
            eString language = config.getString(platform, eString::format("lang%i", i).c_str());
            SCOPED_TRACE(std::string(platform) + " " + language.c_str());
            // theLang carries over between passes and tagSet() reads whatever it holds, so each
            // pass starts from cleared tags.
            theLang.clearTags();
            theLang.setLanguage(language);
            std::string reports = stderrOf([&] { theLang.loadForSpecificPlatform(platform); });
            EXPECT_EQ(reports, "");
            EXPECT_EQ(theLang.langID, language);
            EXPECT_FALSE(theLang.convert("game_title20").isEmpty());
            // Every language of a platform has the same tags.
            if (i == 1)
                firstLanguageTags = tagSet();
            else
                EXPECT_EQ(tagSet(), firstLanguageTags);
        }
    }
}

TEST_F(MediaTest, TitleVariablesAndButtons) {
    theLang.clearTags();
    theLang.setLanguage(eString("en"));
    theLang.loadForSpecificPlatform("pc");
    EXPECT_EQ(theLang.convert("game_title20").toNarrow(), "Quillmere");
    EXPECT_EQ(theLang.convert("welcome").toNarrow(), "Welcome to Willow Farm, Rider!");
    EXPECT_EQ(theLang.convert("progress_percent").toNarrow(), "%");
    EXPECT_TRUE(theInputDesc.isButtonTag(eString("a#")));
    int code = 0;
    // The result 2 matches the two characters of the tag A# at the start of the text. The glyph
    // comes back through code, which starts at 0 so that an untouched value fails the next check.
    EXPECT_EQ(theInputDesc.findButtonGlyph(u"A# Accept", code), 2);
    EXPECT_EQ(code, 0xE000);
}

} // namespace
