// The geometric steps of generation: combining and welding the source, walls, the slope fix,
// boundary shrinking, and the graph search behind the routing tables.
#include "engine/navi/navi_gen.h"

#include "engine/scene/geometry/volume_data.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <queue>
#include <utility>

namespace {

constexpr eErrorSite FIX_SLOPE_SITE = eErrorSite::here("NaviMeshFixSlope");
// A fan bending over more than this (190 degrees) in the plan needs its creases split.
constexpr float MIN_FAN_ANGLE = 3.3161256f;
constexpr float CREASE_DOT = 0.99f;
constexpr float DUMMY_WIDTH = 0.01f;
constexpr float ONE_DEGREE = 0.0174533f;
// As the z of a unit normal, 0.5 is a slope of 60 degrees; the next constant is one of 40 degrees.
constexpr float WALL_NORMAL_Z = 0.5f;
constexpr float STEEP_NORMAL_Z = 0.76604444f;

ePoint3 at3(const ePoint4& p) {
    return ePoint3(p.x, p.y, p.z);
}

ePoint3 flat(const ePoint3& p) {
    return ePoint3(p.x, p.y, 0.0f);
}

// The unsigned angle between two directions in the plan.
float angle2D(const ePoint3& a, const ePoint3& b) {
    const float cross = a.x * b.y - a.y * b.x;
    const float dot = a.x * b.x + a.y * b.y;
    return std::atan2(std::fabs(cross), dot);
}

// One triangle of the fan around a vertex, in the order the walk reaches it. The plane is stored
// before a split moves any corner, so crease tests see the original slopes.
struct FanRecord {
    int tri;
    // The fan's next vertex: across the edge this triangle shares with the next one.
    int next;
    int edge;
    ePlane plane;
    float angle;
};

int findEdge(const NaviTri& t, int from, int to) {
    for (int k = 0; k < 3; ++k)
        if (t.ia[k] == from && t.ia[(k + 1) % 3] == to)
            return k;
    return -1;
}

// Moves the fan from record r on to a new vertex beside v, closing the gap with a dummy triangle
// between prev and the fan's triangle r; answers the new vertex.
int splitFan(NaviCombined& c, const std::vector<FanRecord>& fan, std::size_t r, int v, int shared, int prev,
             ePoint3 dir) {
    const ePoint3 e = c.position(shared) - c.position(v);
    // The new vertex goes to the side of the rest of the fan, so the dummy winds like the others.
    if (e.x * dir.y - e.y * dir.x <= 0.0f)
        dir = -dir;
    const ePoint3 moved = c.position(v) + dir * DUMMY_WIDTH;
    const int nv = int(c.vertices.size());
    c.vertices.push_back(ePoint4(moved.x, moved.y, moved.z, 1.0f));
    for (std::size_t q = r; q < fan.size(); ++q)
        for (std::int16_t& corner : c.tris[std::size_t(fan[q].tri)].ia)
            if (corner == v)
                corner = std::int16_t(nv);
    const int next = fan[r].tri;
    const int dummy = int(c.tris.size());
    NaviTri d{};
    d.ia[0] = std::int16_t(shared);
    d.ia[1] = std::int16_t(nv);
    d.ia[2] = std::int16_t(v);
    d.at[0] = std::int16_t(next);
    // A neighbour entry equal to the triangle's own index marks an open edge, so the short side
    // from nv to v becomes part of the boundary.
    d.at[1] = std::int16_t(dummy);
    d.at[2] = std::int16_t(prev);
    d.kind = c.tris[std::size_t(next)].kind;
    d.region = 255;
    // Both neighbours are relinked before c.tris grows, because push_back may move the triangles
    // and would leave these references dangling.
    NaviTri& nextTri = c.tris[std::size_t(next)];
    const int toNext = findEdge(nextTri, nv, shared);
    if (toNext >= 0)
        nextTri.at[toNext] = std::int16_t(dummy);
    NaviTri& prevTri = c.tris[std::size_t(prev)];
    const int toPrev = findEdge(prevTri, shared, v);
    if (toPrev >= 0)
        prevTri.at[toPrev] = std::int16_t(dummy);
    c.tris.push_back(d);
    c.sources.push_back(c.sources[std::size_t(next)]);
    return nv;
}

// The slope fix of boundary vertex v = corner j of triangle i, whose fan continues in b.
int fixSlopeVertex(NaviCombined& c, int i, int j, int b) {
    const int v = c.tris[std::size_t(i)].ia[j];
    const int ownNext = c.tris[std::size_t(i)].ia[(j + 1) % 3];
    int last = c.tris[std::size_t(i)].ia[(j + 2) % 3];
    const ePoint3 pv = c.position(v);
    std::vector<FanRecord> fan;
    float total = angle2D(c.position(ownNext) - pv, c.position(last) - pv);
    // The walk turns counter-clockwise around v. Each triangle must hold the edge v to last; its
    // third corner becomes the new last, and the edge from there back to v leads on. An open edge,
    // a wall or a return to i ends it. Triangle i gets no record, though its angle counts in
    // total.
    for (int current = b; current != i;) {
        const NaviTri& t = c.tris[std::size_t(current)];
        const int k = findEdge(t, v, last);
        if (k < 0)
            break;
        const int other = (k + 2) % 3;
        const int next = t.ia[other];
        if (int(fan.size()) == MAX_BV_TRIS)
            eErrorfAt(FIX_SLOPE_SITE,
                      "Too many tris connected to boundary manifold vertex (MAX_BV_TRIS = %i).", MAX_BV_TRIS);
        const float angle = angle2D(c.position(last) - pv, c.position(next) - pv);
        fan.push_back({current, next, k, c.plane(current), angle});
        total += angle;
        const int across = t.at[other];
        if (across == current || c.isWall(across))
            break;
        current = across;
        last = next;
    }
    if (fan.empty() || total <= MIN_FAN_ANGLE)
        return 0;
    auto crease = [&](std::size_t r) {
        return fan[r - 1].plane.normal.dot(fan[r].plane.normal) < CREASE_DOT;
    };
    bool anyCrease = false;
    for (std::size_t r = 1; r < fan.size(); ++r)
        anyCrease = anyCrease || crease(r);
    if (!anyCrease || (fan.front().plane.normal.z >= CREASE_DOT && fan.back().plane.normal.z >= CREASE_DOT))
        return 0;

    const ePoint3 d1 = flat(pv - c.position(ownNext)).normalized();
    const ePoint3 d2 = flat(c.position(fan.back().next) - pv).normalized();
    // d1 runs along one boundary edge towards v and d2 along the other away from it. A dot product
    // below -0.1 means the boundary turns back by more than about 96 degrees.
    const bool sharp = d1.x * d2.x + d1.y * d2.y < -0.1f;
    ePoint3 q(0, 0, 0);
    if (sharp) {
        const ePoint3 d = d1 - d2;
        // q is d turned by 90 degrees counter-clockwise. For d1 = (1, 0) and d2 = (-1, 0), d is
        // (2, 0), pointing into the fan, and q is (0, 1), so e.dot(q) turns non-negative once the
        // walk passes the middle of the fan.
        q = ePoint3(-d.y, d.x, 0.0f).normalized();
    }
    bool qUsed = false;
    int added = 0;
    int current = v;
    for (std::size_t r = 1; r < fan.size(); ++r) {
        const int shared = fan[r - 1].next;
        // The triangle on the near side of the split: the previous fan triangle or the last dummy.
        int prev = fan[r - 1].tri;
        const ePoint3 e = (c.position(shared) - c.position(current)).normalized();
        if (sharp && !qUsed) {
            const float dq = e.dot(q);
            if (dq >= 0.0f) {
                ePoint3 dir = q;
                // When the shared edge runs almost along q, q is turned by one degree. With e
                // equal to q the new vertex would otherwise lie on the edge itself and the dummy
                // would have no area.
                if (dq > 0.9f) {
                    const float cs = std::cos(-ONE_DEGREE), sn = std::sin(-ONE_DEGREE);
                    dir = ePoint3(q.x * cs - q.y * sn, q.x * sn + q.y * cs, 0.0f);
                }
                current = splitFan(c, fan, r, current, shared, prev, dir);
                // A crease at the same r splits again, and its dummy must then link to the one
                // just added rather than to the fan triangle.
                prev = int(c.tris.size()) - 1;
                ++added;
                qUsed = true;
            }
        }
        if (crease(r)) {
            // This direction is perpendicular to the triangle's normal, so the vertex shifts
            // within the slope of triangle r instead of off it.
            const ePoint3 dir = e.cross(fan[r].plane.normal).normalized();
            current = splitFan(c, fan, r, current, shared, prev, dir);
            ++added;
        }
    }
    return added;
}

} // namespace

