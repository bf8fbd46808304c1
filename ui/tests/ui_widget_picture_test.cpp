// Widgets drawn headless against a reviewed picture: a patterned big frame after it appeared, a
// message box that slid in, a label framed at the bottom right, and three buttons with the
// generated faces: one at rest, one grown while selected, one pressed and cut above and below by a narrow
// strip. QUILL_UPDATE_REFERENCES=1 rewrites the picture.
#include "data/lang.h"

#include "ui/tests/ui_picture_fixture.h"
#include "ui/ui_button.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class UIWidgetPicture : public UIPictureFixture {
protected:
    void SetUp() override {
        UIPictureFixture::SetUp();
        theLang.addTag("widget_play", eWString("Ride"), 0);
        theLang.addTag("widget_stable", eWString("Stable"), 0);
        theLang.addTag("widget_quit", eWString("Quit"), 0);
    }

    eRef<eUIButton> button(eUIArrayArea* parent, const char* tag, float y) {
        eRef<eUIButton> b(new eUIButton);
        b->_tag = tag;
        b->_textureCut = 0.25f;
        b->_size = ePoint2(-1.0f, -1.0f);
        b->_normal = loadSharedBitmap("ui\\button\\normal.tga").get();
        b->_pressed = loadSharedBitmap("ui\\button\\pressed.tga").get();
        b->_shadow = loadSharedBitmap("ui\\button\\normal.tga").get();
        b->_shadowOffset = ePoint2(3.0f, 3.0f);
        parent->addChildAt(b.get(), ePoint2(400.0f, y), ePoint2(128.0f, 32.0f));
        b->postEdit();
        b->restart();
        return b;
    }
};

TEST_F(UIWidgetPicture, FramesMessageBoxLabelAndButtons) {
    eRef<eUIArrayArea> root(new eUIArrayArea);
    root->_maxSpace = ePoint2(SCREEN_W, SCREEN_H);
    eRef<eUIFactory::eUIBigFrame> big(new eUIFactory::eUIBigFrame(
        nullptr, root.get(), true, ePoint2(30.0f, 30.0f), ePoint2(300.0f, 200.0f)));
    big->appearEffect()->advance(1000.0f);
    eRef<eUIFactory::eUISmallFrameWithText> box(new eUIFactory::eUISmallFrameWithText(
        nullptr, root.get(), eWString("The game was saved."), true, ePoint2(40.0f, 280.0f), 1.0f, 1));
    box->appearEffect()->advance(1000.0f);
    eUIFactory::createLabel(root.get(), nullptr, eWString("Round 2"), 0, ePoint2(0.0f, 0.0f), true);

    eRef<eUIButton> rest = button(root.get(), "widget_play", 60.0f);
    eRef<eUIButton> grown = button(root.get(), "widget_stable", 120.0f);
    grown->selectedLatch = true;
    for (int i = 0; i < 10; ++i)
        grown->update(1.0f);
    ASSERT_FLOAT_EQ(grown->getRuntimeScale().x, 1.1f);
    // A strip 20 units high that shows the middle of a pressed button, as a scrolled list would.
    eRef<eUIArrayArea> strip(new eUIArrayArea);
    root->addChildAt(strip.get(), ePoint2(0.0f, 186.0f), ePoint2(SCREEN_W, 20.0f));
    eRef<eUIButton> pressed = button(strip.get(), "widget_quit", -6.0f);
    pressed->pressedLatch = true;

    Picture picture = draw([&] { root->draw(context.get(), eUIRect{0.0f, 0.0f, SCREEN_W, SCREEN_H}, 1.0f); });
    EXPECT_TRUE(matchesReference("ui_widgets", picture));
}

} // namespace
