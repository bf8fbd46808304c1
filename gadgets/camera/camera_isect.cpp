/*
 * Collects what stands along a line of sight and measures it for the camera. buildVolume sets up a
 * wedge of six planes from w to t; collectPolygons then runs the colliders of a box through the
 * visit methods. Triangles are clipped to the wedge and stored in a fixed array with index lists
 * for the two sides of the line, while spheres and cylinders are summed into a yaw and a pitch
 * push. The measuring methods read the stored polygons afterwards. Counts and planes persist in
 * the one shared object, so resetQuery and buildVolume have to come before collecting.
 */
#include "gadgets/camera/camera_isect.h"

#include "engine/app/main_loop.h"
#include "engine/material/material.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/assertion.h"
#include "platform/debug_keys.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float R29 = CAMERA_SPHERE_RADIUS;
// On a mesh this flag shortens the part that is kept; spheres, cylinders and collision shapes
// carrying it are left out.
constexpr std::uint16_t NO_CAMERA = 16;
constexpr std::uint32_t PRECIPICE = 0x12;
// Tested as a bit, so it can be combined with other surface values, whereas PRECIPICE is compared
// as a whole.
constexpr std::uint32_t WATER_BIT = 0x10000000;
// For cuts that leave no mark in a polygon's bits.
constexpr std::uint8_t NO_BIT = 0;

ePlane planeThrough(const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    ePlane plane;
    planeFromPoints(plane, a, b, c);
    return plane;
}

// The sign convention of the whole query: 0 and above is the side that is kept, below 0 is
// outside.
float distanceTo(const ePlane& plane, const ePoint3& p) {
    return plane.normal.dot(p) + plane.d;
}

// Strict comparison: boxes that merely touch do not overlap, but a flat triangle inside the box
// does.
bool overlaps(const eBox3& box, const ePoint3& low, const ePoint3& high) {
    return box.minimum.x < high.x && low.x < box.maximum.x && box.minimum.y < high.y &&
           low.y < box.maximum.y && box.minimum.z < high.z && low.z < box.maximum.z;
}

// The first contact of the sphere moving from x0 along u with the cylinder of radius 29 about the
// segment a..b (its ends excluded: the vertex test takes them).
float edgeContact(const ePoint3& x0, const ePoint3& u, const ePoint3& a, const ePoint3& b) {
    ePoint3 e = b - a;
    float length = e.length();
    if (length < 1e-6f)
        return CAMERA_NO_CONTACT;
    ePoint3 axis = e / length;
    ePoint3 m = x0 - a;
    // Without the parts along the axis, the cylinder test becomes a circle test in the plane
    // square to the edge.
    ePoint3 dPerp = u - axis * u.dot(axis);
    ePoint3 mPerp = m - axis * m.dot(axis);
    float qa = dPerp.dot(dPerp);
    float qb = 2.0f * mPerp.dot(dPerp);
    float qc = mPerp.dot(mPerp) - R29 * R29;
    float t;
    // The start is already within the radius of the edge's line, so contact is at 0, provided the
    // check of the ends below agrees.
    if (qc <= 0.0f) {
        t = 0.0f;
    } else {
        // The path runs parallel to the edge and outside its radius; the quadratic would divide by
        // 0.
        if (qa < 1e-12f)
            return CAMERA_NO_CONTACT;
        float disc = qb * qb - 4.0f * qa * qc;
        if (disc < 0.0f)
            return CAMERA_NO_CONTACT;
        // The smaller root is the entry. Heading straight for an edge 100 away: qa 1, qb -200, qc
        // 9159, disc 3364, so t = (200 - 58) / 2 = 71, which is 100 - 29.
        t = (-qb - std::sqrt(disc)) / (2.0f * qa);
        if (t < 0.0f)
            return CAMERA_NO_CONTACT;
    }
    float along = (m + u * t).dot(axis);
    return along >= 0.0f && along <= length ? t : CAMERA_NO_CONTACT;
}

// u must have unit length, since the dot product is used as a distance. A vertex 50 ahead and 20
// aside gives across 400 and contact at 50 - sqrt(841 - 400) = 29.
float vertexContact(const ePoint3& x0, const ePoint3& u, const ePoint3& v) {
    ePoint3 m = v - x0;
    float squared = m.dot(m);
    if (squared < R29 * R29)
        return 0.0f;
    float along = m.dot(u);
    float across = squared - along * along;
    if (across >= R29 * R29 || along < 0.0f)
        return CAMERA_NO_CONTACT;
    return along - std::sqrt(R29 * R29 - across);
}

} // namespace

