// The direction from a camera through the pointer, shared by the screens and gadgets that pick
// what the pointer shows in the scene.
#pragma once

#include "lang/math/point.h"

// forward·k + up·(0.5 - y) + right·(x - 0.5)·aspect with k = 0.5 / tan(fov / 2), the pointer in
// fractions of the screen (y down) and fov the vertical field of view in degrees. False, with the
// direction untouched, for a field of view outside (0, 180) or a pointer, aspect or axis that is
// not finite: such a view has no ray through the pointer.
bool pointerDirection(const ePoint3& forward, const ePoint3& up, const ePoint3& right, float fov,
                      float aspect, const ePoint2& pointer, ePoint3& direction) noexcept;
