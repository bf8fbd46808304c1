/*
 * Runs the program's window and frame loop on GLUT and SDL, with almost all state in one
 * file-local record, theShell, next to theSettings for the display switches. setupDisplay comes
 * first: it reads the switches, opens the window, hooks the window procedure and registers the
 * GLUT callbacks. runMainLoop then hands the loop flags to messageLoop, and each display callback
 * paces, measures and runs one application frame. Window events reach subclassWindowProc, which
 * turns focus changes into gamma, full-screen and callback work and ends the process on a close.
 * The letterbox bars are derived from window size, target size and aspect, and the viewport,
 * clearing and end-of-frame code all read the stored result.
 */
#include "engine/app/main_loop.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/app/application.h"
#include "engine/app/render_link.h"
#include "engine/window/pads.h"
#include "engine/window/timer.h"
#include "engine/window/window.h"
#include "lang/array.h"
#include "lang/exception.h"
#include "lang/switch_table.h"
#include "platform/dialog.h"
#include "platform/fatal_error.h"
#include "platform/stop_watchdog.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/resource.h>

// POSIX leaves this declaration to the program. forkProcess passes it on, so a child sees the same
// environment variables as its parent, the QUILL_ ones included.
extern char** environ;

namespace {

// Atomic, so that a thread may poll isExiting while the exit handler sets it on another.
std::atomic<bool> theExiting{false};
bool theBloomEnabled = true;

// The report site of a process that cannot be started, as its message names it.
constexpr eErrorSite FORK_FAILED{"dxglApp", 1186};

// A writable array rather than a literal, because the entries of argv are char*. It has static
// storage, so argv may point at it for the rest of the run.
char theFluffy[] = "-fluffy";

// The state of the window and the loop. resetDisplayShell assigns a fresh Shell over it, so the
// initialisers here are also the state after a reset; a field that must survive one has to be
// carried over by hand there.
struct Shell {
    std::int64_t lastTick = 0;
    eApplication* application = nullptr;
    // The quit, active and free-running flags the message loop is handed.
    eLoopFlags loop;
    bool displayUp = false;
    SDL_Window* window = nullptr;
    int windowWidth = 640;
    int windowHeight = 480;
    // The procedure that was installed before subclassWindowProc; events that are not consumed
    // there are handed on to it.
    eWindowProc previousProc = nullptr;
    bool fullScreenActive = false;
    // Set while a full-screen program has given the screen back to the desktop. Together with
    // fullScreenActive it lets onActivate leave and return once each, however many focus events
    // arrive.
    bool leftForDesktop = false;
    SDL_DisplayMode savedFullScreenMode{};
    // True between the key press of a keypad digit with Num Lock on and the text event that
    // follows it, which is then swallowed.
    bool numericKeypad = false;
    // Frames per second; zero or less means no cap, and paceFrame decides the pace instead.
    int frameCap = 0;
    // The red, green and blue ramps found before the program set its own, put back whenever the
    // window loses the focus.
    std::uint16_t savedRamp[3][256] = {};
    bool rampNotSaved = true;
    bool sixtyHertz = true;
    bool letterbox = false;
    // True only while both target sizes are above zero, so code behind this flag may divide by
    // them.
    bool fixedTarget = false;
    int targetWidth = 0;
    int targetHeight = 0;
    // The width of one side bar and the height of one top or bottom bar, in window pixels. At most
    // one of the two is above zero for a window at least as large as its picture. They hold the
    // result of the last updateLetterbox, not a live value.
    int barX = 0;
    int barY = 0;
    eArray<eFocusCallback*> focusCallbacks;
    std::u16string title = u"tembrall2";
    std::string applicationName = "tembrall2";
    bool atexitRegistered = false;
    // QUILL_QUIT_AFTER_FRAMES: the loop ends once this many frames have ended (0: never).
    long quitAfterFrames = 0;
    // Counted only while quitAfterFrames is above zero.
    long presentedFrames = 0;
    // Frames nobody can see run unpaced and are presented all the same (setFreeFrames).
    bool freeFrames = false;
    // The counter reading at which the next frame nobody can see is due (0: at once).
    std::int64_t unseenFrameDue = 0;
};

Shell theShell;

// A depth of 0 is neither 16 nor 32, so setupDisplay replaces it with the desktop's unless -bpp=
// gives one of those.
eDisplaySettings defaultSettings() {
    eDisplaySettings settings{};
    settings.width = 640;
    settings.height = 480;
    settings.bitsPerPixel = 0;
    settings.gamma = 1.0f;
    return settings;
}

eDisplaySettings theSettings = defaultSettings();

// Subtracts the low 32 bits as unsigned numbers, so a carry out of the low half between the two
// readings does no harm: from 0xFFFFFFF0 to 0x100000010 gives 0x20, 32 ticks. The result is exact
// for gaps below 2^31 ticks.
std::int32_t lowDifference(std::int64_t now, std::int64_t before) {
    return std::int32_t(std::uint32_t(now) - std::uint32_t(before));
}

// SDL gives null while no video driver is running, which counts as not headless.
bool isHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Only the first character is looked at: unset, empty, "0" and "01" are off, while "1" and even
// "no" are on.
bool isSwitchedOn(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] && value[0] != '0';
}

} // namespace

