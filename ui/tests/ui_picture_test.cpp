// The UI drawn headless against reviewed pictures: the sample test menu as it opens with its first
// button selected, a text line cut in half by its area, and the sample tooltip placed at the
// bottom right. QUILL_UPDATE_REFERENCES=1 rewrites the pictures.
#include "data/lang.h"

#include "ui/tests/ui_picture_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

namespace {

class UIPicture : public UIPictureFixture {
protected:
    // The base set-up comes first, since it starts the renderer and loads the fonts. The texts are
    // then registered here, so the tags used by the tests resolve to fixed words.
    void SetUp() override {
        UIPictureFixture::SetUp();
        const struct {
            const char* tag;
            const char* text;
        } tags[] = {{"ui_test_title", "Test menu"},
                    {"ui_test_body", "Choose a button with the pointer.|Press it to start."},
                    {"ui_test_tip_play", "Starts the ride."}};
        for (const auto& tag : tags)
            theLang.addTag(tag.tag, eWString(tag.text), 0);
    }
};

TEST_F(UIPicture, TheTestMenuOpensWithItsFirstButtonSelected) {
    eRef<eUIAsset> menu = loadUIAsset("ui\\test\\menu.exui");
    ASSERT_NE(menu.get(), nullptr);
    menu->restart();
    menu->playEffect(eString("show"), true, true);
    menu->update(20.0f);
    // The children are reached by position, and the cast is unchecked: child 0 has to be the plate
    // image. The name check on child 4 catches a reordered menu before the picture is compared.
    auto* panel = static_cast<eUIImage*>(menu->root(0)->child(0));
    ASSERT_NE(panel->getMaterial(), nullptr) << "the plate is drawn";
    eUINode* play = menu->root(0)->child(4);
    ASSERT_EQ(play->_name, eString("play"));
    // No pointer takes part, so the selection is played by hand, 2 frames into the button's own
    // effect and by its own processing type.
    eUINode::driveEffect(true, play->onSelectEffect(), play->_processingType, 2.0f);
    Picture picture = draw([&] { menu->draw(context.get(), 0.0f, 0.0f, SCREEN_W, SCREEN_H, 1.0f); });
    EXPECT_TRUE(matchesReference("ui_test_menu", picture));
}

TEST_F(UIPicture, ATextLineCutByItsAreaShowsItsUpperHalf) {
    eRef<eUITextArea> text(new eUITextArea);
    text->_tag = "ui_test_title";
    text->_fontSize = 3.0f;
    text->_leftTop = ePoint2(40.0f, 100.0f);
    text->_maxSpace = ePoint2(400.0f, 60.0f);
    text->postEdit();
    text->restart();
    // The height is read once the text has been set up, because the cut is derived from it. The
    // line starts at y = 100, so an area ending at 100 plus half the height halves it. A height of
    // 0 would put the cut at the line's top edge and leave nothing to compare.
    const float lineHeight = text->getContentSize().y;
    ASSERT_GT(lineHeight, 0.0f);
    Picture picture = draw([&] {
        text->draw(context.get(), eUIRect{0.0f, 0.0f, SCREEN_W, 100.0f + lineHeight * 0.5f}, 1.0f);
    });
    EXPECT_TRUE(matchesReference("ui_text_half_clipped", picture));
}

TEST_F(UIPicture, TheTooltipAtTheBottomRightOpensUpAndLeft) {
    eUIDrawer drawer;
    eUIRoot screen;
    drawer.begin(nullptr, nullptr);
    drawer.registerRoot(&screen, 1.0f);
    ASSERT_NE(drawer.tooltipAsset(), nullptr);
    eRef<eUIImage> tipped(new eUIImage);
    tipped->_tooltip = "ui_test_tip_play";
    // 20 units from the right and bottom edges, about (577.3, 428), so a tooltip opening down and
    // right would have little room.
    drawer.setCursorPosition(ePoint2(SCREEN_W - 20.0f, SCREEN_H - 20.0f));
    drawer.setTooltipSource(&screen, tipped.get(), true);
    // The tooltip is not expected at once; the drawer gets twenty updates before it is asked
    // whether it shows.
    for (int i = 0; i < 20; ++i)
        drawer.onPostUpdate();
    ASSERT_TRUE(drawer.tooltipShown());
    // Checked apart from the picture, so a wrong placement is told from a wrong drawing.
    EXPECT_EQ(drawer.tooltipQuadrant(), 3);
    Picture picture =
        draw([&] { drawer.tooltipAsset()->draw(context.get(), 0.0f, 0.0f, SCREEN_W, SCREEN_H, 1.0f); });
    EXPECT_TRUE(matchesReference("ui_tooltip_bottom_right", picture));
    drawer.end(nullptr, nullptr);
}

} // namespace
