/*
 * Finds walkable points on a navigation mesh and works out headings along its edges. Point
 * location runs testCandidateTri over triangles, from the box tree or one by one, and their points
 * compete in one NaviCandidate by NaviDistance. The steering half starts from a known triangle:
 * slideAlongBoundary probes ahead for boundary edges and lets isCornered and steerDirection
 * rewrite the caller's vectors in place. Throughout, edge k joins corners k and k + 1, and at[k]
 * equal to the triangle's own index marks a boundary edge.
 */
#include "engine/navi/navi_queries.h"

#include "engine/navi/navi_abb_tree.h"
#include "engine/navi/navi_world.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace {

ePoint3 at3(const ePoint4& p) {
    return ePoint3(p.x, p.y, p.z);
}

ePoint2 xy(const ePoint3& p) {
    return ePoint2(p.x, p.y);
}

float valueAt(const eLine2& line, const ePoint3& p) {
    return line.a * p.x + line.b * p.y + line.c;
}

eLine2 lineOf(const float* stored) {
    return eLine2(stored[0], stored[1], stored[2]);
}

// Left of (or on) the directed edge a-b, seen from above.
bool onOrLeftOf(const ePoint3& a, const ePoint3& b, const ePoint3& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0.0f;
}

// x, y kept; z on the triangle's plane (the given z when the plane is vertical).
ePoint3 dropOnto(const ePlane& plane, float x, float y, float z) {
    if (std::fabs(plane.normal.z) < 1e-6f)
        return ePoint3(x, y, z);
    return ePoint3(x, y, -(plane.normal.x * x + plane.normal.y * y + plane.d) / plane.normal.z);
}

ePoint3 corner(const eNaviMesh& mesh, int tri, int k) {
    return at3(mesh.vertex(mesh.tri(tri).ia[k % 3]));
}

void offer(const eNaviMesh& mesh, NaviCandidate& best, const ePoint3& candidate, const ePoint3& p, int tri) {
    NaviDistance distance = NaviDistance::of(candidate, p, mesh.tri(tri).kind == NAVI_GIRAFFE_WATER);
    // The comparison is strict, so of two equally good candidates the one offered first stays.
    if (distance.isBetterThan(best.distance)) {
        best.distance = distance;
        best.point = candidate;
        best.tri = tri;
    }
}

ePoint3 towards(const ePoint3& from, const ePoint3& to, float amount) {
    ePoint3 d = to - from;
    d.normalize();
    return from + d * amount;
}

// The point a boundary record proposes for p, false when it has none.
bool boundaryProposal(const eNaviMesh& mesh, int tri, const NaviBoundary& b, const ePoint3& p, bool plain,
                      ePoint3& out) {
    const ePoint3 s = at3(mesh.vertex(b.startVertex));
    const ePoint3 e = at3(mesh.vertex(b.endVertex));
    if (plain) {
        ePoint3 d = e - s;
        float len2 = d.dot(d);
        // Clamping t keeps the point between the end vertices; an edge of zero length gives its
        // start vertex.
        float t = len2 > 0.0f ? std::clamp((p - s).dot(d) / len2, 0.0f, 1.0f) : 0.0f;
        out = s + d * t;
    } else {
        eLine2 edge = line2DFromPoints(xy(e), xy(s));
        float d = valueAt(edge, p);
        const eLine2 startLine = lineOf(b.startLine), endLine = lineOf(b.endLine);
        if (d < -1.0f || valueAt(startLine, p) < 0.0f || valueAt(endLine, p) < 0.0f)
            return false;
        // Taking d from c moves the line, parallel to itself, through p. l1 and l2 are the
        // distances from p to where it meets the start and end lines, and their ratio is carried
        // over to the edge: l1 = 1 and l2 = 3 put the point a quarter of the way from s to e.
        edge.c -= d;
        ePoint2 i1, i2;
        if (!edge.intersect(startLine, i1) || !edge.intersect(endLine, i2))
            return false;
        const ePlane plane = triPlane(mesh, tri);
        const ePoint3 pp = dropOnto(plane, p.x, p.y, p.z);
        const float l1 = (dropOnto(plane, i1.x, i1.y, p.z) - pp).length();
        const float l2 = (dropOnto(plane, i2.x, i2.y, p.z) - pp).length();
        // The negated form refuses a NaN sum as well as zero, ahead of the division.
        if (!(l1 + l2 > 0.0f))
            return false;
        out = s + (e - s) * (l1 / (l1 + l2));
    }
    out = towards(out, triCentroid(mesh, tri), 0.5f);
    return true;
}

} // namespace