// setFreeFrames overrules everything here, so a headless or minimised run then counts as visible
// and is neither slowed down nor kept from being presented.
bool isFrameHidden() {
    if (theShell.freeFrames)
        return false;
    if (isHeadless())
        return true;
    return theShell.window &&
           (SDL_GetWindowFlags(theShell.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

namespace {

// Hidden, or the window without the focus (frames run then only when free-running): there is no
// picture worth a present, nor a reason to run faster than real time. An unfocused window still
// shows what is drawn.
bool isFrameUnseen() {
    return isFrameHidden() || (!theShell.freeFrames && !theShell.loop.windowActive);
}

} // namespace

// Unseen frames wait for the nominal rate. A frame that can be seen clears the schedule, so the
// first unseen one after it runs at once instead of being measured against an old due time.
void paceFrame() {
    // Loops inside a frame (the logos' fades) pace their steps here: they are alive, not stuck.
    stopWatchdogBeat();
    if (isFrameUnseen())
        waitForUnseenFrame();
    else
        theShell.unseenFrameDue = 0;
}

// A frame that comes late starts the schedule again rather than hurrying after it.
void waitForUnseenFrame() {
    // The period is in counter ticks: with a frequency of 1000000 and 60 frames a second it is
    // 16666.
    std::int64_t frequency = getCounterFrequency();
    auto period = std::int64_t(double(frequency) / double(getNominalFrameRate()));
    std::int64_t now = readCounter();
    std::int64_t due = theShell.unseenFrameDue;
    if (due != 0 && now < due) {
        // Whole milliseconds, rounded down, so the wake-up may come a little before the due time;
        // the schedule below copes with that.
        sleepMilliseconds(unsigned((due - now) * 1000 / frequency));
        now = readCounter();
    }
    // Less than one period late, or slightly early, the next due time builds on the old one, so
    // small errors do not add up. With a period of 16666 and a due time of 100000, waking at
    // 100050 gives 116666, while arriving at 120000 gives 136666.
    theShell.unseenFrameDue = due != 0 && now - due < period ? due + period : now + period;
}

namespace {

// Runs inside std::exit, which the close events call directly, so the exiting flag is set on that
// path too. The flush gets the line out even when stdout is a pipe or a file.
void atexitCallback() {
    std::printf("atexitCallback\n");
    std::fflush(stdout);
    setExiting(true);
}

std::u16string localisedTitle() {
    eWString title = theLang.convert("game_title20");
    return std::u16string(title.c_str(), std::size_t(title.length()));
}

// Works on UTF-16 units, so a character outside ASCII becomes one question mark, and one stored as
// a surrogate pair becomes two.
std::string narrow(const std::u16string& text) {
    std::string result;
    for (char16_t c : text)
        result += c < 0x80 ? char(c) : '?';
    return result;
}

void callFocusCallbacks(bool regained) {
    for (int i = 0; i < theShell.focusCallbacks.count(); ++i) {
        if (regained)
            theShell.focusCallbacks[i]->focusRegained();
        else
            theShell.focusCallbacks[i]->focusLost();
    }
}

// Starts the program again with a response file. The current folder is the per-user folder by
// now, so the program is found by its own path rather than by a relative argument 0.
void forkProcess(const char* program, const char* responseFile) {
    // The overload with an error code reports failure instead of throwing. Without a readable link
    // the start falls back to the given argument 0.
    std::error_code failed;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", failed).string();
    if (failed || self.empty())
        self = program;
    std::string argument = std::string("@") + responseFile;
    // The vector points into the two local strings, so both must live until posix_spawn returns;
    // it has to end with a null pointer.
    char* arguments[] = {self.data(), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself rather than setting errno, which is why the
    // result goes straight into the message. The child is not waited for, and its process number
    // is dropped.
    int result = posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ);
    if (result != 0)
        eErrorfAt(FORK_FAILED, "unable to fork client process. GetLastError()=%i.", result);
}

// Compares the shape of the window with the aspect a:b and centres the largest picture that fits,
// the rest becoming two equal bars. Products are taken before the divisions to keep integer
// precision. For 16:9 in a 1920 x 1200 window the wanted width, 2133, is more than there is, so
// the picture is 1080 high and barY is (1200 - 1080) / 2 = 60.
void computeLetterboxBars() {
    int a = aspectNumerator();
    int b = aspectDenominator();
    int w = theShell.windowWidth;
    int h = theShell.windowHeight;
    if (displayRecord().fullScreen || !theShell.letterbox) {
        theShell.barX = 0;
        theShell.barY = 0;
        return;
    }
    // With a fixed target the bars are found in target pixels and then scaled to the window. A
    // 1280 x 1024 target at 16:9 has a picture 720 high and bars of 152; in a window 512 high that
    // makes 152 * 512 / 1024 = 76.
    if (theShell.fixedTarget) {
        int tw = theShell.targetWidth;
        int th = theShell.targetHeight;
        if (tw > a * th / b) {
            theShell.barX = ((tw - a * th / b) / 2) * w / tw;
            theShell.barY = 0;
        } else {
            theShell.barX = 0;
            theShell.barY = ((th - b * tw / a) / 2) * h / th;
        }
        return;
    }
    if (w > a * h / b) {
        theShell.barX = (w - a * h / b) / 2;
        theShell.barY = 0;
    } else {
        theShell.barX = 0;
        theShell.barY = (h - b * w / a) / 2;
    }
}

} // namespace

bool isExiting() {
    return theExiting;
}

void setExiting(bool exiting) {
    theExiting = exiting;
}

bool bloomEnabled() {
    return theBloomEnabled;
}

void setBloomEnabled(bool on) {
    theBloomEnabled = on;
}

namespace {

// What a display switch does with its argument: taken switches become "-fluffy" in the
// vector; "-pal" and "-quality=0" are taken and stay.
enum class DisplaySwitch { NONE, TAKEN, TAKEN_AND_KEPT };

// What a switch handler may write to. Both are references, so the handlers change theSettings and
// theShell directly while the table itself stays constant.
struct DisplaySwitches {
    eDisplaySettings& settings;
    Shell& shell;
};

using DisplayEntry = eSwitch<DisplaySwitches, DisplaySwitch>;
constexpr int INT_MAXIMUM = std::numeric_limits<int>::max();
constexpr int INT_MINIMUM = std::numeric_limits<int>::min();

// The field is a template argument, so each use is a plain function without captures and fits in
// the constant table.
template <bool eDisplaySettings::*flag, bool value = true>
DisplaySwitch setFlag(DisplaySwitches& d, const char*, const char*) {
    d.settings.*flag = value;
    return DisplaySwitch::TAKEN;
}

// The lower limit is part of the instance: sizes pass 1 and the sample count 0, while the bit
// depth takes the whole int range and is checked later by setupDisplay.
template <int eDisplaySettings::*field, int min = INT_MINIMUM>
DisplaySwitch setNumber(DisplaySwitches& d, const char* argument, const char* value) {
    readSwitchNumber(argument, value, d.settings.*field, min, INT_MAXIMUM);
    return DisplaySwitch::TAKEN;
}

DisplaySwitch takeOnly(DisplaySwitches&, const char*, const char*) {
    return DisplaySwitch::TAKEN;
}

// In the order in which they are tested; a switch is matched without regard to case.
constexpr DisplayEntry DISPLAY_SWITCHES[] = {
    {"-pal", eSwitchMatch::EQUALS,
     [](DisplaySwitches& d, const char*, const char*) {
         d.shell.sixtyHertz = false;
         return DisplaySwitch::TAKEN_AND_KEPT;
     }},
    {"-fs", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::fullScreen>},
    {"-win", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::fullScreen, false>},
    {"-w=", eSwitchMatch::BEGINS, setNumber<&eDisplaySettings::width, 1>},
    {"-h=", eSwitchMatch::BEGINS, setNumber<&eDisplaySettings::height, 1>},
    {"-x=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         // The given mark is set only if the number was accepted; otherwise setupDisplay still
         // places the window itself.
         if (readSwitchNumber(argument, value, d.settings.x))
             d.settings.xGiven = true;
         return DisplaySwitch::TAKEN;
     }},
    {"-y=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         if (readSwitchNumber(argument, value, d.settings.y))
             d.settings.yGiven = true;
         return DisplaySwitch::TAKEN;
     }},
    {"-center", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::center>},
    {"-bpp=", eSwitchMatch::BEGINS, setNumber<&eDisplaySettings::bitsPerPixel>},
    {"-sample=", eSwitchMatch::BEGINS, setNumber<&eDisplaySettings::multiSample, 0>},
    // A negative rate is meaningful: a game-mode text without a rate.
    {"-rate=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         if (readSwitchNumber(argument, value, d.settings.refreshRate))
             d.settings.rateGiven = true;
         return DisplaySwitch::TAKEN;
     }},
    {"-fcr", eSwitchMatch::EQUALS,
     [](DisplaySwitches& d, const char*, const char*) {
         d.shell.loop.freeRunning = true;
         return DisplaySwitch::TAKEN;
     }},
    {"-gamma=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         readSwitchNumber(argument, value, d.settings.gamma);
         return DisplaySwitch::TAKEN;
     }},
    // Read as a real number and truncated.
    {"-brightness=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         double brightness = 0.0;
         // The limits are those of int, so the conversion below cannot overflow. The narrower
         // range of -128 to 128 is applied later, when the ramp is built.
         if (readSwitchNumber(argument, value, brightness, double(INT_MINIMUM), double(INT_MAXIMUM)))
             d.settings.brightness = int(brightness);
         return DisplaySwitch::TAKEN;
     }},
    {"-aot", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::alwaysOnTop>},
    {"-maxfps=", eSwitchMatch::BEGINS,
     [](DisplaySwitches& d, const char* argument, const char* value) {
         readSwitchNumber(argument, value, d.shell.frameCap, 0, INT_MAXIMUM);
         return DisplaySwitch::TAKEN;
     }},
    {"-forkcl", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::forkClient>},
    {"-forkcl2", eSwitchMatch::EQUALS,
     [](DisplaySwitches& d, const char*, const char*) {
         d.settings.forkClient = true;
         d.settings.forkClient2 = true;
         return DisplaySwitch::TAKEN;
     }},
    {"-forksv", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::forkServer>},
    {"-scp", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::consoleBelow>},
    {"-cfs", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::consoleFullScreen>},
    {"-nopb", eSwitchMatch::EQUALS, takeOnly},
    {"-novbo", eSwitchMatch::EQUALS, takeOnly},
    {"-hp", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::highPriority>},
    {"-wfs", eSwitchMatch::EQUALS, takeOnly},
    {"-choosevideomode", eSwitchMatch::EQUALS, takeOnly},
    {"-vld", eSwitchMatch::EQUALS, takeOnly},
    {"-vsync", eSwitchMatch::EQUALS, setFlag<&eDisplaySettings::verticalSync>},
    {"-bloom", eSwitchMatch::EQUALS,
     [](DisplaySwitches&, const char*, const char*) {
         setBloomEnabled(false);
         return DisplaySwitch::TAKEN;
     }},
    {"-showNextParamsOnTitleBar", eSwitchMatch::EQUALS, takeOnly},
    {"-quality=0", eSwitchMatch::EQUALS,
     [](DisplaySwitches&, const char*, const char*) {
         theGlobalSettings.setLowQualityShaders(true);
         return DisplaySwitch::TAKEN_AND_KEPT;
     }},
};

} // namespace

