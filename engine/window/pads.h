// The input devices: keyboard, mouse and up to two game controllers (SDL2, in DirectInput's
// units: keyboard state by DirectInput scan code, controller axes in -1000..1000 with a 40%
// dead zone) turned into pad records. Record 0 is the merged record that gameplay, menus and
// cameras read; records 1 and 2 are the first and second local player's; records 1 to 10 also
// belong to the Wii Remotes found at set-up (wiimote.h). A key map says which key,
// controller button or axis direction and mouse button feed each of the 37 logical buttons.
// The layer reads nothing of the shell: each update is handed the frame's step and who plays
// (ePadFrame), and the shell tells it the picture the pointer moves over. updatePads does
// nothing before initPads. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/string.h"

#include <cstdint>
#include <cstdio>

union SDL_Event;

struct PadState {
    // Left Y is positive pushed forward; right Y is positive pulled back.
    float leftX;
    float leftY;
    float rightX;
    float rightY;
    // 0..1 from the top left of the picture.
    float pointerX;
    float pointerY;
    float accel[3];
    float accel2[3];
    // One byte per logical button, non-zero while down; 37-47 are not written here.
    std::uint8_t buttons[48];
};
static_assert(sizeof(PadState) == 96);

class ePadDevice {
public:
    virtual bool queryTrue(int);
    virtual void doNothing(int, int);
    virtual bool isButtonDown(int button) const;
    virtual bool isButtonUp(int button) const;
    virtual bool queryFalse(int);
    virtual bool queryFalse2(int);
    virtual float getLeftX() const;
    virtual float getLeftY() const;
    virtual float getRightX() const;
    virtual float getRightY() const;
    virtual ~ePadDevice() = default;

    std::int32_t reserved[2] = {0, 0};
    PadState current{};
    PadState previous{};
};

constexpr int PAD_RECORD_COUNT = 11;

enum eKeyFunction {
    KF_ACCEPT,
    KF_CANCEL,
    KF_SPEED,
    KF_JUMP,
    KF_BRAKE,
    KF_NOTES,
    KF_CROSS,
    KF_CIRCLE,
    KF_QUAD,
    KF_TRIANGLE,
    KF_START,
    KF_SKIP,
    KF_DPAD_UP,
    KF_DPAD_LEFT,
    KF_DPAD_RIGHT,
    KF_DPAD_DOWN,
    KF_DEBUG1,
    KF_DEBUG2,
    KF_DEBUG3,
    KF_DEBUG4,
    KF_DEBUG5,
    KF_L1,
    KF_R1,
    KF_R2,
    KF_L2,
    KF_FPP,
    KF_SELECT,
    KF_RESET_CAMERA,
    KF_LEFTSTICK,
    KF_RFORWARD,
    KF_RBACKWARD,
    KF_RLEFT,
    KF_RRIGHT,
    KF_FORWARD,
    KF_BACKWARD,
    KF_LEFT,
    KF_RIGHT,
    KF_COUNT
};

struct KeyMapEntry {
    // DirectInput keyboard scan code 0-255.
    std::int32_t key;
    // Controller button 0-127, or an axis direction code.
    std::int32_t pad;
    // Mouse button 0-7.
    std::int32_t mouse;
};

constexpr std::int32_t UNBOUND = -1;
// 0x5080 + k: negative direction of axis k, 0x5086 + k: positive; k = 0 Z, 1 X rotation,
// 2 Y rotation, 3 Z rotation, 4 slider 0, 5 slider 1.
constexpr std::int32_t AXIS_NEGATIVE = 0x5080;
constexpr std::int32_t AXIS_POSITIVE = 0x5086;

// The name of each logical button without its "KF_" prefix.
extern const char* const KEY_FUNCTION_NAMES[KF_COUNT];

// The raw keyboard state of a DirectInput scan code (0-255), bit 7 set while held; refreshed by
// every keyboard read. Hot keys and debug keys read it; tests set it.
std::uint8_t keyboardState(int scanCode);
void setKeyboardState(int scanCode, std::uint8_t value);
// What the frame tells the input layer on every update.
struct ePadFrame {
    // The current frame's step after the speed factor, in seconds: the stick-driven pointer
    // moves by it.
    float frameStep = 0.0f;
    // Players of the multiplayer game.
    int playerCount = 1;
    // This machine hosts a network game.
    bool hostMode = false;
    // This machine has local players (the net manager's local display).
    bool localPlayers = true;
};

void initPads();
void setDefaultKeyMap();
void updatePads(const ePadFrame& frame);
void shutdownPads();
bool arePadsReady();

ePadDevice* getPad(int index);
void selectPad(int player);
bool isPadButtonDown(int button);
bool isPadButtonUp(int button);
float getPadLeftX();
float getPadLeftY();
float getPadRightX();
float getPadRightY();
ePoint2 getPadPointer();
ePoint2 getPreviousPadPointer();
ePoint3 getPadAcceleration();
ePoint3 getPadNunchukAcceleration();

