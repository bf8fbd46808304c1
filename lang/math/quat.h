// The rotation quaternion (x, y, z, w), w last; identity (0, 0, 0, 1). A quaternion
// stands for the rotation whose matrix eMatrix4::fromQuat builds: rotating v gives
// v × M(q), which is q⁻¹ · v · q. The product a · b is the Hamilton product and means
// "first a, then b". Single precision throughout, in the order written.
#pragma once

#include "lang/math/point.h"

#include <cstdint>

struct eMatrix4;
struct eRotation;

struct eQuat {
    float x, y, z, w;

    eQuat() = default;
    constexpr eQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr eQuat identity() { return eQuat(0.0f, 0.0f, 0.0f, 1.0f); }

    // Hamilton product a · b.
    friend eQuat operator*(const eQuat& a, const eQuat& b);
    // a · (−b.x, −b.y, −b.z, b.w)
    static eQuat mulConjugate(const eQuat& a, const eQuat& b);

    // The conjugate divided by the squared norm.
    eQuat inverse() const;
    // In place; a quaternion whose squared length is exactly 0 is unchanged.
    eQuat& normalize();
    // v × M(q), computed from the rows of eMatrix4::fromQuat.
    ePoint3 rotate(const ePoint3& v) const;

    // True when every component differs by at most eps.
    bool equals(const eQuat& o, float eps) const;
    bool operator==(const eQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const eQuat& o) const { return !(*this == o); }

    // (sin(angle/2)·axis, cos(angle/2)); the axis is used as given, not normalised.
    static eQuat fromAxisAngle(float ax, float ay, float az, float angle);
    static eQuat fromAxisAngle(const ePoint3& axis, float angle);
    // The 16-bit angle form: half angle = (low 16 bits of the angle, unsigned) >> 1
    // units of 2π/65,536, so the lowest bit of the angle is dropped.
    static eQuat fromAxisAngle16(const eRotation& rotation);
    static eQuat fromAxisAngle16(const ePoint3& axis, std::int32_t angle);
    // A 3×3 rotation given as nine floats row by row (the order of eMatrix4's upper
    // 3×3), by the trace method, or from the largest diagonal element when the trace is
    // negative.
    static eQuat fromMatrix(const float m[9]);
    static eQuat fromMatrix(const eMatrix4& m);
    // Rotation about +Z by atan2(d.x, d.y).
    static eQuat fromHeading(const ePoint3& d);
    // Turns the local forward axis −Y onto d and local +Z onto world up made
    // perpendicular to d. For d along world up, local +Z goes to world +Y instead.
    static eQuat lookAlong(const ePoint3& d);
};
static_assert(sizeof(eQuat) == 16);

// q · (v, 0)
eQuat quatTimesVector(const eQuat& q, const ePoint3& v);
// The heading of a rotation: (0, −1, 0) rotated by q to r, then atan2(−r.x, −r.y).
float quatYaw(const eQuat& q);
// Spherical interpolation along the shorter arc, with linear weights when the two are
// within 1e-5 of parallel; the result is normalised.
eQuat quatSlerp(const eQuat& a, const eQuat& b, float t);
// Linear interpolation along the shorter arc, normalised.
eQuat quatNlerp(const eQuat& a, const eQuat& b, float t);
