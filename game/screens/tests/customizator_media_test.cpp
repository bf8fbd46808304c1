// The customisation media list: its 18 preview bitmaps at the platform's size, the role colours,
// a reload that starts afresh, an unload that leaves a screen's renderer alive, and its load and
// unload as a step of the game application's static resources.
#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/render/render_to_bitmap.h"
#include "game/framework/gamelet/static_resources.h"
#include "game/screens/customizator_media.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CustomizatorMedia : public RenderFixture {
protected:
    // The media list and the settings are globals shared by the tests. The list is unloaded before
    // the base class takes down the render setup, and the platform flag goes back to PC for the
    // next test.
    void TearDown() override {
        theUICustomizatorMedia.unload();
        theGlobalSettings.wii = false;
        RenderFixture::TearDown();
    }
};

TEST_F(CustomizatorMedia, RoleColoursByCell) {
    EXPECT_EQ(theUICustomizatorMedia.getRoleColour(161), eRoleColour{}) << "nothing before the load";
    theUICustomizatorMedia.load();
    // Cells 161 to 167 have the seven colours. The neighbours 160 and 168, the distant 247 and the
    // negative -1 check that other cells give black.
    struct Case {
        int cell;
        eRoleColour colour;
    } cases[] = {
        {161, {1.0f, 0.0f, 0.0f}}, {162, {1.0f, 0.5f, 0.0f}}, {163, {1.0f, 0.0f, 1.0f}},
        {164, {0.0f, 0.0f, 1.0f}}, {165, {0.0f, 1.0f, 0.0f}}, {166, {0.5f, 0.0f, 1.0f}},
        {167, {1.0f, 1.0f, 0.0f}}, {247, {0.0f, 0.0f, 0.0f}}, {160, {0.0f, 0.0f, 0.0f}},
        {168, {0.0f, 0.0f, 0.0f}}, {-1, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        eRoleColour colour = theUICustomizatorMedia.getRoleColour(c.cell);
        EXPECT_EQ(colour, c.colour) << "cell " << c.cell << ": " << colour.r << " " << colour.g << " "
                                    << colour.b;
    }
}

TEST_F(CustomizatorMedia, EighteenPreviewsAtThePlatformsSize) {
    EXPECT_FALSE(theUICustomizatorMedia.getRenderer());
    for (bool wii : {false, true}) {
        SCOPED_TRACE(wii ? "-wii" : "PC");
        // The flag must be set before load(), because the size of the previews is settled there:
        // 256 for PC and 128 with the flag on.
        theGlobalSettings.wii = wii;
        theUICustomizatorMedia.load();
        eRef<eRenderToBitmapHelper> renderer = theUICustomizatorMedia.getRenderer();
        ASSERT_TRUE(renderer);
        auto* device = static_cast<eDXRenderToBitmapHelper*>(renderer.get());
        EXPECT_EQ(device->targetCount(), 18);
        int size = wii ? 128 : 256;
        // The first and the last of the 18 previews.
        for (int i : {0, 17}) {
            eBitmap* preview = renderer->getBitmap(i);
            EXPECT_EQ(preview->getWidth(), size);
            EXPECT_EQ(preview->getHeight(), size);
            EXPECT_EQ(preview->getName(), eString::format("RenderToBitmapHelper: #%i", i));
        }
        ASSERT_NE(device->getTarget(), nullptr);
        EXPECT_EQ(device->getTarget()->getWidth(), size);
        theUICustomizatorMedia.unload();
    }
}

TEST_F(CustomizatorMedia, AReloadStartsAfreshAndAnUnloadLeavesAScreensRendererAlive) {
    theUICustomizatorMedia.load();
    eRef<eRenderToBitmapHelper> first = theUICustomizatorMedia.getRenderer();
    theUICustomizatorMedia.load();
    eRef<eRenderToBitmapHelper> second = theUICustomizatorMedia.getRenderer();
    // Both references are still held here, so the first renderer cannot have been freed and its
    // address used again; different pointers do mean a new renderer.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->refCount(), 1) << "the list let the first renderer go";
    // Still 18 targets and 7 roles after two loads: the second load replaces the contents instead
    // of adding to them.
    EXPECT_EQ(static_cast<eDXRenderToBitmapHelper*>(second.get())->targetCount(), 18);
    EXPECT_EQ(theUICustomizatorMedia.roleCount(), 7);

    theUICustomizatorMedia.unload();
    EXPECT_FALSE(theUICustomizatorMedia.getRenderer());
    EXPECT_EQ(theUICustomizatorMedia.roleCount(), 0);
    EXPECT_EQ(theUICustomizatorMedia.getRoleColour(166), eRoleColour{});
    // After the unload this reference alone keeps the renderer alive, and its bitmaps can still be
    // used.
    ASSERT_EQ(second->refCount(), 1) << "the screen's own reference";
    EXPECT_EQ(second->getBitmap(3)->getWidth(), 256);
}

// The order of the steps, as the game application runs them.
std::vector<std::string> theSteps;

TEST_F(CustomizatorMedia, LoadsAndUnloadsAsAStaticResourceStep) {
    // The list of steps is shared by the whole process, so it is emptied before the test and again
    // at its end, where no step of this test may stay behind.
    removeAllStaticResourceSteps();
    theSteps.clear();
    // The lambdas capture nothing; they can write to theSteps because it lives at namespace scope.
    const eStaticResourceStep first{"first", [] { theSteps.push_back("load first"); },
                                    [] { theSteps.push_back("free first"); }};
    addStaticResourceStep(first);
    installCustomizatorMedia();
    // Adding the same step again neither repeats it nor moves it: "first" still loads before
    // "last". The media step between them writes nothing to theSteps and is checked through its
    // renderer and roles.
    addStaticResourceStep(first);
    addStaticResourceStep(
        {"last", [] { theSteps.push_back("load last"); }, [] { theSteps.push_back("free last"); }});

    loadStaticResourceSteps();
    EXPECT_EQ(theSteps, (std::vector<std::string>{"load first", "load last"}))
        << "a step added again runs once";
    EXPECT_TRUE(theUICustomizatorMedia.getRenderer());
    EXPECT_EQ(theUICustomizatorMedia.roleCount(), 7);
    theSteps.clear();
    unloadStaticResourceSteps();
    // Unloading runs the steps in the reverse order of loading.
    EXPECT_EQ(theSteps, (std::vector<std::string>{"free last", "free first"}));
    EXPECT_FALSE(theUICustomizatorMedia.getRenderer());
    removeAllStaticResourceSteps();
}

} // namespace
