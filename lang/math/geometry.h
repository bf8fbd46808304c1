// The numeric helpers the gameplay and camera code share: a random draw, ease curves
// and angle helpers, intersections and closest points, small determinants and the 6×6
// inverse. Everything is single precision in the order written; thresholds are float
// constants. Angles are in radians.
#pragma once

#include "lang/math/plane.h"
#include "lang/math/point.h"

// Advances the engine's one generator (randomSeed) by a step and returns the new seed
// × 2⁻³², rounded to a float: a value in [0, 1] (seeds from 2³² − 128 give exactly 1).
float randFloat();

// a and b are the accelerating and decelerating parts of the unit interval (scaled
// down together when they add up to more than 1); constant speed between the ramps.
float easeInOut(float t, float a, float b);
// from + easeInOut(t, 0.5, 0.5) × (to − from)
float smoothLerp(float from, float to, float t);
// 1 − (1 − t)^p for t < 1, else 1.
float easeOutPow(float t, float p);
// 0 when dz ≥ abs(x); otherwise x moved towards 0 by dz and rescaled by 1/(1 − dz), or ±1 when
// dz ≥ 1 leaves nothing to rescale. A non-finite x or dz gives 0.
float applyDeadZone(float x, float dz);
// One correction by 2π towards [−π, π): values beyond ±3π stay outside the range.
float wrapAngle(float a);
// atan2(v.y, v.x)
float headingAngle2D(const ePoint3& v);
// atan2(v.z, length of (v.x, v.y))
float elevationAngle(const ePoint3& v);
// The angle between the (x, y) parts; 0 when the product of their lengths is below 1e-6.
float angleBetween2D(const ePoint3& a, const ePoint3& b);
// Keeps the heading of v and makes it the unit vector with the given elevation; a
// vector with no (x, y) part becomes (0, 0, sin(angle)).
void setElevation(ePoint3& v, float angle);
// x' = cos·x + sin·y, y' = cos·y − sin·x, z unchanged.
void rotateAroundZ(ePoint3& out, const ePoint3& v, float angle);
// 2 × atan(tan(fov/2) × k)
float scaleFovByFactor(float fov, float k);
// 2 × atan(tan(fov/2) / k)
float divideFovByFactor(float fov, float k);

// Solves a·x + b·y = c, d·x + e·y = f; false when abs(a·e − b·d) < 1e-9.
bool solve2x2(float& x, float& y, float a, float b, float c, float d, float e, float f);
// The point of segment a-b nearest to p.
void closestPointOnSegment(ePoint3& out, const ePoint3& a, const ePoint3& b, const ePoint3& p);
// True when the segment crosses the sphere's surface strictly between its ends; a
// segment wholly inside the sphere, or only touching it, gives false.
bool segmentCrossesSphere(const ePoint3& start, const ePoint3& end, const ePoint3& centre, float r);
// The point of the line through p1, p2 nearest to the line through p3, p4; false for
// parallel lines.
bool closestPointOnLineToLine(ePoint3& out, const ePoint3& p1, const ePoint3& p2, const ePoint3& p3,
                              const ePoint3& p4);

// a·d − b·c
float det2x2(float a, float b, float c, float d);
// The 3×3 determinant of the nine values given row by row, by cofactors along the
// first column.
float det3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22);
// Inverts the 6×6 matrix m (row by row) into out by Gaussian elimination with scaled
// partial pivoting and returns the determinant. A singular matrix (a zero row or a zero
// pivot) returns 0 and leaves out unchanged.
float invert6x6(float out[36], const float m[36]);
