// The contest choice drawn headless on the third contest of a single-player game whose first
// contests are done and whose third dressage is won: every entry open, a gold medal beside the
// dressage and none beside the others, over the third map (QUILL_UPDATE_REFERENCES=1 rewrites
// the reviewed picture).
#include "data/lang.h"

#include "game/screens/contest_choice.h"
#include "game/screens/tests/championship_levels.h"
#include "game/screens/tests/hud_screen_support.h"
#include "ui/tests/ui_picture_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace championship;

class ContestChoicePicture : public UIPictureFixture {
protected:
    static void SetUpTestSuite() {
        registerScreenTestClasses();
        UIPictureFixture::SetUpTestSuite();
    }
    void SetUp() override {
        UIPictureFixture::SetUp();
        useLevels();
        theLang.clearTags();
        const char* const tags[][2] = {{"wagon_contest_type_jumping", "Jumping"},
                                       {"wagon_contest_type_dressage", "Dressage"},
                                       {"wagon_contest_type_crosscountry", "Cross-country"},
                                       {"eventName_2", "Harvest cup"}};
        for (const auto& tag : tags)
            theLang.addTag(tag[0], eWString(tag[1]), 0);
    }
    void TearDown() override {
        theUIDrawer.end(nullptr, nullptr);
        theLang.clearTags();
        reset();
        UIPictureFixture::TearDown();
    }
};

TEST_F(ContestChoicePicture, TheThirdContestWithItsDressageDone) {
    win(FIRST_GROUP);
    win(SECOND_GROUP);
    win({"gp_J2", "gp_D2", "c2"});
    ride("gp_D3", 50.0f);
    ride("d3", 50.0f);
    eContestChoice choice;
    OutputCapture out(1);
    OutputCapture err(2);
    choice.begin(nullptr, nullptr);
    choice.restart();
    choice.playEffect(eString("show"), 0, true);
    for (int step = 0; step < 2; ++step) {
        choice.processAction(eString("right"));
        for (int i = 0; i < 20; ++i)
            choice.updateFrames(1.0f);
    }
    const std::string console = out.finish() + err.finish();
    ASSERT_EQ(choice.contestIndex(), 2);
    for (int d = 0; d < 3; ++d)
        ASSERT_TRUE(choice.isDisciplineOpen(d)) << d << console;
    const Picture picture = draw([&] { choice.draw(context.get()); });
    choice.end(nullptr, nullptr);
    EXPECT_TRUE(matchesReference("contest_choice_third_dressage_done", picture));
}

} // namespace
