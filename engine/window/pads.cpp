/*
 * Turns keyboard, mouse, joystick, Wii Remote and scripted input into pad records. feedInputEvent
 * stores what SDL's events report; once a frame updatePads samples that state into player records,
 * filters held buttons through the latches and merges the local players into record 0. The readers
 * write to the record that thePads.currentRecord names, so it is set before they run and put back
 * after. initPads must come before updatePads, which does nothing until the pads are ready, and
 * shutdownPads undoes it.
 */
#include "engine/window/pads.h"

#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/window/internal/scancode_table.h"
#include "engine/window/wiimote.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The table's header does not include SDL, so its copy of the scancode count is checked here
// against SDL's.
static_assert(SDL_NUM_SCANCODES == ScancodeTable::SDL_SCANCODE_COUNT);

// clang-format off
const char* const KEY_FUNCTION_NAMES[KF_COUNT] = {
    "ACCEPT", "CANCEL", "SPEED", "JUMP", "BRAKE", "NOTES", "CROSS", "CIRCLE", "QUAD", "TRIANGLE",
    "START", "SKIP", "DPAD_UP", "DPAD_LEFT", "DPAD_RIGHT", "DPAD_DOWN", "DEBUG1", "DEBUG2", "DEBUG3",
    "DEBUG4", "DEBUG5", "L1", "R1", "R2", "L2", "FPP", "SELECT", "RESET_CAMERA", "LEFTSTICK",
    "RFORWARD", "RBACKWARD", "RLEFT", "RRIGHT", "FORWARD", "BACKWARD", "LEFT", "RIGHT",
};
// clang-format on
namespace {

bool theVibrationEnabled = true;

// The live bindings, indexed by function. A field of -1 means unbound: keyDown and the range tests
// for pad and mouse buttons reject it. The fields start as 0, so setDefaultKeyMap has to run
// before the bindings mean anything.
KeyMapEntry keyMap[KF_COUNT] = {};
std::uint8_t invertXAxis = 0;
std::uint8_t invertYAxis = 0;
// The keys as of the last readKeyboard, by DirectInput scan code; non-zero means down. Queries
// during a frame read this copy, so events that arrive meanwhile do not change their answers.
std::uint8_t theKeyboardState[256] = {};

// clang-format off
constexpr KeyMapEntry DEFAULT_KEY_MAP[KF_COUNT] = {
    {0x39, 1, 0},            // KF_ACCEPT
    {-1, 2, 1},              // KF_CANCEL
    {0xC8, 7, -1},           // KF_SPEED
    {-1, 1, 0},              // KF_JUMP
    {0xD0, 6, -1},           // KF_BRAKE
    {-1, -1, -1},            // KF_NOTES
    {0x39, 1, 1},            // KF_CROSS
    {0x2A, 2, -1},           // KF_CIRCLE
    {-1, 0, 2},              // KF_QUAD
    {0x1D, 3, 0},            // KF_TRIANGLE
    {0x01, 9, -1},           // KF_START
    {0x39, 9, -1},           // KF_SKIP
    {0xC7, 12, -1},          // KF_DPAD_UP
    {0xD3, 13, -1},          // KF_DPAD_LEFT
    {0xD1, 15, -1},          // KF_DPAD_RIGHT
    {0xCF, 14, -1},          // KF_DPAD_DOWN
    {-1, -1, -1},            // KF_DEBUG1
    {-1, -1, -1},            // KF_DEBUG2
    {-1, -1, -1},            // KF_DEBUG3
    {-1, -1, -1},            // KF_DEBUG4
    {-1, -1, -1},            // KF_DEBUG5
    {-1, 6, -1},             // KF_L1
    {0xD2, 4, -1},           // KF_R1
    {0x38, 7, -1},           // KF_R2
    {-1, 7, -1},             // KF_L2
    {-1, 5, -1},             // KF_FPP
    {0xC7, 8, -1},           // KF_SELECT
    {0x50, 10, -1},          // KF_RESET_CAMERA
    {-1, 11, -1},            // KF_LEFTSTICK
    {0x48, 0x5089, -1},      // KF_RFORWARD
    {0x4C, 0x5083, -1},      // KF_RBACKWARD
    {0x4B, 0x5086, -1},      // KF_RLEFT
    {0x4D, 0x5080, -1},      // KF_RRIGHT
    {0xC8, -1, -1},          // KF_FORWARD
    {0xD0, -1, -1},          // KF_BACKWARD
    {0xCB, -1, -1},          // KF_LEFT
    {0xCD, -1, -1},          // KF_RIGHT
};
// clang-format on

// DirectInput scan codes this module reads by name.
constexpr int DIK_ESCAPE = 0x01;
constexpr int DIK_W = 0x11;
constexpr int DIK_A = 0x1E;
constexpr int DIK_S = 0x1F;
constexpr int DIK_D = 0x20;
constexpr int DIK_LMENU = 0x38;
constexpr int DIK_F4 = 0x3E;
constexpr int DIK_UP = 0xC8;
constexpr int DIK_LEFT = 0xCB;
constexpr int DIK_RIGHT = 0xCD;
constexpr int DIK_DOWN = 0xD0;

// DirectInput's units: axis range and dead zone (40% of the range).
constexpr int AXIS_RANGE = 1000;
constexpr float DEAD_ZONE = 0.4f;
constexpr std::uint32_t POV_CENTRED = 0xFFFFFFFFu;

// A controller as DIJOYSTATE2 reports it.
struct JoystickState {
    // lX, lY, lZ, lRx, lRy, lRz, slider 0, slider 1.
    std::int32_t axes[8];
    std::uint32_t pov[4];
    std::uint8_t buttons[128];
};

// Indices into JoystickState::axes, in DirectInput's order. axisValue counts on AXIS_Z and the
// five slots after it being consecutive.
enum AxisSlot { AXIS_X, AXIS_Y, AXIS_Z, AXIS_RX, AXIS_RY, AXIS_RZ, AXIS_SLIDER0, AXIS_SLIDER1 };

// One opened device. gameController is set only when SDL's game controller layer opened it, and it
// then decides how readState reads the raw arrays. In that case joystick is a handle inside it and
// is not closed on its own.
struct Controller {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* gameController = nullptr;
    SDL_JoystickID instance = -1;
    bool xbox360 = false;
    // Raw values as the device reports them, in SDL's units.
    std::int16_t rawAxes[8] = {};
    std::int16_t leftTrigger = 0;
    std::int16_t rightTrigger = 0;
    std::uint8_t hats[4] = {};
    std::uint8_t buttons[128] = {};
};

struct KeyName {
    int scanCode;
    std::string name;
};

// The state of the module, kept in one struct so that resetPads can replace it at once. Record 0
// is the merged pad; the others belong to players or remotes.
struct PadModule {
    ePadDevice records[PAD_RECORD_COUNT];
    Controller controllers[2];
    int controllerCount = 0;
    bool ready = false;
    eWindowProc previousProc = nullptr;
    bool joystickSystem = false;
    bool mouseEnabled = true;
    bool mouseCaptured = false;
    bool mouseExclusive = false;
    // Pointer positions run from 0 to 1024 on both axes whatever the picture's size; the readers
    // divide them by 1024.
    float mouseX = 512.0f;
    float mouseY = 512.0f;
    float stickPointerX = 500.0f;
    float stickPointerY = 500.0f;
    int currentRecord = 0;
    bool paused = false;
    bool split = false;
    bool combine = false;
    // Wanted is what the game asked for, sent is what the remotes were last told. updateWiimotes
    // compares them, so that it calls the remotes only on a change.
    bool vibrationWanted = false;
    bool vibrationSent = false;
    // Bit 0 is set once a button has been seen up; until then its presses are hidden.
    std::uint32_t latches[KF_COUNT] = {};
    KeyName* keyNames = nullptr;
    int keyNameCount = 0;
    ePoint2 statsLeftStick{0.0f, 0.0f};
    bool f4WasDown = false;
    // The raw mouse buttons, 0 or 1.
    std::uint8_t rawMouseButtons[8] = {};
    // The picture the shared pointer moves over, as the shell last gave it.
    int pointerAreaWidth = 640;
    int pointerAreaHeight = 480;
    // A control type tests set in place of the global settings' (-1: none).
    int controlTypeOverride = -1;
    // In the order found; the first MAX_REMOTES fill records 1 to 10.
    std::vector<std::unique_ptr<eWiimote>> wiimotes;
    // What the program's input script holds, per local player's pad.
    std::uint8_t scriptedButtons[2][KF_COUNT] = {};
    float scriptedAxes[2][4] = {};
};

PadModule thePads;

// Choices by control type go through here, so that the test override applies to all of them.
int controlType() {
    return thePads.controlTypeOverride >= 0 ? thePads.controlTypeOverride : theGlobalSettings.controlType;
}

// Below the pads: what the keyboard and the mouse report, fed from SDL's events.
struct InputDevices {
    std::uint8_t keys[256] = {};
    int pointerX = 0;
    int pointerY = 0;
    // Motion piles up over the events between two frames; readMouse uses it and sets it back to 0.
    int motionX = 0;
    int motionY = 0;
    std::uint8_t mouseButtons[8] = {};
};

InputDevices theDevices;

// Linux names the tracing process in /proc/self/status: a TracerPid other than 0 means a debugger.
// A file that cannot be opened counts as no debugger.
bool isDebuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0)
            traced = std::atoi(line + 10) != 0;
    std::fclose(status);
    return traced;
}