// Cuts the polygon in place by walking its edges: inside vertices are kept, and an edge that
// crosses the plane adds its crossing point. True when at least three vertices remain. On false
// the vertex slots still hold the old polygon while count is already the new one, so the caller
// has to drop it.
bool eCameraPolygon::clip(const ePlane& cut, std::uint8_t bit) {
    float distance[SLOTS];
    bool outside = false;
    for (int i = 0; i < count; ++i) {
        distance[i] = distanceTo(cut, vertex[first + i]);
        outside = outside || distance[i] < 0.0f;
    }
    // Nothing to cut: the polygon stays as it is, in its slots.
    if (!outside)
        return count >= 3;
    ePoint3 outVertex[SLOTS];
    std::uint8_t outBits[SLOTS];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int a = first + i;
        int b = first + (i + 1) % count;
        float da = distance[i];
        float db = distance[(i + 1) % count];
        if (da >= 0.0f && n < SLOTS) {
            outVertex[n] = vertex[a];
            outBits[n++] = vertexBits[a];
        }
        if ((da >= 0.0f) != (db >= 0.0f) && n < SLOTS) {
            // Interpolated from the outside end, as the bits are carried from both ends.
            const ePoint3& in = da >= 0.0f ? vertex[a] : vertex[b];
            const ePoint3& out = da >= 0.0f ? vertex[b] : vertex[a];
            float dIn = da >= 0.0f ? da : db;
            float dOut = da >= 0.0f ? db : da;
            // Starting from the outside end gives the same point for an edge shared by two
            // triangles, whichever way each runs along it. With dOut -1 and dIn 3, s is 0.25. The
            // signs differ, so the divisor is not 0.
            float s = dOut / (dOut - dIn);
            outVertex[n] = out + (in - out) * s;
            // A plane's bit that both ends carry also holds for the point between them; a bit of
            // just one end does not.
            outBits[n++] = std::uint8_t(bit | (vertexBits[a] & vertexBits[b]));
        }
    }
    count = n;
    if (n < 3)
        return false;
    // Each clip moves one slot lower; a polygon that has no room left is rebased at slot 0.
    first = first > 0 ? first - 1 : 0;
    if (first + n > SLOTS)
        first = SLOTS - n;
    for (int i = 0; i < n; ++i) {
        vertex[first + i] = outVertex[i];
        vertexBits[first + i] = outBits[i];
    }
    return true;
}

// The source has to be another record, because its vertices are still read while this one is
// written. `bits` is copied from the source and does not take up the new cut's bit; that goes into
// the new vertices alone.
bool eCameraPolygon::clipFrom(const eCameraPolygon& source, const ePlane& cut, std::uint8_t bit) {
    // Written straight into this record: the responses clip copies of single polygons often.
    plane = source.plane;
    bits = source.bits;
    first = source.first > 0 ? source.first - 1 : 0;
    int n = 0;
    const int m = source.count;
    for (int i = 0; i < m && n < SLOTS - first; ++i) {
        const int a = source.first + i;
        const int b = source.first + (i + 1) % m;
        const float da = distanceTo(cut, source.vertex[a]);
        const float db = distanceTo(cut, source.vertex[b]);
        if (da >= 0.0f) {
            vertex[first + n] = source.vertex[a];
            vertexBits[first + n++] = source.vertexBits[a];
        }
        if ((da >= 0.0f) != (db >= 0.0f) && n < SLOTS - first) {
            const ePoint3& in = da >= 0.0f ? source.vertex[a] : source.vertex[b];
            const ePoint3& out = da >= 0.0f ? source.vertex[b] : source.vertex[a];
            const float dIn = da >= 0.0f ? da : db;
            const float dOut = da >= 0.0f ? db : da;
            vertex[first + n] = out + (in - out) * (dOut / (dOut - dIn));
            vertexBits[first + n++] = std::uint8_t(bit | (source.vertexBits[a] & source.vertexBits[b]));
        }
    }
    count = n;
    return n >= 3;
}

eCameraIsectAction& theCameraIsectAction() {
    static eCameraIsectAction query;
    return query;
}

