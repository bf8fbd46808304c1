/*
 * Converts between a 4x4 matrix and its 16-byte form. Packing scales, rounds and clamps each
 * element, and unpacking reverses the scale, so values between two steps come back as the nearest
 * one. The fourth column is not stored, so whatever it held is lost.
 */
#include "engine/scene/geometry/packed_transform.h"

#include <algorithm>
#include <cmath>

namespace {

long roundAway(float value) {
    return std::lround(value);
}

} // namespace

// 64 steps of 1/64 make 1.0, and 0, 4 and 8 are the diagonal.
ePackedTransform ePackedTransform::identity() {
    ePackedTransform packed = {};
    packed.rotationScale[0] = packed.rotationScale[4] = packed.rotationScale[8] = 64;
    return packed;
}

ePackedTransform ePackedTransform::pack(const eMatrix4& matrix) {
    ePackedTransform packed = {};
    // 2.0 scales to 128, is clamped to 127 and reads back as 1.984375.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            packed.rotationScale[3 * row + column] =
                std::int8_t(std::clamp(roundAway(matrix[row][column] * 64.0f), -128L, 127L));
    for (int axis = 0; axis < 3; ++axis)
        packed.position[axis] = std::int16_t(std::clamp(roundAway(matrix[3][axis] * 0.5f), -32768L, 32767L));
    return packed;
}

eMatrix4 ePackedTransform::unpack() const {
    eMatrix4 matrix = {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[row][column] = float(rotationScale[3 * row + column]) / 64.0f;
    ePoint3 p = unpackPosition();
    matrix[3][0] = p.x;
    matrix[3][1] = p.y;
    matrix[3][2] = p.z;
    matrix[3][3] = 1.0f;
    return matrix;
}

ePoint3 ePackedTransform::unpackPosition() const {
    return ePoint3(float(position[0]) * 2.0f, float(position[1]) * 2.0f, float(position[2]) * 2.0f);
}
