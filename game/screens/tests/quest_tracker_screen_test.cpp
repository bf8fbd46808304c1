// The quest panel over theQuestTracker: filled and popped when a quest activates, hidden after 100
// units, counters popping it by their required count, the "no quest" texts on the button, the
// move-down effect both ways, counters by hub level, and the listener withdrawn when the screen
// ends or goes.
#include "game/rules/quest_tracker.h"
#include "game/screens/quest_tracker_screen.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quizkit;

// The persistent float that the quest's task counts with; the tests write it to move the counter.
constexpr int COUNTER = 240;

// Effects address root nodes by index, so the order here matters. Five pairs of check and task
// take 0 to 9, "title" is 10, the six pictures are 11 to 16, "panel" is 17 and "moved" is 18. A
// node put in before those two shifts the indices given to blendOn.
std::string trackerAsset() {
    std::string roots;
    for (int i = 0; i < 5; ++i)
        roots += image(("check" + std::to_string(i)).c_str()) + text(("task" + std::to_string(i)).c_str());
    roots += text("title");
    for (const char* name : {"tracker", "lt", "lb", "l", "c", "tasks"})
        roots += image(name);
    roots += hidden("panel") + hidden("moved");
    // The panel's "show" fades "panel" (index 17) in over 2 frames.
    return asset(roots, blendOn("show", 17, 2) + blendOn("move_down", 18, 1));
}

// Destroys the global tracker and builds a new one at the same address, so references to it stay
// usable while its quests, move flag and listener are gone.
void renewTracker() {
    theQuestTracker.~eQuestTracker();
    new (&theQuestTracker) eQuestTracker();
}

class QuestPanel : public ::testing::Test {
protected:
    // The host is a member and already exists when this body runs. The tracker must be renewed
    // before the screen begins, because begin registers the screen as its listener and a later
    // renewal would lose that.
    QuestPanel() {
        renewTracker();
        clearPersistentFloats();
        addTag("bpt_no_quest", "No quest");
        addTag("bpd_no_quest", "Nothing to do");
        panel = host.begin();
    }
    ~QuestPanel() override { renewTracker(); }

