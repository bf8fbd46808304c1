// What the window and the main loop ask of the renderer object and the draw layer: the
// device's life beside the engine window, its state on every pass of the message loop, its
// release, reset and restore, and the frame's clear, bars and present. The renderer
// installs its implementation with setRenderLink before the display is set up; until one
// is installed, a renderer that draws nothing answers (every operation does nothing and the
// device is always usable). Main thread only.
#pragma once

#include <cstdint>

struct SDL_Window;
class eDrawContext;
class eRefCounter;

enum class eDeviceState {
    USABLE,
    // Lost and not resettable yet: the loop sleeps 50 ms per pass.
    LOST,
    // Lost and ready to be reset.
    NOT_RESET,
    // Any other failure: the pass does nothing.
    FAILED,
};

class eRenderLink {
public:
    virtual ~eRenderLink();

    // SDL window flags the renderer needs on the engine window (SDL_WINDOW_OPENGL for a
    // context in a window).
    virtual std::uint32_t windowFlags() const;

    // Once, when the window class is registered.
    virtual void init();
    // Fills the presentation parameters from the display record (engine/app/window.h).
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

    // The shell's initial GL-style state: default lighting, cull mode 2, clear colour grey,
    // depth comparison 4, depth test on.
    virtual void initGLState();
    // glViewport.
    virtual void setViewport(int x, int y, int width, int height);
    // The frame's clear: clear colour (red, green, blue, 0), colour and depth writes on,
    // colour, depth and stencil cleared (which begins the scene once per frame).
    virtual void clearFrame(float red, float green, float blue);
    // Makes the draw context's first built-in material current (the end of every frame).
    virtual void selectFirstBuiltInMaterial();
    // Letterbox bars: filled rectangles (x, y, width, height each) in the colour
    // (212, 208, 200), drawn in the draw context's 2D mode over the whole window.
    virtual void drawBars(const int (*rectangles)[4], int count, int windowWidth, int windowHeight);
    // The window layer's presentFrame: ends a pass left open, resets the material, and when
    // the scene was begun this frame ends it, waits for the GPU at most 1/15 s and presents.
    virtual void presentFrame();

    // Saves the back buffer as the next numbered screenshot.
    virtual void takeScreenshot();
    // Starts an AVI capture; true when it started. Frames are then added one by one.
    virtual bool captureAvi();
    virtual void captureAviFrame();
    virtual void endAviCapture();

    // A developer overlay line of text at a line position (pixels from the top of the
    // 640 x 480 overlay), and the frame statistics graph and table.
    virtual void drawOverlayText(int line, const char* text);
    virtual void drawPerformanceGraph(const float* const* series, int seriesCount, int samples, int newest,
                                      int scale);
    virtual void drawDrawStats();
    // Triangles the draw context sent in the last frame.
    virtual int trianglesPerFrame();

    // The one draw context: created once by the application main (a reference is
    // returned, null while there is no draw layer), then read by the application.
    virtual eRefCounter* createDrawContext();
    virtual eDrawContext* drawContext();
    // The draw context's current time in frames.
    virtual void setDrawContextTime(float frames);
};

// The renderer's debug flag word (bit 22 shows the application's time line).
extern std::uint32_t renderDebugFlags;
void setRenderDebugBit(int bit);

// The installed renderer, or the one that draws nothing.
eRenderLink& renderLink();
// Not owned; null goes back to the renderer that draws nothing.
void setRenderLink(eRenderLink* link);
