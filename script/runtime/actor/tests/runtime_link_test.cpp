/*
 * Checks the answers the runtime gets from its link, first with the base alone and then with an
 * installed link that overrides one method.
 */
#include "script/runtime/actor/runtime_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Until the game installs its link the runtime runs as a single-player game with nothing above.
TEST(RuntimeLink, TheBaseAnswersAsASinglePlayerGameWithNothingAbove) {
    // Null puts the base link back, so the test does not depend on what was installed before.
    setRuntimeLink(nullptr);
    eRuntimeLink& link = runtimeLink();
    EXPECT_TRUE(link.runsFullUpdate(nullptr));
    EXPECT_TRUE(link.isLogOn());
    EXPECT_FALSE(link.isDebugKeyToggled('c'));
    // The base drops stored values: 2.5 goes in and 0 comes out.
    link.setPersistentFloat(3, 2.5f);
    EXPECT_EQ(link.getPersistentFloat(3), 0.0f);
    link.setCommittedFloat(1, 4.0f);
    EXPECT_EQ(link.getCommittedFloat(1), 0.0f);
    EXPECT_EQ(link.obtainScript("scripts/Horse.def"), nullptr);
    EXPECT_EQ(link.currentHero(), nullptr);
    EXPECT_EQ(link.translateTag("MENU_OK"), eWString(eString("tag <MENU_OK>")));
}

TEST(RuntimeLink, AnInstalledLinkAnswersWhatItOverridesAndTheBaseTheRest) {
    struct Quiet final : eRuntimeLink {
        bool isLogOn() override { return false; }
    } quiet;
    setRuntimeLink(&quiet);
    EXPECT_FALSE(runtimeLink().isLogOn());
    EXPECT_TRUE(runtimeLink().runsFullUpdate(nullptr));
    // The link is a local object, so it must be taken out before the test returns.
    setRuntimeLink(nullptr);
    EXPECT_TRUE(runtimeLink().isLogOn());
}

} // namespace