ePlane NaviCombined::plane(int t) const {
    const NaviTri& tri = tris[std::size_t(t)];
    ePlane result;
    planeFromPoints(result, position(tri.ia[0]), position(tri.ia[1]), position(tri.ia[2]));
    return result;
}

NaviCombined combineNaviSource(NaviGenSource& source) {
    std::vector<eVolumeTri> volume =
        buildVolumeData(source.positions, source.indices, "naviMesh - combinedMesh");
    NaviCombined combined;
    combined.vertices.reserve(source.positions.size());
    for (const ePoint3& p : source.positions)
        combined.vertices.push_back(ePoint4(p.x, p.y, p.z, 1.0f));
    combined.tris.resize(volume.size());
    for (std::size_t t = 0; t < volume.size(); ++t) {
        NaviTri& tri = combined.tris[t];
        tri = NaviTri{};
        for (int k = 0; k < 3; ++k) {
            tri.ia[k] = volume[t].vertex[k];
            tri.at[k] = volume[t].neighbour[k];
        }
        tri.kind = t < source.kinds.size() ? source.kinds[t] : 0;
    }
    combined.sources = source.sources;
    combined.sources.resize(combined.tris.size(), 0);
    return combined;
}

void markWalls(NaviCombined& combined) {
    for (int t = 0; t < int(combined.tris.size()); ++t) {
        // Only the top bit changes here; the low 15 bits are left as they are.
        std::uint16_t& flags = combined.tris[std::size_t(t)].ib[0];
        if (combined.plane(t).normal.z < WALL_NORMAL_Z)
            flags = std::uint16_t(flags | NaviCombined::WALL);
        else
            flags = std::uint16_t(flags & ~NaviCombined::WALL);
    }
}

