// The key records of the key-frame controllers: a time and a value with the tangents (floats,
// points) or Bezier control rotations (packed quaternions) on either side of the key.
#pragma once

#include "engine/anim/packed_quat.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

struct eFloatKey {
    using Value = float;
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};
static_assert(sizeof(eFloatKey) == 16);

struct ePoint3Key {
    using Value = ePoint3;
    float time = 0.0f;
    ePoint3 value{0.0f, 0.0f, 0.0f};
    ePoint3 inTangent{0.0f, 0.0f, 0.0f};
    ePoint3 outTangent{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(ePoint3Key) == 40);

struct eRotationKey {
    using Value = eQuat;
    float time = 0.0f;
    ePackedQuat value;
    ePackedQuat inControl;
    ePackedQuat outControl;
};
static_assert(sizeof(eRotationKey) == 28);
