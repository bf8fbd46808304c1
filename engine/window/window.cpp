/*
 * Runs the one SDL window and its message loop, and keeps the display record the renderer reads.
 * Events leave the SDL queue one by one, go to the input layer, then through the window-procedure
 * chain, which ends in windowProc and turns them into the registered callbacks. When the queue is
 * empty, the loop polls the hot keys and then the device, which either draws a frame or is reset.
 * Size, full-screen and hot-key aspect changes only raise resetPending; handleDeviceState does the
 * rebuild. Video must be started before the desktop mode is read or a window created, and a lock
 * file held open marks the running instance.
 */
#include "engine/window/window.h"

#include "engine/window/device_link.h"
#include "engine/window/pads.h"
#include "engine/window/timer.h"
#include "io/folders.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/stop_watchdog.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Starts all zero, so a null hwnd means no window exists. Helpers that touch the SDL window test
// hwnd first and otherwise change only the record.
eDisplayRecord theDisplayRecord{};

// Window-message flags: set while the user sizes or maximises the window; set when the back
// buffer must be rebuilt.
std::uint8_t sizing = 0;
// Cleared by handleDeviceState after a successful reset, or by resetWindowLayer. While it is set
// the display callback is not run.
std::uint8_t resetPending = 0;

// ratio and virtualWidth are derived from the two integers, so change the aspect through
// setAspectRatio, which keeps all four in step.
struct ScreenAspect {
    int numerator = 4;
    int denominator = 3;
    float ratio = 4.0f / 3.0f;
    float virtualHeight = 448.0f;
    float virtualWidth = 4.0f / 3.0f * 448.0f;
};
ScreenAspect theAspect;

// The source module the window's reports name; their lines are the calls' own.
constexpr const char* SOURCE = "dxgl";

// DirectInput scan codes of the hot keys.
constexpr int DIK_LMENU = 0x38;
// On the digit row the code is the digit plus one: 1 is 0x02 and 6 is 0x07.
constexpr int DIK_RETURN = 0x1C;
constexpr int DIK_1 = 0x02;
constexpr int DIK_2 = 0x03;
constexpr int DIK_3 = 0x04;
constexpr int DIK_6 = 0x07;
constexpr int DIK_LSHIFT = 0x2A;
constexpr int DIK_RSHIFT = 0x36;

// Direct3D's results for the cooperative level, printed after a failed reset.
constexpr unsigned RESULT_OK = 0;
constexpr unsigned RESULT_DEVICE_LOST = 0x88760868u;
constexpr unsigned RESULT_DEVICE_NOT_RESET = 0x88760869u;
constexpr unsigned RESULT_DRIVER_ERROR = 0x88760827u;

// The shell's callbacks, all null until it registers them.
struct WindowCallbacks {
    void (*display)();
    void (*keyboard)(unsigned char character, int x, int y);
    void (*special)(int key, int x, int y);
    void (*motion)(int x, int y);
    void (*passiveMotion)(int x, int y);
    void (*mouse)(int button, int state, int x, int y);
    void (*idle)();
    void (*reshape)(int width, int height);
};

WindowCallbacks theCallbacks{};
// Head of the procedure chain. destroyEngineWindow and resetWindowLayer set it back to windowProc,
// which drops whatever was put in front.
eWindowProc theWindowProc = windowProc;
// Descriptor of the locked file, -1 while this process holds no lock. It must stay open, because
// closing it gives the lock up.
int theLockFile = -1;
std::string theLockPath;
float theLastPresentSeconds = 0.0f;
// Event type from SDL_RegisterEvents, 0 until registered. SDL hands out numbers from SDL_USEREVENT
// upwards, so 0 cannot be a registered type.
Uint32 theQuitMessage = 0;

unsigned resultOf(eDeviceState state) {
    switch (state) {
    case eDeviceState::USABLE:
        return RESULT_OK;
    case eDeviceState::LOST:
        return RESULT_DEVICE_LOST;
    case eDeviceState::NOT_RESET:
        return RESULT_DEVICE_NOT_RESET;
    case eDeviceState::FAILED:
        break;
    }
    return RESULT_DRIVER_ERROR;
}