// Starts after the program name. Taken switches are overwritten in place rather than removed, so
// argc and the positions of the remaining arguments stay as they were.
void readDisplaySwitches(int argc, char** argv) {
    DisplaySwitches switches{theSettings, theShell};
    for (int i = 1; i < argc; ++i) {
        DisplaySwitch answer =
            dispatchSwitch(DISPLAY_SWITCHES, switches, argv[i], eSwitchCase::IGNORED, DisplaySwitch::NONE);
        if (answer == DisplaySwitch::TAKEN)
            argv[i] = theFluffy;
    }
}

// Writes width x height : depth @ rate * samples. A rate of 0, from the switch or from the
// desktop, becomes 85, and a negative one drops the rate part. For 640 x 480 at 32 bits without
// multisampling, a desktop rate of 60 gives "640x480:32@60*0" and -rate=-1 gives "640x480:32*0".
void buildGameModeText(char* text, int size, int desktopRate) {
    const eDisplaySettings& s = theSettings;
    int rate = s.rateGiven ? s.refreshRate : desktopRate;
    if (rate == 0)
        rate = 85;
    if (rate > 0)
        std::snprintf(text, std::size_t(size), "%ix%i:%i@%i*%i", s.width, s.height, s.bitsPerPixel, rate,
                      s.multiSample);
    else
        std::snprintf(text, std::size_t(size), "%ix%i:%i*%i", s.width, s.height, s.bitsPerPixel,
                      s.multiSample);
}