float clampUnit(float value) {
    return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

// An SDL axis value in DirectInput's range with the dead zone applied.
std::int32_t directInputAxis(float normalised) {
    normalised = clampUnit(normalised);
    float magnitude = normalised < 0.0f ? -normalised : normalised;
    if (magnitude <= DEAD_ZONE)
        return 0;
    // Stretches what lies beyond the dead zone over the full range, so the value starts from 0 at
    // the edge and does not jump: 0.7 gives (0.7 - 0.4) / 0.6 * 1000 = 500, and 1 gives 1000.
    float scaled = (magnitude - DEAD_ZONE) / (1.0f - DEAD_ZONE) * float(AXIS_RANGE);
    auto value = std::int32_t(std::lround(scaled));
    return normalised < 0.0f ? -value : value;
}

float normalisedAxis(std::int16_t raw) {
    return float(raw) / 32767.0f;
}

// DirectInput gives a hat's direction in hundredths of a degree clockwise from up, so right is
// 9000. Pairs that make no direction, such as up with down, fall to the default and count as
// centred.
std::uint32_t povOfHat(std::uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return POV_CENTRED;
    }
}

// The controller's state in DirectInput's layout and units.
JoystickState readState(const Controller& controller) {
    JoystickState state{};
    for (std::uint32_t& pov : state.pov)
        pov = POV_CENTRED;
    if (controller.gameController) {
        state.axes[AXIS_X] = directInputAxis(normalisedAxis(controller.rawAxes[SDL_CONTROLLER_AXIS_LEFTX]));
        state.axes[AXIS_Y] = directInputAxis(normalisedAxis(controller.rawAxes[SDL_CONTROLLER_AXIS_LEFTY]));
        state.axes[AXIS_RX] = directInputAxis(normalisedAxis(controller.rawAxes[SDL_CONTROLLER_AXIS_RIGHTX]));
        state.axes[AXIS_RY] = directInputAxis(normalisedAxis(controller.rawAxes[SDL_CONTROLLER_AXIS_RIGHTY]));
        // Both triggers share the Z axis: the left one pushes it up, the right one down.
        state.axes[AXIS_Z] =
            directInputAxis(normalisedAxis(controller.leftTrigger) - normalisedAxis(controller.rightTrigger));
        // The Xbox 360 pad's DirectInput button order, which readJoystick's fixed numbers follow:
        // 0 is A, 7 is Start.
        static constexpr int BUTTONS[10] = {SDL_CONTROLLER_BUTTON_A,
                                            SDL_CONTROLLER_BUTTON_B,
                                            SDL_CONTROLLER_BUTTON_X,
                                            SDL_CONTROLLER_BUTTON_Y,
                                            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                            SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                            SDL_CONTROLLER_BUTTON_BACK,
                                            SDL_CONTROLLER_BUTTON_START,
                                            SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                            SDL_CONTROLLER_BUTTON_RIGHTSTICK};
        for (int i = 0; i < 10; ++i)
            state.buttons[i] = controller.buttons[BUTTONS[i]] ? 0x80 : 0;
        // SDL reports this pad's cross as four buttons; they are put together as a hat so that
        // readJoystick handles one form.
        std::uint8_t hat = 0;
        if (controller.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP])
            hat |= SDL_HAT_UP;
        if (controller.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN])
            hat |= SDL_HAT_DOWN;
        if (controller.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT])
            hat |= SDL_HAT_LEFT;
        if (controller.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT])
            hat |= SDL_HAT_RIGHT;
        state.pov[0] = povOfHat(hat);
        return state;
    }
    for (int i = 0; i < 8; ++i)
        state.axes[i] = directInputAxis(normalisedAxis(controller.rawAxes[i]));
    for (int i = 0; i < 4; ++i)
        state.pov[i] = povOfHat(controller.hats[i]);
    for (int i = 0; i < 128; ++i)
        state.buttons[i] = controller.buttons[i] ? 0x80 : 0;
    return state;
}