// Encodes each 16-bit unit as one to three UTF-8 bytes, the form SDL expects for titles. 0xE9
// becomes 0xC3 0xA9: 0xC0 | 3, then 0x80 | 0x29. A null title gives an empty string.
std::string narrowTitle(const char16_t* title) {
    std::string text;
    for (const char16_t* c = title; c && *c; ++c) {
        char32_t code = *c;
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// Optional blanks, an optional sign and decimal digits; no digits give 0.
int readModeNumber(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    int sign = 1;
    if (*text == '-' || *text == '+') {
        sign = *text == '-' ? -1 : 1;
        ++text;
    }
    // Reading stops at the first character that is not a digit, which lets glutGameModeString
    // point into the middle of a mode string: in "800x600" the 'x' ends the width.
    int value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    return sign * value;
}

// Goes through the SDL queue instead of stopping the loop directly, so events queued earlier are
// still handled first.
void postQuitMessage() {
    if (theQuitMessage == 0)
        theQuitMessage = SDL_RegisterEvents(1);
    SDL_Event quit{};
    quit.type = theQuitMessage;
    SDL_PushEvent(&quit);
}

// The zero test keeps an event of type 0 from matching before the quit type is registered.
bool isQuitMessage(const SDL_Event& event) {
    return theQuitMessage != 0 && event.type == theQuitMessage;
}

// SDL's key and text events carry no pointer position, so it is asked from the device layer here.
// Fractions are cut off.
void cursorPosition(int& x, int& y) {
    ePoint2 pointer = devicePointerPosition();
    x = int(pointer.x);
    y = int(pointer.y);
}

// Special keys reported on release.
int specialKeyOf(SDL_Scancode scancode) {
    // SDL numbers F1 to F12 consecutively, so the offset gives 1 for F1, 5 for F5 and 12 for F12.
    // The result 0 is kept for keys that are not reported.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 1 + (scancode - SDL_SCANCODE_F1);
    switch (scancode) {
    case SDL_SCANCODE_LEFT:
        return 100;
    case SDL_SCANCODE_UP:
        return 101;
    case SDL_SCANCODE_RIGHT:
        return 102;
    case SDL_SCANCODE_DOWN:
        return 103;
    case SDL_SCANCODE_PAGEUP:
        return 104;
    case SDL_SCANCODE_PAGEDOWN:
        return 105;
    case SDL_SCANCODE_HOME:
        return 106;
    case SDL_SCANCODE_END:
        return 107;
    case SDL_SCANCODE_INSERT:
        return 108;
    // 13 follows F12's 12, so it clashes with no function key; windowProc looks for this value to
    // hold back Alt+Return.
    case SDL_SCANCODE_RETURN:
        return 13;
    default:
        return 0;
    }
}

// The characters a key press yields besides text input: control characters.
int controlCharacterOf(const SDL_KeyboardEvent& key) {
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    default:
        break;
    }
    // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 1 + 2 = 3. The test uses
    // the key symbol, which follows the keyboard layout, not the physical scancode used above.
    if ((key.keysym.mod & KMOD_CTRL) && key.keysym.sym >= SDLK_a && key.keysym.sym <= SDLK_z)
        return 1 + int(key.keysym.sym - SDLK_a);
    return 0;
}

// A character message: text input of one character in 0..255.
SDL_Event characterMessage(int character) {
    // The caller passes values from controlCharacterOf, at most 27, so one byte is complete UTF-8
    // and forEachCharacter decodes it to the same number.
    SDL_Event message{};
    message.type = SDL_TEXTINPUT;
    message.text.text[0] = char(character);
    message.text.text[1] = 0;
    return message;
}

// Key presses also produce their control characters, as character messages after them.
void translateMessage(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN)
        return;
    int character = controlCharacterOf(event.key);
    if (character != 0) {
        // Dispatched at once, not queued, so the character comes straight after its key press and
        // ahead of later events. It still passes through the whole procedure chain.
        SDL_Event message = characterMessage(character);
        dispatchWindowEvent(message);
    }
}

// The characters 0..255 of a text-input message (UTF-8).
template <class Action>
void forEachCharacter(const char* text, Action&& action) {
    // Bytes are read unsigned, since plain char may be signed and the comparisons with 0xC0 and
    // above would then fail.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned code = *p;
        int extra = 0;
        if (code >= 0xF0) {
            code &= 0x07;
            extra = 3;
        } else if (code >= 0xE0) {
            code &= 0x0F;
            extra = 2;
        } else if (code >= 0xC0) {
            code &= 0x1F;
            extra = 1;
        }
        ++p;
        // The continuation test also fails on the terminating zero, so a sequence cut short does
        // not read past the end. For 0xC3 0xA9 the lead leaves 3, and (3 << 6) | 0x29 gives 233.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
            code = (code << 6) | (*p++ & 0x3F);
        // The keyboard callback takes an unsigned char, so larger code points are skipped, such as
        // the euro sign at 8364.
        if (code < 256)
            action(int(code));
    }
}