int insertDummyTrisForSlopes(NaviCombined& combined) {
    const int start = int(combined.tris.size());
    int added = 0;
    for (int i = 0; i < start; ++i) {
        if (combined.isWall(i))
            continue;
        for (int j = 0; j < 3; ++j) {
            // The reference is taken anew for each corner, because fixSlopeVertex may grow tris
            // and move its storage.
            const NaviTri& t = combined.tris[std::size_t(i)];
            const int across = t.at[j];
            if (across != i && !combined.isWall(across))
                continue;
            // Edge j is closed here, so corner j starts a boundary edge. The edge before it must
            // lead to a walkable triangle, otherwise the fan is this triangle alone.
            const int b = t.at[(j + 2) % 3];
            if (b == i || combined.isWall(b))
                continue;
            added += fixSlopeVertex(combined, i, j, b);
        }
    }
    std::cout << added << " xst";
    std::cout.flush();
    return added;
}

float naviShrinkDistance(int kind, bool forceDefaultShrinking) {
    if (kind == NAVI_NMESH_SLIM)
        return 45.0f;
    if (kind == NAVI_NMESH_B || kind == NAVI_NMESH_C)
        return forceDefaultShrinking ? 60.0f : 45.0f;
    return 60.0f;
}

void genMeshBoundaries(eNaviMesh& mesh, bool forceDefaultShrinking) {
    eGeoArray<ePoint4>& array = *mesh.mutableVertexArray();
    // New positions are collected in a copy, since the neighbouring corners still need the planes
    // and edges of the unmoved vertices.
    std::vector<ePoint4> moved(array.data, array.data + array.count);
    std::vector<NaviBoundary>& boundaries = mesh.boundaries();
    auto planeOf = [&](int tri) {
        const NaviTri& t = mesh.tri(tri);
        ePlane plane;
        planeFromPoints(plane, at3(array[t.ia[0]]), at3(array[t.ia[1]]), at3(array[t.ia[2]]));
        return plane;
    };
    for (const NaviBoundary& F : boundaries) {
        if (F.prev < 0)
            continue;
        const NaviBoundary& E = boundaries[std::size_t(F.prev)];
        const ePoint3 w = at3(array[F.startVertex]);
        const ePlane planeF = planeOf(F.tri);
        const ePlane planeE = planeOf(E.tri);
        // The edge crossed with the upward normal points out of the mesh, as triangles wind
        // counter-clockwise seen from above.
        const ePoint3 nF = (at3(array[F.endVertex]) - w).cross(planeF.normal).normalized();
        const ePoint3 nE = (w - at3(array[E.startVertex])).cross(planeE.normal).normalized();
        const float sF = naviShrinkDistance(mesh.tri(F.tri).kind, forceDefaultShrinking);
        const float sE = naviShrinkDistance(mesh.tri(E.tri).kind, forceDefaultShrinking);
        // Adding the shrink distance moves the plane inwards. With w at the origin, nF = (0, -1,
        // 0), nE = (-1, 0, 0) and 60 for both, the planes are y = 60 and x = 60, and on level
        // ground the corner is (60, 60, 0).
        const ePlane A(nF, -nF.dot(w) + sF);
        const ePlane B(nE, -nE.dot(w) + sE);
        ePoint3 point, direction, corner;
        const bool meet = intersectPlanes(point, direction, A, B);
        bool found = false;
        if (meet && direction.dot(direction) > 0.01f &&
            std::fabs(direction.normalized().dot(planeF.normal)) > 0.2f)
            found = planeIntersectLine(planeF, corner, point, direction);
        if (!found) {
            // On a straight boundary both planes are parallel and have no common line, so the
            // vertex moves 60 against the mean outward normal, whatever the kind.
            corner = w - (nF + nE).normalized() * 60.0f;
            if (!meet && corner.length() > 50000.0f)
                std::cout << colorRed << "planes are coplanar so pick any and move: outside 50000: ("
                          << corner.x << ", " << corner.y << ", " << corner.z << ")" << colorDefault << "\n";
        }
        moved[std::size_t(F.startVertex)] = ePoint4(corner.x, corner.y, corner.z, 1.0f);
    }
    for (int i = 0; i < array.count; ++i)
        array[i] = moved[std::size_t(i)];
    for (NaviBoundary& F : boundaries) {
        if (F.prev < 0)
            continue;
        NaviBoundary& E = boundaries[std::size_t(F.prev)];
        const ePoint3 w = at3(array[F.startVertex]);
        const ePoint3 u = flat(at3(array[F.endVertex]) - w).normalized();
        const ePoint3 v = flat(w - at3(array[E.startVertex])).normalized();
        const ePoint3 n = (u + v).normalized();
        // The line passes through the shrunk vertex w with the mean direction of both edges as its
        // normal. For a straight boundary along x with w = (5, 0) it is (1, 0, -5): a point at x =
        // 9 gives 4 against F's start line, and one at x = 2 gives 3 against E's negated end line.
        const float line[6] = {n.x, n.y, -(n.x * w.x + n.y * w.y), 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 6; ++k) {
            F.startLine[k] = line[k];
            E.endLine[k] = k < 3 ? -line[k] : 0.0f;
        }
    }
}

