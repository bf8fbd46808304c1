/*
 * Composes, inverts, converts and blends transforms made of a uniform scale, a rotation and a
 * position, and carries points and shapes through them. Points and planes are worked out directly
 * from the three parts, while boxes and sphere centres go through getMatrix4. mulInverse and
 * composeSRP rest on the product, whose left operand acts first. Matrices hold the position in
 * their last row, and fromMatrix4 and toInverseMatrix4 depend on that layout. inverse needs a
 * nonzero scale.
 */
#include "lang/math/srp.h"

#include "lang/math/geometry.h"
#include "lang/math/internal/quat_rows.h"
#include "platform/console_color.h"

#include <cmath>
#include <cstdio>
#include <iostream>

ePoint3 eSRP::transformPoint(const ePoint3& p) const {
    ePoint3 r = rotation.rotate(p);
    return ePoint3(r.x * scale + position.x, r.y * scale + position.y, r.z * scale + position.z);
}

// a's position is a point in the space b maps from, so it goes through the whole of b. Without
// rotation, a with scale 2 at (1, 0, 0) and b with scale 3 at (0, 0, 5) give scale 6 at (3, 0, 5).
eSRP operator*(const eSRP& a, const eSRP& b) {
    return eSRP(a.scale * b.scale, a.rotation * b.rotation, b.transformPoint(a.position));
}

// Undoing rotate(p) × scale + position leaves the old position rotated back, divided by the scale
// and negated. Scale 2 at (4, 0, 0) inverts to scale 0.5 at (−2, 0, 0).
eSRP eSRP::inverse() const {
    eQuat inv = rotation.inverse();
    float invScale = 1.0f / scale;
    ePoint3 p = inv.rotate(position);
    float k = -invScale;
    return eSRP(invScale, inv, ePoint3(k * p.x, k * p.y, k * p.z));
}

eSRP eSRP::mulInverse(const eSRP& b) const {
    return *this * b.inverse();
}

void composeSRP(eSRP& dst, const eSRP& a, const eSRP& b) {
    dst = b * a;
}

eSRP eSRP::fromMatrix4(const eMatrix4& m) {
    eSRP out;
    out.position = ePoint3(m[3][0], m[3][1], m[3][2]);
    // Only the first row is measured, so the other two are taken to have the same length.
    float s = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    if (s < 1e-6f) {
        out.rotation = eQuat::identity();
        out.scale = s;
        return out;
    }
    float determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A mirroring matrix is no rotation, but dividing all three rows by a negative scale makes its
    // determinant positive. Diagonal (1, 1, −1) gives s = −1 and rows with diagonal (−1, −1, 1), a
    // half turn about z.
    if (determinant < 0.0f)
        s = -s;
    out.scale = s;
    float a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m[r][c] / s;
    float t = a[0][0] + a[1][1] + a[2][2] + 1.0f;
    // t is 4w². When it is almost zero, dividing by w is not possible, so the largest diagonal
    // entry picks the component to divide by. The half turn about z has t = 0 and reaches the last
    // branch with S = 4 and z = 1.
    if (t > 1e-8f) {
        float S = 2.0f * std::sqrt(t);
        out.rotation =
            eQuat((a[2][1] - a[1][2]) / S, (a[0][2] - a[2][0]) / S, (a[1][0] - a[0][1]) / S, S / 4.0f);
    } else if (a[0][0] > a[1][1] && a[0][0] > a[2][2]) {
        float S = 2.0f * std::sqrt(1.0f + a[0][0] - a[1][1] - a[2][2]);
        out.rotation =
            eQuat(S / 4.0f, (a[1][0] + a[0][1]) / S, (a[2][0] + a[0][2]) / S, (a[2][1] - a[1][2]) / S);
    } else if (a[1][1] > a[2][2]) {
        float S = 2.0f * std::sqrt(1.0f + a[1][1] - a[0][0] - a[2][2]);
        out.rotation =
            eQuat((a[1][0] + a[0][1]) / S, S / 4.0f, (a[2][1] + a[1][2]) / S, (a[0][2] - a[2][0]) / S);
    } else {
        float S = 2.0f * std::sqrt(1.0f + a[2][2] - a[0][0] - a[1][1]);
        out.rotation =
            eQuat((a[2][0] + a[0][2]) / S, (a[2][1] + a[1][2]) / S, S / 4.0f, (a[1][0] - a[0][1]) / S);
    }
    return out;
}

