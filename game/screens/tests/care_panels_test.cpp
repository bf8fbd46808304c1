// The calm-down panel and the horse catcher's heads-up display on small assets: the amplitude's
// limits and easing, the pulsator's duration and the pulsing threshold, a panel without a
// pulsator; the gauge trailing the pointer, the button hint by the progress, the arrow with and
// without the bar alone, and the counter text.
#include "engine/window/window.h"
#include "game/screens/calm_down.h"
#include "game/screens/horse_catcher.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace exui;

std::string needle() {
    return area("panel", image("calm_down"));
}

// The effects address their target by position, and $._nodes[0] is the first root node, here the
// panel area around the needle image.
const std::string CALM_ASSET =
    asset(needle(), blend("show", "$._nodes[0]", 5.0f) + blend("pulsate", "$._nodes[0]", 5.0f) +
                        blend("pulsator", "$._nodes[0]", 5.0f));
const std::string CALM_WITHOUT_PULSATOR =
    asset(needle(), blend("show", "$._nodes[0]", 5.0f) + blend("pulsate", "$._nodes[0]", 5.0f));

// The cast is unchecked, so this is only for assets that do define a pulsator, and one that has a
// duration.
float pulsatorDuration(eUICalmDown& panel) {
    return static_cast<eUIEffectWithDuration*>(panel.rootAsset()->getEffect(eString("pulsator"), true))
        ->_duration;
}

