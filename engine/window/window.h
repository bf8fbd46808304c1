// The engine window and the message loop, on SDL2. The window layer keeps the display
// record the renderer reads, the table of GLUT-style callbacks through which it reports to
// the application shell above it, the picture aspect and the virtual 2D screen; it creates and
// destroys the one engine window, answers whether another instance already has one (a lock
// file in the per-user folder), turns SDL events into the callbacks, and runs the loop: window
// events, the full-screen and aspect hot keys, device loss (through the device link), and the
// frame when the queue is empty. The shell hands the loop the flags it decides (quit, active,
// free-running); the layer never reads the shell's state. Window procedures form a chain: a
// layer puts its own in front (setWindowProc) and passes what it does not consume to the
// previous one. Main thread only.
#pragma once

#include <SDL_events.h>

#include <cstdint>

struct SDL_Window;

struct eDisplayMode {
    int width;
    int height;
    int refreshRate;
    int format;
};

// Direct3D format codes of the back buffer.
constexpr int BACK_BUFFER_R5G6B5 = 23;
constexpr int BACK_BUFFER_R8G8B8 = 20;
constexpr int BACK_BUFFER_A8R8G8B8 = 21;

struct eDisplayRecord {
    SDL_Window* hwnd;
    void* instance;
    // The window rectangle; the size is the drawable (client) size.
    int x;
    int y;
    int width;
    int height;
    eDisplayMode desktopMode;
    std::uint8_t fullScreen;
    int backBufferWidth;
    int backBufferHeight;
    int refreshRate;
    int backBufferFormat;
    int multiSampleType;
    std::uint8_t verticalSync;
};

// Written by this layer, read by the renderer.
eDisplayRecord& displayRecord();

// Set when the back buffer must be rebuilt (after a size change, a full-screen switch or an
// aspect change); cleared by a successful reset.
bool isResetPending();

// The picture aspect and the virtual 2D screen (448 high, as wide as the aspect makes it).
int aspectNumerator();
int aspectDenominator();
float aspectRatio();
float virtualScreenHeight();
float virtualScreenWidth();
void setAspectRatio(int numerator, int denominator);

// The class name under which the engine window is known.
inline constexpr const char* ENGINE_WINDOW_CLASS = "TembrallEngineWClass";

// Starts the video and event layers and has the renderer initialise itself.
void registerWindowClass(int argc, char** argv);
// Reads the desktop's current display mode into the display record and returns its colour
// depth (16, else 32). When it cannot be read, prints "EnumDisplaySettings(
// ENUM_CURRENT_SETTINGS ) failed. Using defaults." and takes 800 x 600 at 85 Hz in 32 bits.
int readDesktopMode();
// True when another instance holds the engine window; otherwise this process now holds it
// (until destroyEngineWindow). A lock file that cannot be made or locked is a warning naming
// it and the reason; the answer is then false (this process runs as the only instance).
bool isEngineWindowPresent(const char16_t* title);
SDL_Window* createEngineWindow(const char16_t* title);
SDL_Window* createFullScreenEngineWindow(const char16_t* title);
void destroyEngineWindow(SDL_Window* window);

// Parses "width x height : bits @ refresh * samples" into the display record; null does nothing.
void glutGameModeString(const char* mode);
void setVerticalSync(bool on);
void glutPositionWindow(int x, int y);
void glutReshapeWindow(int width, int height);
void setWindowPosition(int x, int y);
void setWindowSize(int width, int height);
void glutSetWindowTitle(const char* text);

void glutDisplayFunc(void (*callback)());
void glutReshapeFunc(void (*callback)(int width, int height));
void glutKeyboardFunc(void (*callback)(unsigned char character, int x, int y));
void glutSpecialFunc(void (*callback)(int key, int x, int y));
void glutMotionFunc(void (*callback)(int x, int y));
void glutPassiveMotionFunc(void (*callback)(int x, int y));
void glutMouseFunc(void (*callback)(int button, int state, int x, int y));
void glutIdleFunc(void (*callback)());

// A window procedure: handles one event and returns its result; passes what it does not
// consume to the procedure it was put in front of.
using eWindowProc = long (*)(SDL_Window* window, const SDL_Event& event);
// Puts proc in front of the chain and returns the procedure it replaced.
eWindowProc setWindowProc(eWindowProc proc);
eWindowProc getWindowProc();
// The window layer's own procedure, the end of the chain.
long windowProc(SDL_Window* window, const SDL_Event& event);
// Hands an event to the chain, as the loop does with every event it takes.
long dispatchWindowEvent(const SDL_Event& event);
// Takes every pending event and dispatches it (no quit test).
void pumpWindowMessages();

// What the shell decides for the loop. The shell owns the flags and changes them from its
// callbacks and window procedure; messageLoop reads them on every pass.
struct eLoopFlags {
    // The loop ends at the next pass once this is not 0.
    int quit = 0;
    // The engine window has the focus (a window nobody can see counts as active).
    bool windowActive = false;
    // Frames go on while the window is inactive ("-fcr").
    bool freeRunning = false;
};

// Runs until flags.quit is set or a quit message arrives.
void messageLoop(const eLoopFlags& flags);
// Ends the frame: presents through the renderer (only finishes it when not shown) and notes how
// long that took.
void presentFrame(bool shown = true);
// Seconds the last presentFrame took.
float getLastPresentSeconds();
// Returns once the device is usable, resetting it when it can be.
void waitForUsableDevice();

// Back to the state before any window (tests).
void resetWindowLayer();

// Lock file of the single-instance rule, in the per-user folder (tests).
const char* engineWindowLockPath();