bool naviFacing(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d) {
    constexpr float EPS = 0.001f;
    // Along x, a-b from 0 to 10 and c-d from 12 to 4 pass the four tests below, while c-d from 10
    // to 20 only touches: b lies 0 beyond c, which is under EPS, so the second test fails.
    const ePoint3 r = (b - a).normalized();
    const ePoint3 s = (d - c).normalized();
    return ((c - a).dot(r) >= EPS || (d - a).dot(r) >= EPS) &&
           ((b - c).dot(r) >= EPS || (b - d).dot(r) >= EPS) &&
           ((a - c).dot(s) >= EPS || (b - c).dot(s) >= EPS) &&
           ((d - a).dot(s) >= EPS || (d - b).dot(s) >= EPS);
}

bool naviJumpable(float h, float dz) {
    if (dz > 420.0f)
        return false;
    // For climbs over 100 the straight-line distance counts: h = 800 with dz = 200 gives about 825
    // and passes, with dz = 300 about 854 and fails.
    if (dz > 100.0f)
        return std::sqrt(h * h + dz * dz) < 840.0f;
    if (dz < -420.0f)
        return h < 300.0f;
    return h <= 1050.0f;
}

std::vector<std::uint8_t> eAdjacencyGraph::firstExitTable(bool verbose) const {
    constexpr std::uint16_t UNSEEN = 0xFFFE;
    constexpr std::uint16_t DONE = 0xFFFF;
    const int n = getNumNodes();
    if (verbose)
        std::cout << "ospf [";
    std::vector<std::uint8_t> table(std::size_t(n) * std::size_t(n), NAVI_UNREACHABLE);
    std::vector<std::uint16_t> distance(static_cast<std::size_t>(n));
    std::vector<bool> done(static_cast<std::size_t>(n));
    using Entry = std::pair<int, int>;
    for (int c = 0; c < n; ++c) {
        std::uint8_t* row = &table[std::size_t(c) * std::size_t(n)];
        std::fill(distance.begin(), distance.end(), UNSEEN);
        std::fill(done.begin(), done.end(), false);
        distance[std::size_t(c)] = DONE;
        done[std::size_t(c)] = true;
        // Smallest distance first, then the lowest node; entries gone stale are skipped.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        for (int k = 0; k < getNumEdges(c); ++k) {
            const int x = getNeighbour(c, k);
            if (x == c)
                continue;
            // The first step counts 1 whatever the costs of c and the edge. If two slots lead to
            // the same neighbour, the later one is kept.
            distance[std::size_t(x)] = 1;
            row[x] = std::uint8_t(k);
            open.push({1, x});
        }
        while (!open.empty()) {
            const auto [d, node] = open.top();
            open.pop();
            if (done[std::size_t(node)] || d != distance[std::size_t(node)])
                continue;
            if (d > 0xFFFD)
                break;
            done[std::size_t(node)] = true;
            const int base = d + getNodeCost(node);
            for (int k = 0; k < getNumEdges(node); ++k) {
                const int x = getNeighbour(node, k);
                if (x == node || done[std::size_t(x)])
                    continue;
                const int through = base + getEdgeCost(node, k);
                // Sums are compared as int: one of 0xFFFE or more is never below UNSEEN, so the
                // cast loses nothing and a node reached only that way stays unreachable. Equal
                // sums keep the exit found first.
                if (through < distance[std::size_t(x)]) {
                    distance[std::size_t(x)] = std::uint16_t(through);
                    // The slot out of c is inherited along the way: if node was reached by leaving
                    // c through slot 2, row[x] becomes 2 as well.
                    row[x] = row[node];
                    open.push({through, x});
                }
            }
        }
    }
    if (verbose)
        std::cout << "]";
    return table;
}