eMatrix4 eSRP::getMatrix4() const {
    float r[9];
    math_internal::quatRows(rotation, r);
    eMatrix4 out;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) {
            out.m[4 * row + c] = r[3 * row + c] * scale;
        }
        out.m[4 * row + 3] = 0.0f;
    }
    out.m[12] = position.x;
    out.m[13] = position.y;
    out.m[14] = position.z;
    out.m[15] = 1.0f;
    return out;
}

eMatrix4 eSRP::toInverseMatrix4() const {
    // Tests the magnitude, so a negative, mirroring scale is still inverted.
    if (std::fabs(scale) < 1e-6f) {
        char text[128];
        std::snprintf(text, sizeof text, "WARNING: eSRP::toInverseMatrix4(): zero scale: %.9f\n", scale);
        std::cout << colorBlue << text << colorDefault;
        return eMatrix4::identity();
    }
    // The conjugate is the inverse of a unit rotation; it is deliberately not divided
    // by the norm.
    float r[9];
    math_internal::quatRows(eQuat(-rotation.x, -rotation.y, -rotation.z, rotation.w), r);
    float invScale = 1.0f / scale;
    eMatrix4 out;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) {
            out.m[4 * row + c] = r[3 * row + c] * invScale;
        }
        out.m[4 * row + 3] = 0.0f;
    }
    // Must follow the loop above, because it sends the position through the finished inverse rows.
    // Scale 2 at (4, 0, 0) without rotation gives −(4 × 0.5) = −2 in m[12].
    for (int c = 0; c < 3; ++c) {
        out.m[12 + c] = -(position.x * out.m[c] + position.y * out.m[4 + c] + position.z * out.m[8 + c]);
    }
    out.m[15] = 1.0f;
    return out;
}

bool eSRP::isIdentity() const {
    return scale == 1.0f && position.equals(ePoint3(0.0f, 0.0f, 0.0f), 1e-6f) &&
           rotation.equals(eQuat::identity(), 1e-6f);
}

bool eSRP::operator==(const eSRP& o) const {
    return position == o.position && scale == o.scale && rotation == o.rotation;
}

eBox3 eSRP::transformBox(const eBox3& box) const {
    return getMatrix4().transformBox(box);
}

eSphere eSRP::transformSphere(const eSphere& sphere) const {
    return eSphere(getMatrix4().transformPoint(sphere.centre), sphere.radius * std::fabs(scale));
}

// Keeps normal · p + d = 0 true for the moved points. The plane z = 1, with d = −1, under scale 2
// and position (0, 0, 3) gets d = −2 − 3 = −5, which is z = 5.
ePlane eSRP::transformPlane(const ePlane& plane) const {
    ePoint3 n = rotation.rotate(plane.normal);
    return ePlane(n, scale * plane.d - position.dot(n));
}

eSRP eSRP::interpolate(const eSRP& a, const eSRP& b, float t) {
    return eSRP((1.0f - t) * a.scale + t * b.scale, quatSlerp(a.rotation, b.rotation, t),
                a.position * (1.0f - t) + b.position * t);
}

eSRP eSRP::interpolateEased(float elapsed, float duration, const eSRP& a, const eSRP& b, float accel,
                            float decel) {
    // With elapsed at zero or more, a duration of zero goes straight to b and never reaches the
    // division.
    if (duration > elapsed)
        return interpolate(a, b, easeInOut(elapsed / duration, accel, decel));
    return b;
}
