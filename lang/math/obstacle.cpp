/*
 * Answers proximity and side questions about a disc-shaped obstacle and places the point that
 * leads around it. detourPoint picks a side from the reference, drops q onto the line through the
 * centre with projectOnAxis, then steps outwards. The line and sphere test stands apart and solves
 * a quadratic.
 */
#include "lang/math/obstacle.h"

#include <cmath>

namespace {

ePoint3 perp(const ePoint3& v) {
    return ePoint3(-v.y, v.x, v.z);
}

} // namespace

bool eAIObstacle::isNear(const ePoint3& point, float margin) const {
    // With radius 30 and margin 10 the horizontal distance must be under 39.
    return length2D(position - point) + 1.0f < radius + margin;
}

bool eAIObstacle::sameSide(const ePoint3& a, const ePoint3& b) const {
    return (a - position).dot(forward) * (b - position).dot(forward) > 0.0f;
}

ePoint3 eAIObstacle::projectOnAxis(const ePoint3& q, const ePoint3& axis) const {
    float dx = axis.x, dy = axis.y;
    float lengthSquared = dx * dx + dy * dy;
    // An axis with no horizontal part defines no line, so the centre is used, which also avoids
    // dividing by zero.
    if (lengthSquared <= 0.0f)
        return ePoint3(position.x, position.y, q.z);
    float s = ((q.x - position.x) * dx + (q.y - position.y) * dy) / lengthSquared;
    return ePoint3(position.x + dx * s, position.y + dy * s, q.z);
}

// Oriented, at the origin with forward (0, 1, 0), radius 30 and margin 10: q (5, 20, 0) and
// reference (50, 0, 0) give (41, 20, 0).
ePoint3 eAIObstacle::detourPoint(float margin, const ePoint3& q, const ePoint3& reference) const {
    ePoint3 w = reference - position;
    ePoint3 side;
    ePoint3 base;
    if (oriented) {
        ePoint3 n = perp(forward);
        side = n.dot(w) > 0.0f ? n : n * -1.0f;
        base = projectOnAxis(q, forward);
    } else {
        side = forward.dot(w) > 0.0f ? forward : forward * -1.0f;
        base = projectOnAxis(q, perp(side));
    }
    return base + side * (radius + margin + 1.0f);
}

bool segmentSphereParam(float& t, const ePoint3& a, const ePoint3& b, const ePoint3& centre, float radius) {
    ePoint3 d = b - a;
    ePoint3 m = a - centre;
    float qa = d.dot(d);
    float qb = 2.0f * d.dot(m);
    float qc = m.dot(m) - radius * radius;
    // The quadratic has no leading term for a point: answer for the point itself.
    if (qa == 0.0f) {
        if (!(qc < 0.0f))
            return false;
        t = 0.0f;
        return true;
    }
    float disc = qb * qb - 4.0f * qa * qc;
    if (!(disc > 0.0f))
        return false;
    float s = std::sqrt(disc);
    float t1 = (s - qb) / (2.0f * qa);
    float t2 = (-qb - s) / (2.0f * qa);
    // For a at 0, b at 10 and a sphere of radius 2 centred at 5, the roots are 0.7 and 0.3, and t
    // is 0.3.
    t = std::fabs(t2) < std::fabs(t1) ? t2 : t1;
    return true;
}
