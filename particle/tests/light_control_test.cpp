// The day light: which day time the lights are evaluated at, how the master ambient light's
// multiplier becomes the night ratio and the ambient colour, which lights are taken over, the
// master light's fatal conditions, the verbose report and the slope of the master curve.
#include "engine/anim/animate.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/render/draw_context.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/light.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "particle/light_control.h"
#include "particle/tests/particle_test_classes.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

namespace {

// A key curve through the points, flat tangents.
eRef<eFloatLeafCtrl> curve(std::initializer_list<std::pair<float, float>> points) {
    eRef<eFloatLeafCtrl> ctrl(new eFloatLeafCtrl());
    // Keys are added in the order given, so callers list them by rising time.
    for (auto [time, value] : points)
        ctrl->addKey(eFloatKey{time, value, 0.0f, 0.0f});
    return ctrl;
}

// A multiplier that is not a key curve.
class NegativeCtrl : public eCtrl<float> {
public:
    using eCtrl<float>::evaluate;
    // Negative at any time, so it meets the sign rule for the master light and can be refused for
    // its type alone.
    float evaluate(float) override { return -1.0f; }
};

// Puts an owner into the current scene and hangs the lights under it. Day clock, day option, debug
// keys and the published tint are global, so they are put back after each test.
class LightControl : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
    }
    void TearDown() override {
        // Comes first, while the scene is still current, and takes back the published tint. It
        // also runs after tests that already called end or whose begin failed.
        gadget->end(owner.get(), nullptr);
        dayLightFixed = false;
        dayClockSeconds = 0.0f;
        clearDebugKeyCounts();
        eScene::setCurrent(nullptr);
        FatalReportTest::TearDown();
    }

    // The light is created under the owner, which keeps it alive; the returned pointer is for
    // checks only. The ambient components differ from one another, so a swapped channel would
    // show. Without a multiplier the light has no controller at all.
    eAmbientLight* addLight(const char* name, eCtrl<float>* multiplier) {
        auto* light = new eAmbientLight(eString(name), owner.get());
        light->ambient = ePoint4(0.5f, 0.25f, 1.0f, 1.0f);
        light->diffuse = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        if (multiplier)
            light->setVisCtrl(multiplier);
        return light;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
    eRef<eLightControl> gadget{new eLightControl};
    eAnimate animation;
};

// The day runs from 0 to 1000 with 500 as mid-day, and 300 seconds of the clock make a whole day:
// 75 seconds give 500 + 75 / 300 * 1000 = 750.
TEST_F(LightControl, TheDayTimeIsMidDayUnlessTheSceneClockIsAsked) {
    scene->animation()->setOuterTime(123.0f);
    struct Case {
        const char* what;
        bool dayFlag;
        bool keyY;
        float clock;
        float expected;
    };
    const Case cases[] = {
        {"nothing advances the clock", false, false, 0.0f, 500.0f},
        {"a quarter day on", false, false, 75.0f, 750.0f},
        {"debug key y: the scene's time", false, true, 0.0f, 123.0f},
        {"-day wins over the key", true, true, 75.0f, 500.0f},
    };
    for (const Case& c : cases) {
        dayLightFixed = c.dayFlag;
        // Key presses are counted, so a press from an earlier case would otherwise still be in
        // force.
        clearDebugKeyCounts();
        if (c.keyY)
            countDebugKey('y');
        dayClockSeconds = c.clock;
        // The two periods differ widely, yet the expected times are the same as in the tests that
        // leave them alone.
        gadget->targetPeriod = 9000.0f;
        gadget->sourcePeriod = 1000.0f;
        EXPECT_FLOAT_EQ(gadget->dayTime(), c.expected) << c.what;
    }
}

TEST_F(LightControl, TheOptionDayIsConsumed) {
    eRef<eString2> text(new eString2(eString("-day")));
    eRefMsg msg("parseOption", text.get());
    // A result of 1 reports the option as consumed. The message is handled without an actor, and
    // its effect is the global flag.
    EXPECT_EQ(eLightControl::meta(nullptr, &msg), 1);
    EXPECT_TRUE(dayLightFixed);
}

