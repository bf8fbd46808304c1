// Screen positions turned into points of the world, and the draw-switch setters. pickPlane casts
// the ray of a screen position (pixels of the visible picture, origin top left) through the
// current view and projection and meets a plane given by its z row (the normal, any length) and
// origin; it fails, leaving the point, before a projection is set, and fails with (0, 0, 0) for a
// ray parallel to the plane. Main thread only.
#pragma once

#include "lang/math/matrix4.h"
#include "lang/math/point.h"

// Three axis rows, then the origin; only the z row and the origin are read.
struct PickPlane {
    ePoint3 xAxis;
    ePoint3 yAxis;
    ePoint3 zAxis;
    ePoint3 origin;
};

// With explicit matrices and picture size (points go by the view first, then the projection).
bool pickPlaneWith(ePoint3& point, float screenX, float screenY, const PickPlane& plane, const eMatrix4& view,
                   const eMatrix4& projection, int width, int height);
// With the renderer's projection, the current draw context's view and the visible picture.
bool pickPlane(ePoint3& point, float screenX, float screenY, const PickPlane& plane);

// Bit 0-31 of the renderer's draw-switch word.
void setDrawSwitch(int bit, bool on);
void setDrawSwitch(int bit);
void clearDrawSwitch(int bit);
