/*
 * Computes random draws, ease curves, dead zones and angle conversions in single precision. The
 * functions work from their arguments alone, except the random draw, which advances a shared seed,
 * so the order of draws decides the values. Smooth interpolation is built on the ease curve.
 */
#include "lang/math/geometry.h"
#include "lang/random.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

} // namespace

float randFloat() {
    randomSeed = randomSeed * 214013u + 2531011u;
    return static_cast<float>(static_cast<double>(randomSeed) * (1.0 / 4294967296.0));
}

float easeInOut(float t, float a, float b) {
    float sum = a + b;
    if (sum == 0.0f) {
        return t;
    }
    if (sum > 1.0f) {
        a = a / sum;
        b = b / sum;
    }
    // The distance covered must add up to 1: the ramps cover a·g and b·g, the middle 2g(1 − a −
    // b). With a = b = 0.25, g is 2/3 and both formulas give 1/6 at t = 0.25.
    float g = 1.0f / (2.0f - a - b);
    if (t < a) {
        return t * t * g / a;
    }
    if (t <= 1.0f - b) {
        return g * (2.0f * t - a);
    }
    return 1.0f - (1.0f - t) * (1.0f - t) * g / b;
}

float smoothLerp(float from, float to, float t) {
    return from + easeInOut(t, 0.5f, 0.5f) * (to - from);
}

float easeOutPow(float t, float p) {
    if (t < 1.0f) {
        return 1.0f - std::pow(1.0f - t, p);
    }
    return 1.0f;
}

float applyDeadZone(float x, float dz) {
    if (!std::isfinite(x) || !std::isfinite(dz) || dz >= std::fabs(x)) {
        return 0.0f;
    }
    // No range is left to rescale: past the zone is full deflection.
    if (dz >= 1.0f) {
        return x > 0.0f ? 1.0f : -1.0f;
    }
    if (x > 0.0f) {
        // x = 0.6 with dz = 0.2 gives 0.4 / 0.8 = 0.5, and full deflection 1 stays 1.
        return (x - dz) / (1.0f - dz);
    }
    return (x + dz) / (1.0f - dz);
}

float wrapAngle(float a) {
    if (a < -PI) {
        return a + TWO_PI;
    }
    if (a >= PI) {
        return a - TWO_PI;
    }
    return a;
}

float headingAngle2D(const ePoint3& v) {
    return std::atan2(v.y, v.x);
}

float elevationAngle(const ePoint3& v) {
    return std::atan2(v.z, length2D(v));
}

float angleBetween2D(const ePoint3& a, const ePoint3& b) {
    float product = length2D(a) * length2D(b);
    if (product < 1e-6f) {
        return 0.0f;
    }
    float c = (a.x * b.x + a.y * b.y) / product;
    // Rounding can push c just past ±1, where acos would give NaN.
    if (c <= -1.0f) {
        return PI;
    }
    if (c >= 1.0f) {
        return 0.0f;
    }
    return std::acos(c);
}

void setElevation(ePoint3& v, float angle) {
    // Cleared first so that normalising makes (x, y) alone unit length; the cosine and sine then
    // keep the whole vector at length 1.
    v.z = 0.0f;
    v.normalize();
    float c = std::cos(angle);
    v.x *= c;
    v.y *= c;
    v.z = std::sin(angle);
}

void rotateAroundZ(ePoint3& out, const ePoint3& v, float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Built whole first, so out may be v. A quarter turn takes (1, 0) to (0, -1).
    ePoint3 r(c * v.x + s * v.y, c * v.y - s * v.x, v.z);
    out = r;
}

float scaleFovByFactor(float fov, float k) {
    return 2.0f * std::atan(std::tan(fov / 2.0f) * k);
}

float divideFovByFactor(float fov, float k) {
    return 2.0f * std::atan(std::tan(fov / 2.0f) / k);
}