const eDisplaySettings& getDisplaySettings() {
    return theSettings;
}

// The order matters: the switches must be read before the position, depth and title steps use
// them, the desktop mode before the window is placed, and the window must exist before it is
// hooked, raised or made the parent of dialogs.
void setupDisplay(int& argc, char**& argv) {
    queryCounterFrequency();
    readDisplaySwitches(argc, argv);
    eDisplaySettings& s = theSettings;
    registerWindowClass(argc, argv);

    int desktopBits = readDesktopMode();
    const eDisplayMode& desktop = displayRecord().desktopMode;

    // Centring wins over -x= and -y=. Otherwise each coordinate that was not given puts the window
    // near the lower right corner: 640 x 480 on a 1920 x 1080 desktop goes to (1270, 560), against
    // (640, 300) when centred.
    if (s.center) {
        s.x = (desktop.width - s.width) / 2;
        s.y = (desktop.height - s.height) / 2;
    } else {
        if (!s.xGiven)
            s.x = desktop.width - s.width - 10;
        if (!s.yGiven)
            s.y = desktop.height - s.height - 40;
    }
    if (s.bitsPerPixel != 16 && s.bitsPerPixel != 32)
        s.bitsPerPixel = desktopBits;
    if (s.fullScreen) {
        s.consoleBelow = false;
        s.consoleFullScreen = false;
    }
    setWindowPosition(s.x, s.y);
    setWindowSize(s.width, s.height);
    std::printf("window; %i x %i  @(%i, %i)\n", s.width, s.height, s.x, s.y);

    theShell.title = localisedTitle();
    theShell.applicationName = narrow(theShell.title);
    setApplicationName(theShell.applicationName.c_str());
    // A second copy stops here, before it has created a window.
    if (isEngineWindowPresent(theShell.title.c_str())) {
        std::fflush(stdout);
        std::exit(1);
    }

    char mode[64];
    buildGameModeText(mode, sizeof mode, desktop.refreshRate);
    std::printf("game mode: %s\n", mode);
    std::fflush(stdout);
    glutGameModeString(mode);
    setVerticalSync(s.verticalSync);

    if (s.fullScreen) {
        theShell.window = createFullScreenEngineWindow(theShell.title.c_str());
        sleepMilliseconds(1000);
        theShell.fullScreenActive = true;
    } else {
        theShell.window = createEngineWindow(theShell.title.c_str());
    }
    theShell.displayUp = true;
    setDialogParentWindow(theShell.window);
    // Neither the screen saver nor monitor power-down starts while the program runs.
    SDL_DisableScreenSaver();

    theShell.previousProc = setWindowProc(subclassWindowProc);
    // A window nobody can see or focus counts as active, so frames run.
    if (isHeadless())
        theShell.loop.windowActive = true;

    if (s.alwaysOnTop && theShell.window) {
        SDL_SetWindowAlwaysOnTop(theShell.window, SDL_TRUE);
        glutPositionWindow(s.x, s.y);
        glutReshapeWindow(s.width, s.height);
        SDL_ShowWindow(theShell.window);
    }
    // Raising the priority needs a permission that an ordinary Linux user often lacks. The result
    // is ignored, so the program then simply runs on at the priority it had.
    setpriority(PRIO_PROCESS, 0, s.highPriority ? -10 : -5);

    theShell.loop.quit = 0;
    // Called by hand so that the window size, bars and viewport are set without waiting for the
    // first reshape event.
    reshapeCallback(s.width, s.height);
    glutDisplayFunc(displayCallback);
    glutIdleFunc(idleCallback);
    glutReshapeFunc(reshapeCallback);
    glutKeyboardFunc(keyboardCallback);
    glutSpecialFunc(specialKeyCallback);
    glutMotionFunc(motionCallback);
    glutPassiveMotionFunc(passiveMotionCallback);
    glutMouseFunc(mouseButtonCallback);
    if (s.fullScreen && theShell.window) {
        SDL_RaiseWindow(theShell.window);
        SDL_SetWindowInputFocus(theShell.window);
    }
    renderLink().initGLState();
    // Taken late, so the time spent on opening the window is not counted as elapsed.
    theShell.lastTick = readCounter();

    // The children read the response files "cl", "cl2" and "sv". -forkcl2 sets both client flags,
    // so it starts two clients.
    if (s.forkClient) {
        forkProcess(argv[0], "cl");
        if (s.forkClient2)
            forkProcess(argv[0], "cl2");
    }
    if (s.forkServer)
        forkProcess(argv[0], "sv");
    // An exit handler cannot be taken back, so this flag outlives resetDisplayShell and a second
    // setup does not register the handler again.
    if (!theShell.atexitRegistered) {
        theShell.atexitRegistered = true;
        std::atexit(atexitCallback);
    }
}