TEST_F(LightControl, TheMasterMultiplierGivesTheNightRatioAndTheAmbientColour) {
    // -1 at the start of the day, 0 at mid-day, 1 at its end.
    eRef<eFloatLeafCtrl> master = curve({{0.0f, -1.0f}, {500.0f, 0.0f}, {1000.0f, 1.0f}});
    eAmbientLight* masterLight = addLight("master", master.get());
    // The ground multiplier is a constant 2, so any change in the summed ambient comes from the
    // master.
    eAmbientLight* ground = addLight("ground", curve({{0.0f, 2.0f}, {1000.0f, 2.0f}}).get());
    // Names have to be set before begin, which looks the lights up.
    gadget->lightNames[eLightControl::MASTER_AMBIENT] = "master";
    gadget->lightNames[eLightControl::GROUND_AMBIENT] = "ground";
    // Read as alpha, red, green, blue from the top byte down, so red is 0x33 and blue is 0x99.
    gadget->fogColorNight = 0xFF336699;
    gadget->begin(owner.get(), nullptr);
    // begin takes the controller away from the light and evaluates it itself from then on.
    EXPECT_EQ(masterLight->getVisCtrl(), nullptr) << "the light no longer animates its multiplier";
    EXPECT_FLOAT_EQ(gadget->masterInitial, -1.0f);

    struct Case {
        float clock;
        float ratio;
        float daylight;
    };
    // Seconds of the day clock for day times 0, 500 and 750.
    for (const Case& c : {Case{-150.0f, 1.0f, 0.0f}, Case{0.0f, 0.0f, 1.0f}, Case{75.0f, -0.5f, 1.5f}}) {
        dayClockSeconds = c.clock;
        gadget->update(&animation);
        const eLightTint& tint = globalLightTint();
        EXPECT_FLOAT_EQ(tint.factor, c.ratio) << c.clock;
        EXPECT_FLOAT_EQ(gadget->getDaylight(), c.daylight) << c.clock;
        EXPECT_FLOAT_EQ(animation.outerTime(), gadget->dayTime()) << "the owner's animation follows";
        const float m = gadget->records[eLightControl::MASTER_AMBIENT].current;
        // Always computed from the original colour. Scaling the light in place would leave it
        // black after the second case, where the multiplier is 0.
        EXPECT_FLOAT_EQ(masterLight->ambient.y, 0.25f * m);
        EXPECT_FLOAT_EQ(ground->ambient.y, 0.5f);
        // Ground plus master, and the same in 0-255 steps.
        EXPECT_FLOAT_EQ(tint.ambient.x, 1.0f + 0.5f * m);
        // Not held at 255: with a multiplier of 0.5 the sum is 1.25, which gives 318.
        EXPECT_EQ(tint.ambientBytes[0], int((1.0f + 0.5f * m) * 255.0f));
        EXPECT_FLOAT_EQ(tint.color.x, 0x33 / 255.0f);
        EXPECT_FLOAT_EQ(tint.color.z, 0x99 / 255.0f);
    }
    gadget->end(owner.get(), nullptr);
    EXPECT_EQ(globalLightTint().factor, 0.0f) << "end takes the published values back";
    EXPECT_EQ(globalLightTint().ambient.x, 0.0f);
}

// With no master light the ratio stays 0, so daylight is 1 and its rate is 0, while the owner's
// animation is still moved to mid-day.
TEST_F(LightControl, WithoutNamesOnlyTheAnimationMoves) {
    gadget->begin(owner.get(), nullptr);
    gadget->update(&animation);
    EXPECT_FLOAT_EQ(animation.outerTime(), 500.0f);
    EXPECT_EQ(globalLightTint().factor, 0.0f);
    EXPECT_EQ(globalLightTint().ambient.x, 0.0f);
    EXPECT_FLOAT_EQ(gadget->getDaylight(), 1.0f);
    EXPECT_FLOAT_EQ(gadget->getDaylightRate(), 0.0f);
}

// The light is still recorded under its role, but no multiplier is applied, so the colours must
// not drop to zero.
TEST_F(LightControl, AManagedLightWithoutAControllerKeepsItsColours) {
    eAmbientLight* sky = addLight("sky", nullptr);
    gadget->lightNames[eLightControl::SKY_AMBIENT_1] = "sky";
    gadget->begin(owner.get(), nullptr);
    gadget->update(&animation);
    EXPECT_EQ(gadget->records[eLightControl::SKY_AMBIENT_1].light, sky);
    EXPECT_FLOAT_EQ(sky->ambient.x, 0.5f);
    EXPECT_FLOAT_EQ(sky->diffuse.x, 1.0f);
}