    // A quest with a counted task of that requirement, activated.
    void activate(int required) {
        theQuestTracker.setTitle(1, eWString("Training"));
        theQuestTracker.setDesc(1, eWString("Jumps"));
        theQuestTracker.addTask(1, 0, COUNTER, required);
        // Activated last, since the panel takes its title and task from the quest at that moment.
        theQuestTracker.activateQuest(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            panel->update(nullptr);
    }
    // "show" fades the panel from 0 to 1 over 2 frames, so the tests run 3 frames before they
    // expect it up.
    bool up() { return panel->getNode("panel")->getBlend() > 0.5f; }
    std::string task(int row) { return narrow(panel->row(row).task->getText()); }

    ScreenHost<eUIQuestTracker> host{trackerAsset()};
    eUIQuestTracker* panel = nullptr;
};

TEST_F(QuestPanel, AnActivatedQuestPopsUpAndHidesAfterAHundredUnits) {
    activate(10);
    frames(3);
    EXPECT_TRUE(up());
    EXPECT_EQ(narrow(panel->titleNode()->getText()), "Training");
    EXPECT_EQ(task(0), "Jumps ( 0/10 )");
    EXPECT_FALSE(panel->row(0).free);
    EXPECT_TRUE(panel->row(1).free);
    // With the 3 frames before, 103 updates have run: enough for the 100 units and for the fade to
    // fall below the half that up() tests.
    frames(100);
    EXPECT_FALSE(up());
    EXPECT_FALSE(panel->isShown());
}

TEST_F(QuestPanel, CountersPopThePanelByTheirRequiredCount) {
    struct Case {
        int required;
        int counter;
        bool pops;
    };
    // Up to 15 every change pops; above, only growth by more than a fifth.
    const Case cases[] = {{10, 1, true}, {10, 2, true}, {100, 20, false}, {100, 21, true}, {100, 41, false}};
    activate(cases[0].required);
    int required = cases[0].required;
    // The cases build on each other, and growth counts from the last pop. With 100 required, 20 is
    // exactly a fifth and stays quiet; 21 is more than a fifth above 0 and pops; 41 is only 20
    // above 21 and stays quiet again.
    for (const Case& c : cases) {
        // A new requirement needs a fresh quest. The counter goes back to 0 before activation, and
        // the screen is begun again because the renewed tracker has no listener.
        if (c.required != required) {
            renewTracker();
            theGame.setPersistentFloat(COUNTER, 0.0f);
            host.screen.end(nullptr, nullptr);
            panel = host.begin();
            activate(c.required);
            required = c.required;
        }
        // Lets the previous pop run out; otherwise up() could still be true from the case before.
        frames(110);
        ASSERT_FALSE(up());
        theGame.setPersistentFloat(COUNTER, float(c.counter));
        frames(3);
        EXPECT_EQ(up(), c.pops) << c.required << " at " << c.counter;
        // The row shows the new count even when the change did not pop the panel.
        EXPECT_EQ(task(0), "Jumps ( " + std::to_string(c.counter) + "/" + std::to_string(c.required) + " )");
    }
}

TEST_F(QuestPanel, TheButtonWithoutAQuestShowsTheNoQuestTexts) {
    frames(2);
    panel->processAction(eString("btnSelected"));
    frames(3);
    EXPECT_TRUE(up());
    EXPECT_EQ(narrow(panel->titleNode()->getText()), "No quest");
    EXPECT_EQ(task(0), "Nothing to do");
    EXPECT_EQ(panel->getActionID(), eString("btnSelected"));
}

TEST_F(QuestPanel, MoveDownFollowsTheFlagBothWays) {
    auto moved = [&] { return panel->getNode("moved")->getBlend(); };
    theQuestTracker.setMoveTrackerDown(true);
    frames(3);
    EXPECT_FLOAT_EQ(moved(), 1.0f);
    // The asset has no effect for moving up, so the way back to 0 must come from "move_down" as
    // well.
    theQuestTracker.setMoveTrackerDown(false);
    frames(3);
    EXPECT_FLOAT_EQ(moved(), 0.0f);
}

TEST_F(QuestPanel, AHubQuestShowsNoCounterAwayFromTheHub) {
    activate(10);
    theQuestTracker.setIsHubQuest(1, true);
    // The pointer is to the tracker's own quest, so the second change of the flag is seen through
    // it without fetching the quest again.
    const eQuest* quest = theQuestTracker.getActiveQuest();
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(narrow(eUIQuestTracker::taskLine(*quest, 0)), "Jumps");
    theQuestTracker.setIsHubQuest(1, false);
    EXPECT_EQ(narrow(eUIQuestTracker::taskLine(*quest, 0)), "Jumps ( 0/10 )");
}

TEST_F(QuestPanel, TheTrackerForgetsTheScreenWhenItEndsOrGoes) {
    EXPECT_EQ(theQuestTracker.listener(), static_cast<eQuestTracker::IQuestTracker*>(panel));
    host.screen.end(nullptr, nullptr);
    EXPECT_EQ(theQuestTracker.listener(), nullptr);
    // Activates with no listener set, which must not reach the ended screen.
    theQuestTracker.activateQuest(1);

    {
        // Made outside the host so that it can go at the end of this block. Its own end is never
        // called here, so the listener must be withdrawn by the time theUIDrawer has ended and
        // this reference is dropped.
        eRef<eUIQuestTracker> second(new eUIQuestTracker);
        second->_rootAssetFilename = host.screen._rootAssetFilename;
        second->begin(nullptr, nullptr);
        EXPECT_EQ(theQuestTracker.listener(), static_cast<eQuestTracker::IQuestTracker*>(second.get()));
        theUIDrawer.end(nullptr, nullptr);
    }
    EXPECT_EQ(theQuestTracker.listener(), nullptr) << "a screen that went is not called";
    activate(10);
}

} // namespace
