#include "engine/window/pads.h"
#include "gadgets/actor/accelerometer.h"
#include "gadgets/hero/history_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    int count(const char* name) const {
        int n = 0;
        for (const std::string& r : received)
            n += r == name;
        return n;
    }
    std::vector<std::string> received;
};

// The controllers' readings as the pad gadget holds them: in the merged pad record and, for a
// gadget that copies them, in the gadget too.
void holdMotion(ePadGadget& pad, const ePoint3& remote, const ePoint3& nunchuk) {
    PadState& state = getPad(0)->current;
    state.accel[0] = remote.x;
    state.accel[1] = remote.y;
    state.accel[2] = remote.z;
    state.accel2[0] = nunchuk.x;
    state.accel2[1] = nunchuk.y;
    state.accel2[2] = nunchuk.z;
    pad.acceleration = remote;
    pad.nunchukAcceleration = nunchuk;
}

// A logical button as the pad gadget's last update saw it.
void holdButton(ePadGadget& pad, int button, bool down) {
    getPad(0)->current.buttons[button] = down ? 1 : 0;
    std::uint32_t bit = 0x200u << button;
    pad.padState = down ? pad.padState | bit : pad.padState & ~bit;
}

class FirstPlayer : public eHeroWorldLink {
public:
    int playerIdxByHero(const Actor* actor) override { return actor == hero ? 0 : -1; }
    const Actor* hero = nullptr;
};

class AccelerometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPads();
        setPadControlType(0);
        owner = new RecordingActor;
        pad = new ePadGadget;
        gestures = new eAccelerometer;
        gestures->setPad(pad.get());
        gestures->begin(owner.get(), nullptr);
        gestures->restart();
    }
    void TearDown() override {
        setHeroWorldLink(nullptr);
        setPadControlType(-1);
        resetPads();
    }
    void hold(const ePoint3& remote, const ePoint3& nunchuk = ePoint3(0, 0, 0)) {
        holdMotion(*pad, remote, nunchuk);
    }
    void frames(int n, float s = 1.0f) {
        for (int i = 0; i < n; ++i)
            gestures->advance(s);
    }

    eRef<RecordingActor> owner;
    eRef<ePadGadget> pad;
    eRef<eAccelerometer> gestures;
};

TEST_F(AccelerometerTest, OneSwingIsOneShakeTwoFramesLaterAndTheNextWaitsForTheReload) {
    // Restart leaves the reload timer empty: the first 20 frames report nothing.
    frames(30);
    hold(ePoint3(3.0f, 0.0f, 0.0f));
    frames(1);
    hold(ePoint3(0.0f, 0.0f, 0.0f));
    frames(1);
    EXPECT_EQ(owner->count("wiimoteShake"), 0);
    frames(1);
    EXPECT_EQ(owner->count("wiimoteShake"), 1);

    // A second swing ten frames after the report is not reported, then or later.
    frames(9);
    hold(ePoint3(0.0f, 3.0f, 0.0f));
    frames(1);
    hold(ePoint3(0.0f, 0.0f, 0.0f));
    frames(15);
    EXPECT_EQ(owner->count("wiimoteShake"), 1);
    // Once the reload has passed a swing is reported again.
    hold(ePoint3(0.0f, 0.0f, 3.0f));
    frames(3);
    EXPECT_EQ(owner->count("wiimoteShake"), 2);
    // A reading just at the threshold does not arm.
    hold(ePoint3(2.75f, 0.0f, 0.0f));
    frames(40);
    EXPECT_EQ(owner->count("wiimoteShake"), 2);
    EXPECT_EQ(owner->count("nunchuckShake"), 0);
}

TEST_F(AccelerometerTest, BothControllersAboveTheirThresholdsSendDoubleShakeEverySubStep) {
    hold(ePoint3(3.0f, 0.0f, 0.0f), ePoint3(0.0f, 2.0f, 0.0f));
    frames(3, 1.0f);
    EXPECT_EQ(owner->count("doubleShake"), 6);
    frames(3, 0.5f);
    EXPECT_EQ(owner->count("doubleShake"), 9);
    hold(ePoint3(3.0f, 0.0f, 0.0f), ePoint3(0.0f, 1.7f, 0.0f));
    frames(3);
    EXPECT_EQ(owner->count("doubleShake"), 9);
}