eCameraIsectAction::eCameraIsectAction() {
    setCollisionKind(40);
    findAll = true;
}

// Marks the shared query as taken for the lifetime of this object. The assertion catches a second
// use that starts before the first has ended.
eCameraIsectAction::Use::Use(eCameraIsectAction& query) : _query(query) {
    E_ASSERT(!_query._inUse);
    _query._inUse = true;
}

eCameraIsectAction::Use::~Use() {
    _query._inUse = false;
}

// Setting the counts to 0 is enough: stored polygons are overwritten as new ones arrive. The two
// pushes are cleared in collectPolygons instead.
void eCameraIsectAction::resetQuery() noexcept {
    _triCount = _polyCount = _vertCount = _insideCount = 0;
    _clipFlags = 0;
    _lCount = _rCount = 0;
    _straddleCount = 0;
}

// The wedge has a square near end, 58 on a side, and keeps its width toward t while its height
// shrinks to almost nothing. Because the volume tapers, geometry above or below the target matters
// less the closer it is to t.
void eCameraIsectAction::buildVolume(const ePoint3& w, const ePoint3& t) {
    const ePoint3 z(0.0f, 0.0f, 1.0f);
    _w = w;
    _t = t;
    _d = t - w;
    _f = _d.normalized();
    _r = z.cross(_f).normalized();
    _u = _f.cross(_r).normalized();
    _viewDistance = (w - t).length();
    // The near plane lies this far behind w, 30 or, with tuning, 36, so that polygons touching the
    // camera sphere from behind are found too.
    _nearMargin = _tuning ? 1.0f + 6.0f + R29 : 1.0f + R29;
    const ePoint3 back = _f * _nearMargin;
    const ePoint3 side = _r * R29;
    const ePoint3 upward = _u * R29;
    // The far end would be a mere line; this small drop gives the planes through it three points
    // that are not in a row.
    const ePoint3 drop = z * 0.01f;
    const ePoint3 nearRU = w + side + upward - back;
    const ePoint3 nearRD = w + side - upward - back;
    const ePoint3 nearLU = w - side + upward - back;
    const ePoint3 nearLD = w - side - upward - back;
    const ePoint3 farR = t + side;
    const ePoint3 farL = t - side;
    _planes[PLANE_B] = planeThrough(farR - drop, nearRD, farL - drop);
    _planes[PLANE_T] = planeThrough(nearRU, farR, farL);
    _planes[PLANE_R] = planeThrough(farR, nearRU, farR - drop);
    _planes[PLANE_L] = planeThrough(nearLU, farL, farL - drop);
    _planes[PLANE_N] = planeThrough(nearRD, nearRU, nearLD);
    _planes[PLANE_F] = planeThrough(farR, farR - drop, farL - drop);
    // Measures 60 minus the distance from the near plane, so it keeps what lies within 60 of it.
    // With the margin of 30 that reaches 30 past w.
    _flippedNear = ePlane(-_planes[PLANE_N].normal, 60.0f - _planes[PLANE_N].d);
    // The upright plane through the line of sight. It sorts polygons to the sides: 0 and above is
    // the side _r points to.
    _centre = ePlane(_r, -_r.dot(t));
    _forwardPlane = ePlane(_f, -_f.dot(w));
    const ePoint3 grow(58.0f, 58.0f, 58.0f);
    _queryBox = eBox3(minPoint3(w, t) - grow, maxPoint3(w, t) + grow);
}

void eCameraIsectAction::collectPolygons(eALBox* box) {
    _yawPush = _pitchPush = 0.0f;
    iterateColliders(box);
}

// Reports the overflow once per program run. Later triangles are dropped without a message but
// still counted in _triCount.
bool eCameraIsectAction::hasRoom() const {
    if (_polyCount < MAX_POLYGONS)
        return true;
    static bool told = false;
    if (!told) {
        told = true;
        std::printf("eCameraIsectAction::processTri: overflow\n");
    }
    return false;
}

void eCameraIsectAction::processTri(const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    ++_triCount;
    if (hasRoom())
        keepTriangle(a, b, c);
}