// Null for a device that was not opened here, whose events feedInputEvent then drops.
Controller* controllerOf(SDL_JoystickID instance) {
    for (int i = 0; i < thePads.controllerCount; ++i)
        if (thePads.controllers[i].instance == instance)
            return &thePads.controllers[i];
    return nullptr;
}

bool keyDown(int scanCode) {
    return scanCode >= 0 && scanCode < 256 && theKeyboardState[scanCode] != 0;
}

float keyValue(int scanCode) {
    return keyDown(scanCode) ? 1.0f : 0.0f;
}

float bindingValue(int function) {
    return keyValue(keyMap[function].key);
}

PadState& currentState() {
    return thePads.records[thePads.currentRecord].current;
}

// Fills the current record from one controller. The sticks are assigned, not added, so this has to
// run before readKeyboard and applyScriptedPad, which add to them. A missing controller leaves the
// record as it was.
void readJoystick(int index, const ePadFrame& frame) {
    if (index >= thePads.controllerCount)
        return;
    const Controller& controller = thePads.controllers[index];
    JoystickState joystick = readState(controller);
    PadState& state = currentState();
    state.leftX = float(joystick.axes[AXIS_X]) / 1000.0f;
    // SDL's Y grows downwards; the record's left Y grows upwards.
    state.leftY = float(-joystick.axes[AXIS_Y]) / 1000.0f;
    // For record 2, or when the control type rules out the mouse, the left stick moves the pointer
    // at a speed that follows the frame's step. The second dead zone works on the already scaled
    // stick: 0.625 becomes (0.625 - 0.25) / 0.75 = 0.5. The module has one stick position, so
    // players share it.
    if (thePads.currentRecord == 2 || controlType() != 0) {
        float rate = frame.frameStep * eAnimate::FRAMES_PER_SECOND * 25.0f;
        thePads.stickPointerX += deadZone(state.leftX, 0.25f) * rate;
        thePads.stickPointerY -= deadZone(state.leftY, 0.25f) * rate;
        thePads.stickPointerX = thePads.stickPointerX < 0.0f      ? 0.0f
                                : thePads.stickPointerX > 1024.0f ? 1024.0f
                                                                  : thePads.stickPointerX;
        thePads.stickPointerY = thePads.stickPointerY < 0.0f      ? 0.0f
                                : thePads.stickPointerY > 1024.0f ? 1024.0f
                                                                  : thePads.stickPointerY;
        state.pointerX = thePads.stickPointerX / 1024.0f;
        state.pointerY = thePads.stickPointerY / 1024.0f;
    }
    thePads.statsLeftStick = ePoint2(state.leftX, state.leftY);
    // A 360 pad has a fixed layout here and ignores the pad bindings, and one button may press
    // several functions. Other controllers go through keyMap.
    if (controller.xbox360) {
        auto press = [&](int function) { state.buttons[function] = 1; };
        if (joystick.buttons[0]) {
            press(KF_ACCEPT);
            press(KF_JUMP);
            press(KF_CROSS);
        }
        if (joystick.buttons[1]) {
            press(KF_CANCEL);
            press(KF_CIRCLE);
        }
        if (joystick.buttons[2])
            press(KF_QUAD);
        if (joystick.buttons[3])
            press(KF_TRIANGLE);
        if (joystick.buttons[7]) {
            press(KF_START);
            press(KF_SKIP);
        }
        if (joystick.buttons[4])
            press(KF_L1);
        if (joystick.buttons[5])
            press(KF_R1);
        // The right trigger pulls the shared axis down. Because of the dead zone, -500 corresponds
        // to 0.7 of its travel with the left one released; both fully pressed cancel to 0.
        if (joystick.axes[AXIS_Z] < -500) {
            press(KF_SPEED);
            press(KF_R2);
        }
        if (joystick.axes[AXIS_Z] > 500) {
            press(KF_BRAKE);
            press(KF_L2);
        }
        std::uint32_t pov = joystick.pov[0];
        // The ranges overlap at their ends, so a diagonal presses two functions: 4500 gives both
        // up and right. Up wraps around 0 and therefore takes two ranges.
        if ((pov >= 31500 && pov <= 36000) || pov <= 4500)
            press(KF_DPAD_UP);
        if (pov >= 4500 && pov <= 13500)
            press(KF_DPAD_RIGHT);
        if (pov >= 13500 && pov <= 22500)
            press(KF_DPAD_DOWN);
        if (pov >= 22500 && pov <= 31500)
            press(KF_DPAD_LEFT);
        state.rightX = float(joystick.axes[AXIS_RX]) / 1000.0f;
        state.rightY = float(joystick.axes[AXIS_RY]) / 1000.0f;
    } else {
        for (int function = 0; function < KF_COUNT; ++function) {
            int pad = keyMap[function].pad;
            // Axis codes lie far above 127 and are left to axisValue below; -1 leaves the function
            // up.
            if (pad >= 0 && pad < 128)
                state.buttons[function] = joystick.buttons[pad] ? 1 : 0;
        }
        state.rightX =
            axisValue(keyMap[KF_RRIGHT].pad, keyMap[KF_RLEFT].pad, joystick.buttons, joystick.axes);
        state.rightY =
            axisValue(keyMap[KF_RFORWARD].pad, keyMap[KF_RBACKWARD].pad, joystick.buttons, joystick.axes);
    }
    if (invertXAxis)
        state.rightX = -state.rightX;
    if (invertYAxis)
        state.rightY = -state.rightY;
}

