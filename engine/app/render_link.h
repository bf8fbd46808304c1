// What the application shell asks of the renderer object and the draw layer beyond the
// device the window layer drives (eDeviceLink): the initial GL-style state, the frame's
// viewport, clear and bars, screenshots and captures, the developer overlays and the draw
// context. The renderer installs its implementation with setRenderLink before the display is
// set up, which also makes it the window layer's device; until one is installed, a renderer
// that draws nothing answers (every operation does nothing and the device is always usable).
// Main thread only.
#pragma once

#include "engine/window/device_link.h"

#include <cstdint>

class eDrawContext;
class eRefCounter;

class eRenderLink : public eDeviceLink {
public:
    ~eRenderLink() override;

    // The shell's initial GL-style state: default lighting, cull mode 2, clear colour grey,
    // depth comparison 4, depth test on.
    virtual void initGLState();
    // glViewport.
    virtual void setViewport(int x, int y, int width, int height);
    // The frame's clear: clear colour (red, green, blue, alpha), colour and depth writes on,
    // colour, depth and stencil cleared (which begins the scene once per frame).
    virtual void clearFrame(float red, float green, float blue, float alpha);
    // Makes the draw context's first built-in material current (the end of every frame).
    virtual void selectFirstBuiltInMaterial();
    // Letterbox bars: filled rectangles (x, y, width, height each) in the colour
    // (212, 208, 200), drawn in the draw context's 2D mode over the whole window.
    virtual void drawBars(const int (*rectangles)[4], int count, int windowWidth, int windowHeight);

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
    // The texture-memory viewer over the whole screen.
    virtual void drawTextureViewer();
    // The post-process chain over the views drawn so far, as the orthographic overlay starts it:
    // instance batches flushed, no material and no effect current. Nothing while
    // post-processing is off.
    virtual void drawPostProcess();
    // True once the chain has run in the frame being drawn (until the frame is presented).
    virtual bool isPostProcessDrawn();
    // Triangles the draw context sent in the last frame.
    virtual int trianglesPerFrame();
    // Seconds the last present waited for the GPU and presented.
    virtual float lastPresentSeconds();

    // The one draw context: created once by the application main (a reference is
    // returned, null while there is no draw layer), then read by the application.
    virtual eRefCounter* createDrawContext();
    virtual eDrawContext* drawContext();
    // The draw context's current time in frames.
    virtual void setDrawContextTime(float frames);
};

// The renderer's debug flag word (bit 22 shows the application's time line), one bit at a time
// or whole (to put a saved word back).
std::uint32_t renderDebugFlags();
void setRenderDebugBit(int bit);
void clearRenderDebugBit(int bit);
void setRenderDebugFlags(std::uint32_t flags);

// The installed renderer, or the one that draws nothing.
eRenderLink& renderLink();
// Not owned; it is also the window layer's device (setDeviceLink). Null goes back to the
// renderer that draws nothing.
void setRenderLink(eRenderLink* link);
