/*
 * Drives the pad layer with pushed SDL events, virtual joysticks and scripted input, then compares
 * the pad records with what the devices did. The usual path is start(), an idle updatePads() that
 * opens the button latches, an event pumped through the window's messages, and a second
 * updatePads() that samples the devices into the records. Without that idle update a button
 * already held would read as up. The pad state is global, so the fixture resets it around each
 * test, and the tests set the players and host mode in the shared frame before they update.
 */
#include "engine/window/pads.h"
#include "engine/window/tests/pad_input.h"
#include "engine/window/tests/window_test_support.h"
#include "engine/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Input arrives as SDL events, through the same path the message loop takes.
class PadTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(openPadInput());
    }
    // The pads let go of their state first, then the test closes its own joystick handles, and
    // only then are the virtual devices detached. SDL's joystick subsystem has to stay open until
    // all that is done.
    void TearDown() override {
        resetPads();
        for (SDL_Joystick* joystick : _opened)
            SDL_JoystickClose(joystick);
        for (int index : _virtualDevices)
            SDL_JoystickDetachVirtual(index);
        resetWindowLayer();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        WindowTest::TearDown();
    }

    // The control type has to be set before initPads, because set-up decides by it whether
    // controllers are opened. Virtual controllers must be attached before this call for the same
    // reason.
    void start(int controlType = 0) {
        setPadControlType(controlType);
        initPads();
        setDefaultKeyMap();
    }

    void key(SDL_Scancode scancode, bool down) { pushKey(scancode, down); }

    // Takes window pixels, which the pads divide by the pointer area: x = 320 in the default 640
    // wide area reads as 0.5.
    void mouseMove(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
        pumpWindowMessages();
    }

    // Takes SDL's button numbers (left 1, middle 2, right 3), while the pads count left 0, right 1
    // and middle 2.
    void mouseButton(Uint8 button, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
        pumpWindowMessages();
    }

    // A virtual controller; returns it opened so the test can move it.
    SDL_Joystick* attach(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 8;
        desc.nbuttons = 16;
        desc.nhats = 1;
        // The name is the only part of the description that differs between the tests'
        // controllers, so it is what makes one count as an Xbox 360 controller.
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // Kept newest first: detaching a device moves the indices above it down, so TearDown has
        // to remove the highest index first for the stored ones to stay valid.
        _virtualDevices.insert(_virtualDevices.begin(), index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        _opened.push_back(joystick);
        return joystick;
    }

    static void moveAxis(SDL_Joystick* joystick, int axis, float value) {
        // Full deflection becomes 32767 or -32767, so -1.0 stays one step short of SDL's lowest
        // value, -32768.
        SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(value * 32767.0f));
    }

    // The controllers report their changes as events on the next pump.
    static void settle() {
        // A virtual axis or button only takes effect when SDL updates its joysticks; the pump then
        // hands the resulting events to the pads.
        SDL_JoystickUpdate();
        pumpWindowMessages();
    }

    // Returns the live record, so a reference kept by a test shows the values of later updates
    // too.
    PadState& record(int index) { return getPad(index)->current; }

    // The pads read with what the shell would tell them about this frame.
    void updatePads() { ::updatePads(frame); }

    // By default one local player, no host mode and a frame step of 0, which gives a stick-driven
    // pointer no time to move.
    ePadFrame frame;

private:
    std::vector<int> _virtualDevices;
    std::vector<SDL_Joystick*> _opened;
};

TEST_F(PadTest, KeyboardTableMapsSdlScancodesToDirectInputCodes) {
    struct Case {
        SDL_Scancode sdl;
        int directInput;
    };
    // Extended keys carry bit 7 on top of the plain code: the right Alt is 0x38 + 0x80 = 0xB8. F24
    // stands for a key without a code and gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_F24, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directInputScanCode(c.sdl), c.directInput) << SDL_GetScancodeName(c.sdl);
}

