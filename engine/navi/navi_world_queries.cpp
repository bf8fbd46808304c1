// The world-level navigation queries: location over all meshes, reachability by table lookup and
// the funnel walk of waypoint generation.
#include "engine/navi/navi_world.h"
#include "lang/math/plane.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>

namespace {

// A walk never needs more steps than this; a table that loops (a damaged file) ends it.
constexpr int MAX_WALK_STEPS = 4 * MAX_NAVI_TRIS;
// All passages open: locations for reachability and waypoints consider every triangle.
constexpr int ALL_PASSAGES = 7;

// Height is ignored here. The funnel below builds its lines so that a point inside them gives a
// value not below zero.
float valueAt(const eLine2& line, const ePoint3& p) {
    return line.a * p.x + line.b * p.y + line.c;
}

// The order of a and b sets the sign that valueAt answers; swapping the two points swaps the
// sides.
eLine2 lineThrough(const ePoint3& a, const ePoint3& b) {
    return line2DFromPoints(ePoint2(a.x, a.y), ePoint2(b.x, b.y));
}

ePoint3 vertexAt(const eNaviMesh& mesh, int index) {
    const ePoint4& v = mesh.vertex(index);
    return ePoint3(v.x, v.y, v.z);
}

// Writes on every call. Each caller keeps its own static flag, so that the line appears once per
// caller.
void logOutsideTree(const char* where, const ePoint3& p) {
    eLogf("E_ONCE: %s: point outside tree - using linear version (in @ (%g, %g, %g)).\n", where, double(p.x),
          double(p.y), double(p.z));
}

} // namespace

// Every mesh that takes part offers its nearest point, and the best by NaviDistance wins. The
// trees are asked first; only when no mesh answered are the triangles scanned one by one. out must
// not be the same object as p, because it is written while later meshes are still measured against
// p.
eNaviWorld::Location eNaviWorld::moveToBoundaryS(ePoint3& out, const ePoint3& p, int passages,
                                                 bool plain) const {
    Location found;
    NaviDistance best;
    auto search = [&](bool linear) {
        for (const eRef<eNaviMesh>& mesh : _meshes) {
            if (mesh->bitMask() == 0)
                continue;
            ePoint3 point;
            int tri = linear ? locateLinear(*mesh, point, p, passages, plain)
                             : locateInTree(*mesh, point, p, passages, plain);
            if (tri < 0)
                continue;
            NaviDistance d = NaviDistance::of(point, p, mesh->tri(tri).kind == NAVI_GIRAFFE_WATER);
            if (d.isBetterThan(best)) {
                best = d;
                found = {mesh.get(), tri};
                out = point;
            }
        }
    };
    search(false);
    if (!found.mesh && !_meshes.empty()) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            logOutsideTree("NW::moveToBoundaryS()", p);
        }
        search(true);
    }
    if (!found.mesh)
        out = p;
    return found;
}

// Answers the triangle, or a negative number when none was found. The mesh's bit mask is not
// looked at here, and out is not set back to p on failure as moveToBoundaryS does, so check the
// answer before using out.
int eNaviWorld::meshMoveToBoundary(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int bits,
                                   bool plain, bool allowLinear) const {
    const int passages = boundaryTable(bits);
    int tri = locateInTree(mesh, out, p, passages, plain);
    if (tri >= 0 || !allowLinear)
        return tri;
    static bool logged = false;
    if (!logged) {
        logged = true;
        logOutsideTree("NM::moveToBoundary()", p);
    }
    return locateLinear(mesh, out, p, passages, plain);
}

bool eNaviWorld::isOnMesh(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p) const {
    if (locateInTree(mesh, out, p, boundaryTable(0), false) < 0)
        return false;
    return std::hypot(out.x - p.x, out.y - p.y) <= 0.1f;
}

