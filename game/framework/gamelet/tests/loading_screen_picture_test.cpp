// The loading screen with its sample asset and pictures (the built media): the language's logo
// and caption, the level picture, the fade-in's length, "bootup" playing the animation backwards,
// the level picture dropped only once the hide effect has ended, and the drawn frame against its
// reference picture. theMPGame's split-screen drawing is compared with reference pictures too.
#include "data/lang.h"

#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/scene/core/observer.h"
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/tests/loading_screen_support.h"
#include "game/framework/multiplayer/mp_game.h"
#include "testing/media_folder.h"
#include "testing/render_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace {

class LoadingScreenAsset : public RenderFixture {
protected:
    static constexpr int W = 160;
    static constexpr int H = 112;

    void SetUp() override {
        if (!registerClassTable())
            GTEST_SKIP() << "needs the class table to itself: run it alone, as CTest does";
        startRenderer(W, H, false);
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        theLang.langID = "en";
    }
    void TearDown() override {
        paths = nullptr;
        theLang.langID = "en";
        stopRenderer();
    }

    std::unique_ptr<ScopedCommonPaths> paths;
};

TEST_F(LoadingScreenAsset, TheLanguageChoosesLogoAndCaption) {
    struct Case {
        const char* language;
        const char* logo;
        const char* caption;
    } cases[] = {
        {"en", "ui\\loading\\loc\\en\\logo.tga", "ui\\loading\\loc\\en\\loading_text.tga"},
        {"de", "ui\\loading\\loc\\en\\logo.tga", "ui\\loading\\loc\\de\\loading_text.tga"},
        {"pl", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        theLang.langID = c.language;
        eRef<eLoadingScreen> screen = new eLoadingScreen;
        auto nameOf = [](eBitmap* bitmap) {
            return bitmap ? std::string(bitmap->getName().c_str()) : "none";
        };
        EXPECT_EQ(nameOf(screen->logoBitmap()), c.logo ? c.logo : "none") << c.language;
        EXPECT_EQ(nameOf(screen->textBitmap()), c.caption ? c.caption : "none") << c.language;
        eUINode* root = screen->mainAsset()->root(0);
        EXPECT_EQ(static_cast<eUIImage*>(root->child(2))->getBitmap(), screen->logoBitmap()) << c.language;
        EXPECT_EQ(static_cast<eUIImage*>(root->child(3))->getBitmap(), screen->textBitmap()) << c.language;
    }
}

TEST_F(LoadingScreenAsset, ShowsTheLevelPictureAndFadesIn) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    EXPECT_EQ(theUIDrawer.getLoadingScreen(), static_cast<eIDrawLoadingScreen*>(screen.get()));
    // The sample's show effect blends for 30 frames.
    EXPECT_FLOAT_EQ(theUIDrawer.startLoadingScreen(), 32.0f);
    screen->beginLoading("levels\\test01");
    ASSERT_NE(screen->levelBitmap(), nullptr);
    EXPECT_STREQ(screen->levelBitmap()->getName().c_str(), "\\ui\\loading\\loadingLevel.bmp");
    eUINode* root = screen->mainAsset()->root(0);
    // The first load jumps the background in at once.
    EXPECT_FLOAT_EQ(root->getBlend(), 1.0f);
    EXPECT_FLOAT_EQ(root->child(3)->getBlend(), 0.25f) << "show_anim starts forwards";
    screen->endLoading();

    // A path outside "levels" keeps the picture; "bootup" plays the animation backwards.
    screen->beginLoading("menus\\bootup");
    EXPECT_FLOAT_EQ(root->child(3)->getBlend(), 1.0f);
    screen->endLoading();

    // Gone, it no longer answers for the drawer.
    screen = nullptr;
    EXPECT_EQ(theUIDrawer.getLoadingScreen(), nullptr);
    EXPECT_EQ(theUIDrawer.startLoadingScreen(), 0.0f);
}