// Takes the frame's snapshot of the keys and adds them to the current record. Record 2 has W, A, S
// and D for its left stick, the other records the bindings in keyMap.
void readKeyboard(const ePadFrame& frame) {
    std::memcpy(theKeyboardState, theDevices.keys, sizeof theKeyboardState);
    PadState& state = currentState();
    if (thePads.currentRecord == 2) {
        state.leftX += keyValue(DIK_D) - keyValue(DIK_A);
        state.leftY += keyValue(DIK_W) - keyValue(DIK_S);
    } else {
        state.leftX = clampUnit(state.leftX + bindingValue(KF_RIGHT) - bindingValue(KF_LEFT));
        state.leftY = clampUnit(state.leftY + bindingValue(KF_FORWARD) - bindingValue(KF_BACKWARD));
        if (thePads.controllerCount == 0)
            thePads.statsLeftStick = ePoint2(state.leftX, state.leftY);
        if (keyDown(DIK_ESCAPE))
            state.buttons[KF_SKIP] = 1;
        state.rightX += bindingValue(KF_RRIGHT) - bindingValue(KF_RLEFT);
        state.rightY += bindingValue(KF_RBACKWARD) - bindingValue(KF_RFORWARD);
        for (int function = 0; function < KF_COUNT; ++function)
            if (keyDown(keyMap[function].key))
                state.buttons[function] = 1;
    }
    // The arrow keys work beside the bindings when paused or with one player. This comes after the
    // clamp, so with the default map, where KF_RIGHT is 0xCD, the right arrow gives 1 + 1 = 2 on
    // leftX; the final clamp in updatePads covers only the merged record.
    if (thePads.paused || frame.playerCount <= 1) {
        state.leftX += keyValue(DIK_RIGHT) - keyValue(DIK_LEFT);
        state.leftY += keyValue(DIK_UP) - keyValue(DIK_DOWN);
    }
}

// After the devices, so that a scripted button goes through the latches like a real one.
void applyScriptedPad(int pad) {
    PadState& state = currentState();
    for (int function = 0; function < KF_COUNT; ++function)
        if (thePads.scriptedButtons[pad][function])
            state.buttons[function] = 1;
    // Added as the keys add to the sticks; the merge clamps.
    const float* axes = thePads.scriptedAxes[pad];
    state.leftX += axes[0];
    state.leftY += axes[1];
    state.rightX += axes[2];
    state.rightY += axes[3];
}

// Works in two modes. An exclusive mouse adds its motion here, doubled; a shared one has its
// position set by padWindowProc, and this only copies it to the record. The pointer is assigned,
// so it replaces one that an earlier reader left.
void readMouse() {
    if (!thePads.mouseCaptured)
        return;
    if (thePads.mouseExclusive) {
        thePads.mouseX += float(theDevices.motionX * 2);
        thePads.mouseY += float(theDevices.motionY * 2);
    }
    // Dropped in shared mode too, so that old motion does not jump the pointer after a switch to
    // exclusive.
    theDevices.motionX = 0;
    theDevices.motionY = 0;
    thePads.mouseX = thePads.mouseX < 0.0f ? 0.0f : thePads.mouseX > 1024.0f ? 1024.0f : thePads.mouseX;
    thePads.mouseY = thePads.mouseY < 0.0f ? 0.0f : thePads.mouseY > 1024.0f ? 1024.0f : thePads.mouseY;
    PadState& state = currentState();
    state.pointerX = thePads.mouseX / 1024.0f;
    state.pointerY = thePads.mouseY / 1024.0f;
    for (int function = 0; function < KF_COUNT; ++function) {
        int button = keyMap[function].mouse;
        if (button >= 0 && button < 8 && (theDevices.mouseButtons[button] & 0x80))
            state.buttons[function] = 1;
    }
    for (int i = 0; i < 8; ++i)
        thePads.rawMouseButtons[i] = (theDevices.mouseButtons[i] & 0x80) ? 1 : 0;
}

// Remote n fills record n. A record the frame did not clear (beyond the first ones) is
// cleared here first, so that buttons ORed in a frame do not stay down in the next. A remote
// whose device is gone adds nothing: its record stays neutral.
void updateWiimotes(int clearedRecords) {
    int count = int(thePads.wiimotes.size());
    for (int n = 1; n <= count && n < PAD_RECORD_COUNT; ++n) {
        ePadDevice& record = thePads.records[n];
        if (n >= clearedRecords) {
            record.previous = record.current;
            record.current = PadState{};
        }
        eWiimote& remote = *thePads.wiimotes[std::size_t(n - 1)];
        if (remote.isConnected())
            remote.updatePad(&record.current, thePads.paused);
    }
    if (thePads.vibrationWanted != thePads.vibrationSent) {
        for (const std::unique_ptr<eWiimote>& remote : thePads.wiimotes)
            remote->setRumble(thePads.vibrationWanted);
        thePads.vibrationSent = thePads.vibrationWanted;
    }
}

// The orders differ: DirectInput counts right as 1 and middle as 2, whereas SDL has middle before
// right.
int directInputMouseButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

// The test keeps a focus event before initPads or after shutdownPads from marking the pads ready.
void reacquirePads() {
    if (thePads.joystickSystem)
        thePads.ready = true;
}

void gatherKeyNames() {
    thePads.keyNameCount = 0;
    delete[] thePads.keyNames;
    thePads.keyNames = new KeyName[std::size_t(ScancodeTable::ENTRY_COUNT)];
    for (int i = 0; i < ScancodeTable::ENTRY_COUNT; ++i) {
        const ScancodeTable::Entry& entry = ScancodeTable::ENTRIES[i];
        const char* name = SDL_GetScancodeName(SDL_Scancode(entry.sdl));
        thePads.keyNames[thePads.keyNameCount++] = KeyName{entry.directInput, name ? name : ""};
    }
}

// Reported from the failing call's own file and line.
[[noreturn]] void setupFailed(const char* step, eErrorSite caller = eErrorSite::here()) {
    eErrorfAt(caller, "%s(%i): 0x%X: %s  Error: %s", errorSourceName(caller.file), caller.line, 0x80004005u,
              step, SDL_GetError());
}

void openControllers() {
    int count = SDL_NumJoysticks();
    // A device that fails to open is passed over without using up its place, so the next one can
    // fill it.
    for (int i = 0; i < count && thePads.controllerCount < 2; ++i) {
        Controller& controller = thePads.controllers[thePads.controllerCount];
        controller = Controller{};
        const char* name = SDL_JoystickNameForIndex(i);
        bool xbox = name && strFindNoCase(name, "XBOX 360") != nullptr;
        if (xbox && SDL_IsGameController(i)) {
            controller.gameController = SDL_GameControllerOpen(i);
            if (!controller.gameController)
                continue;
            controller.joystick = SDL_GameControllerGetJoystick(controller.gameController);
        } else {
            controller.joystick = SDL_JoystickOpen(i);
            if (!controller.joystick)
                continue;
        }
        controller.instance = SDL_JoystickInstanceID(controller.joystick);
        controller.xbox360 = xbox;
        ++thePads.controllerCount;
    }
}

} // namespace

