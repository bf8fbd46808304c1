/*
 * Checks Wii Remote support from the report descriptor parser up to the pad records a game reads.
 * Most tests add scripted devices, call start() so the pad layer finds and connects to them, send
 * input reports, and then run frames until a record shows the result; output reports are read back
 * from the same sockets. Devices have to be added before start(), because the pads look for them
 * there. Reports reach the pads through a reader thread, so results are polled for rather than
 * expected after one frame. Two tests need no socket: one feeds the descriptor parser, the other
 * hands reports straight to an eWiimote. The last test uses a kernel-made device instead of a
 * socket.
 */
#include "data/global_settings.h"

#include "engine/window/hid_report_descriptor.h"
#include "engine/window/internal/hidraw.h"
#include "engine/window/pads.h"
#include "engine/window/tests/scripted_wiimote.h"
#include "engine/window/tests/window_test_support.h"
#include "engine/window/wiimote.h"
#include "engine/window/window.h"
#include "testing/temporary_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/uhid.h>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scripted_wiimote::padded;
using scripted_wiimote::Report;
using scripted_wiimote::ScriptedRemote;

// Gathers the numbers of all non-zero buttons, so that comparing with an expected set fails on an
// extra button as well as on a missing one.
std::set<int> downButtons(const PadState& state) {
    std::set<int> down;
    for (int b = 0; b < KF_COUNT; ++b)
        if (state.buttons[b])
            down.insert(b);
    return down;
}

// A report 0x21 answering a memory read with up to 16 data bytes.
Report readAnswer(std::vector<std::uint8_t> data, std::uint8_t error = 0) {
    // The low half of the fourth byte carries the error, so error 8 gives 0xF8 and success 0xF0.
    // The two button bytes are zero, so an answer also reports every button as up.
    Report report = {0x21, 0x00, 0x00, std::uint8_t(0xF0 | error), 0x00, 0x00};
    // Shorter data is filled with plain zeros and longer data is cut, which makes the report 6 +
    // 16 = 22 bytes whatever the caller gives.
    data.resize(16, 0);
    report.insert(report.end(), data.begin(), data.end());
    return report;
}

// The extension's encoding, the inverse of the remote's decoding.
std::uint8_t encoded(std::uint8_t value) {
    // Decoding is (byte ^ 0x17) + 0x17. For 0x80: 0x80 - 0x17 = 0x69, and 0x69 ^ 0x17 = 0x7E;
    // decoding 0x7E gives 0x80 again. Values below 0x17 wrap within the byte, so 0x00 becomes
    // 0xFE.
    return std::uint8_t((value - 0x17) ^ 0x17);
}

// Three infrared bytes of a spot at (x, y) of 0-1023, as the remote module decodes them.
std::vector<std::uint8_t> spot(int x, int y, int size = 2) {
    // The first two bytes hold the upper eight bits of x and y; the third packs the low two bits
    // of y, the low two of x and the size. spot(601, 500) gives 0x96, 0x7D, 0x12. The size is not
    // masked, so it has to stay within 0-15 or it would spill into the bits of x.
    return {std::uint8_t(x >> 2), std::uint8_t(y >> 2), std::uint8_t(((y & 3) << 6) | ((x & 3) << 4) | size)};
}
// Unpacked like any other spot this would be x = y = 1023 with size 15; the remote module takes it
// as no spot seen.
const std::vector<std::uint8_t> NO_SPOT = {0xFF, 0xFF, 0xFF};

Report infraredReport(const std::vector<std::uint8_t>& spot1, const std::vector<std::uint8_t>& spot2) {
    // Six bytes of id, buttons and accelerometer, then three per spot. The 0xFF fill up to 18
    // bytes marks the two remaining spots as absent; with 17 bytes the report would be dropped as
    // short.
    Report report = {0x33, 0x00, 0x00, 0x80, 0x80, 0x80};
    report.insert(report.end(), spot1.begin(), spot1.end());
    report.insert(report.end(), spot2.begin(), spot2.end());
    report.resize(18, 0xFF);
    return report;
}