void eCameraIsectAction::keepTriangle(const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    // Most triangles near the wedge lie wholly outside one of its planes, and many wholly inside all:
    // neither needs the clip's copies. An untouched triangle ends where six clips would leave it.
    bool allInside = true;
    // Dropping needs one plane with all three corners outside. Corners outside different planes
    // can still span the wedge, so such a triangle goes on to the clips.
    for (const ePlane& plane : _planes) {
        float da = distanceTo(plane, a), db = distanceTo(plane, b), dc = distanceTo(plane, c);
        if (da < 0.0f && db < 0.0f && dc < 0.0f)
            return;
        allInside = allInside && da >= 0.0f && db >= 0.0f && dc >= 0.0f;
    }
    eCameraPolygon& polygon = _polygons[_polyCount];
    // A clip that cuts moves the polygon one slot lower; starting at 9 leaves room for six such
    // moves.
    polygon.first = allInside ? 3 : 9;
    polygon.count = 3;
    polygon.vertex[polygon.first] = a;
    polygon.vertex[polygon.first + 1] = b;
    polygon.vertex[polygon.first + 2] = c;
    polygon.vertexBits[polygon.first] = polygon.vertexBits[polygon.first + 1] =
        polygon.vertexBits[polygon.first + 2] = 0;
    // This return and the two below come before _polyCount is raised, so the next triangle reuses
    // the record.
    if (!allInside)
        for (int i = 0; i < 6; ++i)
            if (!polygon.clip(_planes[i], std::uint8_t(1u << i)))
                return;
    if (_meshNoCamera && !polygon.clip(_flippedNear, NO_BIT))
        return;
    // The plane is taken from the clipped vertices; a polygon cut down to a sliver without a
    // usable plane is dropped.
    if (!planeFromPoints(polygon.plane, polygon.at(0), polygon.at(1), polygon.at(2)))
        return;
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < polygon.count; ++i) {
        if (distanceTo(_centre, polygon.at(i)) < 0.0f)
            negative = true;
        else
            positive = true;
    }
    // A polygon across the centre plane enters both lists. The lists store indices in eight bits,
    // so MAX_POLYGONS must not go beyond 256.
    if (negative)
        _lSide[_lCount++] = std::uint8_t(_polyCount);
    if (positive)
        _rSide[_rCount++] = std::uint8_t(_polyCount);
    if (negative && positive)
        ++_straddleCount;
    polygon.bits = 0;
    for (int i = 0; i < polygon.count; ++i)
        polygon.bits |= polygon.vertexBits[polygon.first + i];
    _clipFlags |= polygon.bits;
    // The cut by _flippedNear leaves no bit, so a polygon shortened by that one alone still counts
    // as inside.
    if (polygon.bits == 0)
        ++_insideCount;
    ++_polyCount;
    _vertCount += polygon.count;
}

int eCameraIsectAction::listCount(List list) const noexcept {
    return list == ALL ? _polyCount : list == L_SIDE ? _lCount : _rCount;
}

int eCameraIsectAction::listEntry(List list, int i) const noexcept {
    return list == ALL ? i : list == L_SIDE ? _lSide[i] : _rSide[i];
}

// A polygon that is cut away keeps its place with a count of 0, so the indices in the lists stay
// valid. Records are shared: cutting one side's list also changes polygons that straddle into the
// other.
void eCameraIsectAction::reclipList(List list, const ePlane& cut) {
    for (int i = 0; i < listCount(list); ++i) {
        eCameraPolygon& polygon = _polygons[listEntry(list, i)];
        if (polygon.count >= 3 && !polygon.clip(cut, NO_BIT))
            polygon.count = 0;
    }
}

// An empty list gives CAMERA_NO_CONTACT, and polygons with a count of 0 add nothing. The maximum
// below works alike with the negative value.
float eCameraIsectAction::minPlaneDistance(List list, const ePlane& cut) const {
    float best = CAMERA_NO_CONTACT;
    for (int i = 0; i < listCount(list); ++i) {
        const eCameraPolygon& polygon = _polygons[listEntry(list, i)];
        for (int k = 0; k < polygon.count; ++k)
            best = std::fmin(best, distanceTo(cut, polygon.at(k)));
    }
    return best;
}

float eCameraIsectAction::maxPlaneDistance(List list, const ePlane& cut) const {
    float best = -CAMERA_NO_CONTACT;
    for (int i = 0; i < listCount(list); ++i) {
        const eCameraPolygon& polygon = _polygons[listEntry(list, i)];
        for (int k = 0; k < polygon.count; ++k)
            best = std::fmax(best, distanceTo(cut, polygon.at(k)));
    }
    return best;
}

