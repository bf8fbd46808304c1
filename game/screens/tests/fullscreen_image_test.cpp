// The full-screen picture (black background alone or with a centred picture twice as wide as
// high, the fade in and out) and the info panel (one text in three places, shift and bottom).
#include "game/screens/fullscreen_image.h"
#include "game/screens/info.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives two screens directly as stack objects: each is begun on the fixture's owner, restarted,
// moved on by hand with updateFrames, and ended before it goes out of scope. Visibility is read
// from blend values, either a node's own or one combined with its parents. The event log of the
// fixture shows that neither screen passes an action on to the script.
class FullscreenScreens : public ScreenTest {};

TEST_F(FullscreenScreens, BlackBackgroundAloneOrWithACentredPicture) {
    const struct {
        const char* image;
        int children;
    } cases[] = {{"", 1}, {"ui\\hud\\medals\\gold.tga", 2}};
    // A new screen is built for each case, so no blend or effect carries over. An empty image name
    // leaves the background as the only child.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        eUIFullscreenImage screen;
        screen.imageName = eString(c.image);
        screen.blackBackgroundAlpha = 0.6f;
        screen.alpha = 0.8f;
        screen.begin(owner.get(), nullptr);
        screen.restart();
        ASSERT_EQ(screen.area()->childCount(), c.children);
        EXPECT_EQ(screen.area()->child(0), screen.background());
        EXPECT_FLOAT_EQ(screen.background()->_blend, 0.6f);
        EXPECT_FLOAT_EQ(screen.area()->getBlend(), 0.0f) << "invisible after restart";
        if (screen.picture()) {
            const float w = uiScreenWidth();
            const float h = uiScreenHeight();
            const ePoint2 picture = screen.picture()->getBaseLeftTop();
            const ePoint2 area = screen.area()->getBaseLeftTop();
            // The picture is 2h wide and centred, so its left edge lies at w/2 - h from the
            // area's; on a screen narrower than 2h that is negative and the sides are cut off.
            EXPECT_NEAR(picture.x - area.x, w / 2.0f - h, 1e-3f);
            EXPECT_NEAR(picture.y - area.y, 0.0f, 1e-3f);
            EXPECT_NEAR(screen.picture()->getMaxSpace().x, 2.0f * h, 1e-3f);
            EXPECT_FLOAT_EQ(screen.picture()->_blend, 0.8f);
        }

        // Ten units of time, split unevenly as 9 and 1, complete the fade in.
        screen.playEffect(eString("show"), 0, true);
        screen.updateFrames(9.0f);
        screen.updateFrames(1.0f);
        EXPECT_FLOAT_EQ(screen.area()->getBlend(), 1.0f);
        // The same effect played with 1 as its second argument runs back from visible to
        // invisible, again within ten units.
        screen.playEffect(eString("show"), 1, false);
        for (int i = 0; i < 10; ++i)
            screen.updateFrames(1.0f);
        EXPECT_FLOAT_EQ(screen.area()->getBlend(), 0.0f);
        for (const std::string& e : events())
            EXPECT_NE(e, "action") << "every action is dropped";
        screen.end(nullptr, nullptr);
    }
}

TEST_F(FullscreenScreens, InfoShowsOneTextInThreePlaces) {
    eUIInfo info;
    info.begin(owner.get(), nullptr);
    info.restart();
    info.setInfo(eWString(u"Hello"));
    for (eUITextArea* text : {info.firstText(), info.secondText(), info.lowerText()})
        EXPECT_EQ(std::string(text->getText().toNarrow().c_str()), "Hello");

    // After restart the second text shows.
    auto shown = [&] {
        // Gives one character per text, so "-2-" means that only the second is visible. The global
        // blend is used because the side change need not show in a text's own _blend.
        return std::string() + (info.firstText()->getGlobalBlend() > 0.5f ? "1" : "-") +
               (info.secondText()->getGlobalBlend() > 0.5f ? "2" : "-") +
               (info.lowerText()->getGlobalBlend() > 0.5f ? "L" : "-");
    };
    EXPECT_EQ(shown(), "-2-");
    info.setOnLeft(true);
    // Changing sides is animated, so the result is read only after twelve units have passed.
    for (int i = 0; i < 12; ++i)
        info.updateFrames(1.0f);
    EXPECT_EQ(shown(), "1--");
    info.setOnLeft(false);
    for (int i = 0; i < 12; ++i)
        info.updateFrames(1.0f);
    EXPECT_EQ(shown(), "-2-");

    // Unlike the side change, this takes effect at once: the blends are checked without a single
    // updateFrames.
    info.setOnBottom(true);
    EXPECT_EQ(info.firstText()->_blend, 0.0f);
    EXPECT_EQ(info.secondText()->_blend, 0.0f);
    EXPECT_EQ(info.lowerText()->_blend, 1.0f);
    info.setOnBottom(false);
    EXPECT_EQ(info.lowerText()->_blend, 0.0f);

    // Drops what the earlier calls logged, since the next check wants the log to be empty.
    events();
    info.processAction(eString("accept"));
    EXPECT_TRUE(events().empty()) << "no \"action\" event";
    info.end(nullptr, nullptr);
}

} // namespace
