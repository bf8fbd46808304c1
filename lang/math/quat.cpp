/*
 * Implements quaternion products, inversion, normalising and vector rotation. Rotation goes
 * through the same quatRows helper as eMatrix4::fromQuat, which keeps the two in agreement.
 */
#include "lang/math/quat.h"

#include "lang/math/internal/quat_rows.h"

#include <cmath>

eQuat operator*(const eQuat& a, const eQuat& b) {
    return eQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                 a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// For a unit b the conjugate is the inverse, so this undoes b after a without a division.
eQuat eQuat::mulConjugate(const eQuat& a, const eQuat& b) {
    return a * eQuat(-b.x, -b.y, -b.z, b.w);
}

// Works for any non-zero length; a zero quaternion would divide by zero.
eQuat eQuat::inverse() const {
    float n = x * x + y * y + z * z + w * w;
    return eQuat(-x / n, -y / n, -z / n, w / n);
}

eQuat& eQuat::normalize() {
    float sq = x * x + y * y + z * z + w * w;
    if (sq != 0.0f) {
        float inv = 1.0f / std::sqrt(sq);
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    }
    return *this;
}

ePoint3 eQuat::rotate(const ePoint3& v) const {
    float r[9];
    math_internal::quatRows(*this, r);
    // Each component takes a column of r, three apart, because v is a row vector.
    return ePoint3(r[0] * v.x + r[3] * v.y + r[6] * v.z, r[1] * v.x + r[4] * v.y + r[7] * v.z,
                   r[2] * v.x + r[5] * v.y + r[8] * v.z);
}

// Compares components, not rotations: q and -q turn vectors alike but differ here.
bool eQuat::equals(const eQuat& o, float eps) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps &&
           std::fabs(w - o.w) <= eps;
}

eQuat quatTimesVector(const eQuat& q, const ePoint3& v) {
    return q * eQuat(v.x, v.y, v.z, 0.0f);
}
