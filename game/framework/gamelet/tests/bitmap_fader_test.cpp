// The full-screen fader: how much of the colour covers the picture over a run, and a run that
// ends by itself (without a display) taking its colour along when asked.
#include "game/framework/gamelet/bitmap_fader.h"

#include <gtest/gtest.h>

TEST(BitmapFader, TheColourCoversAtTheEndsAndNotWhileHolding) {
    struct Case {
        float t;
        float cover;
    } cases[] = {
        {0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}, {2.0f, 0.0f},
        {2.6f, 0.0f}, {2.85f, 0.5f}, {3.1f, 1.0f}, {9.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fadeCover(c.t, 0.5f, 2.1f, 0.5f), c.cover, 1e-5f) << c.t;
    EXPECT_EQ(fadeCover(1.0f, 0.5f, 0.5f, 0.0f), 1.0f) << "no fade out ends at once";
    for (float f : {0.0f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(easeFade(f), f);
    EXPECT_LT(easeFade(0.25f), 0.25f);
    EXPECT_EQ(easeFade(2.0f), 1.0f);
}

TEST(BitmapFader, ARunEndsOnceFadedOutAndCanKeepItsColour) {
    eBitmapFader fader;
    fader.colorTo = ePoint3(0.2f, 0.4f, 0.6f);
    EXPECT_FALSE(fader.run(nullptr, 0.01f, 0.01f, 0.01f, 0.0f, true));
    EXPECT_EQ(fader.colorFrom.x, 0.0f);
    fader.keepColor = true;
    EXPECT_FALSE(fader.run(nullptr, 0.01f, 0.01f, 0.01f, 0.0f, true));
    EXPECT_FLOAT_EQ(fader.colorFrom.y, 0.4f);
    fader.reset();
    EXPECT_EQ(fader.colorTo.x, 1.0f);
    EXPECT_FALSE(fader.keepColor);
}