// What the hot keys remember between passes: which combinations were down last time, and the
// windowed size and aspect to go back to. filled marks that the first pass has taken its starting
// values; once marks that the one-time 720-high substitution in handleHotKeys has been made.
struct HotKeyMemory {
    bool previous[5] = {};
    bool filled = false;
    float savedNumerator = 4.0f;
    float savedDenominator = 3.0f;
    int savedWidth = 640;
    int savedHeight = 480;
    bool once = false;
};

HotKeyMemory theHotKeys;

// These index the now, pressed and previous arrays, so the order must match the initialiser of now
// in handleHotKeys.
enum HotKey { HOT_RETURN, HOT_1, HOT_2, HOT_3, HOT_6 };

bool held(int scanCode) {
    return keyboardState(scanCode) != 0;
}

// Desktop size as readDesktopMode stored it; 0 until that has run.
int screenWidth() {
    return theDisplayRecord.desktopMode.width;
}

int screenHeight() {
    return theDisplayRecord.desktopMode.height;
}

void setFullScreenOnWindow(bool on) {
    // SDL_WINDOW_FULLSCREEN_DESKTOP covers the desktop without switching the monitor's mode; 0
    // returns to a normal window.
    if (theDisplayRecord.hwnd)
        SDL_SetWindowFullscreen(theDisplayRecord.hwnd, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Alt+Return passes true twice: it leaves full screen when in it, and otherwise enters it at the
// desktop size. Alt+6 passes false twice, so it takes the second branch from either state and asks
// for 640 x 480 full screen.
void toggleFullScreen(bool fromReturn, bool toDesktopMode) {
    if (theDisplayRecord.fullScreen && fromReturn) {
        int w = screenWidth() > theDisplayRecord.backBufferWidth ? screenWidth()
                                                                 : theDisplayRecord.backBufferWidth;
        int h = screenHeight() > theDisplayRecord.backBufferHeight ? screenHeight()
                                                                   : theDisplayRecord.backBufferHeight;
        // Centres the window: a 1280 x 720 window on a 1920 x 1080 area lands at (320, 180).
        setWindowPosition((w - theHotKeys.savedWidth) / 2, (h - theHotKeys.savedHeight) / 2);
        setWindowSize(theHotKeys.savedWidth, theHotKeys.savedHeight);
        setAspectRatio(int(theHotKeys.savedNumerator), int(theHotKeys.savedDenominator));
        setFullScreenOnWindow(false);
        // setWindowSize above changed only the record; this call also resizes the SDL window,
        // after it has left full screen.
        glutReshapeWindow(theHotKeys.savedWidth, theHotKeys.savedHeight);
        if (theCallbacks.reshape)
            theCallbacks.reshape(theHotKeys.savedWidth, theHotKeys.savedHeight);
        // Written again after the reshape callback, so the record ends with the saved size even if
        // the callback changed it.
        theDisplayRecord.width = theHotKeys.savedWidth;
        theDisplayRecord.height = theHotKeys.savedHeight;
        theDisplayRecord.fullScreen = 0;
    } else {
        // Remembers the present aspect and size before they are overwritten, for the next
        // Alt+Return to restore.
        theHotKeys.savedNumerator = float(theAspect.numerator);
        theHotKeys.savedDenominator = float(theAspect.denominator);
        theHotKeys.savedWidth = theDisplayRecord.backBufferWidth;
        theHotKeys.savedHeight = theDisplayRecord.backBufferHeight;
        int width = toDesktopMode ? theDisplayRecord.desktopMode.width : 640;
        int height = toDesktopMode ? theDisplayRecord.desktopMode.height : 480;
        int rate = theDisplayRecord.desktopMode.refreshRate;
        if (theCallbacks.reshape)
            theCallbacks.reshape(width, height);
        char mode[64];
        // Builds text such as "1920x1080:32@60", which glutGameModeString parses back into the
        // back buffer size, format and refresh rate. There is no '*' part, so the multisample
        // setting stays as it was.
        std::snprintf(mode, sizeof mode, "%ix%i:%i@%i", width, height, 32, rate);
        std::printf("game mode: %s\n", mode);
        glutGameModeString(mode);
        float ratio = height > 0 ? float(width) / float(height) : 4.0f / 3.0f;
        static constexpr int CANDIDATES[3][2] = {{4, 3}, {16, 10}, {16, 9}};
        int best = 0;
        float bestDistance = 1e30f;
        // Picks the listed aspect nearest to the real ratio. 1920 x 1080 gives 1.778 and matches
        // 16:9; 1280 x 1024 gives 1.25, which is 0.083 from 4:3 and farther from the others. A tie
        // keeps the earlier entry.
        for (int i = 0; i < 3; ++i) {
            float candidate = float(CANDIDATES[i][0]) / float(CANDIDATES[i][1]);
            float distance = candidate > ratio ? candidate - ratio : ratio - candidate;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        setAspectRatio(CANDIDATES[best][0], CANDIDATES[best][1]);
        theDisplayRecord.fullScreen = 1;
        setFullScreenOnWindow(true);
        // Comes after the mode string and the fullScreen flag, so the renderer finds the new
        // values in the display record.
        deviceLink().fillPresentParameters();
    }
    // The rebuild itself happens in handleDeviceState, which the loop calls right after the hot
    // keys.
    resetPending = 1;
}

// Always ends in a window, also when pressed in full screen. Shift raises the height to 720, and
// since that is stored, later presses without Shift keep it.
void changeAspect(int numerator, int denominator) {
    setAspectRatio(numerator, denominator);
    if (held(DIK_LSHIFT) || held(DIK_RSHIFT))
        theHotKeys.savedHeight = 720;
    int height = theHotKeys.savedHeight;
    // Height leads and width follows: 720 high gives 1280 at 16:9, 1152 at 16:10 and 960 at 4:3.
    int width = int(float(height) * theAspect.ratio);
    setWindowPosition((screenWidth() - width) / 2, (screenHeight() - height) / 2);
    setWindowSize(width, height);
    setFullScreenOnWindow(false);
    glutReshapeWindow(width, height);
    if (theCallbacks.reshape)
        theCallbacks.reshape(width, height);
    theDisplayRecord.fullScreen = 0;
    resetPending = 1;
}

// The full-screen and aspect hot keys: Alt with Return, 1, 2, 3 or 6, each acting on the pass
// where it goes down.
void handleHotKeys() {
    bool alt = held(DIK_LMENU);
    bool now[5] = {alt && held(DIK_RETURN), alt && held(DIK_1), alt && held(DIK_2), alt && held(DIK_3),
                   alt && held(DIK_6)};
    bool pressed[5];
    // A combination counts only when it is down now and was not on the last pass, so holding it
    // acts once. previous must be updated after this loop, or no press would ever be seen.
    for (int i = 0; i < 5; ++i)
        pressed[i] = now[i] && !theHotKeys.previous[i];
    for (int i = 0; i < 5; ++i)
        theHotKeys.previous[i] = now[i];
    // Gives the saved values a real starting point on the first pass, before any key can make use
    // of them.
    if (!theHotKeys.filled) {
        theHotKeys.filled = true;
        theHotKeys.savedNumerator = float(theAspect.numerator);
        theHotKeys.savedDenominator = float(theAspect.denominator);
        theHotKeys.savedWidth = theDisplayRecord.backBufferWidth;
        theHotKeys.savedHeight = theDisplayRecord.backBufferHeight;
    }

    // One action per pass: the toggles win over the aspect keys, and among those 1 comes before 2
    // and 2 before 3.
    bool toggle = pressed[HOT_RETURN] || pressed[HOT_6];
    int aspect = !toggle && pressed[HOT_1]   ? 1
                 : !toggle && pressed[HOT_2] ? 2
                 : !toggle && pressed[HOT_3] ? 3
                                             : 0;
    // The first hot key pressed in full screen replaces the saved size by a 720-high window of the
    // saved aspect, 16 * 720 / 9 = 1280 wide for 16:9. Otherwise a start in full screen would
    // leave the full-screen back buffer size as the size to return to.
    if ((toggle || aspect) && theDisplayRecord.fullScreen && !theHotKeys.once) {
        theHotKeys.savedHeight = 720;
        theHotKeys.savedWidth = int(theHotKeys.savedNumerator * 720.0f / theHotKeys.savedDenominator);
        theHotKeys.once = true;
    }
    if (toggle)
        toggleFullScreen(pressed[HOT_RETURN], pressed[HOT_RETURN]);
    else if (aspect == 1)
        changeAspect(4, 3);
    else if (aspect == 2)
        changeAspect(16, 10);
    else if (aspect == 3)
        changeAspect(16, 9);
}

// One step per loop pass: draw when the device is usable and no reset is pending, wait while it is
// lost, and otherwise try a reset. A usable device is reset too when resetPending is set.
void handleDeviceState() {
    eDeviceLink& renderer = deviceLink();
    eDeviceState state = renderer.testCooperativeLevel();
    if (state == eDeviceState::USABLE && !resetPending) {
        if (theCallbacks.display)
            theCallbacks.display();
        return;
    }
    // A lost device cannot be reset yet, so the pass sleeps briefly and the next one asks again.
    if (state == eDeviceState::LOST) {
        sleepMilliseconds(50);
        return;
    }
    if (state == eDeviceState::FAILED)
        return;
    // The renderer is told before the reset and gets onResetDevice only once it has succeeded.
    // After a failed reset the next attempt calls onLostDevice again with no onResetDevice in
    // between.
    renderer.onLostDevice();
    pumpWindowMessages();
    if (renderer.reset() != 0) {
        eDeviceState after = renderer.testCooperativeLevel();
        setConsoleColorRed();
        std::printf("DXRDR->reset() FAILED: pre-result=%X, post-result=%X\n", resultOf(state),
                    resultOf(after));
        std::fflush(stdout);
        setConsoleColorDefault();
        sleepMilliseconds(50);
        // Also set when the reset came from the device state alone, so the next pass retries even
        // if the device then reports itself usable.
        resetPending = 1;
        return;
    }
    renderer.onResetDevice();
    pumpWindowMessages();
    if (theDisplayRecord.hwnd)
        SDL_ShowWindow(theDisplayRecord.hwnd);
    renderer.afterReset();
    resetPending = 0;
}

} // namespace

eDisplayRecord& displayRecord() {
    return theDisplayRecord;
}

bool isResetPending() {
    return resetPending != 0;
}

int aspectNumerator() {
    return theAspect.numerator;
}

int aspectDenominator() {
    return theAspect.denominator;
}

float aspectRatio() {
    return theAspect.ratio;
}

float virtualScreenHeight() {
    return theAspect.virtualHeight;
}

float virtualScreenWidth() {
    return theAspect.virtualWidth;
}

// The denominator must not be 0. The virtual height stays at 448 and only the width moves: about
// 597.3 at 4:3 and 796.4 at 16:9. resetPending is not raised here; the hot-key functions do that
// themselves.
void setAspectRatio(int numerator, int denominator) {
    theAspect.numerator = numerator;
    theAspect.denominator = denominator;
    theAspect.ratio = float(numerator) / float(denominator);
    theAspect.virtualWidth = theAspect.ratio * 448.0f;
}

void registerWindowClass(int, char**) {
    // With no display server SDL is pointed at its offscreen and dummy drivers. This must come
    // before SDL_InitSubSystem, which reads the variables; the last argument 0 leaves values
    // already set in the environment alone.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        eErrorfAt(eErrorSite::here(SOURCE),
                  "Tembrall DirectX Driver: Could not register main window class. Class name: %s",
                  ENGINE_WINDOW_CLASS);
    if (theQuitMessage == 0)
        theQuitMessage = SDL_RegisterEvents(1);
    deviceLink().init();
}

int readDesktopMode() {
    SDL_DisplayMode desktop{};
    int bits = 32;
    // Needs the video layer running, so registerWindowClass comes first; otherwise SDL reports an
    // error and the defaults are taken. Any depth other than 16 is returned as 32.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
        std::printf("EnumDisplaySettings( ENUM_CURRENT_SETTINGS ) failed. Using defaults.\n");
        desktop.w = 800;
        desktop.h = 600;
        desktop.refresh_rate = 85;
    } else if (SDL_BITSPERPIXEL(desktop.format) == 16) {
        bits = 16;
    }
    theDisplayRecord.desktopMode =
        eDisplayMode{desktop.w, desktop.h, desktop.refresh_rate, int(desktop.format)};
    return bits;
}

