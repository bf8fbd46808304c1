// Conversions between the rotation forms (axis and angle, the 16-bit angle, matrices,
// headings, Euler angles) and quaternion interpolation.
#include "lang/math/euler.h"
#include "lang/math/matrix4.h"
#include "lang/math/quat.h"
#include "lang/math/rotation.h"

#include <cmath>
#include <cstdint>

namespace {

// Radians in one unit of the 16-bit angle: 16,384 units make a quarter turn, π/2.
constexpr float ANGLE16_UNIT = 6.28318530717959f / 65536.0f;

float dot4(const eQuat& a, const eQuat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Normalises because a blend of unit quaternions falls short of unit length: halves of two with
// dot product 0 add up to length 0.707.
eQuat weightedSum(float wa, const eQuat& a, float wb, const eQuat& b) {
    eQuat r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    r.normalize();
    return r;
}

} // namespace

// The axis must already have unit length, as nothing here normalises it. The half angle goes into
// the sine and cosine, so a quarter turn about z gives (0, 0, 0.7071, 0.7071).
eQuat eQuat::fromAxisAngle(float ax, float ay, float az, float angle) {
    float s = std::sin(angle / 2.0f);
    return eQuat(s * ax, s * ay, s * az, std::cos(angle / 2.0f));
}

eQuat eQuat::fromAxisAngle(const ePoint3& axis, float angle) {
    return fromAxisAngle(axis.x, axis.y, axis.z, angle);
}

eQuat eQuat::fromAxisAngle16(const ePoint3& axis, std::int32_t angle) {
    // The mask makes the angle wrap at a full turn, and the shift halves it for the quaternion,
    // dropping the lowest bit: 16,384 and 16,385 both give 8,192 units, or π/4. An angle of
    // −16,384 becomes 49,152, then 24,576 units, which is the same rotation with the quaternion's
    // sign reversed.
    std::uint32_t units = (static_cast<std::uint32_t>(angle) & 0xFFFFu) >> 1;
    float half = static_cast<float>(units) * ANGLE16_UNIT;
    float s = std::sin(half);
    return eQuat(s * axis.x, s * axis.y, s * axis.z, std::cos(half));
}

eQuat eQuat::fromAxisAngle16(const eRotation& rotation) {
    return fromAxisAngle16(rotation.axis, rotation.angle);
}

// Expects nine row-major entries of a pure rotation. Scale is not removed here, so scaled rows
// would give a wrong quaternion.
eQuat eQuat::fromMatrix(const float m[9]) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    eQuat q;
    float tr = m00 + m11 + m22;
    // For a rotation the trace plus 1 is 4w², so s is 2w and at least 1 in this branch, which
    // keeps the division by s well away from zero. The identity has trace 3, s = 2 and w = 1.
    if (tr >= 0.0f) {
        float s = std::sqrt(tr + 1.0f);
        q.w = s / 2.0f;
        float f = 0.5f / s;
        q.x = (m21 - m12) * f;
        q.y = (m02 - m20) * f;
        q.z = (m10 - m01) * f;
        return q;
    }
    // With a negative trace w is small, so the largest of x, y and z is found first, by the
    // largest diagonal entry, and the others are divided by it. A half turn about x has diagonal
    // (1, −1, −1): i = 0, s = 2, x = 1 and w = 0.
    int i = m00 < m11 ? 1 : 0;
    // Entries 0, 4 and 8 are the diagonal, so 4 * i picks the larger of the first two.
    if (m22 > m[4 * i]) {
        i = 2;
    }
    if (i == 0) {
        float s = std::sqrt(m00 - (m11 + m22) + 1.0f);
        q.x = s / 2.0f;
        float f = 0.5f / s;
        q.y = (m10 + m01) * f;
        q.z = (m20 + m02) * f;
        q.w = (m21 - m12) * f;
    } else if (i == 1) {
        float s = std::sqrt(m11 - (m00 + m22) + 1.0f);
        q.y = s / 2.0f;
        float f = 0.5f / s;
        q.z = (m21 + m12) * f;
        q.x = (m10 + m01) * f;
        q.w = (m02 - m20) * f;
    } else {
        float s = std::sqrt(m22 - (m00 + m11) + 1.0f);
        q.z = s / 2.0f;
        float f = 0.5f / s;
        q.x = (m20 + m02) * f;
        q.y = (m21 + m12) * f;
        q.w = (m10 - m01) * f;
    }
    return q;
}

