// The nine elements of a quaternion's rotation matrix, row by row. eQuat::rotate,
// eMatrix4::fromQuat and eSRP's matrices share them so that all agree bit for bit.
#pragma once

#include "lang/math/quat.h"

namespace math_internal {

inline void quatRows(const eQuat& q, float r[9]) {
    r[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    r[1] = 2.0f * (q.x * q.y - q.w * q.z);
    r[2] = 2.0f * (q.x * q.z + q.w * q.y);
    r[3] = 2.0f * (q.x * q.y + q.w * q.z);
    r[4] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    r[5] = 2.0f * (q.y * q.z - q.w * q.x);
    r[6] = 2.0f * (q.x * q.z - q.w * q.y);
    r[7] = 2.0f * (q.y * q.z + q.w * q.x);
    r[8] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
}

} // namespace math_internal