// Bit 0 joins the world's boundary bits: the starting value 6 becomes 7, which picks table 7 of
// eight unless a table is forced. The nearest place is returned even when on is false, so callers
// must read on and not judge by the mesh.
eNaviWorld::Location eNaviWorld::isOnNaviMesh(bool& on, const ePoint3& p, bool loose) const {
    ePoint3 point;
    Location location = moveToBoundaryS(point, p, boundaryTable(_moveToBoundaryBits | 1), false);
    on = false;
    if (!location.mesh)
        return location;
    float dz = std::fabs(point.z - p.z);
    if (location.mesh->tri(location.tri).kind == NAVI_GIRAFFE_WATER)
        dz = 0.0f;
    // Less than 16 units of height, or 90 when loose, and less than 400 sideways. On water dz is
    // 0, which leaves the sideways limit alone.
    on = dz < (loose ? 90.0f : 16.0f) && std::hypot(point.x - p.x, point.y - p.y) < 400.0f;
    return location;
}

int eNaviWorld::locationKind(const Location& location) {
    return location.mesh ? location.mesh->tri(location.tri).kind : 255;
}

// One table lookup answers, without a walk. Both places are located with all passages open, so
// closed passages count through the table alone. When a point has no place on the meshes, the
// answer is whether the caller set any of the low eight bits.
bool eNaviWorld::canReach(const ePoint3& p, const ePoint3& q, int bits) const {
    const int table = waypointTable(bits);
    ePoint3 a, b;
    Location from = moveToBoundaryS(a, p, ALL_PASSAGES, false);
    Location to = moveToBoundaryS(b, q, ALL_PASSAGES, false);
    if (!from.mesh || !to.mesh)
        return (bits & 0xFF) != 0;
    // A node is a triangle numbered across all meshes: triangle 1 of a mesh whose first node is 4
    // is node 5. Equal nodes are answered before the lookup, because a triangle's entry to itself
    // can hold NAVI_UNREACHABLE.
    const int goal = to.mesh->firstNode() + to.tri;
    if (from.mesh->firstNode() + from.tri == goal)
        return true;
    return from.mesh->tableEntry(table, from.tri, goal) != NAVI_UNREACHABLE;
}

// True means go to waypoint.point and ask again. False covers two cases which only the point tells
// apart: the goal can be reached straight (the point is the goal's place), or there is no way (the
// point is the start's place).
bool eNaviWorld::genWaypoint(NaviWaypoint& waypoint, const ePoint3& start, const ePoint3& goal,
                             int bits) const {
    const int table = waypointTable(bits);
    ePoint3 B, G;
    Location from = moveToBoundaryS(B, start, ALL_PASSAGES, false);
    Location to = moveToBoundaryS(G, goal, ALL_PASSAGES, false);
    waypoint.linkKind = 0;
    if (!from.mesh || !to.mesh) {
        waypoint.point = B;
        return false;
    }
    return walkFunnel(waypoint, from, B, to, G, table);
}

