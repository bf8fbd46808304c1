// The drawer's frame: screens faded, disabled and locked by the thresholds, the cursor's alpha,
// the tooltip's timer, layout and quadrants, the pad-pointer pulses and the command-line switches.
#include "data/lang.h"

#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/font.h"
#include "ui/fs_op.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test has its own drawer and registers screens on it directly, not through their begin(). A
// current scene with a step of 1.0 stands behind it, and frames(n) runs the drawer's post-update n
// times, so fades and timers can be checked as frame counts. Thresholds and most screen wishes
// take effect on the next frame, so a test changes something, runs frames and then looks. Fonts
// and language tags are loaded only by the tests that show a tooltip.
class UIDrawer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void SetUp() override {
        scene->step = 1.0f;
        eScene::setCurrent(scene.get());
    }
    void TearDown() override {
        // The current scene is set from a raw pointer, so it is cleared before the fixture lets go
        // of the scene.
        eScene::setCurrent(nullptr);
        // Pad pointer requests are shared beyond the drawer and would otherwise leak into the next
        // test.
        resetPadPointerRequests();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            drawer.onPostUpdate();
    }

    eRef<eScene> scene{new eScene};
    eUIRoot low, middle, high;
    // Declared after the screens, so it is destroyed while the screens it points to still exist.
    eUIDrawer drawer;
};

TEST_F(UIDrawer, ThresholdsHideDisableAndLockTheScreensBelowThem) {
    drawer.registerRoot(&low, 3.0f);
    drawer.registerRoot(&middle, 6.0f);
    drawer.registerRoot(&high, 7.0f);
    drawer.hideAllBelow(2.0f);
    // Both thresholds stay in force and the highest decides: middle, at 6, is not below 2 but is
    // below 7.
    drawer.hideAllBelow(7.0f);
    frames(1);
    // A fade moves by 0.1 a frame, while steering goes off on the first frame, long before the
    // screen is gone.
    EXPECT_FLOAT_EQ(middle.getBlend(), 0.9f);
    EXPECT_FALSE(middle.isSteeringEnabled());
    EXPECT_EQ(high.getBlend(), 1.0f) << "a priority equal to the threshold is not below it";
    EXPECT_TRUE(high.isSteeringEnabled());
    frames(9);
    EXPECT_NEAR(middle.getBlend(), 0.0f, 1e-6f);
    // Takes back the 7 only. The 2 remains, but middle is not below it, so it fades in again.
    drawer.revealAllBelow(7.0f);
    frames(2);
    EXPECT_NEAR(middle.getBlend(), 0.2f, 1e-6f);
    EXPECT_TRUE(middle.isSteeringEnabled());

    // Two equal thresholds: revealing one leaves the other.
    drawer.hideAllBelow(7.0f);
    drawer.hideAllBelow(7.0f);
    drawer.revealAllBelow(7.0f);
    // No threshold of 9 was set, so this removes nothing, and the second 7 still fades middle from
    // 0.2 to 0.1.
    drawer.revealAllBelow(9.0f);
    frames(1);
    EXPECT_NEAR(middle.getBlend(), 0.1f, 1e-6f);
    drawer.revealAllBelow(7.0f);
    // Ten frames are more than the missing 0.9 needs. The blend stops at 1, which the exact check
    // on low further down relies on.
    frames(10);

    drawer.disableAllBelow(5.0f);
    // Disabling and locking keep separate thresholds: 5 disables low alone, while 7 locks low and
    // middle.
    drawer.lockAllBelow(7.0f);
    frames(1);
    EXPECT_FALSE(low.isSteeringEnabled());
    EXPECT_TRUE(middle.isSteeringEnabled());
    EXPECT_EQ(low.getBlend(), 1.0f) << "disabled screens stay visible";
    EXPECT_TRUE(low.isInputLocked());
    EXPECT_TRUE(middle.isInputLocked());
    EXPECT_FALSE(high.isInputLocked());
    drawer.enableAllBelow(5.0f);
    drawer.unlockAllBelow(7.0f);
    frames(1);
    EXPECT_TRUE(low.isSteeringEnabled());
    EXPECT_FALSE(low.isInputLocked());
    // A screen that hides itself fades like a hidden one.
    low.setVisible(false);
    frames(1);
    EXPECT_FLOAT_EQ(low.getBlend(), 0.9f);
}

