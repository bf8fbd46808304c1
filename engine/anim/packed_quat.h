// ePackedQuat: a quaternion in four signed 16-bit integers (each component times 32768), as key
// controllers keep their rotations. Unpacking never renormalises; packing truncates toward zero
// and clamps, so a component of exactly 1.0 becomes 32767.
#pragma once

#include "lang/math/quat.h"

#include <algorithm>
#include <cstdint>

struct ePackedQuat {
    std::int16_t x = 0, y = 0, z = 0, w = 0;

    static std::int16_t packComponent(float c) {
        float scaled = c * 32768.0f;
        // NaN and values past the range end up at the ends rather than overflowing the cast.
        if (!(scaled > -32768.0f))
            return -32768;
        return std::int16_t(std::min(scaled, 32767.0f));
    }
    static ePackedQuat pack(const eQuat& q) {
        return ePackedQuat{packComponent(q.x), packComponent(q.y), packComponent(q.z), packComponent(q.w)};
    }
    eQuat unpack() const {
        constexpr float unit = 1.0f / 32768.0f;
        return eQuat(float(x) * unit, float(y) * unit, float(z) * unit, float(w) * unit);
    }
    bool operator==(const ePackedQuat&) const = default;
};
static_assert(sizeof(ePackedQuat) == 8);