void setPadsPaused(bool paused);
bool arePadsPaused();
// The owners that asked for the pad pointer (a screen that points at things); the pointer is on
// while one has. A repeated request counts once. The reset forgets them all, so a loading level or
// a save starts with the pointer off.
void requestPadPointer(const void* owner);
// The owner's request goes; an owner without one changes nothing.
void withdrawPadPointer(const void* owner);
void resetPadPointerRequests();
bool isPadPointerRequested();
void setSplitPadDevices(bool split);
void resetPadLatches();
// Applies the latches to a state: a button held since before its latch was set reads as up.
void latchPadButtons(PadState& state);
// The level setting "useBothSticksAsOneStick".
void readStickCombineSetting();
void setStickCombine(bool on);
void combineSticks(PadState& state, bool paused);
void setMouseExclusive(bool wanted);
bool isMouseExclusive();
bool isMouseCaptured();
// The program-wide vibration switch, true at start ("-novbr" and the options screen clear it):
// while it is false setPadRumble changes nothing.
bool vibrationEnabled();
void setVibrationEnabled(bool on);
// Vibration wanted when power > 0; the first three arguments are not used. The wanted state
// reaches the Wii Remotes at the next update.
void setPadRumble(int, int, int, int power);
bool isPadRumbling();
void stopWiimoteRumble();
bool isQuitKeyPressed();
void notifyPadActivity();
// The first local player's left stick before merging, for the frame statistics.
ePoint2 getStatsLeftStick();

// Controller axis and button codes over a controller's button and axis values.
float axisValue(int a, int b, const std::uint8_t* buttons, const std::int32_t* axes);
// 0 within the dead zone, else rescaled to reach 1 at full deflection.
float deadZone(float value, float zone);

eString getKeyName(int scanCode);
void printKeyNames();
void writeKeyMap(std::FILE* stream);
void dumpKeyMap();

// The pads' window procedure, in front of the shell's: re-acquires on activation and follows
// the pointer while the mouse is not exclusive.
long padWindowProc(struct SDL_Window* window, const SDL_Event& event);
// The picture the shared pointer moves over in window pixels (the window less its letterbox
// bars); 640 x 480 until the shell gives it.
void setPadPointerArea(int width, int height);
// The raw mouse button of the last mouse read, 0 or 1; 0 outside 0..7.
std::uint8_t rawMouseButton(int button);

// The devices below the pads: every SDL input event passes through here before the window
// procedures see it (the loop does this; tests push events through it too).
void feedInputEvent(const SDL_Event& event);
// The DirectInput scan code of an SDL scancode, 0 when the key has none.
int directInputScanCode(int sdlScancode);
// The DirectInput scan code of a key name as the window layer spells it ("Down", "Return"),
// without regard to case; 0 for an unknown name.
int scanCodeOfKeyName(const char* name);
// Scripted input of the program's test hook: logical buttons and sticks a local player's pad
// (0 or 1) holds as if its controller reported them, and the shared pointer placed (0..1 from the
// top left). Each holds until changed; resetPads drops them.
void setScriptedPadButton(int pad, int button, bool down);
// Axis 0 left x, 1 left y, 2 right x, 3 right y, in -1..1 as the pad records read them.
void setScriptedPadAxis(int pad, int axis, float value);
void setScriptedPointer(float x, float y);
// A key (DirectInput scan code) or a mouse button (0 left, 1 right, 2 middle) pressed or
// released, fed as the device's event.
void feedScriptedKey(int scanCode, bool down);
void feedScriptedMouseButton(int button, bool down);
// The same pointer and buttons as the window system reports them: events pushed into SDL's queue,
// which the window's loop reads before the next frame. The motion brings the shared pointer to
// x, y (0..1 from the top left) whether the mouse is shared (window pixels over the pointer area)
// or exclusive (the relative motion it counts); it starts from the pointer as the last pad read
// left it, so one motion a frame.
void pushPointerMotion(float x, float y);
void pushMouseButton(int button, bool down);
// Whether the device reports the key held now (between reads of the keyboard).
bool isDeviceKeyDown(int scanCode);
// The pointer's last position in window pixels.
ePoint2 devicePointerPosition();

class eWiimote;
// The Wii Remotes set-up found, in the order of their records (index 0 fills record 1).
int getWiimoteCount();
eWiimote* getWiimote(int index);
// How many controllers set-up opened, and whether controller i is an Xbox 360 controller.
int getControllerCount();
bool isXbox360Controller(int index);
// A control type in place of the global settings' (tests); -1 goes back to theirs.
void setPadControlType(int controlType);
// The control type in force: 0 pointer, 1 pad with key bindings, others pad.
int padControlType();
// Everything back to the state before initPads (tests).
void resetPads();