bool ePadDevice::queryTrue(int) {
    return true;
}
void ePadDevice::doNothing(int, int) {}
bool ePadDevice::isButtonDown(int button) const {
    return current.buttons[button] != 0;
}
bool ePadDevice::isButtonUp(int button) const {
    return current.buttons[button] == 0;
}
bool ePadDevice::queryFalse(int) {
    return false;
}
bool ePadDevice::queryFalse2(int) {
    return false;
}
float ePadDevice::getLeftX() const {
    return current.leftX;
}
float ePadDevice::getLeftY() const {
    return current.leftY;
}
float ePadDevice::getRightX() const {
    return current.rightX;
}
float ePadDevice::getRightY() const {
    return current.rightY;
}

// Cuts values within the zone to 0 and stretches the rest, so the output still reaches 1 and rises
// from 0 at the zone's edge. The zone must be below 1.
float deadZone(float value, float zone) {
    float magnitude = value < 0.0f ? -value : value;
    if (magnitude <= zone)
        return 0.0f;
    return value > 0.0f ? (value - zone) / (1.0f - zone) : (value + zone) / (1.0f - zone);
}

// Gives a stick value from a pair of bindings. Two button codes act as opposite ends: a gives 1, b
// gives -1, both together 0, and an unbound one makes the whole pair 0. When either is an axis
// code, a alone names the axis and its direction, and b is not read.
float axisValue(int a, int b, const std::uint8_t* buttons, const std::int32_t* axes) {
    if (a < 0x5000 && b < 0x5000) {
        if (a < 0 || b < 0)
            return 0.0f;
        return (buttons[a] ? 1.0f : 0.0f) - (buttons[b] ? 1.0f : 0.0f);
    }
    if (a < AXIS_NEGATIVE || a > AXIS_POSITIVE + 5)
        return 0.0f;
    bool negative = a < AXIS_POSITIVE;
    int k = negative ? a - AXIS_NEGATIVE : a - AXIS_POSITIVE;
    float value = float(axes[AXIS_Z + k]) / 1000.0f;
    return negative ? -value : value;
}

// Only stores state; nothing reaches a pad record until updatePads runs. A key or button pressed
// and released between two updates therefore leaves no trace.
void feedInputEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = ScancodeTable::toDirectInput(event.key.keysym.scancode);
        if (code != 0)
            theDevices.keys[code] = event.type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    }
    case SDL_MOUSEMOTION:
        theDevices.pointerX = event.motion.x;
        theDevices.pointerY = event.motion.y;
        theDevices.motionX += event.motion.xrel;
        theDevices.motionY += event.motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = directInputMouseButton(event.button.button);
        if (button >= 0)
            theDevices.mouseButtons[button] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        theDevices.pointerX = event.button.x;
        theDevices.pointerY = event.button.y;
        break;
    }
    case SDL_JOYAXISMOTION:
        // SDL sends joystick events for an opened game controller as well. Those are dropped here,
        // since the two number axes and buttons differently and would overwrite each other in the
        // same arrays.
        if (Controller* controller = controllerOf(event.jaxis.which))
            if (!controller->gameController && event.jaxis.axis < 8)
                controller->rawAxes[event.jaxis.axis] = event.jaxis.value;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (Controller* controller = controllerOf(event.jbutton.which))
            if (!controller->gameController && event.jbutton.button < 128)
                controller->buttons[event.jbutton.button] = event.jbutton.state == SDL_PRESSED;
        break;
    case SDL_JOYHATMOTION:
        if (Controller* controller = controllerOf(event.jhat.which))
            if (!controller->gameController && event.jhat.hat < 4)
                controller->hats[event.jhat.hat] = event.jhat.value;
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (Controller* controller = controllerOf(event.caxis.which)) {
            if (!controller->gameController)
                break;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
                controller->leftTrigger = event.caxis.value;
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                controller->rightTrigger = event.caxis.value;
            else if (event.caxis.axis < 8)
                controller->rawAxes[event.caxis.axis] = event.caxis.value;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Controller* controller = controllerOf(event.cbutton.which))
            if (controller->gameController && event.cbutton.button < 128)
                controller->buttons[event.cbutton.button] = event.cbutton.state == SDL_PRESSED;
        break;
    default:
        break;
    }
}

bool vibrationEnabled() {
    return theVibrationEnabled;
}

void setVibrationEnabled(bool on) {
    theVibrationEnabled = on;
}

std::uint8_t keyboardState(int scanCode) {
    return scanCode >= 0 && scanCode < 256 ? theKeyboardState[scanCode] : 0;
}

// Changes the snapshot, not the device state, so the next readKeyboard overwrites it.
void setKeyboardState(int scanCode, std::uint8_t value) {
    if (scanCode >= 0 && scanCode < 256)
        theKeyboardState[scanCode] = value;
}

int directInputScanCode(int sdlScancode) {
    return ScancodeTable::toDirectInput(sdlScancode);
}

int scanCodeOfKeyName(const char* name) {
    SDL_Scancode code = SDL_GetScancodeFromName(name);
    return code == SDL_SCANCODE_UNKNOWN ? 0 : ScancodeTable::toDirectInput(code);
}