TEST_F(PadTest, NothingIsReadBeforeSetUp) {
    key(SDL_SCANCODE_SPACE, true);
    updatePads();
    EXPECT_EQ(record(0).buttons[KF_ACCEPT], 0);
    EXPECT_EQ(keyboardState(0x39), 0);
}

TEST_F(PadTest, ArrowsCountTwiceForTheFirstPlayerAndTheMergeClampsThem) {
    start();
    updatePads(); // every button up: the latches open
    key(SDL_SCANCODE_UP, true);
    updatePads();
    // An unmerged record may exceed 1; only the sum in record 0 is clamped.
    EXPECT_EQ(record(1).leftY, 2.0f);
    EXPECT_EQ(record(0).leftY, 1.0f);
    EXPECT_EQ(keyboardState(0xC8), 0x80);
    // Buttons 32-36 (here KF_FORWARD) never reach the merged record.
    EXPECT_NE(record(1).buttons[KF_FORWARD], 0);
    EXPECT_EQ(record(0).buttons[KF_FORWARD], 0);
    EXPECT_NE(record(0).buttons[KF_SPEED], 0);
    key(SDL_SCANCODE_UP, false);
    updatePads();
    EXPECT_EQ(record(0).leftY, 0.0f);
    // Each update moves the current state to previous first, so the released arrow is still
    // visible there for one update.
    EXPECT_EQ(getPad(0)->previous.leftY, 1.0f);
}

TEST_F(PadTest, KeyMapBindsKeysToLogicalButtons) {
    start();
    updatePads(); // every button up: the latches open
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_LCTRL, true);
    key(SDL_SCANCODE_KP_6, true);
    updatePads();
    const PadState& merged = record(0);
    for (int function : {KF_ACCEPT, KF_CROSS, KF_SKIP, KF_TRIANGLE})
        EXPECT_TRUE(getPad(-1)->isButtonDown(function)) << KEY_FUNCTION_NAMES[function];
    EXPECT_TRUE(getPad(0)->isButtonUp(KF_CANCEL));
    EXPECT_EQ(merged.rightX, 1.0f);
}

TEST_F(PadTest, ButtonHeldWhenLatchesAreResetReadsUpUntilReleased) {
    start();
    updatePads();
    key(SDL_SCANCODE_SPACE, true);
    updatePads();
    ASSERT_NE(record(0).buttons[KF_ACCEPT], 0);

    resetPadLatches();
    // The reset clears the held button in the record at once, without waiting for an update.
    EXPECT_EQ(record(0).buttons[KF_ACCEPT], 0);
    updatePads();
    EXPECT_EQ(record(0).buttons[KF_ACCEPT], 0);
    key(SDL_SCANCODE_SPACE, false);
    // This update has to see the key up. Keys are sampled once per update, so a release and a new
    // press between two updates would look like one unbroken hold and the latch would stay shut.
    updatePads();
    key(SDL_SCANCODE_SPACE, true);
    updatePads();
    EXPECT_NE(record(0).buttons[KF_ACCEPT], 0);
}

