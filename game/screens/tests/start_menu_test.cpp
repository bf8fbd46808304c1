// The start menu built in code: its column on the PC and on the consoles, the demo's disabled
// entries, the width taken from the widest text, the entries as action nodes, and what actions,
// a second choice and a restart do to the stored choice; the stick and the arrow keys walking the
// entries.
#include "engine/window/pads.h"
#include "engine/window/tests/pad_input.h"
#include "engine/window/window.h"
#include "game/screens/start_menu.h"
#include "game/screens/tests/start_menu_fixture.h"
#include "ui/font.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace {

// The tests drive the menu directly through begin, playEffect, processAction and updateFrames, and
// look at the node tree it builds. column() and entries() walk that tree by fixed child positions,
// so they depend on the order in which the menu adds its nodes and need a root asset to be set.
class StartMenu : public MenuScreenTest {
protected:
    void TearDown() override {
        // The menu ends before the base class releases the fonts and ends the drawer.
        menu.end(nullptr, nullptr);
        MenuScreenTest::TearDown();
    }
    // Child 1 of the single root is the column; the casts are unchecked, so a changed layout
    // breaks them here first.
    eUIArrayArea* column() const { return static_cast<eUIArrayArea*>(menu.rootAsset()->root(0)->child(1)); }
    // The entries' texts, each in its row after the frame.
    std::vector<eUITextArea*> entries() const {
        std::vector<eUITextArea*> texts;
        for (int i = 1; i < column()->childCount(); ++i)
            texts.push_back(static_cast<eUITextArea*>(column()->child(i)->child(0)));
        return texts;
    }
    // Plays frames until "show" stops.
    void settle() {
        // The cap of 100 frames keeps an effect that does not stop from hanging the test. settle()
        // reports no failure in that case, so callers check the resulting state themselves.
        for (int i = 0; i < 100 && menu.isPlaying(eString("show")); ++i)
            menu.updateFrames(1.0f);
    }

    // TearDown ends this menu even in a test that did not begin it, such as the column test, which
    // begins screens of its own.
    eUIStartMenu menu;
};

TEST_F(StartMenu, TheColumnHoldsSixEntriesOnThePcAndFiveOnAConsole) {
    // The PC case has to come first, because the width it records is what the console cases are
    // compared with.
    const struct {
        const char* platform;
        bool* flag;
        int count;
        float step;
    } cases[] = {{"pc", nullptr, 6, 0.13f},
                 {"-wii", &theGlobalSettings.wii, 5, 0.155f},
                 {"-ps2", &theGlobalSettings.ps2, 5, 0.155f},
                 {"-xbox", &theGlobalSettings.xbox, 5, 0.155f}};
    float pcWidth = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // The flags are global, so the previous case's platform is cleared before its own is set;
        // begin() then builds the column for one platform.
        theGlobalSettings.wii = theGlobalSettings.ps2 = theGlobalSettings.xbox = false;
        if (c.flag)
            *c.flag = true;
        eUIStartMenu screen;
        screen.begin(nullptr, nullptr);
        // The fixture's menu borrows the local screen's tree so that column() and entries() can
        // read it. It lets go again at the end of each case, before the local screen is destroyed.
        menu.setRootAsset(screen.rootAsset());
        const std::vector<eUITextArea*> texts = entries();
        ASSERT_EQ(int(texts.size()), c.count);
        const float columnHeight = 0.7f * uiScreenHeight();
        std::vector<std::string> actions;
        for (int i = 0; i < c.count; ++i) {
            // Rows start 0.04 of the column's height down and are one step apart. The sixth PC row
            // lies at 5 * 0.13 + 0.04 = 0.69 of that height, the fifth console row at 4 * 0.155 +
            // 0.04 = 0.66.
            EXPECT_NEAR(texts[i]->getParent()->_leftTop.y, (c.step * float(i) + 0.04f) * columnHeight, 1e-3f)
                << i;
            actions.push_back(texts[i]->_pressedAction.c_str());
        }
        std::vector<std::string> expected = {"newGame", "loadGame", "multiplayer",
                                             "options", "credits",  "exit"};
        // Cutting the list to five drops "exit", the entry the consoles lack.
        expected.resize(std::size_t(c.count));
        EXPECT_EQ(actions, expected);
        EXPECT_EQ(screen.actionNodes().count(), c.count) << "every entry is reachable by pad and pointer";
        // The exit text is measured on every platform, so the column keeps its width.
        if (!c.flag)
            pcWidth = column()->getMaxSpace().x;
        EXPECT_FLOAT_EQ(column()->getMaxSpace().x, pcWidth);
        screen.end(nullptr, nullptr);
        menu.setRootAsset(nullptr);
    }
    ASSERT_TRUE(uiTextFont);
    // Measured at scale 0.5 and without the two spaces that lead an entry's text; the column is
    // expected to be 3 units narrower than this.
    const float exitWidth = uiTextFont->getTextWidth(u"Leave the game for now", 0.5f);
    EXPECT_NEAR(pcWidth, exitWidth - 3.0f, 1e-3f) << "the widest text is the exit entry's";
}