bool naviEdgePassable(const eNaviMesh& mesh, int a, int m, int table) {
    const NaviTri& A = mesh.tri(a);
    const int b = A.at[m];
    if (b == a)
        return false;
    const int bitA = naviPassageBit(A.kind);
    // A closed passage can be left towards any neighbour: with bitA = 4 and table = 3 the masked
    // value is 0, and triangle b is not asked. Otherwise b must be passable.
    if (!((bitA != 0 && (bitA & table) == 0) || mesh.isTriPassable(b, table)))
        return false;
    auto planeOf = [&](int tri) {
        const NaviTri& t = mesh.tri(tri);
        ePlane plane;
        planeFromPoints(plane, at3(mesh.vertex(t.ia[0])), at3(mesh.vertex(t.ia[1])),
                        at3(mesh.vertex(t.ia[2])));
        return plane;
    };
    const ePlane pa = planeOf(a), pb = planeOf(b);
    auto steep = [&](const ePlane& plane, int tri) {
        return plane.normal.z < STEEP_NORMAL_Z || mesh.tri(tri).kind == NAVI_SWAMP_FLOOR;
    };
    if (!steep(pa, a) && !steep(pb, b))
        return true;
    const ePoint3 s = flat(pa.normal) + flat(pb.normal);
    const ePoint3 d = at3(mesh.vertex(A.ia[(m + 1) % 3])) - at3(mesh.vertex(A.ia[m]));
    // s points downhill and (d.y, -d.x) points out of triangle a, so the test holds when leaving a
    // leads downhill. With s = (1, 0) and d = (0, 1) the value is -1, passable; from the other
    // side d is reversed and gives 1. Crossing along the slope gives 0 and is refused.
    return s.y * d.x - d.y * s.x < 0.0f;
}
