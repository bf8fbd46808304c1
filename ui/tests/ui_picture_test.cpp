// The UI drawn headless against reviewed pictures: the sample test menu as it opens with its first
// button selected, a text line cut in half by its area, and the sample tooltip placed at the
// bottom right. QUILL_UPDATE_REFERENCES=1 rewrites the pictures.
#include "data/lang.h"

#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "testing/render_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int PICTURE_W = 320;
constexpr int PICTURE_H = 240;
// The virtual screen of a 4:3 picture.
constexpr float SCREEN_W = 448.0f * 4.0f / 3.0f;
constexpr float SCREEN_H = 448.0f;

class UIPicture : public RenderFixture {
protected:
    static void SetUpTestSuite() {
        if (!ClassTable::isRegistered()) {
            bindScriptRuntimeClasses();
            bindSceneClasses();
            ClassTable::bind(materialClassRegistrations());
            bindUIClasses();
            ClassTable::registerAll();
        }
        registerBitmapAssetType();
    }
    void SetUp() override {
        installDXRenderer();
        startRenderer(PICTURE_W, PICTURE_H, false);
        releaseFonts();
        loadFonts(1);
        scene->step = 1.0f;
        eScene::setCurrent(scene.get());
        // The built media: the sample assets with the plates the picture generator makes.
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        const struct {
            const char* tag;
            const char* text;
        } tags[] = {{"ui_test_title", "Test menu"},
                    {"ui_test_body", "Choose a button with the pointer.|Press it to start."},
                    {"ui_test_tip_play", "Starts the ride."}};
        for (const auto& tag : tags)
            theLang.addTag(tag.tag, eWString(tag.text), 0);
    }
    void TearDown() override {
        paths.reset();
        eScene::setCurrent(nullptr);
        releaseFonts();
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    Picture draw(const std::function<void()>& content) {
        beginFrame(0.2f, 0.25f, 0.3f);
        context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
        glDisable(GL_CULL_FACE);
        content();
        context->end2D();
        return readPicture();
    }

    eRef<eScene> scene{new eScene};
    std::unique_ptr<ScopedCommonPaths> paths;
};

TEST_F(UIPicture, TheTestMenuOpensWithItsFirstButtonSelected) {
    eRef<eUIAsset> menu = loadUIAsset("ui\\test\\menu.exui");
    ASSERT_NE(menu.get(), nullptr);
    menu->restart();
    menu->playEffect(eString("show"), true, true);
    menu->update(20.0f);
    auto* panel = static_cast<eUIImage*>(menu->root(0)->child(0));
    ASSERT_NE(panel->getMaterial(), nullptr) << "the plate is drawn";
    eUINode* play = menu->root(0)->child(4);
    ASSERT_EQ(play->_name, eString("play"));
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
    drawer.setCursorPosition(ePoint2(SCREEN_W - 20.0f, SCREEN_H - 20.0f));
    drawer.setTooltipSource(&screen, tipped.get(), true);
    for (int i = 0; i < 20; ++i)
        drawer.onPostUpdate();
    ASSERT_TRUE(drawer.tooltipShown());
    EXPECT_EQ(drawer.tooltipQuadrant(), 3);
    Picture picture =
        draw([&] { drawer.tooltipAsset()->draw(context.get(), 0.0f, 0.0f, SCREEN_W, SCREEN_H, 1.0f); });
    EXPECT_TRUE(matchesReference("ui_tooltip_bottom_right", picture));
    drawer.end(nullptr, nullptr);
}

} // namespace