TEST_F(StartMenu, TheDemoOffersLoadingAndMultiplayerDisabledAtHalfOpacity) {
    // Set before begin(), which builds the entries from it.
    theGlobalSettings.demo = true;
    menu.begin(nullptr, nullptr);
    const std::vector<eUITextArea*> texts = entries();
    ASSERT_EQ(texts.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const bool disabled = i == 1 || i == 2;
        EXPECT_FLOAT_EQ(texts[std::size_t(i)]->_blend, disabled ? 0.5f : 1.0f) << i;
        // A disabled entry has no pressed action, which also takes it out of the action nodes: 6 -
        // 2 leaves the 4 checked below.
        EXPECT_EQ(texts[std::size_t(i)]->_pressedAction.isEmpty(), disabled) << i;
    }
    EXPECT_EQ(menu.actionNodes().count(), 4);
    EXPECT_TRUE(texts[0]->getText() == eWString(u"  New game")) << "two spaces lead every entry";
}

TEST_F(StartMenu, AnEntryClosesTheMenuAndAcceptOrCancelDoNot) {
    menu.begin(nullptr, nullptr);
    menu.restart();
    // The same "show" effect opens and closes the menu; after a close the last direction is 1 and
    // the column's blend is back at 0.
    menu.playEffect(eString("show"), 0, true);
    settle();
    EXPECT_FLOAT_EQ(column()->getBlend(), 1.0f) << "open";
    for (const char* ignored : {"accept", "cancel"}) {
        menu.processAction(eString(ignored));
        EXPECT_FALSE(menu.isPlaying(eString("show"))) << ignored;
        EXPECT_TRUE(menu.getOptionSelected().isEmpty()) << ignored;
    }
    menu.processAction(eString("newGame"));
    EXPECT_EQ(menu.getOptionSelected(), "newGame");
    // Stops partway through the closing, so the next action arrives while "show" is still playing.
    menu.updateFrames(2.0f);
    // A second action while it closes plays the close again and replaces the choice.
    menu.processAction(eString("credits"));
    EXPECT_EQ(menu.getOptionSelected(), "credits");
    settle();
    EXPECT_EQ(menu.getLastDirection(), 1);
    EXPECT_FLOAT_EQ(column()->getBlend(), 0.0f) << "closed";
    EXPECT_EQ(menu.getOptionSelected(), "credits");
}

TEST_F(StartMenu, ARestartWhileOpenLeavesItClosedWithNoChoice) {
    menu.begin(nullptr, nullptr);
    menu.playEffect(eString("show"), 0, true);
    settle();
    // Starts a close, so the restart has both a running effect and a stored choice to clear.
    menu.processAction(eString("options"));
    menu.restart();
    menu.updateFrames(1.0f);
    EXPECT_TRUE(menu.getOptionSelected().isEmpty());
    EXPECT_FALSE(menu.isPlaying(eString("show")));
    eUIArrayArea* root = static_cast<eUIArrayArea*>(menu.rootAsset()->root(0));
    for (int i = 0; i < root->childCount(); ++i)
        EXPECT_FLOAT_EQ(root->child(i)->getBlend(), 0.0f) << "root child " << i << " hidden";
    // The texts carry a blend of their own, so hiding the root's children does not cover them.
    for (eUITextArea* text : entries())
        EXPECT_FLOAT_EQ(text->getBlend(), 0.0f);
}

