// What the window layer asks of the renderer's device: its life beside the engine window,
// its state on every pass of the message loop, its release, reset and restore, and the
// frame's present. The renderer installs its implementation (through the shell's render link)
// before the display is set up; until then a device that draws nothing answers: every
// operation does nothing and the device is always usable. Not owned. Main thread only.
#pragma once

#include <cstdint>

struct SDL_Window;

enum class eDeviceState {
    USABLE,
    // Lost and not resettable yet: the loop sleeps 50 ms per pass.
    LOST,
    // Lost and ready to be reset.
    NOT_RESET,
    // Any other failure: the pass does nothing.
    FAILED,
};

class eDeviceLink {
public:
    virtual ~eDeviceLink();

    // SDL window flags the renderer needs on the engine window (SDL_WINDOW_OPENGL for a
    // context in a window).
    virtual std::uint32_t windowFlags() const;

    // Once, when the window class is registered.
    virtual void init();
    // Fills the presentation parameters from the display record (engine/window/window.h).
    virtual void fillPresentParameters();
    // Fills the presentation parameters and creates the device for the record's window.
    virtual void createDevice(SDL_Window* window);
    // Releases everything of the device; the window is destroyed after it.
    virtual void shutdown();

    // The device's cooperative level, tested on every frame pass of the message loop.
    virtual eDeviceState testCooperativeLevel();
    // Releases what depends on the device before a reset.
    virtual void onLostDevice();
    // Fills the presentation parameters again and resets the device; 0 on success,
    // otherwise the device's result code.
    virtual std::int32_t reset();
    // Restores what onLostDevice released.
    virtual void onResetDevice();
    // After a successful reset: no current material on the draw context, cull mode 2.
    virtual void afterReset();

    // The window layer's presentFrame: ends a pass left open, resets the material, and when
    // the scene was begun this frame ends it, waits for the GPU at most 1/15 s and, when shown,
    // presents (a frame nobody can see is finished without going to the screen).
    virtual void presentFrame(bool shown);
};

// The installed device, or the one that draws nothing.
eDeviceLink& deviceLink();
// Not owned; null goes back to the device that draws nothing.
void setDeviceLink(eDeviceLink* link);