// The program's input script: held buttons go through the latches, axes add to the sticks, keys
// and mouse buttons arrive as the devices' events and the pointer is placed on the shared pointer.
TEST_F(PadTest, ScriptedInputReachesTheRecordsAsDeviceInputDoes) {
    frame.playerCount = 2;
    start();
    updatePads();
    // Scripted pad 0 feeds record 1 and pad 1 feeds record 2, as record 0 is the merged one.
    setScriptedPadButton(0, KF_CANCEL, true);
    setScriptedPadButton(1, KF_QUAD, true);
    setScriptedPadAxis(0, 0, 0.5f);
    setScriptedPadAxis(1, 3, -1.0f);
    setScriptedPointer(0.5f, 0.25f);
    // The lookup ignores case, so "down" finds the Down key, 0xD0, which is checked and released
    // by that code below.
    feedScriptedKey(scanCodeOfKeyName("down"), true);
    feedScriptedMouseButton(2, true);
    updatePads();
    EXPECT_NE(record(1).buttons[KF_CANCEL], 0);
    EXPECT_NE(record(2).buttons[KF_QUAD], 0);
    EXPECT_NE(record(0).buttons[KF_QUAD], 0);
    EXPECT_EQ(record(1).leftX, 0.5f);
    EXPECT_EQ(record(2).rightY, -1.0f);
    EXPECT_EQ(record(0).pointerX, 0.5f);
    EXPECT_EQ(record(0).pointerY, 0.25f);
    EXPECT_EQ(keyboardState(0xD0), 0x80);
    EXPECT_EQ(rawMouseButton(2), 1);
    // A held button after the latches reset reads up until released, as a real one does.
    resetPadLatches();
    updatePads();
    EXPECT_EQ(record(1).buttons[KF_CANCEL], 0);
    setScriptedPadButton(0, KF_CANCEL, false);
    feedScriptedKey(0xD0, false);
    // The update between release and press opens the latch, just as for a real key.
    updatePads();
    setScriptedPadButton(0, KF_CANCEL, true);
    updatePads();
    EXPECT_NE(record(1).buttons[KF_CANCEL], 0);
    EXPECT_EQ(keyboardState(0xD0), 0);
    EXPECT_EQ(scanCodeOfKeyName("Return"), 0x1C);
    EXPECT_EQ(scanCodeOfKeyName("NoSuchKey"), 0);
}

// W and D move the second player's left stick, while Space stays with the first player and reaches
// record 0 through the merge.
TEST_F(PadTest, SecondPlayerWithoutSplitDevicesGetsWasdOnTheLeftStickOnly) {
    frame.playerCount = 2;
    start();
    updatePads();
    key(SDL_SCANCODE_W, true);
    key(SDL_SCANCODE_D, true);
    key(SDL_SCANCODE_SPACE, true);
    updatePads();
    EXPECT_EQ(record(2).leftX, 1.0f);
    EXPECT_EQ(record(2).leftY, 1.0f);
    EXPECT_EQ(record(2).buttons[KF_ACCEPT], 0);
    EXPECT_EQ(record(1).leftX, 0.0f);
    EXPECT_NE(record(1).buttons[KF_ACCEPT], 0);
    // Record 0 is the sum of both players.
    EXPECT_EQ(record(0).leftX, 1.0f);
    EXPECT_NE(record(0).buttons[KF_ACCEPT], 0);

    // With split devices the second player has no keyboard.
    setSplitPadDevices(true);
    updatePads();
    EXPECT_EQ(record(2).leftX, 0.0f);
}

// W, which moves the second player's stick in the test above, leaves record 2 at rest in host
// mode, so the merged stick holds the first player's push to the right and nothing else.
TEST_F(PadTest, HostModeMergesOnlyTheFirstPlayer) {
    frame.playerCount = 2;
    frame.hostMode = true;
    start();
    key(SDL_SCANCODE_W, true);
    key(SDL_SCANCODE_RIGHT, true);
    updatePads();
    EXPECT_EQ(record(1).leftX, 1.0f);
    EXPECT_EQ(record(2).leftY, 0.0f);
    EXPECT_EQ(record(0).leftX, 1.0f);
    EXPECT_EQ(record(0).leftY, 0.0f);
}