const char* engineWindowLockPath() {
    // The path is kept in a global so that the returned pointer outlives the call; the next call
    // replaces it.
    theLockPath = userFolderPath() + "/" + ENGINE_WINDOW_CLASS + ".lock";
    return theLockPath.c_str();
}

namespace {

// Without its lock file the check cannot see another instance; saying so beats answering
// "none" in silence.
void warnLockFailed(const char* path, int error) {
    setConsoleColorRed();
    std::printf("WARNING: the single-instance lock file '%s' cannot be made (%s); running as the only "
                "instance.\n",
                path, std::strerror(error));
    std::fflush(stdout);
    setConsoleColorDefault();
}

} // namespace

// Asking also claims: a false answer normally leaves the lock held in theLockFile. The system
// drops the lock when the process ends, so a file left on disk does not block the next start.
bool isEngineWindowPresent(const char16_t*) {
    // flock belongs to the open file, so opening and locking it a second time here would conflict
    // with our own lock and report this process as another instance.
    if (theLockFile >= 0)
        return false;
    // A failure here is not reported separately, since the open below then fails and gives the
    // reason.
    std::error_code ignored;
    std::filesystem::create_directories(userFolderPath(), ignored);
    const char* path = engineWindowLockPath();
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
    // the lock after this process has gone.
    int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        warnLockFailed(path, errno);
        return false;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno. EWOULDBLOCK means someone else holds the
        // lock; other errors only warn.
        int error = errno;
        close(file);
        if (error == EWOULDBLOCK)
            return true;
        warnLockFailed(path, error);
        return false;
    }
    theLockFile = file;
    return false;
}