TEST_F(UIDrawer, TheCursorFadesInOnlyForAScreenBelowTheTopOneOrWhenForced) {
    drawer.registerRoot(&low, 1.0f);
    low.setCursorWanted(true);
    frames(5);
    EXPECT_EQ(drawer.cursorAlpha(), 0.0f) << "the topmost screen is not asked";
    drawer.forceCursorDisplay(true);
    frames(1);
    // The cursor fades by 1/17 a frame, so full alpha takes 17 frames.
    EXPECT_FLOAT_EQ(drawer.cursorAlpha(), 1.0f / 17.0f);
    drawer.forceCursorDisplay(false);
    frames(1);
    EXPECT_EQ(drawer.cursorAlpha(), 0.0f);
    // With high on top, low is no longer the topmost screen and its wish for a cursor counts.
    drawer.registerRoot(&high, 2.0f);
    frames(20);
    EXPECT_EQ(drawer.cursorAlpha(), 1.0f);
    drawer.disableAllBelow(2.0f);
    frames(1);
    EXPECT_FLOAT_EQ(drawer.cursorAlpha(), 16.0f / 17.0f) << "a disabled screen wants no cursor";
}

TEST_F(UIDrawer, ThePadPointerIsRequestedInPulses) {
    // Brings the timer past 4, without which the first request would be refused.
    frames(5);
    drawer.renewPointerRequest();
    EXPECT_TRUE(isPadPointerRequested());
    // A granted request restarts the timer: at 2 the pointer is still requested, and the third
    // frame withdraws it.
    frames(2);
    EXPECT_TRUE(isPadPointerRequested());
    frames(1);
    EXPECT_FALSE(isPadPointerRequested()) << "withdrawn once the timer passes 2";
    drawer.renewPointerRequest();
    EXPECT_FALSE(isPadPointerRequested()) << "renewed only after 4";
    // The timer stood at 3, so adding 4 takes it past the limit without running frames.
    drawer.addHoldTime(4.0f);
    drawer.renewPointerRequest();
    EXPECT_TRUE(isPadPointerRequested());
    // Hiding screens withdraws the request at once, with no frame in between.
    drawer.hideAllBelow(1.0f);
    EXPECT_FALSE(isPadPointerRequested());
    EXPECT_EQ(drawer.startLoadingScreen(), 0.0f);
}

// The tooltip asset of the drawer's layout: a root area holding a frame area with two layers of
// eight pieces and a text area.
eRef<eUIAsset> tooltipAsset() {
    eRef<eUIAsset> asset(new eUIAsset);
    auto* root = new eUIArrayArea;
    auto* frame = new eUIArrayArea;
    for (int layer = 0; layer < 3; ++layer) {
        auto* pieces = new eUIArrayArea;
        for (int i = 0; i < 8; ++i)
            pieces->addChild(new eUIImage);
        frame->addChild(pieces);
    }
    // Order matters: the frame is child 0 and the text child 1, the place where the sample test
    // below looks for the text area.
    root->addChild(frame);
    auto* text = new eUITextArea;
    text->_align = eUITextArea::LEFT;
    root->addChild(text);
    asset->addNode(root);
    asset->postEdit();
    return asset;
}

TEST_F(UIDrawer, TheTooltipShowsAfterFiveFramesOnTheFreeSideOfTheCursor) {
    releaseFonts();
    loadFonts(1);
    theLang.addTag("tip_menu", eWString("Open the menu"), 0);
    // The helper's reference ends with this statement, so from here on the drawer's own hold on
    // the asset keeps root valid.
    drawer.setTooltipAsset(tooltipAsset().get());
    eUINode* root = drawer.tooltipAsset()->root(0);
    eRef<eUIImage> plain(new eUIImage), tipped(new eUIImage);
    // Holds a language tag, not the text itself. The box is sized from the text the tag stands
    // for.
    tipped->_tooltip = "tip_menu";
    drawer.registerRoot(&low, 1.0f);

    drawer.setTooltipSource(&low, plain.get(), true);
    // More than the six frames a tooltip needs, so its absence is not a matter of time.
    frames(10);
    EXPECT_FALSE(drawer.tooltipShown()) << "a node without a tooltip shows none";

    const float W = uiScreenWidth(), H = uiScreenHeight();
    struct Case {
        ePoint2 cursor;
        // Near the right edge gives 1, near the bottom 2 and near both 3. The last case goes back
        // to 0 after a 3, so a leftover quadrant would be caught.
        int quadrant;
    };
    const Case cases[] = {
        {{10.0f, 10.0f}, 0},       {{W - 5.0f, 10.0f}, 1}, {{10.0f, H - 5.0f}, 2},
        {{W - 5.0f, H - 5.0f}, 3}, {{20.0f, 20.0f}, 0},
    };
    for (const Case& c : cases) {
        drawer.setCursorPosition(c.cursor);
        drawer.setTooltipSource(&low, tipped.get(), true);
        // Five frames only reach the limit; the tooltip appears on the sixth.
        frames(5);
        EXPECT_FALSE(drawer.tooltipShown());
        frames(1);
        ASSERT_TRUE(drawer.tooltipShown());
        EXPECT_EQ(drawer.tooltipQuadrant(), c.quadrant);
        const ePoint2 box = root->getMaxSpace();
        const float textWidth = uiTextFont->getTextWidth(u"Open the menu", 1.0f);
        // The text width is cut to whole units before 40 is added: 100.7 would give 140.
        EXPECT_EQ(box.x, float(int(textWidth)) + 40.0f);
        const ePoint2 at = root->getLocalLeftTop(false);
        EXPECT_GE(at.x, 0.0f);
        EXPECT_GE(at.y, 0.0f);
        EXPECT_LE(at.x + box.x, W);
        EXPECT_LE(at.y + box.y, H);
        if (c.quadrant == 3) {
            EXPECT_FLOAT_EQ(at.x, W - 5.0f - box.x) << "to the left of the cursor";
            EXPECT_FLOAT_EQ(at.y, H - 5.0f - box.y) << "above the cursor";
        }
        // Hides the tooltip without waiting for a frame and restarts the wait, which the five
        // hidden frames of the next case depend on.
        drawer.setTooltipSource(&low, tipped.get(), false);
        EXPECT_FALSE(drawer.tooltipShown());
    }
    // A hidden screen's tooltip goes.
    drawer.setTooltipSource(&low, tipped.get(), true);
    frames(6);
    ASSERT_TRUE(drawer.tooltipShown());
    drawer.hideAllBelow(2.0f);
    frames(1);
    EXPECT_FALSE(drawer.tooltipShown());
    // The asset's text area is laid out with the fonts, so the drawer drops it before they are
    // released.
    drawer.setTooltipAsset(nullptr);
    releaseFonts();
}

