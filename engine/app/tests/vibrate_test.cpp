/*
 * Drives the vibration gadget by messages and frame updates, and checks the rumble flag that comes
 * out. Messages start and end two motors and a pack of four timed power steps; update() then
 * advances their timers by the animation's frame step. Everything ends in one global flag, read by
 * isPadRumbling(), while rumbleOwners lists the objects that asked for vibration through
 * requestPadRumble(). The last test follows the flag through updatePads() to the reports a
 * scripted remote receives. Flag and list outlive a test, so the fixture resets them.
 */
#include "engine/anim/animate.h"
#include "engine/app/pad_frame.h"
#include "engine/app/tests/app_test_support.h"
#include "engine/app/vibrate.h"
#include "engine/window/pads.h"
#include "engine/window/tests/scripted_wiimote.h"
#include "engine/window/window.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test new gadgets with default fields; the pads and the list of holders are global and
// need resetting by hand.
class VibrateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        resetPads();
        // With a step of 1, elapsed time equals the number of update() calls, so the tests can
        // count in frames.
        animation.setFrameStep(1.0f);
    }
    void TearDown() override {
        gadget = nullptr;
        other = nullptr;
        // A holder left in this global list would be counted by the next test.
        rumbleOwners.clear();
        resetPads();
        TypeInfo::releaseRegistry();
        ShellTest::TearDown();
    }

    // The gadget's message, with an eFloat box when a value is given.
    int message(const char* name, const float* value = nullptr) {
        // Without a value the message carries a null box, which is how the tests send a value
        // message that lacks its argument. The handler's answer is returned: 1 for a message it
        // took, -1 for one it does not know.
        eRef<eRefMsg> msg = new eRefMsg(name, value ? new eFloat(*value) : nullptr);
        return gadget->handleMsg(msg);
    }
    int message(const char* name, float value) { return message(name, &value); }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            gadget->update(&animation);
    }

    eAnimate animation;
    eRef<eVibrate> gadget = new eVibrate;
    eRef<eVibrate> other = new eVibrate;
};

TEST_F(VibrateTest, PackStepsFollowTheirUpperEndsAndPowers) {
    // With powers on, off, on, off (below 1/255) the flag shows which step each frame plays.
    constexpr float ON_OFF[4] = {0.7f, 0.0f, 0.3f, 0.003f};
    // Frames must rise within a list, since the loop below can only play forward.
    struct Sample {
        int frame;
        bool on;
    };
    struct Case {
        const char* name;
        bool looped;
        float times[4];
        float powers[4];
        std::vector<Sample> samples;
    };
    // The first step whose end is not yet passed plays, end included: with ends 4 and 10, frame 4
    // is step 0 and frame 5 is step 1. With ends 10, 5, 18, frame 11 goes straight to step 2. Past
    // all ends nothing new is chosen and the flag stays: with a last end of 0, frame 30 still
    // shows step 2's "on". Looping wraps at the last end, so 29 plays as 4 and 30 as 5.
    const Case cases[] = {
        {"default steps",
         false,
         {4, 10, 18, 25},
         {ON_OFF[0], ON_OFF[1], ON_OFF[2], ON_OFF[3]},
         {{0, true}, {4, true}, {5, false}, {10, false}, {11, true}, {18, true}, {19, false}, {25, false}}},
        {"after the last step its power stays",
         false,
         {4, 10, 18, 25},
         {0, 0, 0, 0.5f},
         {{25, true}, {40, true}}},
        {"looped, restarts at the first step",
         true,
         {4, 10, 18, 25},
         {ON_OFF[0], ON_OFF[1], ON_OFF[2], ON_OFF[3]},
         {{24, false}, {25, true}, {29, true}, {30, false}}},
        {"a step ending below an earlier one is never chosen",
         false,
         {10, 5, 18, 25},
         {ON_OFF[0], ON_OFF[1], ON_OFF[2], ON_OFF[3]},
         {{7, true}, {10, true}, {11, true}, {18, true}}},
        {"looped without a length plays as unlooped",
         true,
         {4, 10, 18, 0},
         {ON_OFF[0], ON_OFF[1], ON_OFF[2], ON_OFF[3]},
         {{2, true}, {3, true}, {8, false}, {30, true}}},
    };
    for (const Case& c : cases) {
        // A new gadget starts with fresh pack state; the flag is global and has to be cleared
        // separately below.
        gadget = new eVibrate;
        gadget->packIsLooped = c.looped;
        gadget->packTime0 = c.times[0];
        gadget->packTime1 = c.times[1];
        gadget->packTime2 = c.times[2];
        gadget->packTime3 = c.times[3];
        gadget->packPower0 = c.powers[0];
        gadget->packPower1 = c.powers[1];
        gadget->packPower2 = c.powers[2];
        gadget->packPower3 = c.powers[3];
        setPadRumble(0, 0, 0, 0);
        // The value does not set the starting time: 99 lies past all the ends, yet the first case
        // finds step 0 playing at frame 0.
        EXPECT_EQ(message("beginPack", 99.0f), 1);
        int played = 0;
        for (const Sample& sample : c.samples) {
            // Each update plays the pack at its time, then advances it by one frame.
            frames(sample.frame + 1 - played);
            played = sample.frame + 1;
            EXPECT_EQ(isPadRumbling(), sample.on) << c.name << " at frame " << sample.frame;
        }
    }
}

