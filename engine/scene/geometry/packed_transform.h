// ePackedTransform: one instance of a multi-transform in 16 bytes, also its archive form: the
// rotation-scale 3x3 matrix row by row in 1/64 steps within [-2, 1.984], a filler byte, and the
// position in steps of 2 units within [-65536, 65534]. Packing rounds half away from zero and
// clamps.
#pragma once

#include "lang/math/matrix4.h"

#include <cstdint>

struct ePackedTransform {
    std::int8_t rotationScale[9];
    std::uint8_t filler;
    std::int16_t position[3];

    static ePackedTransform identity();
    static ePackedTransform pack(const eMatrix4& matrix);
    // The 3x3 part, a zero fourth column and the position in the last row (element 15 = 1).
    eMatrix4 unpack() const;
    ePoint3 unpackPosition() const;
};
static_assert(sizeof(ePackedTransform) == 16);
