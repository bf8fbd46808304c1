/*
 * Turns a pointer position into an unnormalised view direction, built in a local so that a refused
 * input leaves the caller's value alone.
 */
#include "engine/scene/core/pointer_ray.h"

#include <cmath>

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

bool finite(const ePoint3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

bool pointerDirection(const ePoint3& forward, const ePoint3& up, const ePoint3& right, float fov,
                      float aspect, const ePoint2& pointer, ePoint3& direction) noexcept {
    // Written as a negated range test so that a NaN field of view is refused too.
    if (!(fov > 0.0f && fov < 180.0f) || !std::isfinite(pointer.x) || !std::isfinite(pointer.y) ||
        !std::isfinite(aspect))
        return false;
    // At fov 90 k is 0.5; with aspect 2 the pointer (1, 0.5) gives forward·0.5 + right·1.
    float k = 0.5f / std::tan(fov * DEGREES_TO_RADIANS * 0.5f);
    float u = (pointer.x - 0.5f) * aspect;
    float v = 0.5f - pointer.y;
    ePoint3 d = forward * k + up * v + right * u;
    // Large finite inputs can still overflow on the way.
    if (!finite(d))
        return false;
    direction = d;
    return true;
}