TEST_F(VibrateTest, APlayingPackNeverTimesOutAndEndPackStopsIt) {
    message("beginPack", 0.0f);
    // Thirty frames pass both the motor's default time of 5 and the pack's last end of 25, so
    // either limit would show here.
    frames(30);
    EXPECT_TRUE(isPadRumbling());
    EXPECT_TRUE(gadget->leftOn);
    message("endPack");
    EXPECT_FALSE(isPadRumbling());
    EXPECT_FALSE(gadget->packActive);
    // Further updates must not bring the ended pack back.
    frames(3);
    EXPECT_FALSE(isPadRumbling());
}

TEST_F(VibrateTest, MotorsStartAndEndByMessageOrByTheirTimers) {
    // With the default time the left motor runs for 5 frames.
    message("beginVibrateL", 1.5f);
    EXPECT_TRUE(isPadRumbling());
    // Four updates leave the motor running; the fifth reaches its time of 5 and stops it.
    frames(4);
    EXPECT_TRUE(isPadRumbling());
    frames(1);
    EXPECT_FALSE(isPadRumbling());
    EXPECT_FALSE(gadget->leftOn);

    // A power of zero or less switches off, yet the motor counts as started and its timer runs.
    for (float power : {0.0f, -2.0f}) {
        // Turns the flag on first, so that the message has something to switch off.
        setPadRumble(0, 0, 0, 1);
        message("beginVibrateL", power);
        EXPECT_FALSE(isPadRumbling()) << power;
        EXPECT_TRUE(gadget->leftOn) << power;
        frames(2);
        // An elapsed time of 2 proves that the timer runs although nothing vibrates. The three
        // frames after it complete the five, so the next round starts with the motor stopped.
        EXPECT_EQ(gadget->leftElapsed, 2.0f) << power;
        frames(3);
    }

    // Ending either motor stops the one flag; the right timer still runs out.
    message("beginVibrateR");
    message("endVibrateL");
    EXPECT_FALSE(isPadRumbling());
    EXPECT_TRUE(gadget->rightOn);
    frames(5);
    EXPECT_FALSE(gadget->rightOn);

    // A time of zero: no end until the message.
    message("setLeftTime", 0.0f);
    message("beginVibrateL", 0.5f);
    // Far beyond the default 5 frames, to show that a time of zero disables the timeout.
    frames(100);
    EXPECT_TRUE(isPadRumbling());
    message("endVibrateL");
    EXPECT_FALSE(isPadRumbling());

    // Value messages without their box are taken and change nothing.
    EXPECT_EQ(message("setRightTime"), 1);
    EXPECT_EQ(gadget->rightTime, 5.0f);
    EXPECT_EQ(message("noSuchMessage"), -1);
}