// Lowers t to the first contact of a sphere moving from x0 along the unit vector u, and leaves it
// alone when there is none earlier. One t can therefore be passed over many polygons to get the
// nearest hit.
void eCameraIsectAction::responseSpherePoly(float& t, const ePoint3& x0, const ePoint3& u,
                                            const eCameraPolygon& polygon) {
    const int n = polygon.count;
    if (n < 3)
        return;
    const ePoint3& normal = polygon.plane.normal;
    // Face: only while the sphere approaches the plane; one that overlaps it already touches at 0.
    float k = u.dot(normal);
    if (std::fabs(k) >= 1e-6f) {
        float l = distanceTo(polygon.plane, x0);
        bool approaching = l >= 0.0f ? k < 0.0f : k > 0.0f;
        if (approaching) {
            // Works from both sides of the plane. At distance 100 with k -0.5 the result is (29 -
            // 100) / -0.5 = 142; an overlapping sphere would give a negative value, which becomes
            // 0.
            float s = std::fmax(0.0f, (R29 - std::fabs(l)) / (l >= 0.0f ? k : -k));
            ePoint3 centre = x0 + u * s;
            bool inside = true;
            for (int i = 0; i < n && inside; ++i) {
                const ePoint3& a = polygon.at(i);
                const ePoint3& b = polygon.at((i + 1) % n);
                // Inward for counter-clockwise polygons about their own normal.
                ePoint3 inward = normal.cross(b - a);
                // inward lies in the polygon's plane, so the centre's height above that plane
                // drops out and its projection is tested.
                inside = inward.dot(centre - a) >= 0.0f;
            }
            if (inside)
                t = std::fmin(t, s);
        }
    }
    for (int i = 0; i < n; ++i) {
        const ePoint3& a = polygon.at(i);
        const ePoint3& b = polygon.at((i + 1) % n);
        // Square to both the path and the edge, so its unit form measures the gap between their
        // two lines. A path parallel to the edge leaves no such direction and goes straight to the
        // contact tests.
        ePoint3 edgeNormal = u.cross(b - a);
        if (edgeNormal.dot(edgeNormal) < 1e-12f) {
            static bool told = false;
            if (!told) {
                told = true;
                std::printf("WARNING: cameraCDR: degenerated edge in responseSpherePoly.\n");
            }
        } else if (std::fabs(edgeNormal.normalized().dot(x0 - a)) >= R29) {
            // The path passes farther than the sphere's radius from the edge's line.
            continue;
        }
        t = std::fmin(t, edgeContact(x0, u, a, b));
        // One vertex per edge covers them all around the polygon. The skip above may pass over it
        // too: it lies on the edge's line and is no nearer to the path than that line.
        t = std::fmin(t, vertexContact(x0, u, a));
    }
}

// Bit i shows as the letter at place i, otherwise as an underscore: the value 5 gives "B_R___".
// out needs room for the closing zero.
void eCameraIsectAction::clipLetters(std::uint32_t bits, char out[7]) {
    const char* letters = "BTRLNF";
    for (int i = 0; i < 6; ++i)
        out[i] = (bits & (1u << i)) ? letters[i] : '_';
    out[6] = '\0';
}

void eCameraIsectAction::drawQueryStats() const {
    if (!isDebugKeyToggled(')'))
        return;
    int height = getViewportHeight();
    drawScreenTextf(0, height - 10, "%i tris, %i polys, %i verts, %i polysInside", _triCount, _polyCount,
                    _vertCount, _insideCount);
    char letters[7];
    clipLetters(_clipFlags, letters);
    drawScreenTextf(0, height - 30, "CLIP: %s", letters);
}

// A nonzero answer keeps the mesh out, and the callers return it unchanged.
int eCameraIsectAction::filterMesh(eTriMesh* mesh) const {
    if (mesh->getFlags() & eNode::NO_ISECT)
        return 1;
    eMaterial* material = mesh->getMaterial();
    if (material && material->surface.kind == PRECIPICE)
        return 1;
    if (int answer = filterNode(mesh))
        return answer;
    if (_skipWater && material && (material->surface.kind & WATER_BIT))
        return 1;
    return 0;
}

int eCameraIsectAction::visitTriMesh(eTriMesh* node) {
    int answer = filterMesh(node);
    if (answer)
        return answer;
    return processMesh(node);
}