eQuat eQuat::fromMatrix(const eMatrix4& m) {
    // Leaves out the fourth column and the translation row.
    const float rows[9] = {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
    return fromMatrix(rows);
}

eQuat eQuat::fromHeading(const ePoint3& d) {
    // The angle is measured from +Y towards +X and ignores z: (0, 1, 0) gives 0 and (1, 0, 0)
    // gives π/2.
    return fromAxisAngle(0.0f, 0.0f, 1.0f, std::atan2(d.x, d.y));
}

eQuat eQuat::lookAlong(const ePoint3& direction) {
    const ePoint3 up(0.0f, 0.0f, 1.0f);
    ePoint3 d = direction.normalized();
    ePoint3 s = up.cross(d);
    // This is world up with its part along d removed. Its length is the sine of the angle between
    // them, so it shrinks to nothing as d nears vertical, which the check below catches.
    ePoint3 u = d.cross(s);
    if (!u.normalizeChecked()) {
        // d runs along world up, which gives no perpendicular: take world +Y instead so
        // that the result is still a rotation.
        const ePoint3 ref(0.0f, 1.0f, 0.0f);
        u = ref - d * ref.dot(d);
        u.normalize();
    }
    ePoint3 back = -d;
    // The rows side, back and u form a right-handed orthonormal basis, as fromMatrix needs. The
    // direction (0, −1, 0) gives back (0, 1, 0), u (0, 0, 1) and side (1, 0, 0), the identity.
    ePoint3 side = back.cross(u);
    const float rows[9] = {side.x, side.y, side.z, back.x, back.y, back.z, u.x, u.y, u.z};
    return fromMatrix(rows);
}

float quatYaw(const eQuat& q) {
    // Follows −Y, the direction for which lookAlong gives the identity, so an unrotated quaternion
    // has yaw 0. When the rotated vector is nearly vertical, its x and y are close to zero and the
    // yaw means little.
    ePoint3 r = q.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    return std::atan2(-r.x, -r.y);
}

eQuat quatSlerp(const eQuat& a, const eQuat& b, float t) {
    float c = dot4(a, b);
    float m = std::fabs(c);
    float wa, wb;
    // Nearly equal rotations would divide by a sine close to zero, so they are blended linearly.
    // The test also sends an m rounded above 1 that way, keeping it out of acos. For the identity
    // and a quarter turn at t = 0.5, theta is π/4 and both weights are 0.541.
    if (1.0 - static_cast<double>(m) > 1e-5) {
        float theta = std::acos(m);
        float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    // q and −q are the same rotation; negating b's weight when the dot product is negative takes
    // the shorter arc, matching the absolute value used for theta.
    if (c < 0.0f) {
        wb = -wb;
    }
    return weightedSum(wa, a, wb, b);
}

// Cheaper than quatSlerp, but the turning speed varies with t. After the sign change the dot
// product is not negative, so for unit inputs and t in [0, 1] the sum cannot vanish before it is
// normalised.
eQuat quatNlerp(const eQuat& a, const eQuat& b, float t) {
    float wa = 1.0f - t;
    float wb = t;
    if (dot4(a, b) < 0.0f) {
        wb = -wb;
    }
    return weightedSum(wa, a, wb, b);
}

// u must have unit length; s and c are the sine and cosine of the full angle, not the half. The
// signs of the off-diagonal terms agree with fromMatrix: u = (0, 0, 1), s = 1, c = 0 gives rows
// (0, −1, 0), (1, 0, 0), (0, 0, 1), which convert back to a positive z.
eMatrix4 axisAngleMatrix(const ePoint3& u, float s, float c) {
    eMatrix4 out;
    float* m = out.m;
    m[0] = u.x * u.x + (1.0f - u.x * u.x) * c;
    m[1] = (1.0f - c) * u.x * u.y - u.z * s;
    m[2] = (1.0f - c) * u.x * u.z + u.y * s;
    m[3] = 0.0f;
    m[4] = (1.0f - c) * u.x * u.y + u.z * s;
    m[5] = u.y * u.y + (1.0f - u.y * u.y) * c;
    m[6] = (1.0f - c) * u.y * u.z - u.x * s;
    m[7] = 0.0f;
    m[8] = (1.0f - c) * u.x * u.z - u.y * s;
    m[9] = (1.0f - c) * u.y * u.z + u.x * s;
    m[10] = u.z * u.z + (1.0f - u.z * u.z) * c;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    return out;
}

eMatrix4 eMatrix4::fromAxisAngle(const ePoint3& axis, float angle) {
    return axisAngleMatrix(axis, std::sin(angle), std::cos(angle));
}

void rotateAroundAxis(ePoint3& out, const ePoint3& p, const ePoint3& axis, float angle) {
    out = eMatrix4::fromAxisAngle(axis, angle).applyRotation(p);
}

eRotation eRotation::fromQuat(const eQuat& q) {
    ePoint3 axis(q.x, q.y, q.z);
    // Written as a negated test so that a NaN length also takes the fallback.
    if (!(axis.length() > 1e-6f)) {
        return eRotation(ePoint3(0.0f, 0.0f, 1.0f), 0);
    }
    axis.normalize();
    // acos is taken of a value kept in [−1, 1] so that a quaternion a rounding step
    // off unit length cannot make the conversion to int undefined. The product is kept
    // wider than a float, so a quarter turn gives 16,383 and not 16,384.
    float w = q.w > 1.0f ? 1.0f : (q.w < -1.0f ? -1.0f : q.w);
    // Truncating before doubling keeps the angle even, so fromAxisAngle16 loses nothing when it
    // halves it. A half turn has w = 0, truncates to 16,383 and returns 32,766.
    double units = static_cast<double>(std::acos(w)) * static_cast<double>(10430.378f);
    return eRotation(axis, 2 * static_cast<std::int32_t>(units));
}

void eRotation::rotate(ePoint3& out, const ePoint3& v) const {
    out = eQuat::fromAxisAngle16(*this).rotate(v);
}

// The caller sets angles.order first, since it selects the axes: two bits each for i, j and k from
// the lowest up, so axes 0, 1, 2 pack to 0x24. Bit 0x100 selects the form in which the first axis
// is repeated, and bit 0x40 negates the angles.
void eulerFromMatrix(eEuler& angles, const eMatrix4& m) {
    const std::uint32_t order = angles.order;
    const int i = order & 3;
    const int j = (order >> 2) & 3;
    const int k = (order >> 4) & 3;
    // The transpose of the row-vector matrix.
    auto M = [&m](int a, int b) { return m.m[4 * b + a]; };
    float a0, a1, a2;
    if ((order & 0x100) == 0) {
        float cy = std::sqrt(M(i, i) * M(i, i) + M(j, i) * M(j, i));
        // cy is the cosine of the middle angle. Near zero the outer two angles turn about the same
        // line and cannot be told apart, so a2 is set to 0 and a0 carries the whole turn.
        if (cy > 1e-6f) {
            a0 = std::atan2(M(k, j), M(k, k));
            a1 = std::atan2(-M(k, i), cy);
            a2 = std::atan2(M(j, i), M(i, i));
        } else {
            a0 = std::atan2(-M(j, k), M(j, j));
            a1 = std::atan2(-M(k, i), cy);
            a2 = 0.0f;
        }
    } else {
        float sy = std::sqrt(M(i, j) * M(i, j) + M(i, k) * M(i, k));
        // Here the sine of the middle angle plays that part, and a1 falls in [0, π] because sy is
        // never negative.
        if (sy > 1e-6f) {
            a0 = std::atan2(M(i, j), M(i, k));
            a1 = std::atan2(sy, M(i, i));
            a2 = std::atan2(M(j, i), -M(k, i));
        } else {
            a0 = std::atan2(-M(j, k), M(j, j));
            a1 = std::atan2(sy, M(i, i));
            a2 = 0.0f;
        }
    }
    if (order & 0x40) {
        a0 = -a0;
        a1 = -a1;
        a2 = -a2;
    }
    // Swapping the outer angles also moves the zero of the degenerate case from a2 to a0.
    if (order & 0x100) {
        float t = a0;
        a0 = a2;
        a2 = t;
    }
    angles.a0 = a0;
    angles.a1 = a1;
    angles.a2 = a2;
}