TEST_F(AccelerometerTest, SubStepsFollowTheFrameRate) {
    struct Case {
        float frameStep;
        int subSteps;
    };
    // 60, 55, 30, 27, 20, 18 and 15 frames a second.
    const Case cases[] = {{0.5f, 1}, {0.545f, 1}, {1.0f, 2}, {1.1f, 2}, {1.5f, 3}, {1.66f, 3}, {2.0f, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(eAccelerometer::subStepsFor(c.frameStep), c.subSteps) << c.frameStep;
        gestures->advance(c.frameStep);
        EXPECT_EQ(gestures->subSteps(), c.subSteps) << c.frameStep;
    }
}

TEST_F(AccelerometerTest, AMovementIsIntegratedAndComesToRestWhenTheReadingHolds) {
    hold(ePoint3(1.0f, 0.0f, 0.0f));
    frames(2);
    const eAccelerometer::Channel& w = gestures->wiimote();
    EXPECT_GT(w.velocity.x, 0.0f);
    EXPECT_GT(w.position.x, 0.0f);
    EXPECT_GT(gestures->getPowerWiimote(), 0.0f);
    // Once the smoothed reading stops changing the velocity is cut and the position fades.
    frames(10);
    EXPECT_EQ(w.velocity.x, 0.0f);
    float position = w.position.x;
    frames(10);
    EXPECT_LT(w.position.x, position);
    EXPECT_EQ(gestures->getPowerWiimote(), 0.0f);
    // The trail keeps the last 32 sub-steps.
    EXPECT_EQ(gestures->trailCount(), eAccelerometer::TRAIL_POINTS);
    // The horse's physics steps a channel itself and gets its position.
    ePoint3 p = gestures->processNunchuk(ePoint3(0.0f, 5.0f, 0.0f));
    EXPECT_GT(p.y, 0.0f);
    EXPECT_EQ(p.y, gestures->nunchuk().position.y);
}

// A frame that does not advance divides nothing by zero: the channels stay finite and keep going.
TEST_F(AccelerometerTest, AFrameStepOfZeroLeavesTheChannelsFinite) {
    hold(ePoint3(1.0f, 2.0f, 3.0f), ePoint3(3.0f, 2.0f, 1.0f));
    frames(1, 0.0f);
    frames(2, 1.0f);
    for (const eAccelerometer::Channel* c : {&gestures->wiimote(), &gestures->nunchuk()}) {
        EXPECT_TRUE(std::isfinite(c->position.x) && std::isfinite(c->position.y) &&
                    std::isfinite(c->position.z));
        EXPECT_TRUE(std::isfinite(c->power));
    }
    EXPECT_GT(gestures->wiimote().position.z, 0.0f);
}

// Each frame says which rhythm inputs are held; the power is a count of presses that halves every
// 1.5 frames.
TEST_F(AccelerometerTest, TheKeyRhythmCountsAlternatePressesOnly) {
    enum Mode { KEYS_A_D, KEYS_ARROWS_FIRST_PLAYER, SHIFTS, SPACE, PAD_BUTTONS };
    struct Case {
        const char* name;
        Mode mode;
        // Per frame: 0 none held, 1 the first input, 2 the second.
        std::vector<int> held;
        float power;
    };
    // Windows close at frames 2, 3, 5, 6, 8 ... (time 1.5 after 2 frames, 3.0 after 3, ...).
    const Case cases[] = {
        {"alternating A and D", KEYS_A_D, {1, 0, 2, 0, 1}, 1.75f},
        {"the same key again and again", KEYS_A_D, {1, 0, 1, 0, 1}, 0.25f},
        {"held down", KEYS_A_D, {1, 1, 1, 1, 1}, 0.25f},
        {"the first player's hero on the arrows", KEYS_ARROWS_FIRST_PLAYER, {1, 0, 2, 0, 1}, 1.75f},
        {"both shifts", SHIFTS, {2, 0, 1, 0, 2}, 1.75f},
        {"the space key alone may repeat", SPACE, {1, 0, 1, 0, 1}, 1.75f},
        {"cross and circle with a pad", PAD_BUTTONS, {1, 0, 2, 0, 1}, 1.75f},
    };
    FirstPlayer firstPlayer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPads();
        gestures->restart();
        gestures->useBothShifts = c.mode == SHIFTS;
        gestures->useSingleKeyOrOnlyNunchuck = c.mode == SPACE;
        setPadControlType(c.mode == PAD_BUTTONS ? 1 : 0);
        firstPlayer.hero = owner.get();
        setHeroWorldLink(c.mode == KEYS_ARROWS_FIRST_PLAYER ? &firstPlayer : nullptr);
        int keys[2] = {eAccelerometer::KEY_A, eAccelerometer::KEY_D};
        if (c.mode == KEYS_ARROWS_FIRST_PLAYER) {
            keys[0] = eAccelerometer::KEY_LEFT;
            keys[1] = eAccelerometer::KEY_RIGHT;
        } else if (c.mode == SHIFTS) {
            keys[0] = eAccelerometer::KEY_LEFT_SHIFT;
            keys[1] = eAccelerometer::KEY_RIGHT_SHIFT;
        } else if (c.mode == SPACE) {
            keys[0] = keys[1] = eAccelerometer::KEY_SPACE;
        }
        for (int held : c.held) {
            for (int i = 0; i < 2; ++i) {
                bool down = held == i + 1;
                if (c.mode == PAD_BUTTONS)
                    holdButton(*pad, i == 0 ? KF_CROSS : KF_CIRCLE, down);
                else if (keys[0] != keys[1] || i == 0)
                    setKeyboardState(keys[i], down ? 0x80 : 0);
            }
            gestures->advance(1.0f);
        }
        EXPECT_FLOAT_EQ(gestures->rhythmPower(), c.power);
        EXPECT_FLOAT_EQ(gestures->getPowerSum(), 1.5f * gestures->getPowerLine());
    }
}

