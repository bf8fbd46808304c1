/*
 * Holds the out-of-line operations of the two- and three-component vectors. The plain 3-D
 * normalising forms all rest on normalizeGetLength, which skips only an exactly zero squared
 * length; normalizeChecked works separately with a small threshold and reports failure.
 */
#include "lang/math/point.h"

#include <cmath>

ePoint2& ePoint2::normalize() {
    float sq = x * x + y * y;
    if (sq != 0.0f) {
        float inv = 1.0f / std::sqrt(sq);
        x *= inv;
        y *= inv;
    }
    return *this;
}

void ePoint2::rotate(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Both results are computed before either is stored, because ny still needs the old x.
    float nx = x * c - y * s;
    float ny = x * s + y * c;
    x = nx;
    y = ny;
}

ePoint2 ePoint2::min(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
}

ePoint2 ePoint2::max(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}

ePoint3& ePoint3::normalize() {
    normalizeGetLength();
    return *this;
}

ePoint3 ePoint3::normalized() const {
    ePoint3 copy = *this;
    copy.normalize();
    return copy;
}

float ePoint3::normalizeGetLength() {
    float sq = x * x + y * y + z * z;
    if (sq == 0.0f) {
        return 0.0f;
    }
    float len = std::sqrt(sq);
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return len;
}

// Use this when a direction too short to be meaningful must be rejected rather than scaled up to
// unit length.
bool ePoint3::normalizeChecked() {
    float len = length();
    if (len < 1e-8f) {
        return false;
    }
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return true;
}

bool ePoint3::equals(const ePoint3& o, float eps) const {
    return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps;
}
