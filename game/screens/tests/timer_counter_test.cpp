// The heads-up clock and counter on small assets: the time text, counting up and down through
// zero, setting the time while stopped, restart; the counter's text with and without a maximum,
// "plus"/"minus" once per change (also after being hidden), following a persistent float (and
// one outside the range), and the expert mode.
#include "game/framework/progress/level_list.h"
#include "game/screens/counter.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/timer.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace exui;

// The std::string copies the characters before the temporary from toNarrow() is destroyed at the
// end of the statement.
std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

// Times are in frames, 30 to the second and 1800 to the minute, and each part is cut off, not
// rounded. 1799 frames are 59 seconds and 29 frames, and 29 * 100 / 30 = 96.67 prints as 96.
TEST(TimeText, PrintsMinutesSecondsAndHundredthsAsComputed) {
    struct Case {
        float frames;
        const char* text;
    };
    // The last two rows pin down the edges. 100 minutes print as 10 followed by 0. For -45 frames
    // the seconds truncate to -1 and the rest to -50; C++ division keeps the sign, so -1 gives the
    // digits 0 and -1, and -50 gives -5 and 0.
    const Case cases[] = {
        {0.0f, "00:00.00"},
        {1815.0f, "01:00.50"},
        {5415.0f, "03:00.50"},
        {1245.0f, "00:41.50"},
        {1799.0f, "00:59.96"},
        // 100 minutes widen the minute field; a negative time prints its truncated parts.
        {180015.0f, "100:00.50"},
        {-45.0f, "00:0-1.-50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrow(formatUITime(c.frames)), c.text) << c.frames;
}

// "show" fades the whole "clock" area, and the "time" text lies inside it.
const std::string TIMER_ASSET = asset(area("clock", text("time")), blend("show", "$._nodes[0]", 5.0f));

class Timer : public ::testing::Test {
protected:
    std::string shown() const { return narrow(time->getText()); }
    // Green tells the two colours apart: the timer paints either 1,0,0 or 1,1,1, so red alone
    // would match both.
    bool red() const { return time->_fontColor.y == 0.0f && time->_fontColor.x == 1.0f; }

    // The order of these three members matters: they are initialised as declared, and each one
    // needs the one before it. The screen has begun before a test body runs.
    ScreenHost<eUITimer> host{TIMER_ASSET};
    eUITimer* timer = host.begin();
    eUITextArea* time = static_cast<eUITextArea*>(timer->getNode("time"));
};

// An update without an animation counts as one frame, so 45 updates make 1.5 seconds.
TEST_F(Timer, CountsUpWhileRunningAndKeepsItsTextWhenStopped) {
    EXPECT_EQ(shown(), "");
    timer->update(nullptr);
    EXPECT_EQ(shown(), "") << "a stopped timer writes nothing";
    timer->startTimer();
    for (int i = 0; i < 45; ++i)
        timer->update(nullptr);
    EXPECT_FLOAT_EQ(timer->getTime(), 45.0f);
    EXPECT_EQ(shown(), "00:01.50");
    EXPECT_FALSE(red());
    timer->stopTimer();
    // 5415 frames are 3 * 1800 + 15, that is 3 minutes and half a second.
    timer->setTime(5415.0f);
    EXPECT_EQ(shown(), "03:00.50") << "set while stopped shows at once";
    timer->update(nullptr);
    EXPECT_FLOAT_EQ(timer->getTime(), 5415.0f);
}

// The first step leaves 20 - 15 = 5 frames, and 5 * 100 / 30 is cut to 16 hundredths. The second
// would reach -10, so the time is held at 0 and the text turns red.
TEST_F(Timer, ACountdownStopsAtZeroInRedUntilSetAgain) {
    timer->setCountdown(true);
    timer->setTime(20.0f);
    timer->startTimer();
    timer->advance(15.0f);
    EXPECT_EQ(shown(), "00:00.16");
    EXPECT_FALSE(red());
    timer->advance(15.0f);
    EXPECT_EQ(timer->getTime(), 0.0f);
    EXPECT_EQ(shown(), "00:00.00");
    EXPECT_TRUE(red());
    // The timer still runs at zero: each step goes below it again, is held again and paints red
    // again.
    timer->advance(1.0f);
    EXPECT_TRUE(red()) << "stays red while it runs at zero";
    // setTime() only rewrites the text. The next advance() finds 59 frames left and paints it
    // white.
    timer->setTime(60.0f);
    EXPECT_TRUE(red()) << "setting the time keeps the colour";
    timer->advance(1.0f);
    EXPECT_FALSE(red());
}

// The direction is not set again after restart(), so 30 - 3 = 27 shows that it still counts down.
TEST_F(Timer, RestartStopsAndEmptiesButKeepsTheDirection) {
    timer->setCountdown(true);
    timer->setTime(100.0f);
    timer->startTimer();
    timer->restart();
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getTime(), 0.0f);
    EXPECT_EQ(shown(), "");
    timer->setTime(30.0f);
    timer->startTimer();
    timer->advance(3.0f);
    EXPECT_FLOAT_EQ(timer->getTime(), 27.0f);
}

// "up" and "down" light over 4 frames when "plus" and "minus" play.
const std::string COUNTER_ASSET =
    asset(area("counter", text("text") + image("expert") + image("ico") + hidden("up") + hidden("down")),
          blend("show", "$._nodes[0]", 2.0f) + blend("plus", "$._nodes[0]._nodes[3]", 4.0f) +
              blend("minus", "$._nodes[0]._nodes[4]", 4.0f));

// Drives one counter held by the host. The nodes are looked up after each begin(), so the pointers
// below are null until a test calls it.
class Counter : public ::testing::Test {
protected:
    // The persistent float's number and the maximum go in before host.begin(), because the counter
    // takes its first value from the float while it begins.
    eUICounter* begin(int pf = 0, int maxValue = 0) {
        counter = &host.screen;
        counter->_pf = pf;
        counter->_maxValue = maxValue;
        host.begin();
        text = static_cast<eUITextArea*>(counter->getNode("text"));
        up = counter->getNode("up");
        down = counter->getNode("down");
        return counter;
    }
    std::string shown() const { return narrow(text->getText()); }

    ScreenHost<eUICounter> host{COUNTER_ASSET};
    eUICounter* counter = nullptr;
    eUITextArea* text = nullptr;
    eUINode* up = nullptr;
    eUINode* down = nullptr;
};

// The maximum is given through setMaxValue() after begin(), with 0 meaning that there is none.
// Both cases use the same counter, so each pass ends it before the next begins it.
TEST_F(Counter, ShowsTheNumberAndItsMaximumWhenThereIsOne) {
    struct Case {
        int maxValue;
        const char* text;
    };
    for (Case c : {Case{0, "7"}, Case{20, "7/20"}}) {
        begin(0, 0);
        counter->setMaxValue(c.maxValue);
        counter->setValue(7);
        counter->show(true);
        counter->update(nullptr);
        EXPECT_EQ(shown(), c.text);
        counter->end(nullptr, nullptr);
    }
}

TEST_F(Counter, PlaysPlusOnceForAJumpAndCatchesUpAfterBeingHidden) {
    begin();
    counter->show(true);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "0");
    // A jump of five is one change, so "plus" plays once and not five times.
    counter->setValue(5);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "5");
    // The update that notices the change only starts the effect; it moves from the next update on.
    EXPECT_EQ(up->getBlend(), 0.0f) << "plus starts from its beginning";
    counter->update(nullptr);
    counter->update(nullptr);
    // Two updates of a 4 frame effect give 2/4. Were the effect started again on each update, the
    // blend would stay at 0.
    EXPECT_FLOAT_EQ(up->getBlend(), 0.5f) << "and is not started again while the value holds";
    EXPECT_EQ(down->getBlend(), 0.0f);

    // The change from 5 to 2 happens while hidden and is noticed only when the counter is shown
    // again.
    counter->show(false);
    counter->setValue(2);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "5") << "a hidden counter does not update";
    counter->show(true);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "2");
    counter->update(nullptr);
    // As with "plus", the first update starts the effect and the second moves it by 1/4.
    EXPECT_FLOAT_EQ(down->getBlend(), 0.25f) << "minus on the first update after showing again";
}