namespace {

SDL_Window* createWindow(const char16_t* title, bool fullScreen) {
    if (theDisplayRecord.hwnd)
        eErrorfAt(eErrorSite::here(SOURCE),
                  "Tembrall DirectX Driver: Repeated creation of the main window. %s window already created.",
                  ENGINE_WINDOW_CLASS);
    // In a window the back buffer takes the window's size. In full screen it is the other way
    // round: the back buffer size, as set by glutGameModeString, becomes the size of the window.
    if (!fullScreen) {
        theDisplayRecord.backBufferWidth = theDisplayRecord.width;
        theDisplayRecord.backBufferHeight = theDisplayRecord.height;
    }
    // The renderer adds its own flags now because SDL fixes some window properties, such as OpenGL
    // support, at creation.
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | deviceLink().windowFlags();
    if (fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int width = fullScreen ? theDisplayRecord.backBufferWidth : theDisplayRecord.width;
    int height = fullScreen ? theDisplayRecord.backBufferHeight : theDisplayRecord.height;
    // Negative coordinates are moved to 0 in full screen only; a window may start partly off the
    // desktop.
    int x = theDisplayRecord.x < 0 && fullScreen ? 0 : theDisplayRecord.x;
    int y = theDisplayRecord.y < 0 && fullScreen ? 0 : theDisplayRecord.y;
    SDL_Window* window = SDL_CreateWindow(narrowTitle(title).c_str(), x, y, width, height, flags);
    if (!window)
        eErrorfAt(eErrorSite::here(SOURCE),
                  "Tembrall DirectX Driver: Could not create main window. Class: %s", ENGINE_WINDOW_CLASS);
    // The record is completed before the two renderer calls, which depend on the window and its
    // mode.
    theDisplayRecord.hwnd = window;
    theDisplayRecord.instance = nullptr;
    theDisplayRecord.fullScreen = fullScreen ? 1 : 0;
    deviceLink().fillPresentParameters();
    deviceLink().createDevice(window);
    return window;
}

} // namespace

SDL_Window* createEngineWindow(const char16_t* title) {
    return createWindow(title, false);
}

SDL_Window* createFullScreenEngineWindow(const char16_t* title) {
    return createWindow(title, true);
}

void destroyEngineWindow(SDL_Window* window) {
    if (!window)
        return;
    theWindowProc = windowProc;
    // The device was created on this window, so the renderer shuts down while the window still
    // exists.
    deviceLink().shutdown();
    SDL_DestroyWindow(window);
    if (theDisplayRecord.hwnd == window)
        theDisplayRecord.hwnd = nullptr;
    // Gives up the single-instance claim, so another process may start, or this one may claim it
    // again.
    if (theLockFile >= 0) {
        flock(theLockFile, LOCK_UN);
        close(theLockFile);
        theLockFile = -1;
    }
}

// Each part is found by its marker, and a missing part leaves its field unchanged, except the
// width, which is always written. "1024x768:16@75*4" gives 1024 by 768, BACK_BUFFER_R5G6B5, 75 Hz
// and 4 samples.
void glutGameModeString(const char* mode) {
    if (!mode)
        return;
    theDisplayRecord.backBufferWidth = readModeNumber(mode);
    if (const char* x = std::strchr(mode, 'x'))
        theDisplayRecord.backBufferHeight = readModeNumber(x + 1);
    if (const char* colon = std::strchr(mode, ':')) {
        switch (readModeNumber(colon + 1)) {
        case 16:
            theDisplayRecord.backBufferFormat = BACK_BUFFER_R5G6B5;
            break;
        case 24:
            theDisplayRecord.backBufferFormat = BACK_BUFFER_R8G8B8;
            break;
        case 32:
            theDisplayRecord.backBufferFormat = BACK_BUFFER_A8R8G8B8;
            break;
        default:
            eErrorfAt(eErrorSite::here(SOURCE),
                      "undefined backbuffer format type specified in fullscreen mode options");
        }
    }
    if (const char* at = std::strchr(mode, '@'))
        theDisplayRecord.refreshRate = readModeNumber(at + 1);
    if (const char* star = std::strchr(mode, '*')) {
        int samples = readModeNumber(star + 1);
        // 0 and 1 both mean no multisampling and are stored as 0; 2 to 16 are stored as they are.
        if (samples == 0 || samples == 1)
            theDisplayRecord.multiSampleType = 0;
        else if (samples >= 2 && samples <= 16)
            theDisplayRecord.multiSampleType = samples;
        else
            eErrorfAt(eErrorSite::here(SOURCE),
                      "undefined multisample type specified in fullscreen mode options");
    }
}

void setVerticalSync(bool on) {
    theDisplayRecord.verticalSync = on ? 1 : 0;
}

// Moves the real window as well as the record, while setWindowPosition changes the record alone.
// glutReshapeWindow and setWindowSize differ in the same way.
void glutPositionWindow(int x, int y) {
    setWindowPosition(x, y);
    if (theDisplayRecord.hwnd)
        SDL_SetWindowPosition(theDisplayRecord.hwnd, x, y);
}

void glutReshapeWindow(int width, int height) {
    setWindowSize(width, height);
    if (theDisplayRecord.hwnd)
        SDL_SetWindowSize(theDisplayRecord.hwnd, width, height);
}

void setWindowPosition(int x, int y) {
    theDisplayRecord.x = x;
    theDisplayRecord.y = y;
}

void setWindowSize(int width, int height) {
    theDisplayRecord.width = width;
    theDisplayRecord.height = height;
}

void glutSetWindowTitle(const char*) {}

// There is one slot for each kind of callback, so registering again replaces the earlier one.
void glutDisplayFunc(void (*callback)()) {
    theCallbacks.display = callback;
}
void glutReshapeFunc(void (*callback)(int, int)) {
    theCallbacks.reshape = callback;
}
void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    theCallbacks.keyboard = callback;
}
void glutSpecialFunc(void (*callback)(int, int, int)) {
    theCallbacks.special = callback;
}
void glutMotionFunc(void (*callback)(int, int)) {
    theCallbacks.motion = callback;
}
void glutPassiveMotionFunc(void (*callback)(int, int)) {
    theCallbacks.passiveMotion = callback;
}
void glutMouseFunc(void (*callback)(int, int, int, int)) {
    theCallbacks.mouse = callback;
}
void glutIdleFunc(void (*callback)()) {
    theCallbacks.idle = callback;
}