TEST_F(StartMenu, EveryBeginBuildsOneColumnOfItsOwn) {
    menu.begin(nullptr, nullptr);
    menu.end(nullptr, nullptr);
    menu.begin(nullptr, nullptr);
    EXPECT_EQ(menu.rootAsset()->rootCount(), 1) << "not a second column over the first";
    EXPECT_EQ(entries().size(), 6u);
    EXPECT_EQ(menu.actionNodes().count(), 6);
}

// The menu open under pad control, read through the window layer's pads and keyboard.
class StartMenuNavigation : public StartMenu {
protected:
    void SetUp() override {
        StartMenu::SetUp();
        // A failed assertion in SetUp makes the test framework skip the test body, so no test runs
        // without the pad input.
        ASSERT_TRUE(openPadInput());
        setPadControlType(1);
        initPads();
        setDefaultKeyMap();
    }
    void TearDown() override {
        closePadInput();
        StartMenu::TearDown();
    }
    void open() {
        menu.begin(nullptr, nullptr);
        // restart() leaves the menu closed, so it has to come before the effect that opens it. The
        // frame after settling runs with no input, before the first step.
        menu.restart();
        menu.playEffect(eString("show"), 0, true);
        settle();
        frame();
    }
    void key(SDL_Scancode scancode, bool down) { pushKey(scancode, down); }
    // The pads read, then the menu's update.
    void frame() {
        // The pads are read first so that the menu's update sees this frame's input and not the
        // last one's.
        updatePads(ePadFrame{});
        menu.updateFrames(1.0f);
    }
    // One step down the column by the stick or the arrow key, let go again.
    void stepDown(bool byKey) {
        if (byKey)
            key(SDL_SCANCODE_DOWN, true);
        else
            setScriptedPadAxis(0, 1, -1.0f);
        // One frame sees the press and the next the release, so a following call counts as a new
        // press rather than a held one.
        frame();
        if (byKey)
            key(SDL_SCANCODE_DOWN, false);
        else
            setScriptedPadAxis(0, 1, 0.0f);
        frame();
    }
    // The entry whose highlight is up: its text grows while selected.
    std::vector<std::string> highlighted() const {
        // Collects all latched entries rather than the first, so a highlight left behind on the
        // previous entry would fail the comparison.
        std::vector<std::string> actions;
        for (eUITextArea* text : entries())
            if (text->selectedLatch)
                actions.push_back(text->_pressedAction.c_str());
        return actions;
    }
};

TEST_F(StartMenuNavigation, TheStickAndTheArrowKeysWalkEveryEnabledEntryAndWrap) {
    // Each walk ends on its first entry to show the wrap: six steps on the PC, four in the demo,
    // which passes over loading and multiplayer.
    const struct {
        const char* what;
        bool demo;
        std::vector<std::string> walk;
    } cases[] = {
        {"PC", false, {"newGame", "loadGame", "multiplayer", "options", "credits", "exit", "newGame"}},
        {"demo", true, {"newGame", "options", "credits", "exit", "newGame"}},
    };
    for (const auto& c : cases)
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " by key" : " by stick"));
            // Set before open(), because begin() builds the entries for that round.
            theGlobalSettings.demo = c.demo;
            open();
            std::vector<std::string> walked = {menu.getSelectedAction().c_str()};
            EXPECT_EQ(highlighted(), std::vector<std::string>{walked[0]});
            for (std::size_t i = 1; i < c.walk.size(); ++i) {
                stepDown(byKey);
                walked.push_back(menu.getSelectedAction().c_str());
                EXPECT_EQ(highlighted(), std::vector<std::string>{walked.back()});
            }
            EXPECT_EQ(walked, c.walk);
            menu.end(nullptr, nullptr);
        }
}

TEST_F(StartMenuNavigation, AcceptPressesTheSelectedEntry) {
    open();
    // Three steps go from newGame over loadGame and multiplayer to options.
    for (int i = 0; i < 3; ++i)
        stepDown(false);
    ASSERT_EQ(menu.getSelectedAction(), "options");
    // The pad's accept button runs the selected entry's action, unlike the action named "accept",
    // which the menu ignores.
    setScriptedPadButton(0, KF_ACCEPT, true);
    frame();
    setScriptedPadButton(0, KF_ACCEPT, false);
    EXPECT_EQ(menu.getOptionSelected(), "options");
    EXPECT_TRUE(menu.isPlaying(eString("show"))) << "closing";
}

} // namespace
