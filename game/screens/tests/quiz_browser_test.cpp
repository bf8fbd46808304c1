// The quiz browser and the quiz info panel: locks and texts by the finished quizzes, the
// browser's "/15", a stored 2.9 printed as 2, picking entries by their action's number (none
// without digits, a warning for an index with no quiz), and the info panel popping on every
// change of its float and closing after 100 units.
#include "game/screens/quiz_browser.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quizkit;

// The persistent float the fixture's quiz scores into; the browser prints it as the score of entry
// 0.
constexpr int SLOT = 210;

// "row" is root 0 and "padlock" root 1. The "lock" effect and lockBlend both count on that index.
std::string entryAsset() {
    return asset(area("row", image("i0") + image("i1") + image("i2") + text("score") + text("max")) +
                     hidden("padlock"),
                 blendOn("lock", 1, 1));
}

std::string browserAsset(int entries) {
    std::string items;
    for (int i = 0; i < entries; ++i)
        items += xref(("entry" + std::to_string(i)).c_str(), "ui\\quiz_entry.exui");
    return asset(area("titles", items), blendOn("show", 0, 1));
}

class QuizBrowser : public ::testing::Test {
protected:
    // The entry file must be in the media folder before the browser begins, since its asset embeds
    // it once per entry. The quiz has 7 questions but asks 5, and at 3 points each that gives the
    // "/15" checked below.
    QuizBrowser() {
        host.media.put("ui/quiz_entry.exui", entryAsset());
        clearPersistentFloats();
        theLang.tolerateMissingTags = true;
        consoleOf([] { makeQuiz(questions(7), 5, SLOT); });
        browser = host.begin(owner.get());
    }
    ~QuizBrowser() override { theLang.tolerateMissingTags = false; }

    // The browser's own events since the last clear, without the base's "endPlayEffect" and
    // "action".
    std::vector<std::string> picked() const {
        std::vector<std::string> events;
        for (const std::string& e : owner->received)
            if (e != "endPlayEffect" && e != "action")
                events.push_back(e);
        return events;
    }
    // Each entry embeds an asset of its own, so the padlock is reached through the entry's asset,
    // not the browser's. 1 means locked, 0 open.
    float lockBlend(int entry) {
        return static_cast<eUIXrefNode*>(browser->entry(entry))->asset()->root(1)->getBlend();
    }
    // Writing the float is not enough: the manager keeps its own copy, and getActiveQuiz makes it
    // read the new count.
    void finishQuizzes(int count) {
        theGame.setPersistentFloat(eQuizManager::ACTIVE_QUIZ_FLOAT, float(count));
        theQuizManager.getActiveQuiz();
    }

    ScreenHost<eUIQuizBrowser> host{browserAsset(3)};
    eRef<RecordingActor> owner = new RecordingActor;
    eUIQuizBrowser* browser = nullptr;
};

TEST_F(QuizBrowser, LocksWhatIsNotFinishedAndShowsScoresOfTheRest) {
    browser->show(true);
    browser->update(nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(lockBlend(i), 1.0f) << i;
        EXPECT_EQ(narrow(browser->scoreText(i)->getText()), "") << "no text of a locked entry is touched";
    }
    browser->processAction(eString("quiz0"));
    EXPECT_TRUE(picked().empty()) << "a locked entry picks nothing";

    // One finished quiz opens index 0 only, so entry 1 must keep its lock.
    finishQuizzes(1);
    // A fraction shows that the score is cut and not rounded: 2.9 must print as 2.
    theGame.setPersistentFloat(SLOT, 2.9f);
    browser->show(true);
    browser->update(nullptr);
    EXPECT_FLOAT_EQ(lockBlend(0), 0.0f);
    EXPECT_FLOAT_EQ(lockBlend(1), 1.0f);
    EXPECT_EQ(narrow(browser->scoreText(0)->getText()), "2");
    EXPECT_EQ(narrow(browser->maximumText(0)->getText()), "/15") << "3 a question, not the 10 points";
}

TEST_F(QuizBrowser, PicksByTheActionsNumber) {
    finishQuizzes(1);
    struct Case {
        const char* action;
        bool picked;
    };
    // With one quiz finished, "quiz0" is open, "quizzes" has no digits to read an index from, and
    // "quiz1" is still locked.
    const Case cases[] = {{"quiz0", true}, {"quizzes", false}, {"quiz1", false}};
    for (const Case& c : cases) {
        owner->received.clear();
        consoleOf([&] { browser->processAction(eString(c.action)); });
        // The whole list is compared, so a pick must send "playQuiz" exactly once and nothing
        // else.
        EXPECT_EQ(picked() == std::vector<std::string>{"playQuiz"}, c.picked) << c.action;
        EXPECT_EQ(browser->getActionID(), eString(c.action)) << "every action is forwarded";
    }
    // The two refused actions came after the pick of quiz 0 and must not have changed the chosen
    // quiz.
    EXPECT_EQ(browser->getQuizId(), 0);
}

TEST_F(QuizBrowser, AnOpenIndexWithoutAQuizWarnsAndPicksNothing) {
    // The manager holds one quiz; a save may say more are finished.
    finishQuizzes(5);
    owner->received.clear();
    // Index 3 is below the 5 finished quizzes, so the lock does not stop it; the manager's single
    // quiz has index 0, hence the warning.
    const std::string console = consoleOf([&] { browser->processAction(eString("quiz3")); });
    EXPECT_NE(console.find("\"quiz3\" names no quiz"), std::string::npos) << console;
    EXPECT_TRUE(picked().empty());
    EXPECT_EQ(browser->getQuizId(), 0);
}

TEST(QuizInfo, PopsOnEveryChangeAndClosesAfterAHundredUnits) {
    clearPersistentFloats();
    addTag("bpd_answers", "Answers");
    // Set before begin, so 4 is the value the panel starts from and only a later change pops it.
    theGame.setPersistentFloat(253, 4.0f);
    ScreenHost<eUIQuizInfo> host{asset(text("desc"), blendOn("show", 0, 2))};
    eUIQuizInfo* info = host.begin();
    auto desc = [&] { return narrow(static_cast<eUITextArea*>(info->getNode("desc"))->getText()); };
    auto shown = [&] { return info->getNode("desc")->getBlend(); };
    info->update(nullptr);
    EXPECT_EQ(desc(), "") << "the value at begin does not pop";

    theGame.setPersistentFloat(253, 5.0f);
    info->update(nullptr);
    // The leading space keeps a text such as "15/30" from matching.
    EXPECT_NE(desc().find(" 5/30"), std::string::npos) << desc();
    // With the update that popped it, 101 updates have run and the panel must still be fully
    // shown. The 4 after that leave room for the closing fade, which takes 2 frames.
    for (int i = 0; i < 100; ++i)
        info->update(nullptr);
    EXPECT_FLOAT_EQ(shown(), 1.0f) << "still up at 100 units";
    for (int i = 0; i < 4; ++i)
        info->update(nullptr);
    EXPECT_FLOAT_EQ(shown(), 0.0f) << "closed after 100 units";

    // A drop pops it as well.
    theGame.setPersistentFloat(253, 0.0f);
    // The fade lasts 2 frames, so 3 updates are enough to notice the drop from 5 to 0 and show the
    // panel fully again.
    for (int i = 0; i < 3; ++i)
        info->update(nullptr);
    EXPECT_NE(desc().find(" 0/30"), std::string::npos) << desc();
    EXPECT_FLOAT_EQ(shown(), 1.0f);
}

} // namespace