TEST_F(PadTest, SticksCombineIntoTheLeftOneWithinTheUnitCircle) {
    struct Case {
        float lx, ly, rx, ry;
        bool paused;
        float expectedX, expectedY;
    };
    const float half = std::sqrt(0.5f);
    // Right Y has the opposite sign to left Y, so it is subtracted: 0.1 - (-0.2) = 0.3. In the
    // second case the sum (1, 1) is longer than 1 and is scaled back to (0.707, 0.707). While
    // paused the state is left as it was.
    const Case cases[] = {
        {0.2f, 0.1f, 0.3f, -0.2f, false, 0.5f, 0.3f},
        {1.0f, 0.0f, 0.0f, -1.0f, false, half, half},
        {0.2f, 0.1f, 0.3f, -0.2f, true, 0.2f, 0.1f},
    };
    setStickCombine(true);
    for (const Case& c : cases) {
        PadState state{};
        state.leftX = c.lx;
        state.leftY = c.ly;
        state.rightX = c.rx;
        state.rightY = c.ry;
        combineSticks(state, c.paused);
        EXPECT_FLOAT_EQ(state.leftX, c.expectedX);
        EXPECT_FLOAT_EQ(state.leftY, c.expectedY);
        if (!c.paused) {
            EXPECT_EQ(state.rightX, 0.0f);
            EXPECT_EQ(state.rightY, 0.0f);
        }
    }
    setStickCombine(false);
    PadState state{};
    state.rightX = 0.5f;
    combineSticks(state, false);
    EXPECT_EQ(state.leftX, 0.0f);
    EXPECT_EQ(state.rightX, 0.5f);
}

TEST_F(PadTest, QuitKeyIsAltWithF4OncePerPress) {
    start();
    key(SDL_SCANCODE_LALT, true);
    key(SDL_SCANCODE_F4, true);
    updatePads();
    EXPECT_TRUE(isQuitKeyPressed());
    // The first call uses the press up, so a second one is false even though both keys are still
    // held.
    EXPECT_FALSE(isQuitKeyPressed());
    key(SDL_SCANCODE_F4, false);
    updatePads();
    EXPECT_FALSE(isQuitKeyPressed());
}

TEST_F(PadTest, SharedMouseGivesThePointerAndItsButtons) {
    start();
    ASSERT_FALSE(isMouseExclusive()) << "the headless driver has no pointer to take";
    ASSERT_TRUE(isMouseCaptured());
    updatePads();
    // The pointer area is still 640 x 480 here: 320 / 640 = 0.5 and 120 / 480 = 0.25.
    mouseMove(320, 120);
    mouseButton(SDL_BUTTON_RIGHT, true);
    updatePads();
    EXPECT_EQ(getPadPointer().x, 0.5f);
    EXPECT_EQ(getPadPointer().y, 0.25f);
    EXPECT_EQ(rawMouseButton(1), 1);
    // Mouse button 1 is bound to KF_CANCEL and KF_CROSS.
    EXPECT_NE(record(0).buttons[KF_CANCEL], 0);
    EXPECT_NE(record(0).buttons[KF_CROSS], 0);

    // The pointer spans the picture the shell gives (here a window with letterbox bars).
    setPadPointerArea(800, 450);
    // Now 200 / 800 = 0.25, and y = 450 lies on the lower edge, which counts as exactly 1.
    mouseMove(200, 450);
    updatePads();
    EXPECT_EQ(getPadPointer().x, 0.25f);
    EXPECT_EQ(getPadPointer().y, 1.0f);
}