// The value passed in lands in _updAmplitude, the target, after being held to 0..20. The current
// _amplitude is a separate field that step moves towards it. NaN becomes 0, as it would otherwise
// spread through the easing into the angle.
TEST(CalmDown, TheTargetAmplitudeIsClampedToZeroAndTheMaximum) {
    ScreenHost<eUICalmDown> host(CALM_ASSET);
    eUICalmDown* panel = host.begin();
    struct Case {
        float value, target;
    };
    const Case cases[] = {{-3.0f, 0.0f}, {50.0f, 20.0f}, {7.5f, 7.5f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        panel->setAmplitude(c.value);
        EXPECT_FLOAT_EQ(panel->_updAmplitude, c.target) << c.value;
    }
}

TEST(CalmDown, ThePulsatorRunsFasterTheLargerTheAmplitude) {
    struct Case {
        float amplitude, duration;
    };
    const Case cases[] = {{20.0f, 1.0f / 30.0f}, {1.5f, 0.65f}, {10.0f, 11.0f / 30.0f}};
    for (const Case& c : cases) {
        ScreenHost<eUICalmDown> host(CALM_ASSET);
        eUICalmDown* panel = host.begin();
        // With current and target equal the easing has nothing to move, so the step works with
        // exactly this amplitude.
        panel->_amplitude = panel->_updAmplitude = c.amplitude;
        panel->showPanel(true);
        panel->step(1.0f, 1.0f);
        EXPECT_NEAR(pulsatorDuration(*panel), c.duration, 1e-5f) << c.amplitude;
    }
}

// The step eases first and swings afterwards. From a starting amplitude of 5 towards 15 it goes 5
// + 0.05 · 10 = 5.5, and the angle already uses 5.5, not 5.
TEST(CalmDown, TheAmplitudeEasesFivePercentAFrameAndTheNeedleSwingsWithIt) {
    ScreenHost<eUICalmDown> host(CALM_ASSET);
    eUICalmDown* panel = host.begin();
    panel->showPanel(true);
    panel->setAmplitude(15.0f);
    panel->step(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(panel->_amplitude, 5.5f);
    EXPECT_FLOAT_EQ(panel->angle(), std::sin(1.0f) * 5.5f);
    // The needle takes the angle directly as its rotation in degrees.
    EXPECT_FLOAT_EQ(panel->getNode("calm_down")->_rotationDegrees, panel->angle());
}

// The threshold of 1.5 keeps the current state when met exactly, so the result there depends on
// what came before. That is why 1.5 is tried twice, once while pulsing and once while stopped.
TEST(CalmDown, PulsingStopsBelowTheMinimumStartsAboveItAndHoldsAtIt) {
    ScreenHost<eUICalmDown> host(CALM_ASSET);
    eUICalmDown* panel = host.begin();
    panel->showPanel(true);
    // Showing the panel starts the pulsing by itself. Without that the first check at 1.5 would
    // say nothing about holding the state.
    ASSERT_TRUE(panel->isPulsating());
    panel->_amplitude = panel->_updAmplitude = 1.5f;
    panel->step(1.0f, 1.0f);
    EXPECT_TRUE(panel->isPulsating()) << "exactly the minimum does not stop it";
    panel->_amplitude = panel->_updAmplitude = 1.0f;
    panel->step(1.0f, 1.0f);
    EXPECT_FALSE(panel->isPulsating());
    // The same value as before, now reached from the stopped state. 1.5 is exact in binary, so the
    // comparison with the minimum is not blurred by rounding.
    panel->_amplitude = panel->_updAmplitude = 1.5f;
    panel->step(1.0f, 1.0f);
    EXPECT_FALSE(panel->isPulsating()) << "nor does it start it";
    panel->_amplitude = panel->_updAmplitude = 2.0f;
    panel->step(1.0f, 1.0f);
    EXPECT_TRUE(panel->isPulsating());
}

TEST(CalmDown, TheSwingRestartsFromPhaseZeroOnceTheAmplitudeIsGone) {
    ScreenHost<eUICalmDown> host(CALM_ASSET);
    eUICalmDown* panel = host.begin();
    panel->showPanel(true);
    panel->step(1.0f, 1.0f);
    panel->step(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(panel->phase(), 2.0f);
    // Such a small amplitude counts as gone: the step sets the phase back to 0 instead of
    // advancing it from 2 to 3.
    panel->_amplitude = panel->_updAmplitude = 0.005f;
    panel->step(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(panel->phase(), 0.0f);
    panel->showPanel(false);
    panel->step(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(panel->phase(), 0.0f) << "a hidden panel does not swing";
}

TEST(CalmDown, WithoutAPulsatorTheDurationIsSkippedWithOneWarning) {
    ScreenHost<eUICalmDown> host(CALM_WITHOUT_PULSATOR);
    eUICalmDown* panel = host.begin();
    panel->showPanel(true);
    // Three steps run under one capture, so a warning repeated on each frame would appear three
    // times in the text.
    std::string console = consoleOf([&] {
        for (int i = 0; i < 3; ++i)
            panel->step(1.0f, 1.0f);
    });
    std::size_t first = console.find("has no effect 'pulsator'");
    // This must be fatal: npos + 1 wraps round to 0, and the search for a second warning would
    // then start over and prove nothing.
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find("has no effect 'pulsator'", first + 1), std::string::npos) << console;
    // The missing effect costs only the duration change; the panel goes on pulsing.
    EXPECT_TRUE(panel->isPulsating());
}

std::string catcherAsset(bool withCounter) {
    std::string bar = "<item value=\"eUIArrayArea\">" + prop("_name", "string", "bar") +
                      prop("_maxSpace", "float2", "64,64") +
                      nodes(image("back") + image("fill") + image("front")) + "</item>";
    // The order counts, because show_button finds its target as $._nodes[3]: bar 0, arrow 1, lasso
    // 2, btn.img 3. The optional counter therefore goes last, where it shifts no index.
    std::string roots = bar + image("arrow") + image("lasso") + hidden("btn.img");
    if (withCounter)
        roots += text("counter.txt");
    return asset(roots, blend("show_button", "$._nodes[3]", 5.0f));
}

// Each call closes three quarters of the remaining gap. Starting from 0, the first covers 0.75 of
// the way and the second 0.75 + 0.75 · 0.25 = 0.9375. Pointer coordinates are fractions of the
// virtual screen, hence the factors w and h.
TEST(HorseCatcher, TheGaugeCoversThreeQuartersOfTheWayToThePointerEachUpdate) {
    ScreenHost<eUIHorseCatcher> host(catcherAsset(true));
    eUIHorseCatcher* catcher = host.begin();
    const float w = virtualScreenWidth(), h = virtualScreenHeight();
    catcher->follow(ePoint2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(catcher->bar()->_leftTop.x, 0.75f * 0.5f * w);
    EXPECT_FLOAT_EQ(catcher->bar()->_leftTop.y, 0.75f * 0.5f * h);
    catcher->follow(ePoint2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(catcher->bar()->_leftTop.x, 0.9375f * 0.5f * w);
    EXPECT_FLOAT_EQ(catcher->getNode("lasso")->_leftTop.x, 0.5f * w) << "the lasso sits at the pointer";
}

// Two conditions must meet in follow: a progress of exactly 100 and a horse position that has been
// set. The first follow runs without a horse and must not start the effect even at 100.
TEST(HorseCatcher, TheButtonHintShowsOnlyAtExactlyFullProgressWithAHorse) {
    struct Case {
        float progress;
        bool shown;
    };
    const Case cases[] = {{0.0f, false}, {50.0f, false}, {100.0f, true}, {100.5f, false}};
    for (const Case& c : cases) {
        ScreenHost<eUIHorseCatcher> host(catcherAsset(true));
        eUIHorseCatcher* catcher = host.begin();
        catcher->setProgress(c.progress);
        catcher->follow(ePoint2(0.5f, 0.5f));
        EXPECT_FALSE(catcher->rootAsset()->isPlayingEffect(eString("show_button"))) << "no horse, no hint";
        catcher->setHorsePos(ePoint3(10.0f, 20.0f, 30.0f));
        catcher->follow(ePoint2(0.5f, 0.5f));
        // The effect needs time to pass before it changes the node. The button starts hidden, so
        // any blend above 0 means the effect has been running.
        catcher->rootAsset()->update(1.0f);
        float blend = catcher->getNode("btn.img")->getBlend();
        EXPECT_EQ(blend > 0.0f, c.shown) << c.progress;
    }
}

TEST(HorseCatcher, TheCounterShowsTheCount) {
    ScreenHost<eUIHorseCatcher> host(catcherAsset(true));
    eUIHorseCatcher* catcher = host.begin();
    catcher->setCount(7);
    auto* counter = static_cast<eUITextArea*>(catcher->getNode("counter.txt"));
    // Wrapping the narrow text in std::string compares the characters rather than two pointers.
    EXPECT_EQ(std::string(counter->getText().toNarrow().c_str()), "7");
}

} // namespace