TEST_F(LightControl, TheMasterAmbientLightMustStartNegativeOnAKeyCurve) {
    struct Case {
        const char* what;
        eRef<eCtrl<float>> multiplier;
        const char* message;
    };
    // Both curves rise properly and differ from a valid one just in their first value. Zero counts
    // as not negative and is refused too.
    eRef<eFloatLeafCtrl> positive = curve({{0.0f, 0.5f}, {1000.0f, 1.0f}});
    eRef<eFloatLeafCtrl> zero = curve({{0.0f, 0.0f}, {1000.0f, 1.0f}});
    eRef<eCtrl<float>> other(new NegativeCtrl());
    const Case cases[] = {
        {"no controller", nullptr, "no animated multiplier in masterAmbient"},
        {"positive", positive,
         "negative multiplier required at the begining of animation in object masterProxyAmb (got 0.50)."},
        {"zero", zero,
         "negative multiplier required at the begining of animation in object masterProxyAmb (got 0.00)."},
        {"not a key curve", other, "no eLeafCtrl<eFloatKey> multiplier in masterAmbient (got "},
    };
    for (const Case& c : cases) {
        // A new owner for each case, so that the tree below it holds a single light named master.
        owner = new Actor;
        scene->attachChild(owner.get());
        addLight("master", c.multiplier.get());
        gadget->lightNames[eLightControl::MASTER_AMBIENT] = "master";
        const std::string message = fatalMessage([&] { gadget->begin(owner.get(), nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // The report must also say which gadget it came from.
        EXPECT_NE(message.find("eLightControl"), std::string::npos) << "with the gadget's context";
    }
}

TEST_F(LightControl, TheVerboseReportListsOnlyLightsLeftAnimated) {
    addLight("master", curve({{0.0f, -1.0f}, {1000.0f, 1.0f}}).get());
    // Given to no role, so its controller stays in place and it has to appear in the report.
    eAmbientLight* free = addLight("lamp", curve({{0.0f, 1.0f}, {10.0f, 0.0f}}).get());
    gadget->lightNames[eLightControl::MASTER_AMBIENT] = "master";
    // No light has this name. The listing shows <null> for it and begin carries on.
    gadget->lightNames[eLightControl::GROUND_AMBIENT] = "silent:nothing";
    gadget->verbose = 1;
    const std::string out = stdoutOf([&] { gadget->begin(owner.get(), nullptr); });
    // The escape sequences set the terminal colour: 37 is white for the names, 32 green for the
    // lights listed.
    EXPECT_TRUE(contains(out, "masterAmbientName: \x1b[37m" + std::string(owner->getFullName().c_str())))
        << out;
    EXPECT_TRUE(contains(out, "groundAmbientName: \x1b[37m<null>")) << out;
    EXPECT_TRUE(contains(out, "Following light(s) has animated multipliers: ")) << out;
    EXPECT_TRUE(contains(out, "         \x1b[32m" + std::string(free->getScenePath().c_str()))) << out;
    // Cut off at the heading, because the word master appears legitimately in the lines before it.
    const std::string report = out.substr(out.find("Following light(s)"));
    EXPECT_FALSE(contains(report, "master")) << "the master light was taken over: " << report;
}

// The slope is taken over the segment's own parameter u from 0 to 1, not over time. Between flat
// keys 0 and 1 the middle gives 6 * 0.5 * 0.5 = 1.5, where a slope over the 100 time units would
// be 0.015.
TEST(KeyCurveRate, IsTheSlopeOfTheHermiteSegment) {
    eRef<eFloatLeafCtrl> ctrl(new eFloatLeafCtrl());
    ctrl->addKey(eFloatKey{0.0f, 0.0f, 0.0f, 0.0f});
    // The last number is the out-tangent. It differs from key to key, so the result at a key's
    // time tells which key was used.
    ctrl->addKey(eFloatKey{100.0f, 1.0f, 0.0f, 0.25f});
    ctrl->addKey(eFloatKey{200.0f, 0.0f, 0.0f, 0.75f});
    struct Case {
        const char* what;
        std::int32_t mode;
        float t;
        float expected;
    };
    // Looping wraps over the curve's length of 200: both 250 and -150 land on 50 and give the
    // mid-segment slope. Holding gives 0 outside, since the value no longer changes there, but the
    // last key itself still counts as inside.
    const Case cases[] = {
        {"mid-segment: 1.5 per unit of u", OUT_OF_RANGE_HOLD, 50.0f, 1.5f},
        {"segment start, flat", OUT_OF_RANGE_HOLD, 0.0f, 0.0f},
        {"second segment start: out-tangent", OUT_OF_RANGE_HOLD, 100.0f, 0.25f},
        {"on the last key", OUT_OF_RANGE_HOLD, 200.0f, 0.75f},
        {"past the end, holding", OUT_OF_RANGE_HOLD, 250.0f, 0.0f},
        {"before the start, holding", OUT_OF_RANGE_HOLD, -10.0f, 0.0f},
        {"past the end, looping wraps", OUT_OF_RANGE_LOOP, 250.0f, 1.5f},
        {"before the start, looping wraps", OUT_OF_RANGE_LOOP, -150.0f, 1.5f},
    };
    for (const Case& c : cases) {
        // The same mode is set for both ends, so a case needs only one entry whichever side its
        // time lies on.
        ctrl->setOutOfRange(c.mode, c.mode);
        EXPECT_NEAR(keyCurveRate(*ctrl, c.t), c.expected, 1e-5f) << c.what;
    }
    // A single key forms no segment, so the slope is 0.
    eRef<eFloatLeafCtrl> single = curve({{0.0f, 1.0f}});
    EXPECT_EQ(keyCurveRate(*single, 0.0f), 0.0f) << "one key";
}

} // namespace