// Builds the event SDL would send and feeds it directly, so a scripted key takes the same path as
// a real one.
void feedScriptedKey(int scanCode, bool down) {
    int code = ScancodeTable::toSdl(scanCode);
    if (code < 0) {
        // A code no SDL key gives still reaches the keyboard state.
        if (scanCode > 0 && scanCode < 256)
            theDevices.keys[scanCode] = down ? 0x80 : 0;
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_Scancode(code);
    feedInputEvent(event);
}

// A button event at the pointer's place; false for a button the mouse does not have.
static bool mouseButtonEvent(int button, bool down, SDL_Event& event) {
    static constexpr Uint8 BUTTONS[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 0 || button > 2)
        return false;
    event = SDL_Event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = BUTTONS[button];
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = theDevices.pointerX;
    event.button.y = theDevices.pointerY;
    return true;
}

void feedScriptedMouseButton(int button, bool down) {
    SDL_Event event;
    if (mouseButtonEvent(button, down, event))
        feedInputEvent(event);
}

// A scripted button or axis stays as set until it is set again: updatePads applies it each time it
// runs and does not clear it. Pad 1 counts only while a second local player is read.
void setScriptedPadButton(int pad, int button, bool down) {
    if (pad >= 0 && pad < 2 && button >= 0 && button < KF_COUNT)
        thePads.scriptedButtons[pad][button] = down ? 1 : 0;
}

void setScriptedPadAxis(int pad, int axis, float value) {
    if (pad >= 0 && pad < 2 && axis >= 0 && axis < 4)
        thePads.scriptedAxes[pad][axis] = clampUnit(value);
}

// Moves both pointers, so it works whether the mouse or the stick is in use. clampUnit lets values
// from -1 to 0 through; the readers then hold those at 0.
void setScriptedPointer(float x, float y) {
    thePads.mouseX = thePads.stickPointerX = clampUnit(x) * 1024.0f;
    thePads.mouseY = thePads.stickPointerY = clampUnit(y) * 1024.0f;
}

// Fills in both the place and the motion, since the mouse mode decides which is used. From 512 to
// x = 0.75 on a picture 640 wide, the place is 480, which padWindowProc turns into 768; the motion
// is 128, which readMouse doubles to 256 and adds to 512, again 768.
void pushPointerMotion(float x, float y) {
    // Written so that NaN fails the first test and becomes 0.
    auto onScreen = [](float value) { return !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value; };
    x = onScreen(x);
    y = onScreen(y);
    const float targetX = x * 1024.0f;
    const float targetY = y * 1024.0f;
    const int width = thePads.pointerAreaWidth > 0 ? thePads.pointerAreaWidth : 1;
    const int height = thePads.pointerAreaHeight > 0 ? thePads.pointerAreaHeight : 1;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = int(std::lround(x * float(width)));
    event.motion.y = int(std::lround(y * float(height)));
    // An exclusive mouse moves the pointer by twice the motion (see readMouse).
    event.motion.xrel = int(std::lround((targetX - thePads.mouseX) * 0.5f));
    event.motion.yrel = int(std::lround((targetY - thePads.mouseY) * 0.5f));
    SDL_PushEvent(&event);
}

void pushMouseButton(int button, bool down) {
    SDL_Event event;
    if (mouseButtonEvent(button, down, event))
        SDL_PushEvent(&event);
}

bool isDeviceKeyDown(int scanCode) {
    return scanCode >= 0 && scanCode < 256 && theDevices.keys[scanCode] != 0;
}

ePoint2 devicePointerPosition() {
    return ePoint2(float(theDevices.pointerX), float(theDevices.pointerY));
}

// Sits in front of the window procedure that was installed before and passes each event on to it.
// Gaining focus makes the pads ready again, and in shared mode the pointer is scaled from the
// picture to 0 to 1024: 320 of 640 gives 512.
long padWindowProc(SDL_Window* window, const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        reacquirePads();
    if (event.type == SDL_MOUSEMOTION && !thePads.mouseExclusive) {
        int width = thePads.pointerAreaWidth;
        int height = thePads.pointerAreaHeight;
        thePads.mouseX = float(event.motion.x * 1024 / (width > 0 ? width : 1));
        thePads.mouseY = float(event.motion.y * 1024 / (height > 0 ? height : 1));
    }
    return thePads.previousProc ? thePads.previousProc(window, event) : 0;
}

// Hooks the window, starts SDL's joystick part, then opens the devices. Controllers are opened
// only for control type 1, so the type must be set before this call.
void initPads() {
    thePads.previousProc = setWindowProc(padWindowProc);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
        setupFailed("DirectInput8Create");
    thePads.joystickSystem = true;
    if (controlType() == 1)
        openControllers();
    if (isDebuggerAttached()) {
        std::printf("Debugger is present \n");
        thePads.mouseCaptured = false;
        thePads.mouseExclusive = false;
    } else {
        thePads.mouseCaptured = true;
        // The headless video driver has no pointer to take: the mouse then stays shared.
        thePads.mouseExclusive = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    }
    thePads.ready = true;
    gatherKeyNames();
    eWiimote::findWiimotes(thePads.wiimotes);
    for (const std::unique_ptr<eWiimote>& remote : thePads.wiimotes)
        remote->start();
}

void setDefaultKeyMap() {
    std::memcpy(keyMap, DEFAULT_KEY_MAP, sizeof keyMap);
}

// Runs one frame of input. The order counts: records are cleared, the controller assigns its
// values, keys and script add theirs, the remotes and the mouse follow, and only then do the
// latches and the stick combination see the first player's whole input. The merge comes last.
void updatePads(const ePadFrame& frame) {
    if (!thePads.ready)
        return;
    bool hostMode = frame.hostMode;
    bool localPlayers = frame.localPlayers;
    // A host leaves the records of network players alone, since applyPadNetState fills them: it
    // clears records 0 and 1 with a local player, else record 0. Otherwise the merged record and
    // both local players are cleared.
    int cleared = hostMode ? (localPlayers ? 2 : 1) : 3;
    for (int i = 0; i < cleared; ++i) {
        thePads.records[i].previous = thePads.records[i].current;
        thePads.records[i].current = PadState{};
    }
    // The readers use currentRecord as their target; the caller's selection is put back at the
    // end.
    int remembered = thePads.currentRecord;
    thePads.currentRecord = localPlayers ? 1 : 0;

    // With a single controller and split devices, the controller goes to player 2 and player 1
    // keeps the keyboard.
    bool readFirstController = !(thePads.controllerCount == 1 && thePads.split);
    if (readFirstController)
        readJoystick(0, frame);
    readKeyboard(frame);
    applyScriptedPad(0);
    updateWiimotes(cleared);
    if (controlType() == 0)
        readMouse();
    latchPadButtons(currentState());
    combineSticks(currentState(), thePads.paused);

    // A second local player is read into the next record, with the second controller, or the first
    // when player 1 gave it up. Unless the devices are split, this player also shares the
    // keyboard.
    if (frame.playerCount > 1 && !hostMode) {
        ++thePads.currentRecord;
        readJoystick(readFirstController ? 1 : 0, frame);
        if (!thePads.split)
            readKeyboard(frame);
        applyScriptedPad(1);
    }

    PadState& merged = thePads.records[0].current;
    merged.pointerX = thePads.records[1].current.pointerX;
    merged.pointerY = thePads.records[1].current.pointerY;
    if (localPlayers) {
        int last = hostMode ? 1 : 2;
        for (int r = 1; r <= last; ++r) {
            PadState& player = thePads.records[r].current;
            merged.leftX += player.leftX;
            merged.leftY += player.leftY;
            merged.rightX += player.rightX;
            merged.rightY += player.rightY;
            for (int i = 0; i < 3; ++i) {
                merged.accel[i] += player.accel[i];
                merged.accel2[i] += player.accel2[i];
            }
            // While paused the arrows also move a player's stick that is near rest. This follows
            // the sums above, so the merged record does not get the arrows a second time.
            if (thePads.paused) {
                if (std::fabs(player.leftY) < 0.1f && (keyDown(DIK_UP) || keyDown(DIK_DOWN)))
                    player.leftY += keyValue(DIK_UP) - keyValue(DIK_DOWN);
                if (std::fabs(player.leftX) < 0.1f && (keyDown(DIK_LEFT) || keyDown(DIK_RIGHT)))
                    player.leftX += keyValue(DIK_RIGHT) - keyValue(DIK_LEFT);
            }
            for (int b = 0; b < 32; ++b)
                merged.buttons[b] |= player.buttons[b];
        }
    }
    merged.leftX = clampUnit(merged.leftX);
    merged.leftY = clampUnit(merged.leftY);
    merged.rightX = clampUnit(merged.rightX);
    merged.rightY = clampUnit(merged.rightY);
    thePads.currentRecord = remembered;
}

// Takes initPads apart. The rumble is stopped while the remotes still exist, and the SDL devices
// are closed before their subsystem is shut down. A second call finds nothing left to release.
void shutdownPads() {
    stopWiimoteRumble();
    // The readers end within one wait, before the records and the devices go away.
    thePads.wiimotes.clear();
    thePads.ready = false;
    if (thePads.mouseExclusive)
        SDL_SetRelativeMouseMode(SDL_FALSE);
    thePads.mouseExclusive = false;
    if (thePads.previousProc) {
        // Another procedure may have been hooked in after initPads; the old one is put back only
        // when ours is still the outermost.
        if (getWindowProc() == padWindowProc)
            setWindowProc(thePads.previousProc);
        thePads.previousProc = nullptr;
    }
    for (int i = 0; i < thePads.controllerCount; ++i) {
        Controller& controller = thePads.controllers[i];
        if (controller.gameController)
            SDL_GameControllerClose(controller.gameController);
        else if (controller.joystick)
            SDL_JoystickClose(controller.joystick);
        controller = Controller{};
    }
    thePads.controllerCount = 0;
    if (thePads.joystickSystem) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        thePads.joystickSystem = false;
    }
}