// Needs a display set up before. The application is borrowed for the length of the loop and
// forgotten on return and on an eException, so later callbacks find null and do nothing.
void runMainLoop(eApplication* application) {
    theShell.application = application;
    const char* quitAfter = std::getenv("QUILL_QUIT_AFTER_FRAMES");
    // Text that is not a number reads as 0, which means no limit.
    theShell.quitAfterFrames = quitAfter ? std::strtol(quitAfter, nullptr, 10) : 0;
    theShell.presentedFrames = 0;
    // The variable can only switch free frames on; a setting made earlier through setFreeFrames is
    // kept when it is absent.
    if (isSwitchedOn("QUILL_FREE_FRAMES"))
        theShell.freeFrames = true;
    theShell.unseenFrameDue = 0;
    theShell.loop.quit = 0;
    if (application) {
        application->beforeLoop();
        application->prepareScene();
    }
    // Read again after prepareScene, which may take long; otherwise the first step would contain
    // the whole preparation.
    theShell.lastTick = readCounter();
    theShell.displayUp = true;
    try {
        messageLoop(theShell.loop);
    } catch (eException&) {
        // The window goes before the exception travels on, so the code that reports it is not
        // behind a window that no longer answers. afterLoop is not run on this path.
        destroyMainWindow();
        theShell.application = nullptr;
        throw;
    }
    if (application)
        application->afterLoop();
    theShell.loop.quit = 1;
    theShell.application = nullptr;
}

// May be called again: once displayUp is false it returns at once, and destroyMainWindow copes
// with a missing window.
void shutdownDisplay() {
    if (!theShell.displayUp)
        return;
    destroyMainWindow();
    theShell.displayUp = false;
}

void requestQuit() {
    theShell.loop.quit = 1;
}

int getQuitFlag() {
    return theShell.loop.quit;
}

