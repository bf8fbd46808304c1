// Debug text placed at a point of the scene (drawString, through the layer's matrices) or at a
// pixel of the viewport (drawScreenText, x from the left, y from the bottom, with a black box
// behind it unless switched off), the two depth operations of 2D drawing, and the projection
// of a world point to the virtual 2D screen. Process-wide settings; main thread only.
#pragma once

#include "lang/math/point.h"

// The 2D mode's depth switch (for the user interface's orthographic node): while set, the
// comparison to restore after exchangeDepthFunc is "always".
void setOrtho2DDepthSwitch(bool on);

// 0 left, 1 right (the text ends at x), 2 centred; returns the mode.
int setTextAlign(int mode);
void drawString(int x, int y, const char* text);
void drawScreenText(int x, int y, const char* text);
// Formats into 1024 bytes (longer text is cut) and draws it with drawScreenText.
void drawScreenTextf(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setScreenTextBackground(bool on);
void setScreenTextColor(const ePoint3& color);
void setScreenTextColor3f(float r, float g, float b);
void resetScreenTextColor();

// Sets the depth comparison; returns the one to restore afterwards.
int exchangeDepthFunc(int func);
// Depth and stencil cleared with the state saved and restored; only the frame's first clear
// acts, so in the middle of a frame it clears nothing.
void clearDepthBuffer();

// The point, in front of the camera and within limit of the centre in normalised units,
// becomes its place on the virtual 2D screen (y downward); false otherwise.
bool projectToScreen(ePoint3& point, float limit);
// The same for markers over scene points, eased for points nearer than depth 100: they slide to
// x / 100 and the bottom edge. The point becomes its screen place (and depth) even when it lies
// beyond limit; the answer says whether it is within.
bool projectToScreenEased(ePoint3& point, float limit);