// Report 0x35: buttons, accelerometer and six Nunchuk bytes given decoded.
Report nunchukReport(std::uint8_t stickX, std::uint8_t stickY, bool z, bool c,
                     std::vector<std::uint8_t> accel = {0x80, 0x80, 0x80}) {
    // The Nunchuk's button bits are 0 while pressed: neither button gives 3, Z alone 2, C alone 1
    // and both 0. `accel` has to hold at least three values, as they are read without a check.
    Report report = {0x35,
                     0x00,
                     0x00,
                     0x80,
                     0x80,
                     0x80,
                     encoded(stickX),
                     encoded(stickY),
                     encoded(accel[0]),
                     encoded(accel[1]),
                     encoded(accel[2]),
                     encoded(std::uint8_t((z ? 0 : 1) | (c ? 0 : 2)))};
    // The fields above take only 12 bytes, and a 0x35 report of 12 bytes is dropped as short.
    report.resize(22, 0);
    return report;
}

// The pads with Wii Remotes from a scratch folder in place of the system's.
class WiimoteTest : public WindowTest {
protected:
    // The HID root has to be set before start() calls initPads(), or the pads would look among the
    // machine's own devices.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0);
        resetPads();
        hidraw::setHidRoot(_root.string().c_str());
    }
    // The pads are reset while the scripted sockets still exist, and the root is taken back before
    // the scratch folder goes away with the fixture.
    void TearDown() override {
        resetPads();
        hidraw::setHidRoot(nullptr);
        remotes.clear();
        resetWindowLayer();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        WindowTest::TearDown();
    }

    // Call this before start(). Each remote is allocated on its own, so the returned reference
    // stays valid when later calls make the vector grow; it ends when TearDown clears the list.
    ScriptedRemote& addDevice(const std::string& name, std::uint16_t vendor = 0x057E,
                              std::uint16_t product = 0x0306) {
        remotes.push_back(std::make_unique<ScriptedRemote>(_root.path(), name, vendor, product));
        return *remotes.back();
    }

    // Set-up with the remotes: each connected one has its set-up reports read, and one
    // update has run so that held buttons are no longer latched.
    void start(int controlType = 0) {
        setPadControlType(controlType);
        initPads();
        setDefaultKeyMap();
        // A connection to a listening Unix socket completes while it waits in the queue, so
        // initPads() can return before anything is accepted here. A device the pads left alone
        // times out after 200 ms and adds no entry, so setUpReports is indexed by accepted remotes
        // in the order they were added, not by device number.
        for (auto& remote : remotes)
            if (remote->accept(200))
                setUpReports.push_back(remote->drain());
        updatePads(frame);
    }

    // Updates the pads until the condition holds (at most five seconds).
    template <class Condition>
    bool eventually(Condition condition) {
        // The reader thread delivers reports at its own pace, so each pass runs a frame first and
        // then tests the condition against fresh records. Several frames may pass before it holds,
        // so a condition should describe a state that lasts and not one that shows for a single
        // frame.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            updatePads(frame);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Record 0 is the merged one, and the remote with index n fills record n. The reference is to
    // the live record, so each call sees the latest frame.
    PadState& record(int index) { return getPad(index)->current; }

    ePadFrame frame;
    std::vector<std::unique_ptr<ScriptedRemote>> remotes;
    std::vector<std::vector<Report>> setUpReports;

private:
    // Built with the fixture, so the folder is there before SetUp and addDevice use its path.
    TemporaryFolder _root{"quill-hid"};
};

