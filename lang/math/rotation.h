// eRotation: a unit axis and an angle in 1/65,536 of a turn. Readers take the angle's
// low 16 bits as unsigned.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"

#include <cstdint>

struct eRotation {
    ePoint3 axis;
    std::int32_t angle;

    eRotation() = default;
    constexpr eRotation(const ePoint3& axis_, std::int32_t angle_) : axis(axis_), angle(angle_) {}

    // Axis (x, y, z) normalised and angle 2 × int(acos(w) × 65,536/2π), truncated; a
    // vector part of length up to 1e-6 gives axis (0, 0, 1) and angle 0.
    static eRotation fromQuat(const eQuat& q);
    // out = v rotated by this rotation.
    void rotate(ePoint3& out, const ePoint3& v) const;
};
static_assert(sizeof(eRotation) == 16);