void destroyMainWindow() {
    if (!theShell.window)
        return;
    // The dialogs let go of the window before it is destroyed, so none can be given a dead parent.
    setDialogParentWindow(nullptr);
    destroyEngineWindow(theShell.window);
    theShell.window = nullptr;
}

SDL_Window* getWindowHandle() {
    return theShell.window;
}

bool isDisplayUp() {
    return theShell.displayUp;
}

bool isWindowActive() {
    return theShell.loop.windowActive;
}

float getNominalFrameRate() {
    return theShell.sixtyHertz ? 60.0f : 50.0f;
}

void setFreeRunning(bool on) {
    theShell.loop.freeRunning = on;
}

bool isFreeRunning() {
    return theShell.loop.freeRunning;
}

void setFreeFrames(bool on) {
    theShell.freeFrames = on;
}

int getFrameCap() {
    return theShell.frameCap;
}

void setFrameCap(int framesPerSecond) {
    theShell.frameCap = framesPerSecond;
}

void resetFrameTimer() {
    theShell.lastTick = readCounter();
}

// Stores the pointer without taking ownership or looking for duplicates, so the callback must stay
// alive until removed, and one added twice is called twice.
void addFocusCallback(eFocusCallback* callback) {
    theShell.focusCallbacks.push(callback);
}

void removeFocusCallback(eFocusCallback* callback) {
    eArray<eFocusCallback*>& list = theShell.focusCallbacks;
    int index = list.find(callback);
    if (index < 0)
        return;
    // The last entry fills the gap, so the order is not kept: removing A from A, B, C leaves C, B.
    // For the last entry itself this is a harmless self-assignment. An unknown callback is
    // ignored.
    list[index] = list.last();
    list.removeAt(list.count() - 1);
}

void notifyFocusCallbacks(bool regained) {
    callFocusCallbacks(regained);
}

void setLetterboxEnabled(bool on) {
    theShell.letterbox = on;
}

bool isLetterboxEnabled() {
    return theShell.letterbox;
}

void setFixedTargetSize(int width, int height) {
    theShell.targetWidth = width;
    theShell.targetHeight = height;
    theShell.fixedTarget = width > 0 && height > 0;
}

// Must run after a change of window size, target or letterbox setting, as the setters only store
// their value. reshapeCallback and the two viewport size getters call it.
void updateLetterbox() {
    computeLetterboxBars();
    // The shared mouse pointer of the pads moves over the picture between the bars.
    setPadPointerArea(theShell.windowWidth - 2 * theShell.barX, theShell.windowHeight - 2 * theShell.barY);
}

int getLetterboxBarX() {
    return theShell.barX;
}

int getLetterboxBarY() {
    return theShell.barY;
}

int getWindowWidth() {
    return theShell.windowWidth;
}

int getWindowHeight() {
    return theShell.windowHeight;
}

int getViewportWidth() {
    updateLetterbox();
    return theShell.windowWidth - 2 * theShell.barX;
}

int getViewportHeight() {
    updateLetterbox();
    return theShell.windowHeight - 2 * theShell.barY;
}

// A fixed target without letterboxing is stretched over the window, so its own shape counts. In
// full screen the bars are zero and the aspect is asked for directly; otherwise it is that of the
// picture between the bars.
float getViewportAspect() {
    if (theShell.fixedTarget && !theShell.letterbox)
        return float(theShell.targetWidth) / float(theShell.targetHeight);
    if (displayRecord().fullScreen)
        return aspectRatio();
    return float(getViewportWidth()) / float(getViewportHeight());
}

// Coordinates count from the corner of the picture. The bars are used as last computed, without a
// refresh.
void setViewportInPicture(int x, int y, int width, int height) {
    renderLink().setViewport(x + theShell.barX, y + theShell.barY, width, height);
}

void clearScreen(float red, float green, float blue, float alpha) {
    // The whole window is cleared first, bar areas included, and only then is the viewport
    // narrowed to the picture. The size getters refresh the bars before setViewportInPicture reads
    // them.
    renderLink().setViewport(0, 0, theShell.windowWidth, theShell.windowHeight);
    renderLink().clearFrame(red, green, blue, alpha);
    setViewportInPicture(0, 0, getViewportWidth(), getViewportHeight());
}

void endOfFrame() {
    renderLink().selectFirstBuiltInMaterial();
    int w = theShell.windowWidth;
    int h = theShell.windowHeight;
    int barX = theShell.barX;
    int barY = theShell.barY;
    if (barX > 0) {
        // Each bar reaches one pixel beyond the window on its outer sides, so rounding leaves no
        // open line at the edge. With a width of 1920 and barX 240, the left bar runs from -1 to
        // 240 and the right one from 1680 to 1921.
        const int bars[2][4] = {{-1, -1, barX + 1, h + 2}, {w - barX, -1, barX + 1, h + 2}};
        renderLink().setViewport(0, 0, w, h);
        renderLink().drawBars(bars, 2, w, h);
    } else if (barY > 0) {
        const int bars[2][4] = {{-1, -1, w + 2, barY + 1}, {-1, h - barY - 1, w + 2, barY + 2}};
        renderLink().setViewport(0, 0, w, h);
        renderLink().drawBars(bars, 2, w, h);
    }
    presentFrame(!isFrameUnseen());
    // The count goes up only when a limit is set. The quit is a request: the frame is already
    // finished, and the loop ends through its flag.
    if (theShell.quitAfterFrames > 0 && ++theShell.presentedFrames >= theShell.quitAfterFrames)
        requestQuit();
}

