// Small scalar helpers of the engine's math, single precision.
#pragma once

#include <cmath>

// The smaller; b when equal.
inline float minFloat(float a, float b) {
    return a < b ? a : b;
}

// min when min > value; else max when max < value; else value. With min above max,
// values below min give min and all others give max.
inline float clamp(float value, float min, float max) {
    if (min > value) {
        return min;
    }
    if (max < value) {
        return max;
    }
    return value;
}

inline float clampFloat(float value, float min, float max) {
    return clamp(value, min, max);
}

// value limited to [−limit, limit].
inline float clampAbsFloat(float value, float limit) {
    if (value > limit) {
        return limit;
    }
    if (value < -limit) {
        return -limit;
    }
    return value;
}

// 1 when x > 0, −1 when x < 0, else 0.
inline float signFloat(float x) {
    if (x > 0.0f) {
        return 1.0f;
    }
    if (x < 0.0f) {
        return -1.0f;
    }
    return 0.0f;
}

// 0 when abs(x) < dz, else −1 or 1 by the sign of x (1 for 0).
inline float deadZoneSign(float x, float dz) {
    if (std::fabs(x) < dz) {
        return 0.0f;
    }
    return x < 0.0f ? -1.0f : 1.0f;
}
