// eAIObstacle: another actor seen as an obstacle by walking characters (a disc with a facing), the
// tests of a point against it and the detour point that leads around it; and the parameter at
// which a line cuts a sphere. Heights are ignored by the obstacle's tests.
#pragma once

#include "lang/math/point.h"

class Actor;

struct eAIObstacle {
    ePoint3 position{0.0f, 0.0f, 0.0f};
    // Unit facing in world space.
    ePoint3 forward{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // Passed on its left or right side (true) or in front of / behind it (false).
    bool oriented = true;
    // Kept for the follower, which sets and reads it.
    bool cross = false;

    // From the actor's world placement and its first script fields (radius in field 0, the
    // oriented switch in field 2). Defined by the AI gadgets, which know actors.
    static eAIObstacle fromActor(const Actor& actor);

    bool isNear(const ePoint3& point, float margin) const;
    // Both strictly on the same side of the plane through the centre whose normal is forward.
    bool sameSide(const ePoint3& a, const ePoint3& b) const;
    // In the horizontal plane, the foot of the perpendicular from q onto the line through the
    // centre along axis; z is q's.
    ePoint3 projectOnAxis(const ePoint3& q, const ePoint3& axis) const;
    // The point one unit beyond radius + margin from the obstacle's axis, on the side where
    // reference lies.
    ePoint3 detourPoint(float margin, const ePoint3& q, const ePoint3& reference) const;
};

// True when the infinite line through a and b cuts the sphere in two points; t is then the
// parameter (0 at a, 1 at b) of the root of smaller magnitude and may lie outside [0, 1]. A
// zero-length segment answers whether its point lies strictly inside, with t = 0.
bool segmentSphereParam(float& t, const ePoint3& a, const ePoint3& b, const ePoint3& centre, float radius);
