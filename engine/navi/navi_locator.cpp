/*
 * Moves a point across the triangles of one navigation mesh. place asks theNaviWorld for a
 * starting mesh and triangle; from then on setPos steps from neighbour to neighbour until the goal
 * lies inside the current triangle, and hands over to stopAtBoundary where the way is closed. pos
 * and triangle have to agree, because each pass tests one against the other. These tests use X and
 * Y only; height comes from the triangle's plane.
 */
#include "engine/navi/navi_locator.h"

#include "engine/navi/navi_world.h"
#include "lang/math/print.h"
#include "platform/console_color.h"

#include <cmath>
#include <iostream>

namespace {

ePoint3 corner(const eNaviMesh& mesh, int tri, int k) {
    const ePoint4& v = mesh.vertex(mesh.tri(tri).ia[k]);
    return ePoint3(v.x, v.y, v.z);
}

// Twice the signed area of a, b, p in the XY plane: positive when p is left of a-b, negative when
// right, zero on the line.
float side(const ePoint3& a, const ePoint3& b, const ePoint3& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// n dropped vertically onto the triangle's plane; n itself when the plane is vertical.
ePoint3 dropOnto(const eNaviMesh& mesh, int tri, const ePoint3& n) {
    ePoint3 a = corner(mesh, tri, 0), b = corner(mesh, tri, 1), c = corner(mesh, tri, 2);
    ePoint3 u = b - a, v = c - a;
    ePoint3 normal(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    if (normal.z == 0.0f)
        return n;
    // Solves the plane equation for z. Corners (0,0,0), (1,0,1), (0,1,0) give the normal (-1,0,1),
    // so a point at x = 2 gets z = 2.
    float z = a.z - (normal.x * (n.x - a.x) + normal.y * (n.y - a.y)) / normal.z;
    return ePoint3(n.x, n.y, z);
}

ePoint3 centroid(const eNaviMesh& mesh, int tri) {
    return (corner(mesh, tri, 0) + corner(mesh, tri, 1) + corner(mesh, tri, 2)) * (1.0f / 3.0f);
}

} // namespace

void eNaviLocator::place(const ePoint3& p) {
    ePoint3 out = p;
    // A failed search leaves the earlier pos, mesh and triangle as they were.
    eNaviWorld::Location at = theNaviWorld.moveToBoundaryS(out, p, passBits, false);
    if (!at.mesh)
        return;
    pos = out;
    mesh = at.mesh;
    triangle = at.tri;
}

bool eNaviLocator::isInsideTriangle(const eNaviMesh& m, const ePoint3& p, int tri) {
    ePoint3 a = corner(m, tri, 0), b = corner(m, tri, 1), c = corner(m, tri, 2);
    // For corners (0,0), (4,0), (0,4) and p (1,1) the sides are 4, 8 and 4: inside. With p (5,1),
    // s0 is 4 but s1 is -8, so p is outside.
    float s0 = side(a, b, p), s1 = side(b, c, p), s2 = side(c, a, p);
    // Either winding: every edge sees the point on the side of the third corner, or on the edge.
    return (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

void eNaviLocator::stopAtBoundary(const ePoint3& n) {
    ePoint3 out = n;
    int tri = theNaviWorld.meshMoveToBoundary(*mesh, out, n, passBits | 6, false, true);
    pos = out;
    triangle = tri < 0 ? 0 : tri;
}

ePoint3 eNaviLocator::setPos(const ePoint3& n, const char* who) {
    lastPasses = 0;
    if (!mesh) {
        pos = n;
        return n;
    }
    static bool reportedOutside = false;
    static bool reportedBoundary = false;
    // The default passBits of 1 becomes 7 here; stopAtBoundary uses the same mask, so walk and
    // stop agree on which triangles are open.
    const int passages = passBits | 6;
    for (;;) {
        if (isInsideTriangle(*mesh, n, triangle)) {
            pos = dropOnto(*mesh, triangle, n);
            break;
        }
        if (!isInsideTriangle(*mesh, pos, triangle)) {
            if (!reportedOutside) {
                reportedOutside = true;
                setConsoleColorRed();
                std::cout << "eNaviLocator::setPos() - !insideTri(_oldPos, _naviInfo._triId): _oldPos=";
                printPoint3(std::cout, pos) << ", newPos=";
                printPoint3(std::cout, n) << ", actor=" << (who ? who : "") << "\n";
                std::cout << "eNaviLocator::Triangle:  v0: ";
                printPoint3(std::cout, corner(*mesh, triangle, 0)) << ", v1: ";
                printPoint3(std::cout, corner(*mesh, triangle, 1)) << " v2: ";
                printPoint3(std::cout, corner(*mesh, triangle, 2)) << "\n";
                setConsoleColorDefault();
            }
            return n;
        }
        int crossed = -1;
        for (int k = 0; k < 3 && crossed < 0; ++k) {
            ePoint3 a = corner(*mesh, triangle, k), b = corner(*mesh, triangle, (k + 1) % 3);
            // The product is negative only when pos and n lie strictly on different sides of the
            // edge's line; a point on the line gives zero and counts as no crossing.
            if (side(a, b, pos) * side(a, b, n) < 0.0f)
                crossed = k;
        }
        int next = crossed >= 0 ? mesh->tri(triangle).at[crossed] : triangle;
        // No edge between the two points (n beyond a corner) stops as a crossed boundary does,
        // rather than spending the passes standing still.
        if (crossed < 0 || next == triangle || next < 0 || !mesh->isTriPassable(next, passages)) {
            if (!reportedBoundary) {
                reportedBoundary = true;
                std::cout << "ONCE: eNaviLocator::setPos() - moveToBoundary: _oldPos=";
                printPoint3(std::cout, pos) << ", newPos=";
                printPoint3(std::cout, n) << ", actor=" << (who ? who : "") << "\n";
            }
            stopAtBoundary(n);
            break;
        }
        // The limit is checked before the pass, so that a walk never takes more than it allows.
        if (lastPasses >= MAX_PASSES) {
            std::cout << "eNaviLocator::setPos() - loopCount exceded 1000 iterations, oldPos=";
            printPoint3(std::cout, pos) << ", actor=" << (who ? who : "") << "\n";
            break;
        }
        ++lastPasses;
        triangle = next;
        // The centroid lies inside the new triangle, as the next pass requires of pos.
        pos = centroid(*mesh, next);
    }
    return pos;
}
