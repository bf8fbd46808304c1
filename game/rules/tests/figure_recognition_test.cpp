/*
 * Tests gesture recognition on two levels. The Gestures tests feed stick positions or motion
 * samples straight into the list of direction codes and check what its rotation and axis tests
 * make of them. The Figures tests drive the whole gadget: they write the pad, run one update per
 * frame and let the display's draw callback run at different rates, because timing and score must
 * depend on the updates alone. The mode comes from global settings, which the fixture saves and
 * puts back.
 */
#include "data/global_settings.h"

#include "engine/scene/nodes/recording_draw.h"
#include "engine/window/pads.h"
#include "game/rules/figure_recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using Mode = eFigureRecognition::Mode;
using State = eFigureRecognition::DisplayState;
constexpr int PENDING = eRecognitionDataContainer::PENDING;

// Stick positions, y up: the direction codes 1 to 4 of the gesture list.
const std::pair<float, float> UP{0.0f, 1.0f}, RIGHT{1.0f, 0.0f}, DOWN{0.0f, -1.0f}, LEFT{-1.0f, 0.0f};

// Each position is recorded for one frame, so a held direction is written as the same position
// several times.
eRecognitionDataContainer recorded(std::initializer_list<std::pair<float, float>> sticks) {
    eRecognitionDataContainer list;
    for (auto [x, y] : sticks)
        list.recordDirection(x, y, 1.0f);
    return list;
}

// Copied into a vector so that the test macros can compare the codes with a list and print them.
std::vector<int> codesOf(const eRecognitionDataContainer& list) {
    return std::vector<int>(list.codes.begin(), list.codes.end());
}

TEST(Gestures, StickDirectionsBecomeCodesWithoutRepeats) {
    EXPECT_EQ(codesOf(recorded({UP, UP, RIGHT, DOWN, DOWN, LEFT})), (std::vector<int>{1, 2, 3, 4}));
    // Within 3 degrees of an axis (after the 15-degree turn) a direction gives no code.
    const float a = (-15.0f + 1.0f) * std::numbers::pi_v<float> / 180.0f;
    // The stick points 14 degrees to the left of up. The turn of 15 degrees leaves it 1 degree
    // from the axis, inside the dead band of 3, while a stick straight up ends 15 degrees away and
    // gives code 1.
    EXPECT_TRUE(codesOf(recorded({{std::sin(a), std::cos(a)}})).empty());
    EXPECT_TRUE(codesOf(recorded({{0.3f, 0.3f}})).empty()) << "a stick near the centre";
}

