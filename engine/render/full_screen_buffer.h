// The older full-screen buffer layer: an off-screen buffer for a full-screen motion blur that is
// never created (its creation answers none), the power-of-two rounding its sizes use, and three
// global slots where full-screen effect gadgets register themselves. The post-process motion blur
// reads the motion-blur slot every frame; nothing reads the other two. Each slot holds a pointer
// it does not own, cleared by whoever set it. Main thread only.
#pragma once

#include <cstdint>

class eFSMeshFX;
class FloatValue;

// Exactly one bit set.
bool isPowerOfTwo(std::uint32_t value);
// The value itself when it is a power of two, else twice its highest set bit; 0 for 0.
std::uint32_t nextPowerOfTwo(std::uint32_t value);

// The off-screen buffer: its device context and size.
struct eFSPBuffer {
    void* deviceContext = nullptr;
    int width = 0;
    int height = 0;
};

// Always none: no platform here offers the off-screen buffers this layer was made for.
eFSPBuffer* createFSPBuffer(int width, int height);
// The current buffer, or null (always, since none is ever created).
eFSPBuffer* getFSPBuffer();
// Asks for a buffer of the size rounded up to powers of two; false without a buffer or when it
// already has that size, true when a new one was asked for.
bool resizePBuffer(int width, int height);

// The motion-blur strength source (the motion-blur gadget's "alpha"), or none.
void gleSetFSMotionBlurCtrl(FloatValue* control);
FloatValue* gleGetFSMotionBlurCtrl();
// The glow filter control; prints the function's name as a console line.
void gleSetFSGlowFilterCtrl(FloatValue* control);
FloatValue* gleGetFSGlowFilterCtrl();
// The current full-screen mesh effect (null: none). Setting one while another is set warns.
void gleSetCurrentFSMeshFX(eFSMeshFX* effect);
eFSMeshFX* gleGetCurrentFSMeshFX();
