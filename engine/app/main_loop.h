// The shell between the window layer and the application: it reads the display switches,
// opens the window (a second instance ends with code 1 before any window), registers the
// callbacks through which window events reach the application, measures every frame with
// the counter (optionally capped), drives the main loop, follows focus changes (gamma ramp,
// full-screen mode), computes the letterbox bars and clears and ends each frame. Closing the
// window ends the process with code 0. Main thread only; isExiting may be read anywhere.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;
class eApplication;

// Set by the exit handler (it only ever changes from false to true); worker threads poll it to
// stop at process exit. Tests put it back with setExiting.
bool isExiting();
void setExiting(bool exiting);
// True at start, cleared by "-bloom": no bloom post-process.
bool bloomEnabled();
void setBloomEnabled(bool on);

class eFocusCallback {
public:
    virtual void focusLost() = 0;
    virtual void focusRegained() = 0;

protected:
    ~eFocusCallback() = default;
};

// Reads the display switches (taken ones become "-fluffy"), opens the window and registers
// the callbacks. Ends the process with code 1 when another instance holds the window.
void setupDisplay(int& argc, char**& argv);
// Runs the loop for the application; returns when it has ended. An engine exception leaving
// the loop destroys the window and is passed on.
void runMainLoop(eApplication* application);
void shutdownDisplay();

void requestQuit();
int getQuitFlag();
void destroyMainWindow();
SDL_Window* getWindowHandle();
bool isDisplayUp();
bool isWindowActive();
// 60, or 50 after "-pal".
float getNominalFrameRate();
void setFreeRunning(bool on);
bool isFreeRunning();
// Frames nobody can see run unpaced and are presented all the same (tests and benchmarks; the
// environment variable QUILL_FREE_FRAMES=1 turns it on when the loop starts).
void setFreeFrames(bool on);
// Headless, or the window hidden or minimised, while frames do not run free: nothing can show the
// frame, so it is updated and not drawn unless a picture is asked for (a screenshot, a capture).
bool isFrameHidden();
// Sleeps until the next frame nobody can see is due, at the nominal frame rate (loops of their own,
// as the logos', pace their steps with paceFrame: a seen frame goes at once).
void waitForUnseenFrame();
void paceFrame();
// The frame cap of "-maxfps=" (0: none).
int getFrameCap();
void setFrameCap(int framesPerSecond);
// The last tick becomes now: the next measured step starts here.
void resetFrameTimer();

void addFocusCallback(eFocusCallback* callback);
void removeFocusCallback(eFocusCallback* callback);
// What a change of the window's focus tells the callbacks, without the window's own handling (a test
// aid's focus events).
void notifyFocusCallbacks(bool regained);

void setLetterboxEnabled(bool on);
bool isLetterboxEnabled();
void setFixedTargetSize(int width, int height);
// Computes the bars and tells the pads the picture between them (setPadPointerArea).
void updateLetterbox();
int getLetterboxBarX();
int getLetterboxBarY();
int getWindowWidth();
int getWindowHeight();
int getViewportWidth();
int getViewportHeight();
float getViewportAspect();
void setViewportInPicture(int x, int y, int width, int height);

// Clears the whole window and begins the frame's picture; the viewport is then the picture.
void clearScreen(float red, float green, float blue, float alpha = 0.0f);
// Letterbox bars, then presents; a frame nobody can see (headless, the window hidden, minimised
// or without the focus) is finished without a present.
void endOfFrame();

// The window title and the narrow application name (captions of warning dialogs).
const char16_t* getWindowTitle();

// The callbacks the display set-up registers; each does nothing without a current application.
// Without a frame cap, frames nobody can see are paced to the nominal frame rate in real time
// (setFreeFrames runs them free and presents them; QUILL_QUIT_AFTER_FRAMES=n ends the loop after
// n frames).
void displayCallback();
void displayFrame();
void idleCallback();
void reshapeCallback(int width, int height);
void keyboardCallback(unsigned char character, int x, int y);
void specialKeyCallback(int key, int x, int y);
void motionCallback(int x, int y);
void passiveMotionCallback(int x, int y);
void mouseButtonCallback(int button, int state, int x, int y);

// The focus follows activation: gamma ramp, full-screen mode, focus callbacks.
void onActivate(int state);
// The shell's window procedure, in front of the window layer's.
long subclassWindowProc(SDL_Window* window, const SDL_Event& event);

// The gamma ramp entries for a gamma and a brightness (after clamping them to [0.1, 10] and
// [-128, 128]).
void buildGammaRamp(float gamma, int brightness, std::uint16_t ramp[256]);

// The switches' results (tests and the statistics display).
struct eDisplaySettings {
    bool fullScreen;
    int width;
    int height;
    int x;
    int y;
    bool xGiven;
    bool yGiven;
    bool center;
    int bitsPerPixel;
    int multiSample;
    int refreshRate;
    bool rateGiven;
    float gamma;
    int brightness;
    bool alwaysOnTop;
    bool highPriority;
    bool verticalSync;
    bool consoleBelow;
    bool consoleFullScreen;
    bool forkClient;
    bool forkClient2;
    bool forkServer;
};
const eDisplaySettings& getDisplaySettings();
// Applies the display switches to the settings and the vector; no window is opened (tests).
void readDisplaySwitches(int argc, char** argv);
// Builds the game-mode text of the current settings and desktop rate.
void buildGameModeText(char* text, int size, int desktopRate);
// Back to the state before any display set-up (tests).
void resetDisplayShell();