// Follows the table from triangle to triangle and narrows a funnel of two lines from B. The walk
// ends at the goal, at a corner to turn round, or at the first portal or jump link, since it stays
// on one mesh. linkKind must be 0 on entry: it is written only when a link is taken.
bool eNaviWorld::walkFunnel(NaviWaypoint& waypoint, const Location& from, const ePoint3& B,
                            const Location& to, const ePoint3& G, int table) const {
    const eNaviMesh& mesh = *from.mesh;
    const int goalNode = to.mesh->firstNode() + to.tri;
    int current = from.tri;
    int startTri = current;
    bool open = false;
    eLine2 left{}, right{};
    ePoint3 leftCorner, rightCorner;
    int previousFirst = -1;
    for (int step = 0; step < MAX_WALK_STEPS; ++step) {
        if (mesh.firstNode() + current == goalNode) {
            if (current == startTri || !open) {
                waypoint.point = G;
                return false;
            }
            // A goal outside one side is not in a straight line from B, so the corner that fixed
            // that side comes first.
            if (valueAt(left, G) < 0.0f) {
                waypoint.point = leftCorner;
                return true;
            }
            if (valueAt(right, G) < 0.0f) {
                waypoint.point = rightCorner;
                return true;
            }
            waypoint.point = G;
            return false;
        }
        // Exits count edges first, then portals, then jump links: with one portal, 0 to 2 are
        // edges, 3 is the portal and 4 the first jump link. A number past the last link is handled
        // like no way.
        const int exit = mesh.tableEntry(table, current, goalNode);
        const int portals = int(mesh.portals().size());
        if (exit == NAVI_UNREACHABLE || exit >= 3 + portals + int(mesh.jumpLinks().size())) {
            waypoint.point = B;
            return false;
        }
        if (exit >= 3 + portals) {
            const NaviJumpLink& link = mesh.jumpLinks()[std::size_t(exit - 3 - portals)];
            if ((_meshes[std::size_t(link.targetMesh)]->bitMask() & mesh.bitMask()) == 0) {
                waypoint.point = B;
                return false;
            }
            waypoint.point = link.sourcePoint;
            waypoint.linkKind = link.kind;
            waypoint.linkTarget = link.targetPoint;
            return true;
        }
        const NaviPortal* portal = exit >= 3 ? &mesh.portals()[std::size_t(exit - 3)] : nullptr;
        const int edge = portal ? portal->sourceEdge : exit;
        const NaviTri& t = mesh.tri(current);
        const int first = t.ia[edge], second = t.ia[(edge + 1) % 3];
        const ePoint3 r = vertexAt(mesh, first), v = vertexAt(mesh, second);
        const ePoint3* closedOn = nullptr;
        if (!open) {
            left = lineThrough(B, r);
            // Runs from v to B, against the direction of the left side, so that inside is not
            // below zero for both.
            right = lineThrough(v, B);
            leftCorner = r;
            rightCorner = v;
            open = true;
        } else if (first == previousFirst) {
            // The first corner is unchanged, so only the right side can move, and only inwards; a
            // wider edge leaves it alone. If the left corner then lies outside, the sides have
            // crossed and the path turns at that corner.
            if (valueAt(right, v) > -0.001f) {
                right = lineThrough(v, B);
                rightCorner = v;
                if (valueAt(right, leftCorner) < 0.0f)
                    closedOn = &leftCorner;
            }
        } else if (valueAt(left, r) > -0.001f) {
            // The mirrored case: the exit has a new first corner, so the left side moves and the
            // right corner may become the turn.
            left = lineThrough(B, r);
            leftCorner = r;
            if (valueAt(left, rightCorner) < 0.0f)
                closedOn = &rightCorner;
        }
        previousFirst = first;
        if (closedOn) {
            // A corner less than one unit from B would send the character to where it already
            // stands.
            if ((*closedOn - B).length() >= 1.0f) {
                waypoint.point = *closedOn;
                return true;
            }
            // A corner at the start point: a new funnel from here.
            startTri = current;
            open = false;
            previousFirst = -1;
            // current is not advanced, so the next step reads the same exit again and opens the
            // new funnel on its edge.
            continue;
        }
        if (portal) {
            const ePoint3 m = (r + v) * 0.5f;
            // When the middle of the portal edge is more than 0.1 outside the funnel, the corner
            // is answered first and the portal is left to a later query.
            if (valueAt(left, m) < -0.1f) {
                waypoint.point = leftCorner;
            } else if (valueAt(right, m) < -0.1f) {
                waypoint.point = rightCorner;
            } else {
                waypoint.point = m;
                const eNaviMesh& target = *_meshes[std::size_t(portal->targetMesh)];
                // Without a common mask bit linkKind stays 0: the answer is still the middle of
                // the edge, but with no crossing.
                if ((target.bitMask() & mesh.bitMask()) != 0) {
                    const NaviTri& tt = target.tri(portal->targetTri);
                    waypoint.linkKind = 1;
                    waypoint.linkTarget = (vertexAt(target, tt.ia[portal->targetEdge]) +
                                           vertexAt(target, tt.ia[(portal->targetEdge + 1) % 3])) *
                                          0.5f;
                }
            }
            return true;
        }
        current = t.at[edge];
    }
    waypoint.point = B;
    return false;
}

// Plays a route: ask for a waypoint, go there or to the far end of its link, ask again. Arriving
// and having no way both end it silently. Ten waypoints in a row print the message, so a long but
// sound route does that too.
void eNaviWorld::testPtToPtPathFindingOpt(const ePoint3& start, const ePoint3& goal, int bits) const {
    ePoint3 from = start;
    for (int round = 0; round < 10; ++round) {
        NaviWaypoint waypoint;
        bool found = genWaypoint(waypoint, from, goal, bits);
        if (!found && waypoint.linkKind == 0)
            return;
        from = waypoint.linkKind != 0 ? waypoint.linkTarget : waypoint.point;
    }
    std::printf("testPtToPtPathFindingOpt(): deadlock...\n");
}