TEST_F(UIDrawer, EveryOptionClearsTheEditorSwitchAndOnlyIedSetsIt) {
    // Sends one option as a parseOption message. A negative answer means the drawer did not take
    // it.
    auto offer = [&](const char* option) {
        eRef<eRefMsg> msg(new eRefMsg(eString("parseOption"), new eString2(eString(option))));
        return drawer.handleMsg(msg.get());
    };
    EXPECT_TRUE(drawer.interfaceEditor());
    // The option is not the drawer's own, yet seeing it still clears the switch.
    EXPECT_LT(offer("-nopcf"), 0);
    EXPECT_FALSE(drawer.interfaceEditor());
    EXPECT_GE(offer("-ied"), 0);
    EXPECT_TRUE(drawer.interfaceEditor());
    EXPECT_GE(offer("-uireload"), 0);
    EXPECT_FALSE(drawer.interfaceEditor());
}

TEST_F(UIDrawer, AMissingCursorAssetIsReportedAndSkipped) {
    MediaFolder empty;
    drawer.begin(nullptr, nullptr);
    // Registering a screen is what makes the drawer look for its assets, and the empty folder has
    // none. The cursor calls and frames below must then cope with a null asset.
    drawer.registerRoot(&low, 1.0f);
    EXPECT_EQ(drawer.cursorAsset(), nullptr);
    drawer.playCursorEffect(eString("show_hand"), true, false);
    drawer.restoreCursor();
    drawer.forceCursorDisplay(true);
    frames(20);
    drawer.end(nullptr, nullptr);
}

std::string sampleFile(const char* name) {
    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
    // not an error here.
    std::ifstream in(std::string(QUILL_SOURCE_DIR) + "/media/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(UIDrawer, TheSampleCursorAndTooltipLoadAndTheTooltipTakesItsText) {
    releaseFonts();
    loadFonts(1);
    MediaFolder media;
    for (const char* name : {"ui/cursor.exui", "ui/tooltip.exui"})
        media.put(name, sampleFile(name));
    drawer.begin(nullptr, nullptr);
    EXPECT_EQ(drawer.cursorAsset(), nullptr) << "read only for a level with screens";
    // The first screen triggers the reading, so the files must already be in the media folder.
    drawer.registerRoot(&low, 1.0f);
    ASSERT_NE(drawer.cursorAsset(), nullptr);
    ASSERT_NE(drawer.tooltipAsset(), nullptr);
    theLang.addTag("tip_sample", eWString("Saddle up"), 0);
    eRef<eUIImage> tipped(new eUIImage);
    tipped->_tooltip = "tip_sample";
    drawer.setCursorPosition(ePoint2(300.0f, 400.0f));
    drawer.setTooltipSource(&low, tipped.get(), true);
    frames(6);
    ASSERT_TRUE(drawer.tooltipShown());
    EXPECT_EQ(drawer.tooltipQuadrant(), 3);
    eUINode* text = drawer.tooltipAsset()->root(0)->child(1);
    // Stops the test if the node is of another kind, since the static_cast below does no check of
    // its own.
    ASSERT_TRUE(text->isKindOf(&eUITextArea::typeInfo));
    EXPECT_EQ(static_cast<eUITextArea*>(text)->getText().toNarrow(), eString("Saddle up"));
    drawer.end(nullptr, nullptr);
    releaseFonts();
}

} // namespace