const char16_t* getWindowTitle() {
    return theShell.title.c_str();
}

// Needs an application; displayCallback checks for one. The step runs from the start of one frame
// to the start of the next, since lastTick is set before the frame runs, and it is in seconds.
void displayFrame() {
    std::int64_t now = readCounter();
    std::int32_t elapsed = lowDifference(now, theShell.lastTick);
    theShell.lastTick = now;
    auto step = float(double(elapsed) / double(getCounterFrequency()));
    theShell.application->frame(step);
    theShell.application->afterFrame();
    // An uncapped free-running loop gives up a millisecond per frame so that it does not hold a
    // processor completely.
    if (theShell.loop.freeRunning && theShell.frameCap <= 0)
        sleepMilliseconds(1);
}

void displayCallback() {
    if (!theShell.application)
        return;
    int cap = theShell.frameCap;
    if (cap <= 0) {
        paceFrame();
        displayFrame();
        return;
    }
    std::int64_t start = readCounter();
    displayFrame();
    auto elapsedMilliseconds = [&] {
        return float(lowDifference(readCounter(), start)) / float(getCounterFrequency()) * 1000.0f;
    };
    float elapsed = elapsedMilliseconds();
    // Sleeping is coarse, so it aims at a rate 10 higher and the loop below spins for the rest.
    // With a cap of 60 and a frame of 5 ms, it sleeps 1000 / 70 - 5, cut to 9 ms, and then spins
    // until 16.67 ms have passed since the start.
    float sleep = 1000.0f / float(cap + 10) - elapsed;
    if (sleep > 0.0f)
        sleepMilliseconds(unsigned(sleep));
    while (1000.0f / float(cap) - elapsedMilliseconds() > 0.0f) {
    }
}

void idleCallback() {
    if (!theShell.application)
        return;
    // Without the focus and not free-running there is little to do, so the loop is slowed to about
    // ten turns a second.
    if (!theShell.loop.windowActive && !theShell.loop.freeRunning)
        sleepMilliseconds(100);
}

// Sizes are raised to at least 1, because the height is later a divisor in the aspect. The size is
// stored before updateLetterbox, which computes the bars from it.
void reshapeCallback(int width, int height) {
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    theShell.windowWidth = width;
    theShell.windowHeight = height;
    updateLetterbox();
    renderLink().setViewport(0, 0, width, height);
    setWindowSize(width, height);
    char mode[32];
    std::snprintf(mode, sizeof mode, "%ix%i", width, height);
    std::printf("game mode: %s\n", mode);
    glutGameModeString(mode);
}

void keyboardCallback(unsigned char character, int, int) {
    if (theShell.application)
        theShell.application->onKey(character);
}

// onKey receives both kinds of key; special ones arrive as the GLUT code added to SPECIAL_KEY.
void specialKeyCallback(int key, int, int) {
    if (theShell.application)
        theShell.application->onKey(SPECIAL_KEY + key);
}

void motionCallback(int x, int y) {
    if (theShell.application)
        theShell.application->motion(x, y);
}

void passiveMotionCallback(int x, int y) {
    if (theShell.application)
        theShell.application->passiveMotion(x, y);
}

void mouseButtonCallback(int, int, int, int) {}

// Brightness shifts the index, clamped to 0 to 255, and gamma then bends it. With gamma 1 and
// brightness 128, entry 127 and those above it are 65535; with brightness -128, entries 0 to 128
// are 0. The lower gamma limit also keeps the exponent's divisor away from zero.
void buildGammaRamp(float gamma, int brightness, std::uint16_t ramp[256]) {
    if (gamma < 0.1f)
        gamma = 0.1f;
    if (gamma > 10.0f)
        gamma = 10.0f;
    if (brightness < -128)
        brightness = -128;
    if (brightness > 128)
        brightness = 128;
    for (int i = 0; i < 256; ++i) {
        int v = i + brightness;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        float entry = std::pow(float(v) / 255.0f, 1.0f / gamma) * 65535.0f;
        ramp[i] = std::uint16_t(entry);
    }
}