TEST_F(VibrateTest, NoVibrationSwitchSilencesEverySourceButFieldsStillChange) {
    // Option dispatch offers the switch to the class handler of every registered class.
    Object::registerTypeInfo(&eVibrate::typeInfo);
    eApplication application;
    const char* arguments[] = {"tembrall2", "-novbr"};
    testing::internal::CaptureStdout();
    application.parseOptions(2, const_cast<char**>(arguments));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(vibrationEnabled);

    // With vibration disabled the motor messages leave leftOn and rightOn false, while beginPack
    // still marks the pack active; only its effect on the flag is held back.
    message("beginVibrateL", 1.0f);
    message("beginVibrateR");
    message("beginPack", 0.0f);
    frames(3);
    // A request made directly, without any gadget message, is held back as well.
    requestPadRumble(other, true);
    EXPECT_FALSE(isPadRumbling());
    EXPECT_FALSE(gadget->leftOn);
    EXPECT_FALSE(gadget->rightOn);
    EXPECT_TRUE(gadget->packActive);
    message("setLeftTime", 7.0f);
    message("setRightTime", 8.0f);
    EXPECT_EQ(gadget->leftTime, 7.0f);
    EXPECT_EQ(gadget->rightTime, 8.0f);

    // Only the exact switch is taken.
    eRef<eRefMsg> option = new eRefMsg("parseOption", new eString2("-novbrx"));
    // The handler is called with a null object: parseOption is answered for the class, so it must
    // not touch an instance.
    EXPECT_EQ(eVibrate::typeInfo.handler()(nullptr, option), -1);
}

TEST_F(VibrateTest, HoldersKeepVibrationOnUntilTheLastLetsGo) {
    eRef<eVibrate> third = new eVibrate;
    struct Step {
        const char* what;
        eObject* owner;
        bool on;
        bool rumbling;
        int holders;
    };
    // The rows build on one another and must keep their order. From "two hold" on, the count goes
    // 1, 2, stays 2 when a stranger releases, then 1, and reaches 0 with the last release, which
    // is when the flag drops.
    const Step steps[] = {
        {"first holds", gadget, true, true, 1},
        {"the same again: one entry", gadget, true, true, 1},
        {"its release stops", gadget, false, false, 0},
        {"release with nobody holding stops", other, false, false, 0},
        {"two hold", gadget, true, true, 1},
        {"", other, true, true, 2},
        {"a release of one not holding changes nothing", third, false, true, 2},
        {"one lets go, the other holds on", gadget, false, true, 1},
        {"the last lets go", other, false, false, 0},
    };
    for (const Step& step : steps) {
        requestPadRumble(step.owner, step.on);
        EXPECT_EQ(isPadRumbling(), step.rumbling) << step.what;
        EXPECT_EQ(rumbleOwners.count(), step.holders) << step.what;
    }

    // Stopping forgets every holder: a former one's release changes nothing while another
    // holds, and its next request adds it again.
    requestPadRumble(gadget, true);
    stopPadRumble();
    EXPECT_FALSE(isPadRumbling());
    // A capacity of 0 means the list gave up its storage and not just its entries.
    EXPECT_EQ(rumbleOwners.capacity(), 0);
    requestPadRumble(other, true);
    // The gadget asked before the stop but is no longer listed, so its release must not end the
    // vibration that the other one holds.
    requestPadRumble(gadget, false);
    EXPECT_TRUE(isPadRumbling());
    requestPadRumble(gadget, true);
    EXPECT_EQ(rumbleOwners.count(), 2);
}

TEST_F(VibrateTest, EndForgetsEveryHolderAndRestartKeepsThem) {
    requestPadRumble(other, true);
    message("beginPack", 0.0f);
    frames(1);
    // restart() silences the flag and the pack but leaves the list alone, so the other gadget's
    // entry is still counted; end() below empties the list too.
    gadget->restart();
    EXPECT_FALSE(isPadRumbling());
    EXPECT_FALSE(gadget->packActive);
    EXPECT_EQ(rumbleOwners.count(), 1);

    message("beginVibrateR");
    gadget->end(nullptr, nullptr);
    EXPECT_FALSE(isPadRumbling());
    EXPECT_FALSE(gadget->rightOn);
    EXPECT_EQ(rumbleOwners.count(), 0);
}