// The caller must keep the returned procedure: it is the only link to the rest of the chain, both
// for passing events on and for taking proc out again.
eWindowProc setWindowProc(eWindowProc proc) {
    eWindowProc previous = theWindowProc;
    theWindowProc = proc;
    return previous;
}

eWindowProc getWindowProc() {
    return theWindowProc;
}

long dispatchWindowEvent(const SDL_Event& event) {
    return theWindowProc(theDisplayRecord.hwnd, event);
}

long windowProc(SDL_Window*, const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
            // A size the user gave: the sizing message, then the size message.
            sizing = 1;
            if (theCallbacks.reshape && sizing) {
                int width = event.window.data1;
                int height = event.window.data2;
                // Sizes under 64 in either direction are ignored, so 800 x 50 neither reaches the
                // shell nor causes a reset.
                if (width >= 64 && height >= 64) {
                    theCallbacks.reshape(width, height);
                    resetPending = 1;
                }
            }
            sizing = 0;
            return 0;
        case SDL_WINDOWEVENT_MAXIMIZED:
            sizing = 1;
            theDisplayRecord.x = 0;
            theDisplayRecord.y = 0;
            return 0;
        case SDL_WINDOWEVENT_CLOSE:
            postQuitMessage();
            return 0;
        default:
            return 0;
        }
    case SDL_QUIT:
        // SDL also turns SIGINT and SIGTERM into SDL_QUIT, so a stop request from outside the
        // window arrives here too.
        stopSignalTaken();
        postQuitMessage();
        return 0;
    case SDL_KEYUP: {
        int special = specialKeyOf(event.key.keysym.scancode);
        if (special == 0)
            return 0;
        // Alt+Return is the full-screen hot key and is not reported as a key. The test runs on
        // release, so Alt must still be down when Return comes up.
        if (special == 13 && isDeviceKeyDown(DIK_LMENU))
            return 0;
        int x = 0;
        int y = 0;
        cursorPosition(x, y);
        theCallbacks.special(special, x, y);
        return 0;
    }
    case SDL_TEXTINPUT: {
        int x = 0;
        int y = 0;
        cursorPosition(x, y);
        forEachCharacter(event.text.text, [&](int character) {
            // Alt with a digit belongs to the hot keys, so the digit is not passed on as typed
            // text. All ten digits are held back, not just the four in use.
            if (character >= '0' && character <= '9' && isDeviceKeyDown(DIK_LMENU))
                return;
            theCallbacks.keyboard(static_cast<unsigned char>(character), x, y);
        });
        return 0;
    }
    case SDL_MOUSEMOTION: {
        if (!theCallbacks.motion)
            return 0;
        Uint32 buttons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;
        // state holds the buttons down during the move: with left, middle or right held it is a
        // drag, otherwise passive motion.
        if (event.motion.state & buttons)
            theCallbacks.motion(event.motion.x, event.motion.y);
        else if (theCallbacks.passiveMotion)
            theCallbacks.passiveMotion(event.motion.x, event.motion.y);
        return 0;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // GLUT's numbering: 0 left, 1 middle, 2 right, with state 0 for down and 1 for up. Further
        // buttons are dropped.
        int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                     : event.button.button == SDL_BUTTON_MIDDLE ? 1
                     : event.button.button == SDL_BUTTON_RIGHT  ? 2
                                                                : -1;
        if (button < 0)
            return 0;
        if (theCallbacks.mouse)
            theCallbacks.mouse(button, event.type == SDL_MOUSEBUTTONDOWN ? 0 : 1, event.button.x,
                               event.button.y);
        return 0;
    }
    default:
        return 0;
    }
}