TEST(Gestures, AnIdleStickForgetsTheList) {
    eRecognitionDataContainer list = recorded({UP, RIGHT});
    for (int frame = 0; frame < 7; ++frame)
        list.recordDirection(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(list.codes.count(), 2) << "14 idle frames";
    list.recordDirection(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(list.codes.isEmpty()) << "an idle stick counts double: 16 frames";
}

TEST(Gestures, RotationAndAxisTests) {
    // A verdict uses up the list, even the verdict 0 for no gesture; only PENDING keeps the codes,
    // so that later ones can complete the gesture. The kept flag states this for each case.
    struct Case {
        std::initializer_list<std::pair<float, float>> sticks;
        bool rotation;
        int result;
        bool kept;
    };
    const Case cases[] = {
        {{UP, RIGHT, DOWN, LEFT}, true, 2, false}, // clockwise: "A"
        {{LEFT, DOWN, RIGHT, UP}, true, 3, false}, // counter-clockwise: "B"
        {{UP, LEFT, DOWN}, true, PENDING, true},   // 1, 4, 3: wait for a fourth code
        {{UP, LEFT, DOWN, RIGHT}, true, 3, false}, // 1 to 4 is no step; then falls
        {{UP, RIGHT, UP, RIGHT}, true, 0, false},  // back and forth
        {{UP, DOWN, UP}, false, 4, false},         // "D"
        {{LEFT, RIGHT}, false, 5, false},          // "C"
        {{UP, RIGHT}, false, 0, false},            // a mixture
        {{UP}, false, PENDING, true},
    };
    for (const Case& c : cases) {
        // The count is taken before the test runs, since the test may empty the list.
        eRecognitionDataContainer list = recorded(c.sticks);
        const int before = list.codes.count();
        // The message records the sticks again, because the list under test may already be empty
        // when it is printed.
        EXPECT_EQ(c.rotation ? list.rotationTest(false) : list.axisTest(false), c.result)
            << codesOf(recorded(c.sticks)).size();
        EXPECT_EQ(list.codes.count(), c.kept ? before : 0);
    }
}

TEST(Gestures, MotionSwingsAndTilts) {
    eRecognitionDataContainer list;
    // A swing to the right then to the left: codes 2 then 4, "C".
    for (int frame = 0; frame < 3; ++frame)
        list.sampleMotion(ePoint3(3.0f, 0.0f, 0.0f), 1.0f);
    // Weak frames between the two swings. However many frames a swing lasts, the list must end up
    // with one code for it.
    for (int frame = 0; frame < 3; ++frame)
        list.sampleMotion(ePoint3(-0.5f, 0.0f, 0.0f), 1.0f);
    for (int frame = 0; frame < 3; ++frame)
        list.sampleMotion(ePoint3(-3.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(codesOf(list), (std::vector<int>{2, 4}));
    // The order of the two directions does not matter: 2 then 4 gives the same 5 as 4 then 2 did
    // with the stick.
    EXPECT_EQ(list.axisTest(true), 5);

    // Tilting the still controller: the change is reported once.
    eRecognitionDataContainer tilt;
    // A sample of length 1 counts as a controller at rest, with gravity alone acting on it; the
    // sample of length 2 further down counts as movement and clears the tilt.
    tilt.sampleMotion(ePoint3(0.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(tilt.tiltChange, 3);
    EXPECT_EQ(tilt.rotationTest(true), 3);
    tilt.sampleMotion(ePoint3(0.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(tilt.tiltChange, 0);
    tilt.sampleMotion(ePoint3(0.0f, 2.0f, 0.0f), 1.0f);
    EXPECT_EQ(tilt.tiltCode, 0) << "a moving controller is not tilted";
    EXPECT_EQ(tilt.smoothedTilt, 0.0f);
}

// A gadget driven frame by frame with the pad written directly: the update, then the display's
// draw callback as often as the UI happens to run it.
class Figures : public ::testing::Test {
protected:
    void SetUp() override {
        resetPads();
        // Saved before setMode changes them, as the settings are shared by the whole program and
        // TearDown has to restore them.
        saved = {theGlobalSettings.wii, theGlobalSettings.ps2, theGlobalSettings.xbox,
                 theGlobalSettings.controlType};
        setMode(Mode::DIRECT);
        figure = new eFigureRecognition;
        figure->restart();
    }
    void TearDown() override {
        theGlobalSettings.wii = saved.wii;
        theGlobalSettings.ps2 = saved.ps2;
        theGlobalSettings.xbox = saved.xbox;
        theGlobalSettings.controlType = saved.controlType;
        resetPads();
    }
    // The wii switch selects motion; without it, and with the other two consoles off, control type
    // 1 selects the stick codes and 0 the direct reading. A failed assertion leaves only this
    // helper, so the calling test would go on.
    void setMode(Mode mode) {
        theGlobalSettings.wii = mode == Mode::MOTION;
        theGlobalSettings.ps2 = false;
        theGlobalSettings.xbox = false;
        theGlobalSettings.controlType = mode == Mode::STICK ? 1 : 0;
        ASSERT_EQ(eFigureRecognition::currentMode(), mode);
    }
    // The pad keeps the position until the next call, so a stick set once stays held over the
    // frames that follow.
    void stick(float x, float y) {
        getPad(0)->current.leftX = x;
        getPad(0)->current.leftY = y;
    }
    // The update comes first, then the draws, and only while the display is visible. Checking
    // drawEvery for 0 first also keeps the remainder from dividing by zero. With drawEvery at 7,
    // draws fall on updates 7, 14 and so on.
    void frame() {
        ++updates;
        figure->step(1.0f, 1.0f);
        if (drawEvery > 0 && updates % drawEvery == 0 && figure->displayVisible())
            for (int i = 0; i < drawsPerFrame; ++i)
                figure->draw(draw);
    }
    // How the UI draws: on every drawEvery-th update (never at 0), drawsPerFrame times.
    struct DrawRate {
        int every, times;
    };
    // Once per update, never, on every seventh update, and three times per update. The never case
    // shows that nothing waits for a draw.
    static constexpr DrawRate DRAW_RATES[] = {{1, 1}, {0, 0}, {7, 1}, {1, 3}};
    void drawAt(DrawRate rate) {
        drawEvery = rate.every;
        drawsPerFrame = rate.times;
    }
    // Frames run until the predicate holds; -1 when it never does within the limit.
    int framesUntil(const std::function<bool()>& done, int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return i;
            frame();
        }
        return done() ? limit : -1;
    }

    struct Switches {
        bool wii, ps2, xbox;
        int controlType;
    } saved{};
    eRef<eFigureRecognition> figure;
    eRecordingDraw draw;
    int updates = 0;
    int drawEvery = 1;
    int drawsPerFrame = 1;
};

TEST_F(Figures, DirectModeReadsTheStickPosition) {
    struct Case {
        int symbol;
        float x, y;
        int result;
    };
    // A stick 0.6 out counts and one at 0.4 on both axes does not, which gives 0. A clear push in
    // the wrong direction gives -1. Symbols 0 and 1 are answered here with 3 and 2, the reverse of
    // what the rotation test gives for "A" and "B".
    const Case cases[] = {
        {0, -0.6f, 0.0f, 3}, {1, 0.6f, 0.0f, 2}, {2, 0.0f, 0.6f, 5},   {3, 0.0f, -0.6f, 4},
        {0, 0.0f, 0.6f, -1}, {0, 0.4f, 0.4f, 0}, {3, -0.6f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        stick(c.x, c.y);
        EXPECT_EQ(figure->recognise(c.symbol, Mode::DIRECT), c.result)
            << c.symbol << " " << c.x << "," << c.y;
    }
}

TEST_F(Figures, TheNextSymbolWaitsForTheTimerAndForTheDisplayToGoAtAnyDrawRate) {
    for (DrawRate rate : DRAW_RATES) {
        SCOPED_TRACE(testing::Message() << "draw every " << rate.every << ", " << rate.times << " times");
        drawAt(rate);
        figure = new eFigureRecognition;
        figure->restart();
        figure->leftCombination = eString("AB");
        figure->startSequence();
        // Counted from the start of the sequence, so the numbers checked below are update numbers,
        // not lengths of waits.
        updates = 0;
        frame();
        ASSERT_EQ(figure->symbolsStarted(), 1) << "the first symbol on the first update";
        EXPECT_TRUE(figure->displayVisible());
        // Left is the gesture for "A" in direct mode. It is scored on update 2, and 20 more frames
        // of display end at update 22.
        stick(-1.0f, 0.0f);
        frame();
        EXPECT_EQ(figure->getScore(), 1);
        EXPECT_EQ(figure->okPlayed(), 1);
        stick(0.0f, 0.0f);
        framesUntil([&] { return !figure->displayVisible(); });
        EXPECT_EQ(updates, 22) << "a success stays 20 frames";
        framesUntil([&] { return figure->symbolsStarted() == 2; });
        EXPECT_EQ(updates, 70) << "the timer counted 70 frames from the first symbol's start";

        // A symbol left alone fails after appearing and timing out; the next one waits for it.
        figure->timeDistanceBetweenSymbols = 10.0f;
        figure->restart();
        figure->startSequence();
        // The count starts again for the second sequence, in which the stick stays centred and the
        // 10 frames between symbols are over long before the display is.
        updates = 0;
        framesUntil([&] { return figure->displayState() == State::FAILED; });
        EXPECT_EQ(updates, 5 + 40) << "5 frames appearing, then 40 shown";
        EXPECT_EQ(figure->wrongPlayed(), 1);
        EXPECT_EQ(figure->symbolsStarted(), 1) << "the timer ran out long ago, the display is still there";
        framesUntil([&] { return figure->symbolsStarted() == 2; });
        // The symbol fails at update 45, its display is gone at 50, and the next symbol starts on
        // the update after that, 51.
        EXPECT_EQ(updates, 5 + 40 + 5 + 1) << "the display's time runs out 5 frames later";
    }
}

TEST_F(Figures, AWrongGestureFailsTheSymbol) {
    figure->leftCombination = eString("A");
    figure->startSequence();
    // Up belongs to another symbol, so "A" fails on its first update without waiting for the time
    // to run out.
    stick(0.0f, 0.8f);
    frame();
    EXPECT_EQ(figure->displayState(), State::FAILED);
    EXPECT_EQ(figure->wrongPlayed(), 1);
    // The right gesture for "A", made one frame too late: it must not turn the failure into a
    // score.
    stick(-1.0f, 0.0f);
    frame();
    EXPECT_EQ(figure->getScore(), 0) << "a failed symbol stays failed";
}

TEST_F(Figures, APauseRunsTheDisplayWithoutScoring) {
    figure->leftCombination = eString("-");
    figure->startSequence();
    frame();
    ASSERT_TRUE(figure->displayVisible());
    EXPECT_EQ(figure->currentSymbol(), -1);
    // This would score for "A". During a pause it must change nothing, so the display runs its 5 +
    // 40 frames and then ends as a failure.
    stick(-1.0f, 0.0f);
    framesUntil([&] { return figure->wrongPlayed() == 1; });
    EXPECT_EQ(updates, 5 + 40);
    EXPECT_EQ(figure->getScore(), 0);
    // More than 0 means that the display was still visible here and went away within 100 frames;
    // -1 would mean that it never did.
    EXPECT_GT(framesUntil([&] { return !figure->displayVisible(); }, 100), 0);
}

TEST_F(Figures, TheIconIsDrawnAtTheScaleTheUpdateLeft) {
    figure->leftCombination = eString("A");
    figure->startSequence();
    frame();
    // One of five frames is a fifth of the way, and the scale follows a quarter sine wave: sin(18
    // degrees), about 0.31, where a straight line would give 0.2.
    EXPECT_FLOAT_EQ(figure->displayScale(), std::sin(0.2f * std::numbers::pi_v<float> / 2.0f))
        << "one frame of five appearing";
    for (int i = 0; i < 10; ++i)
        figure->draw(draw);
    EXPECT_EQ(figure->displayState(), State::APPEARING) << "draws alone move nothing";
    EXPECT_FLOAT_EQ(figure->displayScale(), std::sin(0.2f * std::numbers::pi_v<float> / 2.0f));
}

TEST_F(Figures, AFullRunOfTheDefaultCombinationScores14) {
    struct Run {
        // Indexed by currentSymbol, with 0 for "A". Direct mode needs one position for a symbol,
        // while stick mode needs a full turn for "A" and "B" and two opposite directions for "C"
        // and "D".
        Mode mode;
        // The stick positions that make each symbol's gesture, "A" to "D".
        std::vector<std::pair<float, float>> gestures[4];
    };
    const Run runs[] = {
        {Mode::DIRECT, {{LEFT}, {RIGHT}, {UP}, {DOWN}}},
        {Mode::STICK, {{UP, RIGHT, DOWN, LEFT}, {LEFT, DOWN, RIGHT, UP}, {LEFT, RIGHT}, {UP, DOWN}}},
    };
    for (const Run& run : runs)
        for (DrawRate rate : {DRAW_RATES[0], DRAW_RATES[1]}) {
            SCOPED_TRACE(testing::Message() << int(run.mode) << ", draw every " << rate.every);
            setMode(run.mode);
            drawAt(rate);
            figure = new eFigureRecognition;
            figure->restart();
            figure->startSequence();
            int symbol = -1;
            std::size_t next = 0;
            // The limit of 2800 frames, 200 per symbol, ends a run that gets stuck; the checks
            // after the loop then fail.
            for (int i = 0; i < 14 * 200 && figure->symbolsStarted() <= 14; ++i) {
                // A change of symbol starts the new gesture from its first position.
                if (figure->currentSymbol() != symbol) {
                    symbol = figure->currentSymbol();
                    next = 0;
                }
                // One position per frame, then the stick rests in the centre. A pause has symbol
                // -1, which must not be used as an index, and also leaves the stick centred.
                if (symbol >= 0 && next < run.gestures[symbol].size()) {
                    auto [x, y] = run.gestures[symbol][next++];
                    stick(x, y);
                } else {
                    stick(0.0f, 0.0f);
                }
                frame();
                // The last symbol counts as finished only when its display has gone, so its result
                // is in before the checks.
                if (figure->symbolsStarted() == 14 && !figure->displayVisible())
                    break;
            }
            EXPECT_EQ(figure->symbolsStarted(), 14);
            EXPECT_EQ(figure->getScore(), 14);
            EXPECT_EQ(figure->wrongPlayed(), 0);
            // The pad outlives the gadget, so it is centred before the next run makes a new one.
            stick(0.0f, 0.0f);
        }
}

} // namespace