// Pushed as the window system would send them, the motions reach the pointer only through the
// window's loop, one a frame landing where asked (off-screen and non-finite ones at the edge), and
// the left button is the accept button.
TEST_F(PadTest, PushedMouseEventsLandThePointerOnceTheLoopReadsThem) {
    start();
    setPadPointerArea(800, 450);
    updatePads();
    const float before = getPadPointer().x;
    // The target is kept at least a quarter of the picture away from the current position, so a
    // motion that took effect too early would show in the next check.
    pushPointerMotion(before > 0.5f ? 0.25f : 0.75f, 0.75f);
    updatePads();
    EXPECT_EQ(getPadPointer().x, before) << "nothing read before the loop ran";
    const struct {
        float x, y, expectedX, expectedY;
    } moves[] = {{0.25f, 0.75f, 0.25f, 0.75f},
                 {0.9372f, 0.4163f, 0.9375f, 0.4160f},
                 {-0.5f, 1.5f, 0.0f, 1.0f},
                 {NAN, INFINITY, 0.0f, 1.0f}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        pushPointerMotion(move.x, move.y);
        pumpWindowMessages();
        updatePads();
        // Motions are sent in whole pixels: 0.9372 * 800 = 749.8 lands on 750, which reads 0.9375.
        // The tolerances allow about 1.6 pixels across and 1.8 down.
        EXPECT_NEAR(getPadPointer().x, move.expectedX, 1.0f / 512.0f);
        EXPECT_NEAR(getPadPointer().y, move.expectedY, 1.0f / 256.0f);
    }
    pushMouseButton(0, true);
    pumpWindowMessages();
    updatePads();
    EXPECT_NE(record(0).buttons[KF_ACCEPT], 0);
    EXPECT_EQ(rawMouseButton(0), 1);
    pushMouseButton(0, false);
    // Button 3 lies past left, right and middle, and pressing it must not read as the left button,
    // which was just released.
    pushMouseButton(3, true);
    pumpWindowMessages();
    updatePads();
    EXPECT_EQ(record(0).buttons[KF_ACCEPT], 0);
    EXPECT_EQ(rawMouseButton(0), 0);
}

TEST_F(PadTest, ControllersAreOpenedOnlyForControlTypeOneAndAtMostTwo) {
    attach("Pad One");
    attach("Pad Two");
    attach("Pad Three");
    start(0);
    EXPECT_EQ(getControllerCount(), 0);
    // Controllers are opened at set-up only, so the pads go back to their state before initPads
    // for the second start. Of the three attached, control type 1 then opens two.
    resetPads();
    start(1);
    EXPECT_EQ(getControllerCount(), 2);
    EXPECT_FALSE(isXbox360Controller(0));
}

TEST_F(PadTest, ControllerAxesGetDirectInputsRangeAndDeadZone) {
    SDL_Joystick* pad = attach("Generic Pad");
    start(1);
    ASSERT_EQ(getControllerCount(), 1);
    updatePads();
    moveAxis(pad, 0, 0.7f);  // X: beyond the 40% dead zone
    moveAxis(pad, 1, -0.3f); // Y: inside it
    moveAxis(pad, 2, -1.0f); // Z: KF_RRIGHT is its negative direction
    SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
    settle();
    updatePads();
    const PadState& player = record(1);
    // The part beyond the dead zone is rescaled: (0.7 - 0.4) / 0.6 = 0.5. The axis moves in steps
    // of a thousandth, and the rescaling widens one step to about 0.0017, hence the tolerance.
    EXPECT_NEAR(player.leftX, 0.5f, 0.002f);
    EXPECT_EQ(player.leftY, 0.0f);
    EXPECT_EQ(player.rightX, 1.0f);
    for (int function : {KF_ACCEPT, KF_JUMP, KF_CROSS})
        EXPECT_NE(player.buttons[function], 0) << KEY_FUNCTION_NAMES[function];
    EXPECT_EQ(player.buttons[KF_CANCEL], 0);
}

