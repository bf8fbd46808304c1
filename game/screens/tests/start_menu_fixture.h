// What the start menu's and the pattern's tests share: the class table with the screens bound, the built-in
// font, the built media's pictures as the common path, known texts for the start menu's tags, and the
// platform and demo switches put back after each test.
#pragma once

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <memory>

class MenuScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerScreenClassTable();
        registerBitmapAssetType();
    }
    void SetUp() override {
        releaseFonts();
        loadFonts(1);
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        theLang.clearTags();
        const struct {
            const char* tag;
            const char16_t* text;
        } texts[] = {{"startmenu_new_game", u"New game"},
                     {"startmenu_load_game", u"Load game"},
                     {"startmenu_multiplayer", u"Multiplayer"},
                     {"options", u"Options"},
                     {"credits", u"Credits"},
                     {"startmenu_exit", u"Leave the game for now"}};
        for (const auto& text : texts)
            theLang.addTag(text.tag, eWString(text.text), 0);
    }
    void TearDown() override {
        theGlobalSettings.wii = theGlobalSettings.ps2 = theGlobalSettings.xbox = false;
        theGlobalSettings.demo = false;
        theLang.clearTags();
        theUIDrawer.end(nullptr, nullptr);
        paths.reset();
        releaseFonts();
    }

    std::unique_ptr<ScopedCommonPaths> paths;
};
