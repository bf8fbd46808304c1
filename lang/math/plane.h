// The 2-D line a·x + b·y + c = 0 with (a, b) a unit normal, and the plane n · p + d = 0.
// The intersection and construction helpers are single precision, in the order written.
#pragma once

#include "lang/math/point.h"

struct eLine2 {
    float a, b, c;

    eLine2() = default;
    constexpr eLine2(float a_, float b_, float c_) : a(a_), b(b_), c(c_) {}

    // Cramer's rule; false only when the determinant is exactly 0.
    bool intersect(const eLine2& other, ePoint2& out) const;
};
static_assert(sizeof(eLine2) == 12);

struct ePlane {
    ePoint3 normal;
    float d;

    ePlane() = default;
    constexpr ePlane(const ePoint3& n, float d_) : normal(n), d(d_) {}
};
static_assert(sizeof(ePlane) == 16);

// The line through p0 and p1; all three coefficients 0 when the points are not more
// than 0.001 apart.
eLine2 line2DFromPoints(const ePoint2& p0, const ePoint2& p1);
// n is expected to be unit length; d = −(n · p).
ePlane planeFromNormalAndPoint(const ePoint3& n, const ePoint3& p);
// The plane through three points. When they are (nearly) collinear: false, d = 0 and
// the normal is the unnormalised cross product.
bool planeFromPoints(ePlane& plane, const ePoint3& p0, const ePoint3& p1, const ePoint3& p2);
// Where the line through p along dir meets the plane: out = p − dir × t. False when the
// line is within 1e-6 of parallel.
bool planeIntersectLine(const ePlane& plane, ePoint3& out, const ePoint3& p, const ePoint3& dir);
// The line shared by planes A and B: direction nA × nB (not normalised) and the point
// of it in the span of the two normals. False when the planes are near parallel.
bool intersectPlanes(ePoint3& point, ePoint3& direction, const ePlane& A, const ePlane& B);
