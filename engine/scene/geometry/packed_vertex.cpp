/*
 * Converts vertex components between floats and fixed-point integers. The signed and unsigned pack
 * functions share packClamped, and the unpack functions multiply by the inverse power of two, so
 * both directions must be given the same number of fraction bits.
 */
#include "engine/scene/geometry/packed_vertex.h"

#include <algorithm>
#include <cmath>

namespace {

float powerOfTwo(int bits) {
    return std::ldexp(1.0f, bits);
}

// The negated comparison also catches NaN, which returns low. With 6 fraction bits packS8 turns
// 1.0 into 64, and 2.0 into 127.
int packClamped(float x, int fractionBits, int low, int high) {
    float scaled = x * powerOfTwo(fractionBits);
    // Clamped before the conversion: a float beyond int's range has no integer value.
    if (!(scaled > float(low)))
        return low;
    if (!(scaled < float(high)))
        return high;
    return std::clamp(roundHalfAway(scaled), low, high);
}

} // namespace

int roundHalfAway(float x) {
    return x < 0.0f ? int(x - 0.5f) : int(x + 0.5f);
}

std::int16_t packS16(float x, int fractionBits) {
    return std::int16_t(packClamped(x, fractionBits, -32768, 32767));
}

std::int8_t packS8(float x, int fractionBits) {
    return std::int8_t(packClamped(x, fractionBits, -128, 127));
}

std::uint8_t packU8(float x, int fractionBits) {
    return std::uint8_t(packClamped(x, fractionBits, 0, 255));
}

float fixedS16ToFloat(std::int16_t v, int fractionBits) {
    return float(v) * powerOfTwo(-fractionBits);
}

float fixedS8ToFloat(std::int8_t v, int fractionBits) {
    return float(v) * powerOfTwo(-fractionBits);
}

float fixedU8ToFloat(std::uint8_t v, int fractionBits) {
    return float(v) * powerOfTwo(-fractionBits);
}

std::uint8_t colorByte(float component) {
    // Zero, negative values and NaN end here; 0.5 gives 127.
    if (!(component > 0.0f))
        return 0;
    return std::uint8_t(std::min(component, 1.0f) * 255.0f);
}