void setPadPointerArea(int width, int height) {
    thePads.pointerAreaWidth = width;
    thePads.pointerAreaHeight = height;
}

std::uint8_t rawMouseButton(int button) {
    return button >= 0 && button < 8 ? thePads.rawMouseButtons[button] : 0;
}

bool arePadsReady() {
    return thePads.ready;
}

// A negative index means the merged record. The upper bound is the caller's to keep: the index
// must be below PAD_RECORD_COUNT.
ePadDevice* getPad(int index) {
    if (index < 0)
        index = 0;
    return &thePads.records[index];
}

void selectPad(int) {
    thePads.currentRecord = 0;
}

// This and the queries below read the record in currentRecord, which outside updatePads is the
// merged one.
bool isPadButtonDown(int button) {
    return thePads.records[thePads.currentRecord].isButtonDown(button);
}
bool isPadButtonUp(int button) {
    return thePads.records[thePads.currentRecord].isButtonUp(button);
}
float getPadLeftX() {
    return thePads.records[thePads.currentRecord].getLeftX();
}
float getPadLeftY() {
    return thePads.records[thePads.currentRecord].getLeftY();
}
float getPadRightX() {
    return thePads.records[thePads.currentRecord].getRightX();
}
float getPadRightY() {
    return thePads.records[thePads.currentRecord].getRightY();
}
ePoint2 getPadPointer() {
    const PadState& state = thePads.records[thePads.currentRecord].current;
    return ePoint2(state.pointerX, state.pointerY);
}
ePoint2 getPreviousPadPointer() {
    const PadState& state = thePads.records[thePads.currentRecord].previous;
    return ePoint2(state.pointerX, state.pointerY);
}
ePoint3 getPadAcceleration() {
    const PadState& state = thePads.records[thePads.currentRecord].current;
    return ePoint3(state.accel[0], state.accel[1], state.accel[2]);
}
ePoint3 getPadNunchukAcceleration() {
    const PadState& state = thePads.records[thePads.currentRecord].current;
    return ePoint3(state.accel2[0], state.accel2[1], state.accel2[2]);
}

void setPadsPaused(bool paused) {
    thePads.paused = paused;
}
bool arePadsPaused() {
    return thePads.paused;
}

namespace {

std::vector<const void*> thePointerOwners;

} // namespace

// Each owner is listed once, so a single withdrawal undoes any number of requests by it.
void requestPadPointer(const void* owner) {
    for (const void* known : thePointerOwners)
        if (known == owner)
            return;
    thePointerOwners.push_back(owner);
}

void withdrawPadPointer(const void* owner) {
    thePointerOwners.erase(std::remove(thePointerOwners.begin(), thePointerOwners.end(), owner),
                           thePointerOwners.end());
}

void resetPadPointerRequests() {
    thePointerOwners.clear();
}

bool isPadPointerRequested() {
    return !thePointerOwners.empty();
}
void setSplitPadDevices(bool split) {
    thePads.split = split;
}

// Hides a button that was already down when the latches were reset, until it has been released
// once. Traced: latch 0 with button 1 gives button 0 and the latch stays 0; button 0 sets the
// latch to 1; the next press passes for as long as it is held.
void latchPadButtons(PadState& state) {
    for (int b = 0; b < KF_COUNT; ++b) {
        if (state.buttons[b] == 0)
            thePads.latches[b] = 1;
        else if ((thePads.latches[b] & 1u) == 0)
            state.buttons[b] = 0;
    }
}

// Closes all latches and applies them to the merged record at once, so that buttons held now
// disappear from it in this frame too, while those that are up are armed again.
void resetPadLatches() {
    for (std::uint32_t& latch : thePads.latches)
        latch = 0;
    latchPadButtons(thePads.records[0].current);
}

void readStickCombineSetting() {
    eString value = theMiscINI.getString("useBothSticksAsOneStick", "0");
    thePads.combine = std::atoi(value.c_str()) != 0;
}

void setStickCombine(bool on) {
    thePads.combine = on;
}