// State 1 means the focus was gained, other values that it was lost. The active flag is set even
// before the display is up, as the loop and the pacing depend on it; the rest needs a window.
void onActivate(int state) {
    theShell.loop.windowActive = state == 1;
    if (!theShell.displayUp || !theShell.window)
        return;
    // Read once, before the first ramp of the program's own is set; read later, it would save that
    // ramp instead of the desktop's.
    if (theShell.rampNotSaved) {
        theShell.rampNotSaved = false;
        SDL_GetWindowGammaRamp(theShell.window, theShell.savedRamp[0], theShell.savedRamp[1],
                               theShell.savedRamp[2]);
    }
    int result = 0;
    if (state == 1) {
        eDisplaySettings& s = theSettings;
        // The clamped values are written back, so getDisplaySettings shows what is in effect.
        s.gamma = s.gamma < 0.1f ? 0.1f : s.gamma > 10.0f ? 10.0f : s.gamma;
        s.brightness = s.brightness < -128 ? -128 : s.brightness > 128 ? 128 : s.brightness;
        std::uint16_t ramp[256];
        buildGammaRamp(s.gamma, s.brightness, ramp);
        result = SDL_SetWindowGammaRamp(theShell.window, ramp, ramp, ramp);
    } else {
        result = SDL_SetWindowGammaRamp(theShell.window, theShell.savedRamp[0], theShell.savedRamp[1],
                                        theShell.savedRamp[2]);
    }
    if (result != 0)
        std::printf("Unable to set gamma ramp.\n");

    // Once a quit is under way the mode is no longer switched, and the event goes to the plain
    // notification at the end.
    if (theSettings.fullScreen && theShell.loop.quit == 0) {
        if (state != 1 && theShell.fullScreenActive && !theShell.leftForDesktop) {
            // The callbacks hear of the loss while the full-screen mode is still up, and of the
            // return only after the size has been restored. The mode is saved before the window
            // leaves full screen.
            callFocusCallbacks(false);
            SDL_GetWindowDisplayMode(theShell.window, &theShell.savedFullScreenMode);
            theShell.leftForDesktop = true;
            std::fprintf(stderr, "ChangeDisplaySettings( null );\n");
            SDL_SetWindowFullscreen(theShell.window, 0);
            theShell.fullScreenActive = false;
            SDL_MinimizeWindow(theShell.window);
        } else if (state == 1 && theShell.leftForDesktop && !theShell.fullScreenActive) {
            theShell.leftForDesktop = false;
            int width = theShell.savedFullScreenMode.w;
            int height = theShell.savedFullScreenMode.h;
            std::fprintf(stderr, "ChangeDisplaySettings( %i x %i )\n", width, height);
            if (SDL_SetWindowFullscreen(theShell.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
                std::fprintf(stderr, "backToTheGame: failed to change mode back (errorCode %i).\n", -1);
            theShell.fullScreenActive = true;
            reshapeCallback(width, height);
            SDL_MaximizeWindow(theShell.window);
            glutReshapeWindow(width, height);
            callFocusCallbacks(true);
        }
        return;
    }
    callFocusCallbacks(state == 1);
}

// Returns 0 for an event it consumes and otherwise the answer of the previous procedure. The two
// quit cases end the process with std::exit, so runMainLoop does not resume and afterLoop is not
// called; the exit handler still runs.
long subclassWindowProc(SDL_Window* window, const SDL_Event& event) {
    auto passOn = [&] { return theShell.previousProc ? theShell.previousProc(window, event) : 0; };
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            onActivate(1);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            onActivate(0);
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            theShell.loop.quit = 1;
            shutdownDisplay();
            std::exit(0);
        } else if (event.window.event == SDL_WINDOWEVENT_ENTER && theShell.fullScreenActive) {
            SDL_ShowCursor(SDL_DISABLE);
            return 0;
        }
        return passOn();
    case SDL_QUIT:
        stopSignalTaken();
        theShell.loop.quit = 1;
        shutdownDisplay();
        std::exit(0);
    case SDL_KEYDOWN: {
        SDL_Scancode code = event.key.keysym.scancode;
        // SDL numbers the keypad digits 1 to 9 and then 0 in one run, so this range holds exactly
        // those ten keys.
        bool digit = code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0;
        theShell.numericKeypad = digit && (event.key.keysym.mod & KMOD_NUM) != 0;
        return passOn();
    }
    case SDL_TEXTINPUT:
        if (theShell.numericKeypad) {
            // Cleared at once, so one key press swallows one text event.
            theShell.numericKeypad = false;
            return 0;
        }
        return passOn();
    case SDL_MOUSEWHEEL:
        if (theShell.application) {
            int notches = event.wheel.y;
            // SDL reports a flipped wheel with the opposite sign; turning it back gives the
            // application one direction on every system. The event is passed on as well.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            theShell.application->mouseWheel(notches);
        }
        return passOn();
    default:
        return passOn();
    }
}

// Puts the shell and the settings back to their defaults. The window pointer is dropped without
// destroying the window, so shutdownDisplay belongs before it. The exiting flag is left alone.
void resetDisplayShell() {
    theShell.focusCallbacks.clear();
    bool registered = theShell.atexitRegistered;
    theShell = Shell{};
    theShell.atexitRegistered = registered;
    theSettings = defaultSettings();
    setBloomEnabled(true);
}
