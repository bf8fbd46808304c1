/*
 * Builds, combines, compares and applies 4×4 transforms held as a flat array of sixteen floats.
 * Both public products go through one file-local helper that takes the matrix applied first as its
 * left factor, so they pass their operands swapped. The box and sphere methods send the centre
 * through transformPoint and derive the new extent from the upper 3×3 alone.
 */
#include "lang/math/matrix4.h"

#include "lang/math/internal/quat_rows.h"

#include <cmath>

eMatrix4 eMatrix4::identity() {
    eMatrix4 out;
    for (int i = 0; i < 16; ++i) {
        // Row and column agree at 0, 5, 10 and 15, the multiples of 5, so those get the ones.
        out.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    return out;
}

eMatrix4 eMatrix4::fromQuat(const eQuat& q) {
    float r[9];
    math_internal::quatRows(q, r);
    eMatrix4 out;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) {
            out.m[4 * row + c] = r[3 * row + c];
        }
        out.m[4 * row + 3] = 0.0f;
    }
    out.m[12] = 0.0f;
    out.m[13] = 0.0f;
    out.m[14] = 0.0f;
    out.m[15] = 1.0f;
    return out;
}

// Takes w as 1 and never reads column 3, so there is no perspective divide; use transform when w
// matters.
ePoint3 eMatrix4::transformPoint(const ePoint3& p) const {
    return ePoint3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                   p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

ePoint3 eMatrix4::applyRotation(const ePoint3& v) const {
    return ePoint3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                   v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

ePoint4 eMatrix4::transform(const ePoint4& p) const {
    return ePoint4(p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12],
                   p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
                   p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14],
                   p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]);
}

namespace {

// l × r
eMatrix4 product(const eMatrix4& l, const eMatrix4& r) {
    eMatrix4 out;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 4; ++c) {
            out.m[4 * row + c] = l.m[4 * row] * r.m[c] + l.m[4 * row + 1] * r.m[4 + c] +
                                 l.m[4 * row + 2] * r.m[8 + c] + l.m[4 * row + 3] * r.m[12 + c];
        }
    }
    return out;
}

} // namespace

// The product is built in a separate matrix before the assignment, so a or b may be this very
// object.
void eMatrix4::setProduct(const eMatrix4& a, const eMatrix4& b) {
    *this = product(b, a);
}

eMatrix4 eMatrix4::operator*(const eMatrix4& o) const {
    return product(o, *this);
}

void eMatrix4::scale(float f) {
    for (float& e : m) {
        e *= f;
    }
}

bool eMatrix4::equals(const eMatrix4& o, float eps, float epsLastRow) const {
    for (int i = 0; i < 16; ++i) {
        // The negated test makes a NaN difference count as unequal. Indices 0 to 11 are rows 0-2.
        if (!(std::fabs(m[i] - o.m[i]) <= (i < 12 ? eps : epsLastRow))) {
            return false;
        }
    }
    return true;
}

bool eMatrix4::operator==(const eMatrix4& o) const {
    for (int i = 0; i < 16; ++i) {
        if (m[i] != o.m[i]) {
            return false;
        }
    }
    return true;
}

eBox3 eMatrix4::transformBox(const eBox3& box) const {
    ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    ePoint3 half = (box.maximum - box.minimum) * 0.5f;
    ePoint3 c = transformPoint(centre);
    float h[3];
    for (int k = 0; k < 3; ++k) {
        // Absolute values add up the furthest reach of any corner along axis k. With half (2, 1,
        // 1) and a quarter turn about z, h becomes (1, 2, 1).
        h[k] = std::fabs(half.x * m[k]) + std::fabs(half.y * m[4 + k]) + std::fabs(half.z * m[8 + k]);
    }
    ePoint3 ext(h[0], h[1], h[2]);
    return eBox3(c - ext, c + ext);
}

eSphere eMatrix4::transformSphere(const eSphere& sphere) const {
    float largest = 0.0f;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) {
            float e = std::fabs(m[4 * row + c]);
            if (e > largest) {
                largest = e;
            }
        }
    }
    return eSphere(transformPoint(sphere.centre), sphere.radius * largest);
}

// The viewer looks along -z, so z runs from centre to eye. Eye (0, 0, 5), centre at the origin and
// up (0, 1, 0) give the identity. Up must not be parallel to z: their cross product would be zero,
// normalize would leave it so, and columns 0 and 1 would be zero.
eMatrix4 eMatrix4::lookAtRotation(const ePoint3& eye, const ePoint3& centre, const ePoint3& up) {
    ePoint3 z = eye - centre;
    z.normalize();
    ePoint3 x = up.cross(z);
    x.normalize();
    ePoint3 y = z.cross(x);
    y.normalize();
    eMatrix4 r = identity();
    r.m[0] = x.x;
    r.m[4] = x.y;
    r.m[8] = x.z;
    r.m[1] = y.x;
    r.m[5] = y.y;
    r.m[9] = y.z;
    r.m[2] = z.x;
    r.m[6] = z.y;
    r.m[10] = z.z;
    return r;
}
