/*
 * Checks that applying the editor options overrides the platform and language picked by the run's
 * switches. A case resets the global singletons, gives them other values through switches, fills
 * in the options, applies them and reads settings and language back. The singletons are shared by
 * the whole process, so the fixture resets them before and after the test.
 */
#include "data/editor_options_apply.h"
#include "data/global_settings.h"
#include "data/lang.h"

#include "xml/editor_options.h"

#include <gtest/gtest.h>

namespace {

void resetSettings() {
    theGlobalSettings.clearPlatform();
    theGlobalSettings.useConvertedBitmaps = false;
    theGlobalSettings.updatePlatform();
    theLang.setLanguage(eString("en"));
    theEditorOptions._platformID = eEditorOptions::PLATFORM_PC;
    theEditorOptions._langID = "en";
}

class ApplyEditorOptions : public ::testing::Test {
protected:
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }
};

TEST_F(ApplyEditorOptions, PreviewPlatformAndLanguageReplaceTheRunsChoices) {
    struct Case {
        std::int32_t platformID;
        const char* langID;
        // The run's platform before: "-xbox" or "-ps2", with "-useeb" and "-usebuttons".
        bool xboxBefore;
        bool wii;
        float quality;
        bool low;
    };
    // Quality and the low flag must follow the new platform alone: PC ends at 100 and not low, Wii
    // at 30 and low, whether the run began as Xbox or PS2.
    const Case cases[] = {
        {eEditorOptions::PLATFORM_PC, "de", true, false, 100.0f, false},
        {eEditorOptions::PLATFORM_PC, "fr", false, false, 100.0f, false},
        {eEditorOptions::PLATFORM_WII, "pl", true, true, 30.0f, true},
        {eEditorOptions::PLATFORM_WII, "en", false, true, 30.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platformID << " " << c.langID << " xbox " << c.xboxBefore);
        resetSettings();
        theGlobalSettings.parseOption(eString(c.xboxBefore ? "-xbox" : "-ps2"));
        theGlobalSettings.parseOption(eString("-useeb"));
        theGlobalSettings.parseOption(eString("-usebuttons"));
        theLang.legalLangID = "cz";
        theEditorOptions._platformID = c.platformID;
        theEditorOptions._langID = c.langID;

        applyEditorOptions();

        EXPECT_EQ(theGlobalSettings.wii, c.wii);
        EXPECT_FALSE(theGlobalSettings.ps2);
        EXPECT_FALSE(theGlobalSettings.xbox);
        EXPECT_FALSE(theGlobalSettings.useConvertedBitmaps);
        EXPECT_EQ(theGlobalSettings.quality, c.quality);
        EXPECT_EQ(theGlobalSettings.low, c.low);
        // The console switches and -usebuttons lead to control type 1, so 0 shows that their
        // effect is gone too.
        EXPECT_EQ(theGlobalSettings.controlType, 0);
        EXPECT_STREQ(theLang.langID.c_str(), c.langID);
        EXPECT_STREQ(theLang.voiceLangID.c_str(), c.langID);
        // The start-up screens' language is the run's own.
        EXPECT_STREQ(theLang.legalLangID.c_str(), "cz");
    }
    // Put back by hand, so that "cz" does not outlive the test whatever the fixture's reset
    // covers.
    theLang.legalLangID = "en";
}

} // namespace
