// Axis-aligned boxes and bounding spheres. A box is empty when maximum.x < minimum.x;
// a sphere is empty when its radius is negative (−1 is written for empty), and a
// sphere of radius 0 is a valid point.
#pragma once

#include "lang/math/point.h"

struct eSphere;

struct eBox3 {
    ePoint3 minimum, maximum;

    eBox3() = default;
    constexpr eBox3(const ePoint3& min_, const ePoint3& max_) : minimum(min_), maximum(max_) {}

    bool isEmpty() const { return maximum.x < minimum.x; }

    // An empty box becomes the single point p.
    void extend(const ePoint3& p);
    // An empty other changes nothing; an empty this becomes a copy of other.
    void merge(const eBox3& other);
    // A negative radius is ignored; an empty box becomes the sphere's box.
    void mergeSphere(const eSphere& s);
    // Strict overlap on all three axes: boxes that only touch do not intersect.
    bool intersects(const eBox3& other) const;
    bool overlaps(const ePoint3& min, const ePoint3& max) const;
    // Bit 0 takes x from the maximum, bit 1 y, bit 2 z; i outside 0-7 gives (0, 0, 0).
    ePoint3 corner(int i) const;
};
static_assert(sizeof(eBox3) == 24);

// The same layout and meaning as eBox3: the element type of the scene's geometry arrays.
struct eABB : eBox3 {
    eABB() = default;
    constexpr eABB(const ePoint3& min_, const ePoint3& max_) : eBox3(min_, max_) {}

    // Bounds inclusive on all axes.
    bool contains(const ePoint3& p) const;
};
static_assert(sizeof(eABB) == 24);

struct eBox2 {
    ePoint2 minimum, maximum;

    eBox2() = default;
    constexpr eBox2(const ePoint2& min_, const ePoint2& max_) : minimum(min_), maximum(max_) {}

    bool isEmpty() const { return maximum.x < minimum.x; }

    void extend(const ePoint2& p);
    void merge(const eBox2& other);
    // False when a and b are apart on an axis (touching counts as meeting); otherwise
    // this becomes their intersection and the result is true. The axes are written x
    // then y as they are found, so a false return can leave x already written.
    bool intersect(const eBox2& a, const eBox2& b);
};
static_assert(sizeof(eBox2) == 16);

struct eSphere {
    ePoint3 centre;
    float radius;

    eSphere() = default;
    constexpr eSphere(const ePoint3& c, float r) : centre(c), radius(r) {}

    bool isEmpty() const { return radius < 0.0f; }

    // Centre at the box's middle, radius half its diagonal; an empty box gives centre
    // (0, 0, 0) and radius −1.
    static eSphere fromBox(const eBox3& box);
    // The centre stays; the radius grows to enclose other. An empty other changes
    // nothing; an empty this becomes a copy of other.
    void merge(const eSphere& other);
};
static_assert(sizeof(eSphere) == 16);