void pumpWindowMessages() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (isQuitMessage(event))
            continue;
        // The input layer gets the event first, since procedures ask it for key and pointer state.
        // translateMessage comes last so that a control character follows its key press.
        feedInputEvent(event);
        dispatchWindowEvent(event);
        translateMessage(event);
    }
}

void messageLoop(const eLoopFlags& flags) {
    armStopWatchdog();
    while (flags.quit == 0) {
        // Beats on every pass, including idle ones, so an inactive window does not look like a
        // stopped loop.
        stopWatchdogBeat();
        // An inactive window draws no frames unless free-running; the idle callback runs instead
        // while the queue is empty. SDL_HasEvents looks only at what is already queued, hence the
        // SDL_PumpEvents before it.
        if (!flags.windowActive && !flags.freeRunning) {
            SDL_PumpEvents();
            if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
                if (theCallbacks.idle)
                    theCallbacks.idle();
                continue;
            }
        }
        SDL_Event event;
        // One event per pass, so flags.quit is read again between events. Hot keys, device and
        // frame get their turn only once the queue is empty.
        if (SDL_PollEvent(&event)) {
            if (isQuitMessage(event))
                break;
            feedInputEvent(event);
            dispatchWindowEvent(event);
            translateMessage(event);
            continue;
        }
        handleHotKeys();
        handleDeviceState();
    }
}

