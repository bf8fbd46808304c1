// The sample result board drawn headless after its "show": once with a round's results (time,
// place, grade; skill increase, unlock, note) and once with the other right-pane kinds (a heading,
// a number, a label), so that every kind of entry is seen on a reviewed
// picture (QUILL_UPDATE_REFERENCES=1 rewrites them).
#include "data/lang.h"

#include "game/screens/scoreboard.h"
#include "game/screens/tests/hud_screen_support.h"
#include "ui/tests/ui_picture_fixture.h"

#include <gtest/gtest.h>

namespace {

ePoint3 roleColour(int role) {
    return role == 167 ? ePoint3(0.2f, 0.6f, 1.0f) : ePoint3(1.0f, 1.0f, 1.0f);
}

class ScoreboardPicture : public UIPictureFixture {
protected:
    static void SetUpTestSuite() {
        registerScreenTestClasses();
        UIPictureFixture::SetUpTestSuite();
    }
    void SetUp() override {
        UIPictureFixture::SetUp();
        theLang.clearTags();
        const char* const tags[][2] = {
            {"place1", "st"}, {"unlocked", "unlocked"}, {"skill_increased_3", "Jumping increased"}};
        for (const auto& tag : tags)
            theLang.addTag(tag[0], eWString(tag[1]), 0);
        setRoleColourLink(&roleColour);
        board._rootAssetFilename = "ui\\test\\scoreboard.exui";
        board.begin(nullptr, nullptr);
        board.restart();
    }
    void TearDown() override {
        board.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        setRoleColourLink(nullptr);
        theLang.clearTags();
        UIPictureFixture::TearDown();
    }
    Picture shown() {
        board.show(true);
        for (int i = 0; i < 12; ++i)
            board.update(nullptr);
        return draw([&] { board.draw(context.get()); });
    }

    eUIScoreboard board;
};

TEST_F(ScoreboardPicture, ARoundsResults) {
    board.setTitle(eWString("Jumping contest"));
    board.addScore(eWString("Time"), eUIScoreboard::TIME, 1245.0f);
    board.addScore(eWString("Place"), eUIScoreboard::PLACE, 1.0f);
    board.addScore(eWString(), eUIScoreboard::GRADE, 80.0f);
    board.addScore(eWString(), eUIScoreboard::SKILL_INCREASE, 10.0f);
    board.addScore(eWString("The cross-country course"), eUIScoreboard::UNLOCKED, 0.0f);
    board.addScore(eWString("Two clean jumps"), eUIScoreboard::NOTE, 0.0f);
    board.setBitmap(eString("ui\\backpack\\jumping.tga"));
    EXPECT_TRUE(matchesReference("scoreboard_results", shown()));
}

TEST_F(ScoreboardPicture, AHeadingANumberAndALabel) {
    board.setTitle(eWString("Training"));
    board.addScore(eWString("First round"), eUIScoreboard::HEADING, 0.0f);
    board.addScore(eWString("Jumps"), eUIScoreboard::NUMBER, 3.0f);
    board.addScore(eWString("Well ridden"), eUIScoreboard::LABEL, 0.0f);
    EXPECT_TRUE(matchesReference("scoreboard_labels", shown()));
}

} // namespace
