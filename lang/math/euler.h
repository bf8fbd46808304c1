// Euler angles of a rotation matrix for an axis-order code. Bits 0-1 of the code give
// axis i, bits 2-3 axis j, bits 4-5 axis k (0 x, 1 y, 2 z); bit 6 negates the three
// angles at the end; bit 8 selects the repeated-axis form and swaps a0 and a2 at the
// end. The engine uses the code 97 (i = y, j = x, k = z, negated).
#pragma once

#include "lang/math/matrix4.h"

#include <cstdint>

struct eEuler {
    float a0, a1, a2;
    std::uint32_t order;
};
static_assert(sizeof(eEuler) == 16);

constexpr std::uint32_t EULER_ORDER_YXZ_NEGATED = 97;

// Fills angles.a0-a2 from the rotation in m for the code in angles.order. Quaternions
// are converted with eMatrix4::fromQuat first.
void eulerFromMatrix(eEuler& angles, const eMatrix4& m);

// The three angles (radians) of a rotation, in the engine's order (code 97).
inline eEuler quatToEuler(const eQuat& q) {
    eEuler angles{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(angles, eMatrix4::fromQuat(q));
    return angles;
}