TEST_F(AccelerometerTest, TheArrowsAreTheFirstPlayersAndTheOthersUseAAndD) {
    setKeyboardState(eAccelerometer::KEY_LEFT, 0x80);
    gestures->advance(1.0f);
    gestures->advance(1.0f);
    EXPECT_EQ(gestures->rhythmPower(), 0.0f);
}

TEST(AccelerometerBegin, WithoutAPadGadgetIsFatal) {
    QuietFatalReports quiet;
    eRef<RecordingActor> owner(new RecordingActor);
    eRef<eAccelerometer> gestures(new eAccelerometer);
    std::string message = fatalMessage([&] { gestures->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("Need ePadGadget..."), std::string::npos) << message;
}

} // namespace

namespace {

// The horse reaches the gesture gadget of its own actor through the tilt link; its trackers are
// the gadget's channel steps.
TEST(AccelerometerTiltLink, TheHorseFindsItsActorsGadgetAndTracksThroughIt) {
    installHorseTiltFinder();
    eRef<Script> script(new Script(eString("horse")));
    script->declareGadget(script.get(), eString("gestures"), &eAccelerometer::typeInfo);
    eRef<RecordingActor> bare(new RecordingActor);
    eRef<RecordingActor> ridden(new RecordingActor);
    ridden->setScript(script);
    auto* gestures = static_cast<eAccelerometer*>(ridden->findGadget(&eAccelerometer::typeInfo));
    ASSERT_NE(gestures, nullptr);
    eRef<ePadGadget> pad(new ePadGadget);
    gestures->setPad(pad.get());
    gestures->begin(ridden.get(), nullptr);
    gestures->restart();

    EXPECT_EQ(findHorseTilt(bare.get(), nullptr), nullptr);
    eHorseTiltLink* link = findHorseTilt(ridden.get(), nullptr);
    ASSERT_EQ(link, static_cast<eHorseTiltLink*>(gestures));
    // The same readings fed to a twin through its own channel steps give the same positions.
    eRef<eAccelerometer> twin(new eAccelerometer);
    twin->setPad(pad.get());
    twin->begin(ridden.get(), nullptr);
    twin->restart();
    for (int i = 0; i < 4; ++i) {
        ePoint3 remote(0.4f * float(i), -0.2f, 0.1f);
        ePoint3 nunchuk(-0.3f, 0.1f * float(i), 0.2f);
        EXPECT_EQ(link->trackWiimote(remote), twin->processWiimote(remote));
        EXPECT_EQ(link->trackNunchuck(nunchuk), twin->processNunchuk(nunchuk));
    }
    EXPECT_NE(gestures->wiimote().position, ePoint3(0.0f, 0.0f, 0.0f));
    setHorseTiltFinder(nullptr);
}

} // namespace