TEST(HidReportDescriptor, GivesTheLongestReportOfEachKindWithItsIdByte) {
    struct Case {
        const char* name;
        Report descriptor;
        int input;
        int output;
    };
    // Lengths are whole bytes plus one for the id, even when the descriptor declares no ids: five
    // 8-bit fields give 6, and 11 single bits round up to 2 bytes and give 3. In the push and pop
    // case the size of 8 comes back before the input item, so four fields give 5; with the size
    // still at 1 they would give 2. In the cut-off case 0x96 announces two data bytes and only one
    // follows, but the input item before it still counts.
    const Case cases[] = {
        {"the remote's", scripted_wiimote::wiimoteDescriptor(), 22, 22},
        {"no report ids", {0x75, 0x08, 0x95, 0x05, 0x81, 0x02, 0x95, 0x02, 0x91, 0x02}, 6, 3},
        {"bits rounded up", {0x75, 0x01, 0x95, 0x0B, 0x81, 0x02}, 3, 0},
        {"push and pop restore the field size",
         {0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x01, 0xB4, 0x81, 0x02},
         5,
         0},
        {"a long item is skipped", {0xFE, 0x02, 0x10, 0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, 2, 0},
        {"an item cut off ends the parse", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x96, 0x10}, 2, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        HidReportLengths lengths = parseHidReportLengths(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(lengths.input, c.input) << c.name;
        EXPECT_EQ(lengths.output, c.output) << c.name;
    }
}

// The devices are added out of order, so the indexes can only come from the node numbers. The
// second decoy shares the remote's vendor id and differs in product id alone, which shows that
// both ids have to match.
TEST_F(WiimoteTest, SetUpOpensOnlyRemotesInTheOrderOfTheirNumbers) {
    ScriptedRemote& second = addDevice("hidraw10");
    ScriptedRemote& mouse = addDevice("hidraw2", 0x046D, 0xC52B);
    ScriptedRemote& otherModel = addDevice("hidraw3", 0x057E, 0x0330);
    ScriptedRemote& first = addDevice("hidraw1");
    start();
    ASSERT_EQ(getWiimoteCount(), 2);
    EXPECT_FALSE(mouse.isConnected());
    EXPECT_FALSE(otherModel.isConnected());
    ASSERT_TRUE(first.isConnected());
    ASSERT_TRUE(second.isConnected());
    EXPECT_EQ(getWiimote(0)->index(), 1);
    EXPECT_EQ(getWiimote(1)->index(), 2);

    // Each remote presses a different button, so records that were swapped or mixed would show in
    // the two negative checks below.
    first.send(scripted_wiimote::buttonsReport(0x00, 0x08));
    second.send(scripted_wiimote::buttonsReport(0x00, 0x04));
    ASSERT_TRUE(eventually([&] { return record(1).buttons[KF_ACCEPT] && record(2).buttons[KF_CANCEL]; }));
    EXPECT_FALSE(record(1).buttons[KF_CANCEL]);
    EXPECT_FALSE(record(2).buttons[KF_ACCEPT]);
}

TEST_F(WiimoteTest, SetUpWritesCalibrationRequestExtensionModeCameraAndLeds) {
    addDevice("hidraw0");
    start();
    ASSERT_EQ(setUpReports.size(), 1u);
    // The whole list is compared, so an extra, missing or reordered report fails the test. Each
    // report is padded to 22 bytes because the program writes the full output report length,
    // however few bytes a command uses.
    const std::vector<Report> expected = {
        padded({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07}), // accelerometer calibration, 7 bytes
        padded({0x16, 0x04, 0xA4, 0x00, 0x40, 0x01, 0x00}), // extension initialisation
        padded({0x12, 0x04, 0x37}),                         // continuous, with infrared and extension
        padded({0x13, 0x04}),
        padded({0x1A, 0x04}),
        padded({0x11, 0x00}), // all LEDs off
    };
    EXPECT_EQ(setUpReports[0], expected);
    // Both are ready although the scripted remote has answered nothing: set-up does not wait for a
    // reply.
    EXPECT_TRUE(getWiimote(0)->isExtensionReady());
    EXPECT_TRUE(getWiimote(0)->isIrReady());
}

TEST_F(WiimoteTest, ButtonsAndNunchukButtonsFillTheirLogicalButtons) {
    ScriptedRemote& remote = addDevice("hidraw0");
    start();
    struct Case {
        const char* name;
        Report report;
        std::set<int> down;
    };
    // Home and the unused bits must not press anything or disturb A. In the full report the
    // sixteen bytes of 0xFF mean no infrared spots and, since 0xFF decodes to 0xFF, a Nunchuk with
    // both button bits set, which is Z and C up.
    const Case cases[] = {
        {"A", {0x30, 0x00, 0x08}, {KF_ACCEPT, KF_JUMP, KF_SKIP}},
        {"B", {0x30, 0x00, 0x04}, {KF_CANCEL, KF_SPEED, KF_CIRCLE}},
        {"Up", {0x30, 0x08, 0x00}, {KF_TRIANGLE, KF_DPAD_UP}},
        {"Plus", {0x30, 0x10, 0x00}, {KF_START, KF_R2}},
        {"Two", {0x30, 0x00, 0x01}, {KF_START, KF_R1, KF_L2}},
        {"Minus", {0x30, 0x00, 0x10}, {KF_R2, KF_L2}},
        {"One", {0x30, 0x00, 0x02}, {KF_DEBUG4, KF_SELECT}},
        {"Left", {0x30, 0x01, 0x00}, {KF_DPAD_LEFT, KF_DEBUG2}},
        {"Right", {0x30, 0x02, 0x00}, {KF_DPAD_RIGHT, KF_DEBUG3}},
        {"Down", {0x30, 0x04, 0x00}, {KF_DPAD_DOWN, KF_DEBUG1}},
        {"A with Home and the unused bits", {0x30, 0xE0, 0xE8}, {KF_ACCEPT, KF_JUMP, KF_SKIP}},
        {"Z", nunchukReport(0x80, 0x80, true, false), {KF_BRAKE, KF_CROSS}},
        {"C", nunchukReport(0x80, 0x80, false, true), {KF_QUAD, KF_DEBUG5}},
        {"A in a full report",
         {0x37, 0x00, 0x08, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {KF_ACCEPT, KF_JUMP, KF_SKIP}},
    };
    for (const Case& c : cases) {
        // Every case ends with all buttons up again, so that the latch of record 1 is clear.
        remote.send(c.report);
        EXPECT_TRUE(eventually([&] { return downButtons(record(1)) == c.down; }))
            << c.name << ": " << downButtons(record(1)).size() << " down";
        // Only buttons numbered below 32 are carried into the merged record, so the expected set
        // is cut down in the same way.
        std::set<int> merged;
        for (int b : c.down)
            if (b < 32)
                merged.insert(b);
        EXPECT_EQ(downButtons(record(0)), merged) << c.name;
        // The release is sent as a Nunchuk report because a plain 0x30 report has no extension
        // bytes and could not say that Z or C is up.
        remote.send(nunchukReport(0x80, 0x80, false, false));
        ASSERT_TRUE(eventually([&] { return downButtons(record(1)).empty(); })) << c.name;
    }
}

TEST_F(WiimoteTest, CalibrationAnswersScaleBothAccelerometersAndTheStick) {
    ScriptedRemote& remote = addDevice("hidraw0");
    start();
    // Before any calibration every zero equals its one-g value: no motion is reported.
    remote.send({0x31, 0x00, 0x08, 0x90, 0x70, 0xA0});
    // The A button shows that the report has arrived; without it the zero below might only be the
    // record's initial value.
    ASSERT_TRUE(eventually([&] { return record(1).buttons[KF_ACCEPT] != 0; }));
    EXPECT_EQ(record(1).accel[0], 0.0f);

    // A failed read does not count: the next answer is still the first.
    testing::internal::CaptureStdout();
    remote.send(readAnswer({0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06}, 8));
    // Zero is 0x80 on each axis and one g is 0xA0, 0x90 and 0x60. The report sent earlier held
    // 0x90, 0x70 and 0xA0, so x is 16 / 32 = 0.5, y is -16 / 16 = -1 and z is 32 / -32 = -1. No
    // new motion report is needed: the last raw values are scaled again on the next frame.
    remote.send(readAnswer({0x80, 0x80, 0x80, 0x00, 0xA0, 0x90, 0x60}));
    // The reader thread writes the calibration byte by byte while frames copy it: wait for all of it.
    ASSERT_TRUE(eventually([&] {
        return record(1).accel[0] == 0.5f && record(1).accel[1] == -1.0f && record(1).accel[2] == -1.0f;
    }));
    // (raw - zero) / (one g - zero) per axis.
    EXPECT_FLOAT_EQ(record(1).accel[0], 0.5f);
    EXPECT_FLOAT_EQ(record(1).accel[1], -1.0f);
    EXPECT_FLOAT_EQ(record(1).accel[2], -1.0f);
    // The failed read left the count alone. Had it been counted, the good answer would have been
    // taken for the Nunchuk's calibration.
    EXPECT_EQ(getWiimote(0)->readResponses(), 1);
    // With the extension ready the first answer asks for the Nunchuk's calibration.
    EXPECT_EQ(remote.next(), padded({0x17, 0x04, 0xA4, 0x00, 0x20, 0x00, 0x10}));

    // Nunchuk calibration, encoded: zero 0x80 x3, one g 0xB0 x3, x max/min/centre, y max/min/centre.
    std::vector<std::uint8_t> nunchuk = {0x80, 0x80, 0x80, 0x00, 0xB0, 0xB0, 0xB0,
                                         0x00, 0xE0, 0x20, 0x80, 0xD0, 0x30, 0x80};
    for (std::uint8_t& byte : nunchuk)
        byte = encoded(byte);
    remote.send(readAnswer(nunchuk));
    remote.send(nunchukReport(0x50, 0xD0, false, false, {0x98, 0x80, 0x68}));
    // Calibrated before its first report arrives, the Nunchuk reads far from zero until it does.
    ASSERT_TRUE(eventually([&] {
        return record(1).accel2[0] == 0.5f && record(1).accel2[1] == 0.0f && record(1).accel2[2] == -0.5f;
    }));
    // One g lies 0x30 = 48 above zero on each axis: 0x98 is 24 above and gives 0.5, 0x80 gives 0,
    // and 0x68 is 24 below and gives -0.5.
    EXPECT_FLOAT_EQ(record(1).accel2[0], 0.5f);
    EXPECT_FLOAT_EQ(record(1).accel2[1], 0.0f);
    EXPECT_FLOAT_EQ(record(1).accel2[2], -0.5f);
    // Stick x 0x50 lies half way from the centre 0x80 to the minimum 0x20; y 0xD0 reaches its
    // maximum. Not paused, the Nunchuk steers the left stick; its length is then cut to 1.
    float length = std::sqrt(0.25f + 1.0f);
    // The raw stick is (-0.5, 1) with length of about 1.118, so the record holds about (-0.447,
    // 0.894).
    EXPECT_FLOAT_EQ(record(1).leftX, -0.5f / length);
    EXPECT_FLOAT_EQ(record(1).leftY, 1.0f / length);
    EXPECT_EQ(record(1).rightX, 0.0f);

    // A third answer is not expected.
    remote.send(readAnswer({}));
    // Puts the remote's own sensor at its zero, so that after the swap below the 0.5 can only have
    // come from the Nunchuk.
    remote.send({0x31, 0x00, 0x00, 0x80, 0x80, 0x80});
    // An unexpected answer is still counted; it is only reported on the console.
    ASSERT_TRUE(eventually([&] { return getWiimote(0)->readResponses() == 3; }));
    ASSERT_TRUE(eventually([&] { return record(1).buttons[KF_ACCEPT] == 0; }));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Wiimote: read error!"), std::string::npos) << console;
    EXPECT_NE(console.find("Wiimote: unknown read request!"), std::string::npos) << console;

    // Left-handed play swaps the two sensors.
    theGlobalSettings.setLeftHandedControl(true);
    updatePads(frame);
    EXPECT_FLOAT_EQ(record(1).accel[0], 0.5f);
    EXPECT_EQ(record(1).accel2[0], 0.0f);
    // The setting is global and would otherwise carry over into later tests.
    theGlobalSettings.setLeftHandedControl(false);
}

TEST_F(WiimoteTest, DpadSteersTheRightStickAndWhilePausedTheLeftOne) {
    ScriptedRemote& remote = addDevice("hidraw0");
    start();
    // All four axes are listed because the stick that is not being steered has to stay at zero.
    struct Case {
        const char* name;
        bool paused;
        std::uint8_t byte1;
        float leftX, leftY, rightX, rightY;
    };
    // The remote is held sideways: Up is y, Down is x, Left and Right their negatives.
    const Case cases[] = {
        {"Up", false, 0x08, 0, 0, 0, 1},
        {"Up, paused", true, 0x08, 0, 1, 0, 0},
        {"Down", false, 0x04, 0, 0, 1, 0},
        {"Right, paused", true, 0x02, -1, 0, 0, 0},
        {"Left and Down", false, 0x05, 0, 0, 1 / std::sqrt(2.0f), -1 / std::sqrt(2.0f)},
    };
    // In the last case 0x05 is Left 0x01 with Down 0x04, which gives (1, -1); cut to length 1 that
    // is about (0.707, -0.707).
    for (const Case& c : cases) {
        setPadsPaused(c.paused);
        remote.send({0x30, c.byte1, 0x00});
        // Waits for movement on any axis, so that steering the wrong stick shows up in the
        // comparisons below and not as a timeout.
        ASSERT_TRUE(eventually([&] {
            return record(1).leftX != 0 || record(1).leftY != 0 || record(1).rightX != 0 ||
                   record(1).rightY != 0;
        })) << c.name;
        EXPECT_FLOAT_EQ(record(1).leftX, c.leftX) << c.name;
        EXPECT_FLOAT_EQ(record(1).leftY, c.leftY) << c.name;
        EXPECT_FLOAT_EQ(record(1).rightX, c.rightX) << c.name;
        EXPECT_FLOAT_EQ(record(1).rightY, c.rightY) << c.name;
        // Without this release the next case's wait would be met at once by the values of this
        // one.
        remote.send({0x30, 0x00, 0x00});
        ASSERT_TRUE(eventually([&] { return downButtons(record(1)).empty(); })) << c.name;
    }
}

TEST_F(WiimoteTest, InfraredSpotsGiveThePointerAndOneSpotIsPlacedFromTheLastPair) {
    ScriptedRemote& remote = addDevice("hidraw0");
    // With control type 0 the mouse would place the pointer after the remote.
    start(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> spot1, spot2;
        float x, y;
    };
    // The rows build on each other, so their order matters. The first pair puts spot 2 at (200,
    // 200) from spot 1; half of that, (100, 100), is added to a lone spot 1 and taken from a lone
    // spot 2, so 100 becomes 200 and 900 becomes 800. A lone spot does not replace the stored
    // offset. The second pair turns it into (-200, -200), so spot 1 at 300 gives 200. With no spot
    // the pointer is 0, 0.
    const Case cases[] = {
        {"both: their midpoint", spot(400, 300), spot(600, 500), 500 / 1024.0f, 400 / 1024.0f},
        {"spot 1: towards where spot 2 lay", spot(100, 100), NO_SPOT, 200 / 1024.0f, 200 / 1024.0f},
        {"spot 2: away from where spot 1 lay", NO_SPOT, spot(900, 900), 800 / 1024.0f, 800 / 1024.0f},
        {"both again, spot 2 left and above", spot(601, 500), spot(401, 300), 501 / 1024.0f, 400 / 1024.0f},
        {"spot 1 after that", spot(300, 300), NO_SPOT, 200 / 1024.0f, 200 / 1024.0f},
        {"neither", NO_SPOT, NO_SPOT, 0, 0},
    };
    for (const Case& c : cases) {
        remote.send(infraredReport(c.spot1, c.spot2));
        EXPECT_TRUE(eventually([&] {
            return std::fabs(record(1).pointerX - c.x) < 1e-6f && std::fabs(record(1).pointerY - c.y) < 1e-6f;
        })) << c.name
            << ": " << record(1).pointerX * 1024 << ", " << record(1).pointerY * 1024;
        // The merged record shows the first player's pointer.
        EXPECT_EQ(record(0).pointerX, record(1).pointerX) << c.name;
    }
}

TEST_F(WiimoteTest, StatusReportInitialisesTheExtensionAgainAndKeepsTheMode) {
    ScriptedRemote& remote = addDevice("hidraw0");
    start();
    // A status report carries the buttons too; A is set so that the wait below can tell when it
    // has been handled.
    remote.send({0x20, 0x00, 0x08, 0x02, 0x00, 0x00, 0xC0});
    ASSERT_TRUE(eventually([&] { return record(1).buttons[KF_ACCEPT] != 0; }));
    // Draining until the socket is quiet also catches reports that should not come: a second mode
    // report would make the list longer.
    EXPECT_EQ(remote.drain(), std::vector<Report>{padded({0x16, 0x04, 0xA4, 0x00, 0x40, 0x01, 0x00})});
}

TEST_F(WiimoteTest, ReportsAreCheckedAgainstTheBytesRead) {
    struct Case {
        const char* name;
        Report report;
        std::set<int> down;
        const char* console;
    };
    // Most of the bad reports have A set in their button bytes, yet no button may go down: a short
    // report is dropped whole and not used in part. Byte counts in the messages include the id.
    // Report(12, 0x35) is twelve bytes of 0x35, the first of which serves as the id. 0x32 counts
    // as unknown although the scripted descriptor declares it, and an acknowledgement passes
    // silently without touching the buttons.
    const Case cases[] = {
        {"buttons, shortest", {0x30, 0x00, 0x08}, {KF_ACCEPT, KF_JUMP, KF_SKIP}, ""},
        {"buttons, one byte short", {0x30, 0x00}, {}, "Wiimote: short report dropped (0x30, 2 bytes)\n"},
        {"accelerometer, short",
         {0x31, 0x00, 0x08, 0x80, 0x80},
         {},
         "Wiimote: short report dropped (0x31, 5 bytes)\n"},
        {"infrared, short",
         Report{0x33, 0x00, 0x08, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {},
         "Wiimote: short report dropped (0x33, 17 bytes)\n"},
        {"extension, short", Report(12, 0x35), {}, "Wiimote: short report dropped (0x35, 12 bytes)\n"},
        {"read data, short",
         Report{0x21, 0x00, 0x08, 0xF0, 0x00, 0x16},
         {},
         "Wiimote: short report dropped (0x21, 6 bytes)\n"},
        {"status, short", Report{0x20, 0x00, 0x08}, {}, "Wiimote: short report dropped (0x20, 3 bytes)\n"},
        {"unknown id", Report(22, 0x32), {}, "Wiimote: unknown report received (0x32)\n"},
        {"acknowledgement", Report{0x22, 0x00, 0x08, 0x16, 0x00}, {}, ""},
        {"nothing", Report{}, {}, ""},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps buttons latched by one report out of the next; it has
        // no device, as the report is handed over directly.
        eWiimote remote;
        testing::internal::CaptureStdout();
        remote.handleReport(c.report.data(), c.report.size());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.name;
        PadState state{};
        remote.updatePad(&state, false);
        EXPECT_EQ(downButtons(state), c.down) << c.name;
    }
}

TEST_F(WiimoteTest, VibrationFlagReachesEveryRemoteWhenItChanges) {
    ScriptedRemote& first = addDevice("hidraw0");
    ScriptedRemote& second = addDevice("hidraw1");
    start();
    // The last argument is the flag under test. It is set for pad 0 alone, and every connected
    // remote gets the command.
    setPadRumble(0, 0, 0, 1);
    updatePads(frame);
    EXPECT_EQ(first.drain(), std::vector<Report>{padded({0x13, 0x01})});
    EXPECT_EQ(second.drain(), std::vector<Report>{padded({0x13, 0x01})});
    // A frame without a change must write nothing; the shorter quiet time is enough for a check
    // that expects silence.
    updatePads(frame);
    EXPECT_TRUE(first.drain(20).empty());

    setPadRumble(0, 0, 0, 0);
    updatePads(frame);
    EXPECT_EQ(first.drain(), std::vector<Report>{padded({0x13, 0x00})});
    // Empties the second socket so that the comparison after the stop sees the stop command alone.
    second.drain();

    // Stopping sends the off command at once, wanted or not.
    stopWiimoteRumble();
    EXPECT_EQ(first.drain(), std::vector<Report>{padded({0x13, 0x00})});
    EXPECT_EQ(second.drain(), std::vector<Report>{padded({0x13, 0x00})});

    vibrationEnabled = false;
    setPadRumble(0, 0, 0, 1);
    updatePads(frame);
    // The last command sent was off, so a request that got through would count as a change and
    // show up as a 0x13 0x01 report.
    EXPECT_FALSE(isPadRumbling());
    EXPECT_TRUE(first.drain(20).empty());
}

TEST_F(WiimoteTest, UnpluggedRemoteEndsItsReaderAndLeavesItsRecordNeutral) {
    ScriptedRemote& first = addDevice("hidraw0");
    ScriptedRemote& second = addDevice("hidraw1");
    start();
    first.send({0x30, 0x00, 0x08});
    // Up is held on the second remote so that its record has something to lose when the device
    // goes away.
    second.send({0x31, 0x08, 0x00, 0x90, 0x90, 0x90});
    ASSERT_TRUE(eventually([&] { return record(1).buttons[KF_ACCEPT] && record(2).buttons[KF_TRIANGLE]; }));

    // Capture starts before the unplugging, because the message may be printed as soon as the
    // connection closes.
    testing::internal::CaptureStdout();
    second.unplug();
    ASSERT_TRUE(eventually([&] { return !getWiimote(1)->isConnected(); }));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("is gone"), std::string::npos) << console;
    // The connection may have ended after the last frame had run, so one more frame is needed
    // before record 2 is sure to be neutral.
    updatePads(frame);
    EXPECT_TRUE(downButtons(record(2)).empty());
    EXPECT_TRUE(record(1).buttons[KF_ACCEPT]);
    // Vibration still reaches the remote that is left; the one gone is skipped quietly.
    setPadRumble(0, 0, 0, 1);
    updatePads(frame);
    EXPECT_EQ(first.drain(), std::vector<Report>{padded({0x13, 0x01})});
    shutdownPads();
    EXPECT_EQ(getWiimoteCount(), 0);
}

TEST_F(WiimoteTest, TenRemotesFillRecordsOneToTenAndAnEleventhIsNotOpened) {
    std::vector<ScriptedRemote*> devices;
    // The names run from hidraw0 to hidraw10. Sorted by number, hidraw10 is the one left over;
    // sorted as text it would come right after hidraw1 and push out hidraw9.
    for (int i = 0; i < 11; ++i)
        devices.push_back(&addDevice("hidraw" + std::to_string(i)));
    start();
    EXPECT_EQ(getWiimoteCount(), 10);
    EXPECT_FALSE(devices[10]->isConnected());
    // Records beyond the players' are cleared for their remotes each frame: a release shows.
    devices[9]->send({0x30, 0x00, 0x08});
    ASSERT_TRUE(eventually([&] { return record(10).buttons[KF_ACCEPT] != 0; }));
    devices[9]->send({0x30, 0x00, 0x00});
    ASSERT_TRUE(eventually([&] { return record(10).buttons[KF_ACCEPT] == 0; }));
    // The frame that first showed the release may still hold the press in `previous`; one more
    // frame moves the released state there.
    updatePads(frame);
    EXPECT_EQ(getPad(10)->previous.buttons[KF_ACCEPT], 0);
}

// A virtual HID device made through the kernel, where /dev/uhid can be opened: the program
// finds it through the system's own folders and talks to it through its hidraw node (the
// kernel's own driver for the remote may claim it too and write reports of its own).
TEST_F(WiimoteTest, VirtualHidDeviceCarriesReportsBothWays) {
    int uhid = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (uhid < 0)
        GTEST_SKIP() << "/dev/uhid cannot be opened here";
    hidraw::setHidRoot("");
    auto writeEvent = [&](const uhid_event& event) {
        return write(uhid, &event, sizeof event) == ssize_t(sizeof event);
    };
    uhid_event create{};
    create.type = UHID_CREATE2;
    // The event starts zeroed and the copy stops one byte short of the field, so the name is
    // always terminated.
    std::strncpy(reinterpret_cast<char*>(create.u.create2.name), "Scripted remote",
                 sizeof create.u.create2.name - 1);
    Report descriptor = scripted_wiimote::wiimoteDescriptor();
    std::memcpy(create.u.create2.rd_data, descriptor.data(), descriptor.size());
    create.u.create2.rd_size = std::uint16_t(descriptor.size());
    create.u.create2.bus = BUS_BLUETOOTH;
    create.u.create2.vendor = eWiimote::VENDOR_ID;
    create.u.create2.product = eWiimote::PRODUCT_ID;
    ASSERT_TRUE(writeEvent(create));

    auto remoteListed = [] {
        for (const hidraw::DeviceEntry& entry : hidraw::listDevices())
            if (entry.vendor == eWiimote::VENDOR_ID && entry.product == eWiimote::PRODUCT_ID)
                return true;
        return false;
    };
    // The kernel sets the device up after the write returns, and start() looks for devices only
    // once, so the test waits until it is listed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!remoteListed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(remoteListed());
    start();
    ASSERT_GE(getWiimoteCount(), 1);

    // The set-up's reports arrive as output events, in order among any the kernel sends.
    const std::vector<Report> expected = {padded({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07}),
                                          padded({0x16, 0x04, 0xA4, 0x00, 0x40, 0x01, 0x00}),
                                          padded({0x12, 0x04, 0x37}),
                                          padded({0x13, 0x04}),
                                          padded({0x1A, 0x04}),
                                          padded({0x11, 0x00})};
    // Counts how far into the expected list the output has come. It moves on only when the next
    // expected report turns up, so other reports in between are passed over, but reports in the
    // wrong order leave it short.
    std::size_t matched = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (matched < expected.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{uhid, POLLIN, 0};
        // The 100 ms limit lets the loop look at its deadline even when no event arrives.
        if (poll(&waiting, 1, 100) != 1)
            continue;
        uhid_event event{};
        if (read(uhid, &event, sizeof event) <= 0)
            break;
        // The kernel also reports events such as the device being started or opened on this
        // descriptor.
        if (event.type != UHID_OUTPUT)
            continue;
        Report written(event.u.output.data, event.u.output.data + event.u.output.size);
        if (written == expected[matched])
            ++matched;
    }
    EXPECT_EQ(matched, expected.size());

    uhid_event input{};
    input.type = UHID_INPUT2;
    const Report buttons = {0x30, 0x00, 0x08};
    std::memcpy(input.u.input2.data, buttons.data(), buttons.size());
    input.u.input2.size = std::uint16_t(buttons.size());
    ASSERT_TRUE(writeEvent(input));
    EXPECT_TRUE(eventually([&] {
        // A real remote may be connected as well and take a lower index, so every open remote's
        // record is searched.
        for (int n = 1; n <= getWiimoteCount(); ++n)
            if (record(n).buttons[KF_ACCEPT])
                return true;
        return false;
    }));

    // The pads let go of the device before it is destroyed, so the program does not see it vanish
    // while in use.
    shutdownPads();
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    writeEvent(destroy);
    close(uhid);
}

} // namespace