int eCameraIsectAction::visitCollisionMesh(eNode*, eTriMesh* mesh) {
    if (!mesh)
        return 0;
    if (int answer = filterMesh(mesh))
        return answer;
    return processMesh(mesh);
}

int eCameraIsectAction::processMesh(eTriMesh* mesh) {
    eGeoSet* set = mesh->getGeoSet();
    if (!set || !set->points[set->currentCopy])
        return 0;
    eTransform* frame = mesh->getParentTransform();
    nodeSRP = frame ? frame->getWorldSRP() : eSRP::identity();
    // A mesh scaled to nothing has only degenerate triangles.
    if (nodeSRP.scale == 0.0f)
        return 0;
    // Has to be set before updateLocalBounds, which shortens the box for such a mesh, and is
    // cleared at the end so that it does not affect later triangles from elsewhere.
    _meshNoCamera = (mesh->getNoCollideFlags() & NO_CAMERA) != 0;
    updateLocalBounds();
    // The wedge's planes in the mesh's space: a tree node wholly outside one holds nothing to keep.
    // The long sides first: they cut the most.
    constexpr Plane ORDER[6] = {PLANE_R, PLANE_L, PLANE_B, PLANE_T, PLANE_N, PLANE_F};
    ePlane local[6];
    const eQuat toLocal = nodeSRP.rotation.inverse();
    for (int i = 0; i < 6; ++i) {
        const ePlane& world = _planes[ORDER[i]];
        // Scaling the normal instead of the points makes this plane give world distances for
        // points in mesh space, so the keep rule stays the same under any scale.
        local[i] = ePlane(toLocal.rotate(world.normal) * nodeSRP.scale,
                          world.normal.dot(nodeSRP.position) + world.d);
    }
    auto outsideAPlane = [&local](const ePoint3& minimum, const ePoint3& maximum) {
        for (const ePlane& plane : local) {
            const ePoint3& n = plane.normal;
            // The corner farthest along the normal; when even that one is outside, so is the whole
            // box.
            ePoint3 far(n.x >= 0.0f ? maximum.x : minimum.x, n.y >= 0.0f ? maximum.y : minimum.y,
                        n.z >= 0.0f ? maximum.z : minimum.z);
            if (n.dot(far) + plane.d < 0.0f)
                return true;
        }
        return false;
    };
    // The mesh's transform as three scaled axes: one rotation per mesh, not per vertex.
    const ePoint3 axisX = nodeSRP.rotation.rotate(ePoint3(nodeSRP.scale, 0.0f, 0.0f));
    const ePoint3 axisY = nodeSRP.rotation.rotate(ePoint3(0.0f, nodeSRP.scale, 0.0f));
    const ePoint3 axisZ = nodeSRP.rotation.rotate(ePoint3(0.0f, 0.0f, nodeSRP.scale));
    auto toWorld = [&](const ePoint3& p) {
        return nodeSRP.position + axisX * p.x + axisY * p.y + axisZ * p.z;
    };
    const eBox3 box = localBox;
    walkAABBTree(
        getAABBTree(*set),
        [&](const ePoint3& minimum, const ePoint3& maximum) {
            return overlaps(box, minimum, maximum) && !outsideAPlane(minimum, maximum);
        },
        [&](std::uint32_t reference) {
            int vertices[3];
            ePoint3 corner[3];
            if (!getTriangleCorners(*set, reference, vertices, corner))
                return true;
            ePoint3 low = minPoint3(minPoint3(corner[0], corner[1]), corner[2]);
            ePoint3 high = maxPoint3(maxPoint3(corner[0], corner[1]), corner[2]);
            if (!overlaps(box, low, high))
                return true;
            // Counted before the room check, so the statistics include triangles that overflow
            // drops. The returns of true let the walk go on to the next triangle.
            ++_triCount;
            if (!hasRoom())
                return true;
            // Wholly outside one plane: dropped before it is carried into the world.
            for (const ePlane& plane : local)
                if (distanceTo(plane, corner[0]) < 0.0f && distanceTo(plane, corner[1]) < 0.0f &&
                    distanceTo(plane, corner[2]) < 0.0f)
                    return true;
            keepTriangle(toWorld(corner[0]), toWorld(corner[1]), toWorld(corner[2]));
            return true;
        });
    _meshNoCamera = false;
    return 0;
}