TEST_F(PadTest, Xbox360ControllerUsesItsOwnButtonsTriggerAxisAndHat) {
    SDL_Joystick* pad = attach("Virtual XBOX 360 Controller");
    start(1);
    ASSERT_TRUE(isXbox360Controller(0));
    updatePads();
    SDL_JoystickSetVirtualButton(pad, 7, SDL_PRESSED);
    // SDL knows this controller's layout: the right trigger is axis 5, the left one axis 2.
    // Both share DirectInput's Z axis. A released trigger rests at the axis' low end.
    moveAxis(pad, 2, -1.0f);
    moveAxis(pad, 5, 1.0f);
    // A diagonal hat position presses two direction buttons at once.
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
    moveAxis(pad, 3, 1.0f); // X rotation: the right stick
    settle();
    updatePads();
    const PadState& player = record(1);
    for (int function : {KF_START, KF_SKIP, KF_SPEED, KF_R2, KF_DPAD_UP, KF_DPAD_RIGHT})
        EXPECT_NE(player.buttons[function], 0) << KEY_FUNCTION_NAMES[function];
    for (int function : {KF_BRAKE, KF_L2, KF_DPAD_DOWN, KF_DPAD_LEFT, KF_ACCEPT})
        EXPECT_EQ(player.buttons[function], 0) << KEY_FUNCTION_NAMES[function];
    EXPECT_EQ(player.rightX, 1.0f);

    // The triggers change places. No idle update is needed, because the buttons checked next read
    // as up in the last update and so their latches are already open.
    moveAxis(pad, 5, -1.0f);
    moveAxis(pad, 2, 1.0f);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFTDOWN);
    settle();
    updatePads();
    for (int function : {KF_BRAKE, KF_L2, KF_DPAD_DOWN, KF_DPAD_LEFT})
        EXPECT_NE(record(1).buttons[function], 0) << KEY_FUNCTION_NAMES[function];
}

TEST_F(PadTest, AxisCodesReadButtonsOrOneAxisDirection) {
    std::uint8_t buttons[128] = {};
    // Axis k of the codes is element 2 + k here, so 400 is Z and -1000 is the Z rotation (k = 3).
    std::int32_t axes[8] = {0, 0, 400, 0, 0, -1000, 0, 0};
    buttons[3] = 0x80;
    struct Case {
        int a, b;
        float expected;
    };
    // With plain button numbers, a held first button gives 1 and a held second one -1; an unbound
    // first code gives 0. An axis code ignores the second argument and gives the signed value over
    // 1000, negated for the negative direction: 0x5083 reads -1000 as 1. Codes outside both ranges
    // give 0.
    const Case cases[] = {
        {3, 4, 1.0f},
        {4, 3, -1.0f},
        {-1, 3, 0.0f},
        {AXIS_NEGATIVE, 0, -0.4f},
        {AXIS_POSITIVE, 0, 0.4f},
        {0x5089, -1, -1.0f},
        {0x5083, -1, 1.0f},
        {0x6000, 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(axisValue(c.a, c.b, buttons, axes), c.expected) << std::hex << c.a;
    // The edge of the zone still counts as inside it. Beyond it the sign is kept: (0.625 - 0.25) /
    // 0.75 = 0.5, so -0.5.
    EXPECT_EQ(deadZone(0.25f, 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(deadZone(-0.625f, 0.25f), -0.5f);
}

TEST_F(PadTest, KeyMapWritesAsText) {
    setDefaultKeyMap();
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    writeKeyMap(stream);
    // The text and its size are only final once the stream is closed, and the buffer is then the
    // caller's to free.
    std::fclose(stream);
    std::string written(text, size);
    std::free(text);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix. 57 is 0x39, the space bar.
    EXPECT_EQ(written.rfind("[qwerty]\nKF_ACCEPT_key   = 57\nKF_ACCEPT_pad   = 1\nKF_ACCEPT_mouse = 0\n", 0),
              0u);
    // 20617 is 0x5089, AXIS_POSITIVE + 3: the positive direction of the Z rotation.
    EXPECT_NE(written.find("KF_RFORWARD_pad   = 20617\n"), std::string::npos);
    EXPECT_NE(written.find("invertXAxis = 0\ninvertYAxis = 0\n"), std::string::npos);
}

TEST_F(PadTest, KeyNamesComeFromTheKeyboard) {
    start();
    EXPECT_EQ(getKeyName(0x39), "Space");
    // A code without a key gives a placeholder name rather than an empty one.
    EXPECT_EQ(getKeyName(0xFF), "???");
}

} // namespace
