// What every screen shares: the whole screen-base script interface besides its own, a missing
// bound node and an unknown root effect stopping the program with the name, and each screen
// class's fuzz-free basics; then the tutorial's sizes and cursor, the title logo's node and the
// screen-text test aid.
#include "game/screens/tests/start_menu_fixture.h"
#include "game/screens/title_logo.h"
#include "game/screens/tutorial.h"
#include "script/vocabulary/enum_msg.h"
#include "testing/fatal_capture.h"
#include "testing/temporary_folder.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_text_dump.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Every name a class declares to scripts, with its kind.
class InterfaceLog : public eEnumMsg {
public:
    // The kind goes in front of the name, so an event and a method with the same name stay
    // separate entries in the set.
    void enumEvent(const char* name, const eTypeInfo*) override {
        names.insert(std::string("event ") + name);
    }
    // All property types are logged alike; the comparison covers names and kinds, not value types.
    void enumBoolProp(const char* name, int, bool) override { names.insert(std::string("prop ") + name); }
    void enumFloatProp(const char* name, int, float) override { names.insert(std::string("prop ") + name); }
    void enumIntProp(const char* name, int, int) override { names.insert(std::string("prop ") + name); }
    void enumStringProp(const char* name, int, const char*) override {
        names.insert(std::string("prop ") + name);
    }
    void enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter, int, ScriptTypeWord,
                      const ScriptTypeWord*) override {
        names.insert(std::string("method ") + name);
    }
    std::set<std::string> names;
};

// Hands the class's handler the log as a message and no object, so the interface can be read
// without creating a screen. The handler answers by calling the enum methods above.
std::set<std::string> interfaceOf(const eTypeInfo& type) {
    InterfaceLog log;
    type.handler()(nullptr, &log);
    return log.names;
}