void eCameraIsectAction::updateLocalBounds() {
    eSRP inverse = nodeSRP.inverse();
    ePoint3 a = inverse.transformPoint(_w);
    // For a mesh with the camera flag nothing beyond the _flippedNear cut is kept, so the box ends
    // 60 past w instead of at t.
    ePoint3 b = inverse.transformPoint(_meshNoCamera ? _w + _f * 60.0f : _t);
    float scale = std::fabs(nodeSRP.scale);
    // The margin is 58 in world units, so a mesh of scale 2 gets 29. It covers the near corners at
    // any rotation: with tuning they are sqrt(36 * 36 + 29 * 29 + 29 * 29), about 54.6, from w.
    float grow = 58.0f / (scale == 0.0f ? 1.0f : scale);
    const ePoint3 g(grow, grow, grow);
    localBox = eBox3(minPoint3(a, b) - g, maxPoint3(a, b) + g);
}

void eCameraIsectAction::addObstacle(const ePoint3& centre, float radius) {
    // The centre's distance along the line of sight. Obstacles behind w, or less than the sphere's
    // radius before t, do not push.
    float b = _f.dot(centre - _w);
    if (b < 0.0f || b >= _viewDistance - R29)
        return;
    ePoint3 p = centre - (_w + _f * b);
    float squared = p.dot(p);
    // The line misses the obstacle, or runs so near its centre that p gives no direction.
    if (squared > radius * radius || squared < 1e-6f)
        return;
    ePoint3 w = p * (std::sqrt(0.5f * (1.0f - b / _viewDistance)) * radius / squared);
    _yawPush += w.dot(_r);
    _pitchPush += w.dot(_u);
}

void eCameraIsectAction::addCylinder(const ePoint3& base, const ePoint3& top, float scale, float radius,
                                     float height) {
    // The point of the axis nearest to the line of sight.
    ePoint3 axis = top - base;
    float axisLength = axis.length();
    if (axisLength < 1e-6f)
        return;
    ePoint3 a = axis / axisLength;
    ePoint3 view = _t - _w;
    ePoint3 r = base - _w;
    float ab = a.dot(view);
    float vv = view.dot(view);
    float denominator = vv - ab * ab;
    // An axis almost parallel to the line of sight has no single nearest point, and the cylinder
    // is ignored.
    if (std::fabs(denominator) < 1e-6f * vv)
        return;
    float f = (ab * view.dot(r) - vv * a.dot(r)) / denominator;
    float s = std::fabs(scale);
    // Up to one radius beyond either end is accepted and then pulled back to the end. With radius
    // 20 and height 100 at scale 1, f = 110 becomes 100, while 125 is rejected.
    if (!(-s * radius < f && f < s * height + s * radius))
        return;
    float clamped = std::fmin(std::fmax(f, 0.0f), s * height);
    // From here the cylinder counts as a sphere about that point of its axis.
    addObstacle(base + a * clamped, s * radius);
}

int eCameraIsectAction::visitSphNode(eSphNode* node) {
    if (filterNode(node) || (node->getNoCollideFlags() & NO_CAMERA))
        return 1;
    eTransform* frame = node->getParentTransform();
    eSRP srp = frame ? frame->getWorldSRP() : eSRP::identity();
    addObstacle(srp.position, std::fabs(srp.scale) * node->radius());
    return 0;
}

int eCameraIsectAction::visitCylNode(eCylNode* node) {
    if (filterNode(node) || (node->getNoCollideFlags() & NO_CAMERA))
        return 1;
    eTransform* frame = node->getParentTransform();
    eSRP srp = frame ? frame->getWorldSRP() : eSRP::identity();
    // The axis runs from the frame's origin along its own z. The end point is already scaled,
    // while radius and height are passed unscaled together with the scale.
    addCylinder(srp.position, srp.transformPoint(ePoint3(0.0f, 0.0f, node->height())), srp.scale,
                node->radius(), node->height());
    return 0;
}

int eCameraIsectAction::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    if (owner && (owner->getNoCollideFlags() & NO_CAMERA))
        return 0;
    // A negative height marks a sphere. Otherwise the shape is an upright cylinder standing on
    // centre, already in world units, hence the scale of 1.
    if (height < 0.0f)
        addObstacle(centre, radius);
    else
        addCylinder(centre, centre + ePoint3(0.0f, 0.0f, height), 1.0f, radius, height);
    return 0;
}
