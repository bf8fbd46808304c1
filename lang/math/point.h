// Points and vectors of two, three and four floats: plain values, copied freely.
// Every operation computes in single precision in the order written, so results are
// reproducible bit for bit. Normalising multiplies by the reciprocal of the length and
// leaves a vector of exactly zero length unchanged.
#pragma once

#include <cmath>

struct ePoint2 {
    float x, y;

    ePoint2() = default;
    constexpr ePoint2(float x_, float y_) : x(x_), y(y_) {}

    // In place; returns itself.
    ePoint2& normalize();
    // Turns (x, y) counter-clockwise by the angle in radians.
    void rotate(float angle);

    // Component-wise; on equal components the second operand's value is taken.
    static ePoint2 min(const ePoint2& a, const ePoint2& b);
    static ePoint2 max(const ePoint2& a, const ePoint2& b);

    // True when both components are less than or equal to the other's.
    bool operator<=(const ePoint2& o) const { return x <= o.x && y <= o.y; }
    bool operator==(const ePoint2& o) const { return x == o.x && y == o.y; }
};
static_assert(sizeof(ePoint2) == 8);

struct ePoint3 {
    float x, y, z;

    ePoint3() = default;
    constexpr ePoint3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    ePoint3 add(const ePoint3& o) const { return ePoint3(x + o.x, y + o.y, z + o.z); }
    ePoint3 operator+(const ePoint3& o) const { return add(o); }
    ePoint3 operator-(const ePoint3& o) const { return ePoint3(x - o.x, y - o.y, z - o.z); }
    ePoint3 operator-() const { return ePoint3(-x, -y, -z); }
    ePoint3& operator+=(const ePoint3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    ePoint3& operator-=(const ePoint3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    ePoint3 scaled(float s) const { return ePoint3(x * s, y * s, z * s); }
    ePoint3 operator*(float s) const { return scaled(s); }
    // Multiplies by the reciprocal of s, as the engine always has.
    ePoint3 operator/(float s) const {
        float inv = 1.0f / s;
        return ePoint3(x * inv, y * inv, z * inv);
    }

    float dot(const ePoint3& o) const { return x * o.x + y * o.y + z * o.z; }
    // this × o
    ePoint3 cross(const ePoint3& o) const {
        return ePoint3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // In place; returns itself. A vector whose squared length is exactly 0 is unchanged.
    ePoint3& normalize();
    ePoint3 normalized() const;
    // Normalises in place and returns the former length (0 for a zero vector).
    float normalizeGetLength();
    // False, and the vector unchanged, when its length is below 1e-8.
    bool normalizeChecked();

    // True when every component differs by at most eps.
    bool equals(const ePoint3& o, float eps) const;
    bool operator==(const ePoint3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ePoint3& o) const { return x != o.x || y != o.y || z != o.z; }
};
static_assert(sizeof(ePoint3) == 12);

// Also used for colours.
struct ePoint4 {
    float x, y, z, w;

    constexpr ePoint4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr ePoint4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    bool operator==(const ePoint4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
static_assert(sizeof(ePoint4) == 16);

inline ePoint3 scalePoint3(const ePoint3& p, float s) {
    return p.scaled(s);
}

// Length of the (x, y) part.
inline float length2D(const ePoint3& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// Distance of two points in the XY plane.
inline float distance2D(const ePoint3& a, const ePoint3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

inline float pointDistance(const ePoint3& a, const ePoint3& b) {
    return (a - b).length();
}

// Squared distance strictly below r².
inline bool pointsWithinDistance(const ePoint3& a, const ePoint3& b, float r) {
    ePoint3 d = a - b;
    return d.dot(d) < r * r;
}

// a + (b − a) × t per component.
inline ePoint3 lerp(const ePoint3& a, const ePoint3& b, float t) {
    return ePoint3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Component-wise; on equal components the second operand's value is taken.
inline ePoint3 minPoint3(const ePoint3& a, const ePoint3& b) {
    return ePoint3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}

inline ePoint3 maxPoint3(const ePoint3& a, const ePoint3& b) {
    return ePoint3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