// Adds the right stick to the left one, shortens the result to length 1 at most and clears the
// right stick. rightY is subtracted because the two point opposite ways: left (0.9, 0) and right
// (0.3, -0.9) give (1.2, 0.9), length 1.5, so (0.8, 0.6).
void combineSticks(PadState& state, bool paused) {
    if (!thePads.combine || paused)
        return;
    state.leftX += state.rightX;
    state.leftY -= state.rightY;
    float lengthSquared = state.leftX * state.leftX + state.leftY * state.leftY;
    if (lengthSquared > 1.0f) {
        float length = std::sqrt(lengthSquared);
        state.leftX /= length;
        state.leftY /= length;
    }
    state.rightX = 0.0f;
    state.rightY = 0.0f;
}

// Does nothing when the capture is already as wanted. Otherwise relative mode is released first
// and taken again only if it is wanted and no debugger is attached. SDL may refuse it, and the
// mouse is then captured but shared.
void setMouseExclusive(bool wanted) {
    if (!thePads.mouseEnabled || !thePads.ready || wanted == thePads.mouseCaptured)
        return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (!isDebuggerAttached() && wanted)
        thePads.mouseExclusive = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    else
        thePads.mouseExclusive = false;
    thePads.mouseCaptured = wanted;
}

bool isMouseExclusive() {
    return thePads.mouseExclusive;
}

bool isMouseCaptured() {
    return thePads.mouseCaptured;
}

// The other arguments are ignored and the power only switches: above 0 is on, the rest off. The
// remotes hear of it at the next updatePads.
void setPadRumble(int, int, int, int power) {
    if (theVibrationEnabled)
        thePads.vibrationWanted = power > 0;
}

bool isPadRumbling() {
    return thePads.vibrationWanted;
}

// Tells the remotes directly instead of waiting for updateWiimotes, and clears both flags so that
// the next update sees no change to send.
void stopWiimoteRumble() {
    for (const std::unique_ptr<eWiimote>& remote : thePads.wiimotes)
        remote->setRumble(false);
    thePads.vibrationWanted = false;
    thePads.vibrationSent = false;
}

// True once per press of F4 with left Alt held. It remembers the last F4 state, so it should be
// asked once a frame; a second call in the same frame gives false. F4 pressed before Alt does not
// count.
bool isQuitKeyPressed() {
    bool f4 = keyDown(DIK_F4);
    bool pressed = f4 && !thePads.f4WasDown && keyDown(DIK_LMENU);
    thePads.f4WasDown = f4;
    return pressed;
}

void notifyPadActivity() {}

ePoint2 getStatsLeftStick() {
    return thePads.statsLeftStick;
}

// Names come from the list built in initPads; a code not in it, or a call before that, gives
// question marks.
eString getKeyName(int scanCode) {
    for (int i = 0; i < thePads.keyNameCount; ++i)
        if (thePads.keyNames[i].scanCode == scanCode)
            return eString(thePads.keyNames[i].name.c_str());
    return eString("???");
}

void printKeyNames() {
    for (int i = 0; i < thePads.keyNameCount; ++i)
        std::printf("%s\n", thePads.keyNames[i].name.c_str());
}

void writeKeyMap(std::FILE* stream) {
    std::fprintf(stream, "[qwerty]\n");
    for (int i = 0; i < KF_COUNT; ++i) {
        std::fprintf(stream, "KF_%s_key   = %d\n", KEY_FUNCTION_NAMES[i], keyMap[i].key);
        std::fprintf(stream, "KF_%s_pad   = %d\n", KEY_FUNCTION_NAMES[i], keyMap[i].pad);
        std::fprintf(stream, "KF_%s_mouse = %d\n", KEY_FUNCTION_NAMES[i], keyMap[i].mouse);
    }
    std::fprintf(stream, "invertXAxis = %d\n", invertXAxis ? 1 : 0);
    std::fprintf(stream, "invertYAxis = %d\n", invertYAxis ? 1 : 0);
}

// Writes the default map, not the live one, and replaces the live bindings with it on the way.
// key.ini gets the bindings, and menuLang.ini a section for each function with its name as the
// text in four languages.
void dumpKeyMap() {
    setDefaultKeyMap();
    eString folder = getLocalCommonPath();
    if (folder.isEmpty())
        folder = "c:\\game\\";
    std::string keys = "[qwerty]\n";
    std::string menu;
    char line[128];
    static constexpr const char* BINDINGS[3] = {"key", "pad", "mouse"};
    for (int i = 0; i < KF_COUNT; ++i) {
        const std::int32_t values[3] = {keyMap[i].key, keyMap[i].pad, keyMap[i].mouse};
        for (int b = 0; b < 3; ++b) {
            std::snprintf(line, sizeof line, "KF_%s_%s   = %d\n", KEY_FUNCTION_NAMES[i], BINDINGS[b],
                          values[b]);
            keys += line;
        }
        std::snprintf(line, sizeof line, "[KF_%s]\n", KEY_FUNCTION_NAMES[i]);
        menu += line;
        for (const char* language : {"pl", "en", "fr", "de"}) {
            std::snprintf(line, sizeof line, "%s = \"%s\"\n", language, KEY_FUNCTION_NAMES[i]);
            menu += line;
        }
    }
    writeFile((folder + "key.ini").c_str(), keys.data(), std::uint32_t(keys.size()));
    writeFile((folder + "menuLang.ini").c_str(), menu.data(), std::uint32_t(menu.size()));
}

int getControllerCount() {
    return thePads.controllerCount;
}

int getWiimoteCount() {
    return int(thePads.wiimotes.size());
}

eWiimote* getWiimote(int index) {
    return index >= 0 && index < getWiimoteCount() ? thePads.wiimotes[std::size_t(index)].get() : nullptr;
}

bool isXbox360Controller(int index) {
    return index >= 0 && index < thePads.controllerCount && thePads.controllers[index].xbox360;
}

int padControlType() {
    return controlType();
}

// A negative type returns to the global setting. A change after initPads does not open or close
// controllers.
void setPadControlType(int type) {
    thePads.controlTypeOverride = type;
}

// Puts the module back to its state at start, with the default bindings. The key names are freed
// first because the assignment overwrites their raw pointer. Pointer requests are kept elsewhere
// and need resetPadPointerRequests.
void resetPads() {
    shutdownPads();
    delete[] thePads.keyNames;
    thePads = PadModule{};
    theDevices = InputDevices{};
    std::memset(theKeyboardState, 0, sizeof theKeyboardState);
    invertXAxis = 0;
    invertYAxis = 0;
    theVibrationEnabled = true;
    setDefaultKeyMap();
}