TEST_F(Counter, FollowsItsPersistentFloatAndIgnoresSetValue) {
    theGame.setPersistentFloat(101, 4.7f);
    begin(101);
    EXPECT_EQ(counter->shownValue(), 4) << "starts at the truncated float";
    counter->show(true);
    // With a persistent float to follow, this value must have no effect: the text stays at 4 and
    // "plus" does not play.
    counter->setValue(9);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "4");
    EXPECT_EQ(up->getBlend(), 0.0f);
    // Going from 4 to 6 is a change the counter finds by itself on its next update.
    theGame.setPersistentFloat(101, 6.0f);
    counter->update(nullptr);
    EXPECT_EQ(shown(), "6");
    counter->update(nullptr);
    EXPECT_FLOAT_EQ(up->getBlend(), 0.25f);
    // theGame is global, so the slot is put back to zero for the tests that follow.
    theGame.setPersistentFloat(101, 0.0f);
}

TEST_F(Counter, APersistentFloatOutsideTheRangeWarnsAndCountsZero) {
    // The capture spans begin() and update(), so the warning is caught whichever of them reads the
    // float.
    std::string out = stdoutOf([&] {
        begin(300);
        counter->show(true);
        counter->update(nullptr);
    });
    EXPECT_EQ(shown(), "0");
    EXPECT_NE(out.find("WARNING: theGame.getPersistentFloat( 300 ): index out of range"), std::string::npos)
        << out;
}

// Yellow is white without blue, so the blue component alone tells the two apart: 0 in expert mode,
// 1 outside it.
TEST_F(Counter, ExpertModePaintsTheNumberYellowAndShowsItsNode) {
    begin();
    eUINode* expert = counter->getNode("expert");
    counter->show(true);
    counter->setExpertMode(true);
    counter->update(nullptr);
    EXPECT_EQ(text->_fontColor.z, 0.0f);
    EXPECT_EQ(expert->_blend, 1.0f);
    counter->restart();
    // Shown again first, because a hidden counter would not refresh its colour or its expert node.
    counter->show(true);
    counter->update(nullptr);
    EXPECT_EQ(text->_fontColor.z, 1.0f) << "restart leaves the expert mode";
    EXPECT_EQ(expert->_blend, 0.0f);
}

} // namespace