TEST_F(VibrateTest, ScriptInterfaceDeclaresMessagesAndPropertiesWithTheirDefaults) {
    // Collects what the gadget declares, in order. Messages add a line only, properties add a line
    // and an offset, so the two vectors differ in length.
    struct Recorder : eEnumMsg {
        void enumMessage(const char* name, const eTypeInfo* argument) override {
            // A null argument type marks a message without a value; otherwise the type's name
            // follows in brackets.
            lines.push_back(std::string(name) + (argument ? "(" + std::string(argument->name()) + ")" : ""));
        }
        void enumFloatProp(const char* name, int offset, float value) override {
            lines.push_back(std::string(name) + "=" + std::to_string(value));
            offsets.push_back(offset);
        }
        void enumBoolProp(const char* name, int offset, bool value) override {
            lines.push_back(std::string(name) + "=" + (value ? "true" : "false"));
            offsets.push_back(offset);
        }
        std::vector<std::string> lines;
        std::vector<int> offsets;
    };
    eRef<Recorder> recorder = new Recorder;
    // The gadget describes itself through the recorder's callbacks and still answers -1, so that
    // answer does not mean the message was ignored.
    EXPECT_EQ(gadget->handleMsg(recorder), -1);
    // Float defaults appear with six decimals because std::to_string() prints them that way.
    EXPECT_EQ(recorder->lines,
              (std::vector<std::string>{"beginVibrateL(eFloat)", "beginVibrateR", "endVibrateL",
                                        "endVibrateR", "setLeftTime(eFloat)", "setRightTime(eFloat)",
                                        "beginPack(eFloat)", "endPack", "packTime0=4.000000",
                                        "packTime1=10.000000", "packTime2=18.000000", "packTime3=25.000000",
                                        "packPower0=0.700000", "packPower1=0.500000", "packPower2=0.300000",
                                        "packPower3=0.100000", "packIsLooped=false"}));
    // Each offset locates its field from the object's start.
    const unsigned char* base = reinterpret_cast<const unsigned char*>(static_cast<eObject*>(gadget.get()));
    const void* fields[] = {&gadget->packTime0,  &gadget->packTime1,  &gadget->packTime2,
                            &gadget->packTime3,  &gadget->packPower0, &gadget->packPower1,
                            &gadget->packPower2, &gadget->packPower3, &gadget->packIsLooped};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(base + recorder->offsets[i], fields[i]) << recorder->lines[8 + i];
}

// The flag reaches a remote through the input module's frame update.
TEST_F(VibrateTest, FlagReachesTheRemoteEachFrameItChanges) {
    // SDL's events and joysticks must be up before initPads(), and are shut down only after the
    // pads and the window layer have been reset.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0);
    TemporaryFolder root("quill-vibrate-hid");
    // Set before initPads(), so that the search for remotes looks into the temporary folder where
    // the scripted one lives.
    ScopedEnvironment hidRoot("QUILL_HID_ROOT", root.string());
    {
        scripted_wiimote::ScriptedRemote remote(root.path(), "hidraw0");
        initPads();
        ASSERT_TRUE(remote.accept());
        // Throws away what was sent while connecting, so the comparisons below see rumble reports
        // only.
        remote.drain();
        // The two reports differ in the second byte: 1 switches the motor on, 0 switches it off.
        const scripted_wiimote::Report on = scripted_wiimote::padded({0x13, 0x01});
        const scripted_wiimote::Report off = scripted_wiimote::padded({0x13, 0x00});

        message("beginVibrateL", 1.0f);
        updatePads();
        EXPECT_EQ(remote.drain(), std::vector<scripted_wiimote::Report>{on});
        // After four of five frames the motor is still on; the flag has not changed, so the update
        // must send nothing.
        frames(4);
        updatePads();
        EXPECT_TRUE(remote.drain(20).empty());
        frames(1);
        updatePads();
        EXPECT_EQ(remote.drain(), std::vector<scripted_wiimote::Report>{off});

        // Stopping sends the off command at once, after the frame update that already did.
        requestPadRumble(other, true);
        updatePads();
        // Removes the "on" report, leaving only what the stop itself sends.
        remote.drain();
        stopPadRumble();
        EXPECT_EQ(remote.drain(), (std::vector<scripted_wiimote::Report>{off, off}));
        // Resets the pads while the remote still exists; it is destroyed at the end of this block.
        resetPads();
    }
    resetWindowLayer();
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

} // namespace