TEST_F(LoadingScreenAsset, TheLevelPictureGoesOnlyOnceHidden) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    screen->beginLoading("levels\\test01");
    screen->endLoading();
    eUINode* root = screen->mainAsset()->root(0);
    theUIDrawer.endLoadingScreen();
    EXPECT_FALSE(screen->isFirstShow());
    screen->draw(*context);
    EXPECT_NE(screen->levelBitmap(), nullptr) << "the hide effect still plays";
    EXPECT_GT(root->getBlend(), 0.0f);
    screen->mainAsset()->update(100.0f);
    screen->draw(*context);
    EXPECT_EQ(screen->levelBitmap(), nullptr);
    EXPECT_EQ(root->getBlend(), 0.0f) << "the asset was restarted";
}

TEST_F(LoadingScreenAsset, DrawsItsFrame) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    screen->beginLoading("levels\\test01");
    screen->endLoading();
    screen->mainAsset()->update(1000.0f);
    beginFrame(1.0f, 1.0f, 1.0f);
    screen->drawFrame(context.get());
    EXPECT_TRUE(matchesReference("loading_screen", readPicture()));
}

// Half way through "show" the level's picture is half faded in and still dropping into place.
TEST_F(LoadingScreenAsset, DrawsItsFrameMidShow) {
    eRef<eLoadingScreen> screen = new eLoadingScreen;
    screen->beginLoading("levels\\test01");
    screen->mainAsset()->update(15.0f);
    eUINode* picture = screen->mainAsset()->root(0)->child(1);
    EXPECT_FLOAT_EQ(picture->getBlend(), 0.5f);
    EXPECT_NEAR(picture->getOffset().y, -40.0f + 40.0f * std::sin(3.14159265f / 4.0f), 1e-3f);
    beginFrame(1.0f, 1.0f, 1.0f);
    screen->drawFrame(context.get());
    EXPECT_TRUE(matchesReference("loading_screen_mid_show", readPicture()));
    screen->endLoading();
}

// Each player's overlay fills its view with the player's colour and a white square in the middle
// of the user interface's screen, so the picture shows where each view went and the height the
// interface had there.
class PlayerPanel : public eViewOverlay {
public:
    void draw(eDrawContext* drawContext) override {
        static const ePoint3 COLOURS[] = {
            {0.8f, 0.2f, 0.2f}, {0.2f, 0.7f, 0.2f}, {0.2f, 0.3f, 0.9f}, {0.8f, 0.7f, 0.1f}};
        drawContext->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
        drawContext->setMaterial(nullptr, 0);
        glDisable(GL_CULL_FACE);
        drawColoredRect(COLOURS[playerViews().currentViewIndex % 4], 1.0f, 8.0f, 8.0f,
                        uiScreenWidth() - 16.0f, uiScreenHeight() - 16.0f);
        drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, uiScreenWidth() / 2 - 32.0f,
                        uiScreenHeight() / 2 - 32.0f, 64.0f, 64.0f);
        drawContext->end2D();
    }
};

TEST_F(LoadingScreenAsset, SplitScreenViewsFillTheirCells) {
    installDXRenderer();
    for (int views : {2, 4}) {
        theMPGame.clearPlayers();
        theMPGame.resetToSinglePlayer();
        PlayerPanel panel;
        for (int i = 0; i < views; ++i) {
            theMPGame.addPlayer(nullptr, eRef<eObserver>(new eObserver(eString("observer"))));
            theMPGame.setOverlay(i, &panel);
        }
        beginFrame(0.0f, 0.0f, 0.0f);
        theMPGame.drawViews(nullptr, context.get());
        EXPECT_TRUE(matchesReference("draw_views_" + std::to_string(views), readPicture())) << views;
        theMPGame.clearPlayers();
    }
    theMPGame.resetToSinglePlayer();
    setRenderLink(nullptr);
}

} // namespace
