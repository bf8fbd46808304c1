// The screen message's growth and fades at the frame units of its timing, its display flag, the
// image fades and the image list that exists only on the Wii.
#include "data/global_settings.h"

#include "game/screens/screen_message.h"

#include <gtest/gtest.h>

namespace {

// Drives a screen message by hand, one frame unit at a time, and checks its alpha, scale and
// display flag against values worked out from its timing. Showing a text starts its clock, and
// advance moves the text and the image fade along. The image list is tested separately through
// begin and end, because the global platform setting decides whether it is made.
eWString wide(const char* text) {
    eWString result;
    for (const char* c = text; *c; ++c)
        result += char16_t(*c);
    return result;
}

TEST(ScreenMessage, TextGrowsFadesInAndFadesOutOverItsTime) {
    // timeOnScreen 50: in over 6 units, full until two thirds are left, then linearly out.
    const struct {
        // Whole units, so the loop below takes exactly this many steps. After 20 of 50 units, 0.6
        // of the time is left, and 0.6 / (2/3) = 0.9.
        float after;
        float alpha;
        // Starts at 0.5 and grows by 0.02 a unit: 0.7 after 10, 1.48 after 49.
        float scale;
    } cases[] = {
        {3.0f, 0.5f, 0.56f}, {6.0f, 1.0f, 0.62f},  {10.0f, 1.0f, 0.7f},   {20.0f, 0.9f, 0.9f},
        {30.0f, 0.6f, 1.1f}, {45.0f, 0.15f, 1.4f}, {49.0f, 0.03f, 1.48f},
    };
    for (const auto& c : cases) {
        eScreenMessage message;
        message.showText(wide("Hop!"));
        for (float t = 0.0f; t < c.after; t += 1.0f)
            message.advance(1.0f, 1.0f);
        EXPECT_NEAR(message.textAlpha(), c.alpha, 1e-5f) << "after " << c.after;
        EXPECT_NEAR(message.textScale(), c.scale, 1e-5f) << "after " << c.after;
        EXPECT_TRUE(message.isAnyMessageDipslayed());
    }
}

TEST(ScreenMessage, DisplayEndsInTheFrameTheTimeRunsOutAndANewTextRestartsIt) {
    eScreenMessage message;
    message._timeOnScreen = 3.0f;
    EXPECT_FALSE(message.isAnyMessageDipslayed());
    message.showText(wide("one"));
    message.advance(1.0f, 1.0f);
    message.advance(1.0f, 1.0f);
    EXPECT_TRUE(message.isAnyMessageDipslayed());
    message.showText(wide("two"));
    EXPECT_EQ(message.text(), wide("two"));
    // Five units have passed since "one" appeared later on, but only those after "two" count: 2 of
    // 3 here, and the next one ends it.
    message.advance(2.0f, 1.0f);
    EXPECT_TRUE(message.isAnyMessageDipslayed()) << "the new text has its whole time";
    message.advance(1.0f, 1.0f);
    EXPECT_FALSE(message.isAnyMessageDipslayed());
    message.advance(1.0f, 1.0f);
    EXPECT_FALSE(message.isAnyMessageDipslayed());
    message.showText(wide("three"));
    message.restart();
    EXPECT_FALSE(message.isAnyMessageDipslayed());
}

TEST(ScreenMessage, TheImageFadesInAndOutAndHidesAtZero) {
    eScreenMessage message;
    message.showIFL();
    // Fading in adds 0.1 a unit, fading out takes 0.2: 0.5 falls to 0.1 in two frames, and the
    // third stops at 0 instead of going negative.
    for (int i = 0; i < 5; ++i)
        message.advance(1.0f, 1.0f);
    EXPECT_NEAR(message.imageAlpha(), 0.5f, 1e-5f);
    message.hideIFL();
    message.advance(1.0f, 1.0f);
    message.advance(1.0f, 1.0f);
    EXPECT_NEAR(message.imageAlpha(), 0.1f, 1e-5f);
    EXPECT_TRUE(message.isImageShown());
    message.advance(1.0f, 1.0f); // reaches zero half-way through this frame
    EXPECT_EQ(message.imageAlpha(), 0.0f);
    EXPECT_FALSE(message.isImageShown());

    message.showIFL();
    for (int i = 0; i < 15; ++i)
        message.advance(1.0f, 1.0f);
    EXPECT_EQ(message.imageAlpha(), 1.0f) << "held at 1";
}

TEST(ScreenMessage, TheImageListExistsOnlyOnTheWii) {
    for (bool wii : {false, true}) {
        theGlobalSettings.wii = wii;
        eScreenMessage message;
        // Enabled in both rounds, so only the platform flag makes the difference.
        message._iflEnable = true;
        message.begin(nullptr, nullptr);
        EXPECT_EQ(message.imageList() != nullptr, wii) << "wii " << wii;
        message.end(nullptr, nullptr);
        EXPECT_EQ(message.imageList(), nullptr);
    }
    // The setting is global, so later tests need it put back.
    theGlobalSettings.wii = false;
}

} // namespace