std::string prop(const char* name, const char* type, const std::string& value) {
    // The value is inserted as it is, without escaping, so it must not contain quotes or other
    // markup characters.
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// An asset of one area holding an image (named as given, starting invisible) and a text area.
std::string asset(const char* imageName) {
    // The area "page" is the asset's first root node, and the tests reach it as root(0). The image
    // starts invisible, which lets a test see that begin has set its blend to 0.
    return "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
           "<item value=\"eUIArrayArea\">" +
           prop("_name", "string", "page") +
           "<property name=\"_nodes\" type=\"objectRef[]\"><item value=\"eUIImage\">" +
           prop("_name", "string", imageName) + prop("_startInvisible", "bool", "1") +
           prop("_size", "float2", "64,64") + "</item><item value=\"eUITextArea\">" +
           prop("_name", "string", "caption") + prop("_maxSpace", "float2", "200,40") +
           "</item></property></item></property></object>";
}

using ScreenPattern = MenuScreenTest;

TEST_F(ScreenPattern, EveryScreenHasTheWholeScreenBaseInterfaceAndIsMadeByItsFactory) {
    const std::set<std::string> base = interfaceOf(eUIRoot::typeInfo);
    // A few known names are checked first. If the base list came back empty, the loop over it
    // further down would pass without testing anything.
    for (const char* name :
         {"method setTextField", "method setObservedActive", "method playEffect", "method getActionID",
          "event endPlayEffect", "event action", "prop rootAssetFilename"})
        EXPECT_TRUE(base.count(name)) << name;
    int screens = 0;
    for (const eClassRegistration& registration : gameScreenClassRegistrations()) {
        const eTypeInfo& type = *registration.record;
        // The library's other gadgets (the ask handler, the statistics, the messages) are no screens.
        if (!type.isDerivedFrom(&eUIRoot::typeInfo))
            continue;
        ++screens;
        SCOPED_TRACE(type.name());
        // The parent must be the screen base itself, not another screen in between.
        EXPECT_EQ(type.parent(), &eUIRoot::typeInfo);
        const std::set<std::string> own = interfaceOf(type);
        for (const std::string& name : base)
            EXPECT_TRUE(own.count(name)) << name;
        eRef<eUIRoot> screen(static_cast<eUIRoot*>(type.create()));
        ASSERT_TRUE(screen);
        // The created object has to report the very record it was made from, which catches a
        // factory wired to the wrong class.
        EXPECT_EQ(screen->getTypeInfo(), &type);
    }
    // Guards against the filter above skipping everything and the test passing on no screens.
    EXPECT_GE(screens, 6);
}

TEST_F(ScreenPattern, AnUnknownRootEffectStopsTheProgramWithItsName) {
    QuietFatalReports quiet;
    for (const eClassRegistration& registration : gameScreenClassRegistrations()) {
        if (!registration.record->isDerivedFrom(&eUIRoot::typeInfo))
            continue;
        SCOPED_TRACE(registration.record->name());
        // Begun or not, a screen's effect table holds no effect of that name.
        eRef<eUIRoot> screen(static_cast<eUIRoot*>(registration.record->create()));
        // The effect is looked up on a screen that was only created, never begun, and the whole
        // message must match, not just the effect's name.
        EXPECT_EQ(fatalMessage([&] { screen->playEffect(eString("nowhere"), 0, true); }),
                  "UIEffect nowhere not found!");
    }
}

TEST_F(ScreenPattern, TheTitleLogoBindsItsNodeOrStopsNamingIt) {
    MediaFolder media;
    // The two assets differ only in the name of the image, so the missing name is the only reason
    // for the second begin to stop.
    media.put("ui/logo.exui", asset("logo"));
    media.put("ui/nologo.exui", asset("emblem"));
    // Has to be in place before begin, which loads the asset by its file name.
    ScopedCommonPaths withPictures(media.root, QUILL_BUILD_MEDIA);
    eUITitleScreenLogo logo;
    logo._rootAssetFilename = "ui\\logo.exui";
    logo.begin(nullptr, nullptr);
    EXPECT_FLOAT_EQ(logo.getNode(eString("logo"))->getBlend(), 0.0f) << "started again invisible";
    logo.end(nullptr, nullptr);

    eUITitleScreenLogo lacking;
    lacking._rootAssetFilename = "ui\\nologo.exui";
    QuietFatalReports quiet;
    EXPECT_EQ(fatalMessage([&] { lacking.begin(nullptr, nullptr); }), "eUINode logo not found");
    // end is called even though begin was stopped, so it must cope with a screen that is only
    // partly set up.
    lacking.end(nullptr, nullptr);
}

TEST_F(ScreenPattern, TheTutorialSizesItsBackgroundByThePageName) {
    // In these cases a name counts as small when it ends in "Tab" or "Icon" with at least eight
    // characters before that. "tutoTab" has only four, and "12345678TabX" does not end in it.
    const struct {
        const char* name;
        bool small;
    } cases[] = {{"tutorialTab", true},   {"tutorialIcon", true}, {"tutorialPage", false},
                 {"tutorial", false},     {"tutoTab", false},     {"", false},
                 {"12345678Tab", true},   {"12345678ab", false},  {"12345678TabX", false},
                 {"123456789Icon", true}, {"12345678con", false}};
    for (const auto& c : cases) {
        const eUITutorial::BackgroundSizes sizes = eUITutorial::backgroundSizesFor(eString(c.name));
        // The other sizes follow from the 500 wide background: frames 16 wide on both sides leave
        // 500 - 32 = 468 for the centre, and the side frames are 32 shorter than the background,
        // 218 or 318.
        const float height = c.small ? 250.0f : 350.0f;
        EXPECT_FLOAT_EQ(sizes.background.x, 500.0f) << c.name;
        EXPECT_FLOAT_EQ(sizes.background.y, height) << c.name;
        EXPECT_FLOAT_EQ(sizes.sideFrames.x, 16.0f) << c.name;
        EXPECT_FLOAT_EQ(sizes.sideFrames.y, height - 32.0f) << c.name;
        EXPECT_FLOAT_EQ(sizes.centerBackground.x, 468.0f) << c.name;
        EXPECT_FLOAT_EQ(sizes.centerBackground.y, height) << c.name;
    }
}

TEST_F(ScreenPattern, TheTutorialWantsTheCursorWhileItsFirstNodeShows) {
    MediaFolder media;
    media.put("ui/page.exui", asset("logo"));
    ScopedCommonPaths withPictures(media.root, QUILL_BUILD_MEDIA);
    eUITutorial tutorial;
    tutorial._rootAssetFilename = "ui\\page.exui";
    tutorial.begin(nullptr, nullptr);
    // The tutorial watches this area, not the invisible image inside it, so the cursor is wanted
    // at first.
    eUINode* page = tutorial.rootAsset()->root(0);
    tutorial.update(nullptr);
    EXPECT_TRUE(tutorial.wantsCursor());
    page->setCurrentBlend(0.0f);
    // wantsCursor gives the state found by the last update, so changing the blend alone does not
    // alter it.
    tutorial.update(nullptr);
    EXPECT_FALSE(tutorial.wantsCursor()) << "faded out: the cursor goes on the next update";
    // The asset has only a page, an image and a caption; the call just has to return on such a
    // screen.
    tutorial.setBackgroundSize(eString("tutorialTab"));
    tutorial.end(nullptr, nullptr);
}

TEST_F(ScreenPattern, TheScreenTextsAreWrittenOnlyWhenAFileIsNamed) {
    MediaFolder media;
    media.put("ui/page.exui", asset("logo"));
    ScopedCommonPaths withPictures(media.root, QUILL_BUILD_MEDIA);
    eUITutorial tutorial;
    tutorial._rootAssetFilename = "ui\\page.exui";
    tutorial.begin(nullptr, nullptr);
    tutorial.setTextField(eString("caption"), eWString(u"Gr\u00fc\u00dfe\nzwei"));
    // Neither an image nor a missing node can take a text. Both calls are ignored and add no line
    // to the dump.
    tutorial.setTextField(eString("logo"), eWString(u"not a text area"));
    tutorial.setTextField(eString("missing"), eWString(u"nothing"));
    // The dump is UTF-8 with the line break written as a backslash and an n, so each text stays on
    // one line. The literal is split after \x9f because the following e would otherwise be read as
    // another hex digit.
    EXPECT_EQ(screenTextLines(tutorial), "eUITutorial/page/caption=Gr\xc3\xbc\xc3\x9f"
                                         "e\\nzwei\n");

    TemporaryFolder folder("screen-texts");
    const std::string file = (folder.path() / "texts.txt").string();
    // The variable may be set in the environment the tests run in, so it is cleared first. Having
    // no file to write still counts as success.
    unsetenv("QUILL_UITEXT");
    EXPECT_TRUE(writeScreenTextFile());
    EXPECT_FALSE(std::filesystem::exists(file));
    // The function takes no screen and finds the live ones itself, so this must happen before the
    // tutorial ends.
    setenv("QUILL_UITEXT", file.c_str(), 1);
    EXPECT_TRUE(writeScreenTextFile());
    // Cleared at once, so that later tests in the same process do not write to this file.
    unsetenv("QUILL_UITEXT");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("eUITutorial/page/caption=Gr"), std::string::npos) << text.str();
    tutorial.end(nullptr, nullptr);
}

} // namespace
