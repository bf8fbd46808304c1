// Rotations by axis and degrees, the checks that compare them, and a controller that always gives
// one SRP: what the wrapper and constraint controller tests build their cases from.
#pragma once

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace srp_checks {

constexpr float PI = 3.14159265f;

inline eQuat about(float x, float y, float z, float degrees) {
    return eQuat::fromAxisAngle(ePoint3(x, y, z), degrees * PI / 180.0f);
}

inline float dot(const eQuat& a, const eQuat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The same rotation, whichever sign the quaternion carries.
inline void expectSameTurn(const eQuat& a, const eQuat& b, const char* what) {
    EXPECT_NEAR(std::fabs(dot(a, b)), 1.0f, 1e-5f) << what;
}

inline void expectPoint(const ePoint3& a, const ePoint3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

inline eSRPCombineCtrl* constantSRP(const eSRP& srp) {
    return new eSRPCombineCtrl(new eFloatLeafCtrl(srp.scale), new eRotationLeafCtrl(srp.rotation),
                               new ePoint3LeafCtrl(srp.position));
}

} // namespace srp_checks
