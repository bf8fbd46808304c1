#include "engine/navi/navi_steer.h"

#include "engine/navi/navi_queries.h"

#include <cmath>

namespace {

constexpr float NEAR_ZERO = 0.000001f;

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

// The horizontal unit vector of v; zero for a zero or non-finite v.
ePoint3 flatUnit(const ePoint3& v) {
    ePoint3 f = flat(v);
    const float length = f.length();
    if (!(length > NEAR_ZERO) || !std::isfinite(length))
        return ePoint3(0, 0, 0);
    return f * (1.0f / length);
}

float flatDistance(const ePoint3& a, const ePoint3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool isFinite(const ePoint3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

ePoint3 corner(const eNaviMesh& mesh, int tri, int k) {
    const ePoint4& v = mesh.vertex(mesh.tri(tri).ia[k % 3]);
    return ePoint3(v.x, v.y, v.z);
}

// Where p lands on the mesh (p itself when the mesh has no answer).
ePoint3 landOn(const eNaviWorld& world, const eNaviMesh& mesh, const ePoint3& p) {
    ePoint3 out = p;
    if (locateInTree(mesh, out, p, world.boundaryTable(0), false) < 0)
        out = p;
    return out;
}

} // namespace

bool routeDir(const eNaviWorld& world, ePoint3& dir, const eNaviMesh* mesh, int tri,
              const eNaviMesh* goalMesh, int goalTri, int edge, int& exit, const ePoint3& from,
              const ePoint3& goal) {
    exit = NAVI_NO_EXIT;
    dir = flatUnit(goal - from);
    if (!mesh || !goalMesh || tri < 0 || tri >= mesh->numTris() || goalTri < 0 ||
        goalTri >= goalMesh->numTris() || !isFinite(from) || !isFinite(goal))
        return false;
    const int goalNode = goalMesh->firstNode() + goalTri;
    const int table = world.waypointTable(0);
    if (goalNode >= mesh->tableRowSize() || table >= mesh->tableCount())
        return false;
    if (mesh->firstNode() + tri != goalNode) {
        const int entry = mesh->tableEntry(table, tri, goalNode);
        if (entry != NAVI_UNREACHABLE)
            exit = entry;
    }
    NaviWaypoint waypoint;
    world.waypointFrom(waypoint, {const_cast<eNaviMesh*>(mesh), tri}, from,
                       {const_cast<eNaviMesh*>(goalMesh), goalTri}, goal, 0);
    bool routed = false;
    if (flatDistance(waypoint.point, from) > 0.1f) {
        dir = flatUnit(waypoint.point - from);
        routed = true;
    }
    if (edge >= 0 && edge < 3) {
        const ePoint3 along = flatUnit(corner(*mesh, tri, edge + 1) - corner(*mesh, tri, edge));
        if (along.length() > 0.0f)
            dir = along.dot(dir) < 0.0f ? -along : along;
    }
    return routed;
}

ePoint3 steerForce(const eNaviWorld& world, std::uint8_t& moving, const ePoint3& position,
                   const ePoint3& goal, ePoint3& attraction, const ePoint3& separation,
                   const ePoint3& direction, float lookAhead, NaviSteerPlace at, NaviSteerPlace goalAt,
                   int& flockIndex, float targetForce) {
    ePoint3 force(0, 0, 0);
    if (!at.mesh || at.tri < 0 || at.tri >= at.mesh->numTris() || !isFinite(position))
        return force;
    if (!std::isfinite(lookAhead) || lookAhead < 1.0f)
        lookAhead = 1.0f;
    const float pull = std::isfinite(targetForce) ? targetForce : 0.0f;
    ePoint3 heading = flatUnit(attraction) * pull;
    if (pull > 0.0f && isFinite(goal)) {
        ePoint3 route;
        int exit = NAVI_NO_EXIT;
        const bool routed =
            routeDir(world, route, at.mesh, at.tri, goalAt.mesh, goalAt.tri, -1, exit, position, goal);
        // The straight pull is right only while the goal itself is the next point of the way.
        const bool cornered =
            routed && flatDistance(position + route * flatDistance(goal, position), goal) > 1.0f;
        if (cornered) {
            attraction = ePoint3(0, 0, 0);
            force = route * pull;
            heading = force;
            flockIndex = exit;
        } else {
            flockIndex = -1;
        }
    } else {
        flockIndex = -1;
    }
    if (isFinite(separation))
        heading += flat(separation);
    heading = flatUnit(heading);
    if (heading.length() == 0.0f)
        heading = flatUnit(direction);
    if (heading.length() == 0.0f)
        return force;
    // Keep the look-ahead point on the mesh: the part of the heading that leaves it is taken away,
    // so the walker slides along the boundary rather than pressing into it or turning back.
    const ePoint3 probe = position + heading * lookAhead;
    const ePoint3 landed = landOn(world, *at.mesh, probe);
    if (flatDistance(landed, probe) > 0.5f) {
        const ePoint3 outward = flatUnit(probe - landed);
        const float out = heading.dot(outward);
        if (out > 0.0f)
            force -= outward * out;
    }
    // A unit step along what is left of the heading that the mesh gives back (nearly) unmoved: the
    // actor cannot advance.
    if (flatDistance(landOn(world, *at.mesh, position + heading + force), position) < 0.1f)
        moving = 0;
    return flat(force);
}