void presentFrame(bool shown) {
    std::int64_t start = getTimeStamp();
    deviceLink().presentFrame(shown);
    theLastPresentSeconds = getSecondsSince(start);
}

float getLastPresentSeconds() {
    return theLastPresentSeconds;
}

// Blocks the caller but keeps taking events, so the window still responds. It resets in the same
// order as handleDeviceState and leaves resetPending as it was.
void waitForUsableDevice() {
    eDeviceLink& renderer = deviceLink();
    for (;;) {
        pumpWindowMessages();
        switch (renderer.testCooperativeLevel()) {
        case eDeviceState::USABLE:
            return;
        case eDeviceState::LOST:
            sleepMilliseconds(100);
            break;
        case eDeviceState::NOT_RESET:
            renderer.onLostDevice();
            if (renderer.reset() == 0)
                renderer.onResetDevice();
            else
                sleepMilliseconds(100);
            break;
        case eDeviceState::FAILED:
            break;
        }
    }
}

void resetWindowLayer() {
    // Releasing the lock lets the next isEngineWindowPresent claim it from the start.
    if (theLockFile >= 0) {
        flock(theLockFile, LOCK_UN);
        close(theLockFile);
        theLockFile = -1;
    }
    theHotKeys = HotKeyMemory{};
    theWindowProc = windowProc;
    theCallbacks = WindowCallbacks{};
    sizing = 0;
    resetPending = 0;
    setAspectRatio(4, 3);
    // setAspectRatio does not touch the virtual height, so it is restored separately.
    theAspect.virtualHeight = 448.0f;
}
