/*
 * Grows, tests and intersects axis-aligned boxes and bounding spheres. The growing and merging
 * methods handle the empty state before any arithmetic, because an empty value's coordinates would
 * spoil a minimum or a distance. Boxes and spheres feed each other: a sphere enters a box as its
 * enclosing cube, and a box becomes a sphere around its middle.
 */
#include "lang/math/box.h"

void eBox3::extend(const ePoint3& p) {
    if (isEmpty()) {
        minimum = p;
        maximum = p;
        return;
    }
    minimum = minPoint3(minimum, p);
    maximum = maxPoint3(maximum, p);
}

void eBox3::merge(const eBox3& other) {
    if (other.isEmpty()) {
        return;
    }
    if (isEmpty()) {
        *this = other;
        return;
    }
    minimum = minPoint3(minimum, other.minimum);
    maximum = maxPoint3(maximum, other.maximum);
}

void eBox3::mergeSphere(const eSphere& s) {
    if (s.radius < 0.0f) {
        return;
    }
    ePoint3 r(s.radius, s.radius, s.radius);
    // Radius 0 gives a box with equal corners, which counts as non-empty, so a point sphere still
    // extends the box.
    merge(eBox3(s.centre - r, s.centre + r));
}

bool eBox3::intersects(const eBox3& other) const {
    return overlaps(other.minimum, other.maximum);
}

bool eBox3::overlaps(const ePoint3& min, const ePoint3& max) const {
    // A flat box can still overlap: x from 1 to 1 against 0 to 2 passes, since 1 < 2 and 0 < 1.
    return minimum.x < max.x && min.x < maximum.x && minimum.y < max.y && min.y < maximum.y &&
           minimum.z < max.z && min.z < maximum.z;
}

ePoint3 eBox3::corner(int i) const {
    if (i < 0 || i > 7) {
        return ePoint3(0.0f, 0.0f, 0.0f);
    }
    // Corner 5 is binary 101: maximum x, minimum y, maximum z.
    return ePoint3((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y,
                   (i & 4) ? maximum.z : minimum.z);
}

bool eABB::contains(const ePoint3& p) const {
    return minimum.x <= p.x && p.x <= maximum.x && minimum.y <= p.y && p.y <= maximum.y && minimum.z <= p.z &&
           p.z <= maximum.z;
}

void eBox2::extend(const ePoint2& p) {
    if (isEmpty()) {
        minimum = p;
        maximum = p;
        return;
    }
    minimum = ePoint2::min(minimum, p);
    maximum = ePoint2::max(maximum, p);
}

void eBox2::merge(const eBox2& other) {
    if (other.isEmpty()) {
        return;
    }
    if (isEmpty()) {
        *this = other;
        return;
    }
    minimum = ePoint2::min(minimum, other.minimum);
    maximum = ePoint2::max(maximum, other.maximum);
}

bool eBox2::intersect(const eBox2& a, const eBox2& b) {
    // this may be a or b: each axis is read whole before it is written.
    float aMin = a.minimum.x, aMax = a.maximum.x, bMin = b.minimum.x, bMax = b.maximum.x;
    // Touching passes: 0 to 2 against 2 to 5 leaves the interval 2 to 2.
    if (aMin > bMax || bMin > aMax) {
        return false;
    }
    minimum.x = aMin > bMin ? aMin : bMin;
    maximum.x = aMax < bMax ? aMax : bMax;

    aMin = a.minimum.y, aMax = a.maximum.y, bMin = b.minimum.y, bMax = b.maximum.y;
    if (aMin > bMax || bMin > aMax) {
        return false;
    }
    minimum.y = aMin > bMin ? aMin : bMin;
    maximum.y = aMax < bMax ? aMax : bMax;
    return true;
}

eSphere eSphere::fromBox(const eBox3& box) {
    if (box.isEmpty()) {
        return eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);
    }
    ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    // For corners (0, 0, 0) and (2, 4, 4) the diagonal is 6, so the radius is 3.
    return eSphere(centre, (box.maximum - box.minimum).length() * 0.5f);
}

void eSphere::merge(const eSphere& other) {
    if (other.radius < 0.0f) {
        return;
    }
    if (radius < 0.0f) {
        *this = other;
        return;
    }
    // Distance to the farthest point of other: centres 3 apart and an other radius of 1 give 4.
    float reach = pointDistance(centre, other.centre) + other.radius;
    if (reach > radius) {
        radius = reach;
    }
}