NaviDistance NaviDistance::of(const ePoint3& candidate, const ePoint3& p, bool water) {
    NaviDistance d;
    d.isWater = water;
    const float dx = candidate.x - p.x, dy = candidate.y - p.y;
    float dz = candidate.z - p.z;
    d.horizontal2 = dx * dx + dy * dy;
    d.absDz = std::fabs(dz);
    // Scaled before squaring: 3 across and 100 up costs 9 + 10000 = 10009 on dry ground but 9 + 1
    // = 10 on water. absDz keeps the raw height.
    if (water)
        dz *= 0.01f;
    d.combined = d.horizontal2 + dz * dz;
    return d;
}

bool NaviDistance::isBetterThan(const NaviDistance& best) const {
    // With water 100 below p and dry ground 2 above it, combined would be 1 against 4 and choose
    // the water; the raw heights, 100 against 2, choose the ground.
    if (isWater != best.isWater && std::fabs(horizontal2 - best.horizontal2) < 1e-6f)
        return absDz < best.absDz;
    return combined < best.combined;
}

ePoint3 triCentroid(const eNaviMesh& mesh, int tri) {
    const ePoint3 a = corner(mesh, tri, 0), b = corner(mesh, tri, 1), c = corner(mesh, tri, 2);
    return ePoint3((a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f,
                   (a.z + b.z + c.z) * 0.33333334f);
}

ePlane triPlane(const eNaviMesh& mesh, int tri) {
    ePlane plane;
    planeFromPoints(plane, corner(mesh, tri, 0), corner(mesh, tri, 1), corner(mesh, tri, 2));
    return plane;
}

void testCandidateTri(const eNaviMesh& mesh, NaviCandidate& best, const ePoint3& p, int tri, int passages,
                      bool plain) {
    if (!mesh.isTriPassable(tri, passages))
        return;
    const NaviTri& t = mesh.tri(tri);
    const ePoint3 v[3] = {corner(mesh, tri, 0), corner(mesh, tri, 1), corner(mesh, tri, 2)};
    // This test needs counterclockwise corners, unlike eNaviLocator::isInsideTriangle, which takes
    // either winding.
    if (onOrLeftOf(v[0], v[1], p) && onOrLeftOf(v[1], v[2], p) && onOrLeftOf(v[2], v[0], p)) {
        offer(mesh, best, dropOnto(triPlane(mesh, tri), p.x, p.y, p.z), p, tri);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (t.at[k] != tri) {
            // An open neighbour makes its own offers when it is tested. A closed one turns the
            // shared edge into a stop, represented by the edge's midpoint moved 0.1 towards the
            // opposite corner.
            if (mesh.isTriPassable(t.at[k], passages))
                continue;
            const ePoint3 mid = (v[k] + v[(k + 1) % 3]) * 0.5f;
            offer(mesh, best, towards(mid, v[(k + 2) % 3], 0.1f), p, tri);
        } else if (t.ib[k] < mesh.boundaries().size()) {
            ePoint3 proposal;
            if (boundaryProposal(mesh, tri, mesh.boundaries()[t.ib[k]], p, plain, proposal))
                offer(mesh, best, proposal, p, tri);
        }
    }
}

int locateInTree(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int passages, bool plain) {
    NaviCandidate best;
    // p is read during the walk and out is written only after it, so a caller may pass the same
    // point for both. Without a candidate out keeps its value.
    walkNaviAbbTree(mesh.tree(), p, [&](int tri) { testCandidateTri(mesh, best, p, tri, passages, plain); });
    if (best.tri >= 0)
        out = best.point;
    return best.tri;
}

int locateLinear(const eNaviMesh& mesh, ePoint3& out, const ePoint3& p, int passages, bool plain) {
    NaviCandidate best;
    for (int tri = 0; tri < mesh.numTris(); ++tri)
        testCandidateTri(mesh, best, p, tri, passages, plain);
    if (best.tri >= 0)
        out = best.point;
    return best.tri;
}

ePoint3 boundaryPush(const eNaviMesh& mesh, int tri, float x, float y) {
    ePoint3 push(0, 0, 0);
    const NaviTri& t = mesh.tri(tri);
    for (int k = 0; k < 3; ++k) {
        if (t.at[k] != tri)
            continue;
        const ePoint3 s = corner(mesh, tri, k), e = corner(mesh, tri, k + 1);
        const eLine2 line = line2DFromPoints(xy(e), xy(s));
        const float d = line.a * x + line.b * y + line.c;
        // The weight is 1 for d from -1 to 1 and changes without a jump beyond: d = 4 gives 0.25,
        // d = -4 gives 1.75, and far on the negative side it nears 2.
        float scale = 1.0f;
        if (d > 1.0f)
            scale = 1.0f / d;
        else if (d < -1.0f)
            scale = 2.0f - 1.0f / std::fabs(d);
        push += ePoint3(line.a * scale, line.b * scale, 0.0f);
    }
    return push;
}

bool segmentsIntersect2D(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d,
                         ePoint3& at) {
    const eLine2 first = line2DFromPoints(xy(a), xy(b));
    const eLine2 second = line2DFromPoints(xy(c), xy(d));
    ePoint2 x;
    if (!first.intersect(second, x))
        return false;
    auto inside = [&x](const ePoint3& p, const ePoint3& q) {
        // A segment parallel to an axis has a box without width, so an exact comparison could lose
        // a true hit to rounding.
        const float eps = 0.001f;
        return x.x >= std::min(p.x, q.x) - eps && x.x <= std::max(p.x, q.x) + eps &&
               x.y >= std::min(p.y, q.y) - eps && x.y <= std::max(p.y, q.y) + eps;
    };
    if (!inside(a, b) || !inside(c, d))
        return false;
    at = ePoint3(x.x, x.y, a.z);
    return true;
}

namespace {

// The first boundary edge of tri that the segment from-to crosses, or -1.
int crossedBoundaryEdge(const eNaviMesh& mesh, int tri, const ePoint3& from, const ePoint3& to, ePoint3& at) {
    // The edge is passed first, so at takes its z from corner k; at stays as it was when nothing
    // is crossed.
    for (int k = 0; k < 3; ++k)
        if (mesh.tri(tri).at[k] == tri &&
            segmentsIntersect2D(corner(mesh, tri, k), corner(mesh, tri, k + 1), from, to, at))
            return k;
    return -1;
}

} // namespace

bool steerDirection(const eNaviMesh& mesh, ePoint3& dir, int tri, const eNaviMesh& targetMesh, int targetTri,
                    int edge, int& boundaryIndex, const ePoint3& from, const ePoint3& to) {
    const int n = targetMesh.firstNode() + targetTri;
    // Every way out of steerDirection returns true, so callers can recognise this straight heading
    // only by the boundary index of -1.
    auto fallback = [&] {
        dir = (to - from).normalized();
        boundaryIndex = -1;
        return true;
    };
    auto node = [&](int t) { return mesh.firstNode() + t; };
    if (n < 0 || n >= mesh.tableRowSize() || node(tri) == n)
        return fallback();
    // Entries 0 to 2 name the edge to leave by. Higher ones are no edges, so the corner search
    // below cannot use them.
    const int b = mesh.tableEntry(0, tri, n);
    if (b >= 3)
        return fallback();
    const int c = mesh.tri(tri).at[b];
    if (node(c) == n)
        return fallback();
    const int d = mesh.tableEntry(0, c, n);
    if (d >= 3)
        return fallback();
    const NaviTri& st = mesh.tri(tri);
    const NaviTri& ct = mesh.tri(c);
    const int sFirst = st.ia[b], sSecond = st.ia[(b + 1) % 3];
    const int cFirst = ct.ia[d], cSecond = ct.ia[(d + 1) % 3];
    // The edge into c and the edge out of it share one vertex, the corner the way turns about. If
    // the first runs from vertex 5 to 8 and the second from 8 to 9, it is 8.
    const int cornerIndex = (sSecond == cFirst || sSecond == cSecond) ? sSecond : sFirst;
    if (edge < 0) {
        const int h = ct.at[d];
        if (node(h) == n || mesh.tableEntry(0, h, n) >= 3)
            return fallback();
        const NaviTri& ht = mesh.tri(h);
        const int e = mesh.tableEntry(0, h, n);
        const int hFirst = ht.ia[e], hSecond = ht.ia[(e + 1) % 3];
        // The same choice one triangle further on, between the exit edges of c and h.
        const int v = (cSecond == hFirst || cSecond == hSecond) ? cSecond : cFirst;
        dir = (at3(mesh.vertex(v)) - from).normalized();
        return true;
    }
    ePoint3 g = corner(mesh, tri, edge + 1) - corner(mesh, tri, edge);
    g.normalize();
    // Of the two directions along the edge, the dot product picks the one leading towards the
    // shared corner.
    dir = (at3(mesh.vertex(cornerIndex)) - from).dot(g) > 0.0f ? g : -g;
    return true;
}

bool isCornered(const eNaviMesh& mesh, int tri, const ePoint3& from, ePoint3& dir, float length) {
    dir.normalize();
    ePoint3 at;
    if (crossedBoundaryEdge(mesh, tri, from, from + dir * length, at) < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int neighbour = mesh.tri(tri).at[k];
        if (neighbour != tri && crossedBoundaryEdge(mesh, neighbour, from, from - dir * length, at) >= 0)
            return true;
    }
    // The result is false here too, so false does not mean that the way ahead was clear; the
    // caller has to go on with the changed dir.
    dir = -dir;
    return false;
}

ePoint3 slideAlongBoundary(const eNaviMesh& mesh, bool steerAlongEdge, const ePoint3& position,
                           const ePoint3& target, const NaviSlide& state, float probeLength, int tri,
                           const eNaviMesh& targetMesh, int targetTri, float sign) {
    const ePoint3 none(0, 0, 0);
    ePoint3& movement = *state.movement;
    // The length test keeps a zero vector from being normalized. movement is passed by reference
    // and comes back as a unit vector, reversed when only the way ahead is blocked.
    if (movement.length() > 1e-6f && isCornered(mesh, tri, position, movement, probeLength + 300.0f)) {
        movement = none;
        *state.side = none;
        *state.heading = none;
        return none;
    }
    ePoint3 at;
    const int k = crossedBoundaryEdge(mesh, tri, position, position + *state.heading * probeLength, at);
    if (k >= 0) {
        *state.boundaryIndex = mesh.tri(tri).ib[k];
        *state.side = none;
        // With a negative sign the target plays no part: the heading follows the crossed edge in
        // whichever direction is closer to the present heading.
        if (sign < 0.0f) {
            ePoint3 along = (corner(mesh, tri, k + 1) - corner(mesh, tri, k)).normalized();
            *state.heading = along.dot(*state.heading) < 0.0f ? -along : along;
        } else {
            steerDirection(mesh, *state.heading, tri, targetMesh, targetTri, steerAlongEdge ? k : -1,
                           *state.boundaryIndex, position, target);
        }
        return none;
    }
    // The probe hit nothing, but an earlier call left a boundary index. The steerDirection call
    // below can set it to -1, which ends the slide.
    if (*state.boundaryIndex >= 0) {
        *state.side = none;
        if (crossedBoundaryEdge(mesh, tri, position, target, at) >= 0)
            return at;
        if (sign >= 0.0f)
            steerDirection(mesh, *state.heading, tri, targetMesh, targetTri, -1, *state.boundaryIndex,
                           position, target);
    }
    // Nothing crossed and no boundary met before: no steering force.
    return none;
}
