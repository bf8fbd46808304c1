/*
 * Finds where a segment crosses meshes, cylinders and spheres. A visit sets nodeSRP,
 * updateLocalBounds carries the world segment into that space, and the intersection tests then run
 * on the local segment and hand local hit points to onTriHit. Meshes are narrowed in stages: the
 * filter, the tree boxes, a box around the triangle, and finally the exact triangle test. The
 * closest-distance tracer turns hits back into world space through nodeSRP, so that must still
 * belong to the geometry being tested. An answer of 1 or 2 from a triangle ends the mesh walk.
 */
#include "engine/scene/nodes/tracer.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/surface_material.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::uint32_t PRECIPICE = 0x12;

// Null until setTracerScreenText installs a function; printStats tests for that.
eScreenTextFunction theScreenText = nullptr;

bool strictlyOverlaps(const eBox3& a, const ePoint3& minimum, const ePoint3& maximum) {
    return a.minimum.x < maximum.x && minimum.x < a.maximum.x && a.minimum.y < maximum.y &&
           minimum.y < a.maximum.y && a.minimum.z < maximum.z && minimum.z < a.maximum.z;
}

// The two coordinates kept when the normal's dominant axis is dropped (x over y over z on ties).
void keptAxes(const ePoint3& normal, int& u, int& v, int& dropped) {
    float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax >= ay && ax >= az) {
        // The kept axes follow the cyclic order x, y, z in all three cases, so the winding of the
        // projected triangle depends only on the sign of the dropped normal component. processTri
        // relies on this.
        dropped = 0, u = 1, v = 2;
    } else if (ay >= az) {
        dropped = 1, u = 2, v = 0;
    } else {
        dropped = 2, u = 0, v = 1;
    }
}

float component(const ePoint3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

} // namespace

bool getTriangleCorners(const eGeoSet& set, std::uint32_t reference, int vertices[3], ePoint3 corners[3]) {
    const e3fXArray* points = set.points[set.currentCopy];
    if (!points)
        return false;
    // The reference carries flag bits beside the index position, so they are masked off before the
    // range check. Three entries must fit: with 6 indices, position 3 passes (5 < 6) and position
    // 4 fails. Without an index list, the positions themselves set the limit.
    int first = int(reference & ~(AABB_SWAPPED_BIT | AABB_LEAF_BIT));
    int last = set.indices ? set.indices->count : points->count;
    if (first + 2 >= last)
        return false;
    getTriangleVertices(set, reference, vertices);
    for (int i = 0; i < 3; ++i) {
        // An index list can name a vertex beyond the current positions, so each number is checked
        // before it is used. On failure the output arrays may be partly filled.
        if (vertices[i] < 0 || vertices[i] >= points->count)
            return false;
        const ePoint4& p = (*points)[vertices[i]];
        corners[i] = ePoint3(p.x, p.y, p.z);
    }
    return true;
}

// A nonzero answer keeps the mesh out of the query. The surface kind is compared as a whole here,
// not as a bit test.
int eTracer::filterMesh(eTriMesh* mesh) const {
    if (mesh->getFlags() & eNode::NO_ISECT)
        return 1;
    eMaterial* material = mesh->getMaterial();
    if (material && material->surface.kind == PRECIPICE)
        return 1;
    return filterNode(mesh);
}

// Only queries made through here raise the trace count; the closest-distance entry points set the
// segment themselves and bypass it.
int eTracer::traceSegment(eNode* node, const ePoint3& from, const ePoint3& to) {
    start = from;
    end = to;
    int answer = node->accept(*this);
    ++traces;
    return answer;
}

eString eTracer::statsLine() const {
    // Also keeps the averages below from dividing by zero.
    if (traces <= 0)
        return eString("no traces");
    char line[200];
    std::snprintf(line, sizeof line,
                  "%i traces, %i objects [%6.2f o/t], %i tris [%6.2f t/t], %i abb nodes [%6.2f n/t]", traces,
                  objects, double(objects) / traces, tris, double(tris) / traces, treeNodes,
                  double(treeNodes) / traces);
    return eString(line);
}

void eTracer::printStats(int x, int y) const {
    if (theScreenText)
        theScreenText(x, y, statsLine().c_str());
}

void setTracerScreenText(eScreenTextFunction draw) noexcept {
    theScreenText = draw;
}

eBox3 eTracer::queryBounds() const {
    return eBox3(minPoint3(start, end), maxPoint3(start, end));
}

// nodeSRP must be set first and have a nonzero scale. The box is built from the transformed end
// points, so it stays tight under rotation, which a transformed world box would not.
void eTracer::updateLocalBounds() {
    eSRP toNode = nodeSRP.inverse();
    localStart = toNode.transformPoint(start);
    localEnd = toNode.transformPoint(end);
    localBox = eBox3(minPoint3(localStart, localEnd), maxPoint3(localStart, localEnd));
}

namespace {

// Bits: x below, x above, y below, y above, z below, z above the box.
unsigned outcode(const ePoint3& p, const ePoint3& minimum, const ePoint3& maximum) {
    unsigned code = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (component(p, axis) < component(minimum, axis))
            code |= 1u << (2 * axis);
        else if (component(p, axis) > component(maximum, axis))
            code |= 2u << (2 * axis);
    }
    return code;
}

} // namespace

// Moves the start along the segment to one violated face plane after another until it lies in the
// box or shares an outer side with the end. For the box 0..1 on all axes and a segment from (-1,
// 0.5, 0.5) to (2, 0.5, 0.5), the start has code 1 and the end code 2; t is 1/3, the start moves
// to (0, 0.5, 0.5), its code is 0 and the answer is true.
bool eTracer::boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const {
    ePoint3 p = localStart;
    const ePoint3 q = localEnd;
    unsigned endCode = outcode(q, minimum, maximum);
    // Each step puts the start on one more face plane: six at most.
    for (int step = 0; step < 7; ++step) {
        unsigned code = outcode(p, minimum, maximum);
        if (code == 0)
            return true;
        // Both points lie beyond the same face, so nothing between them can reach the box.
        if (code & endCode)
            return false;
        int bit = 0;
        while (!(code & (1u << bit)))
            ++bit;
        // Two bits belong to each axis, the odd one meaning above: bit 3 gives axis 1 and the
        // maximum, so y is clipped to the top face.
        int axis = bit / 2;
        float plane = (bit & 1) ? component(maximum, axis) : component(minimum, axis);
        float from = component(p, axis), to = component(q, axis);
        if (from == to)
            return false;
        float t = (plane - from) / (to - from);
        p = p + (q - p) * t;
        // Exactly on the plane, whatever the rounding.
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = plane;
    }
    return false;
}

int eTracer::visitTriMesh(eTriMesh* node) {
    ++objects;
    int answer = processGeometry(node);
    notifyTouch(node);
    return answer;
}

// Unlike visitTriMesh, this neither counts an object nor notifies a touch.
int eTracer::visitCollisionMesh(eNode*, eTriMesh* mesh) {
    return mesh ? processGeometry(mesh) : 0;
}

// A null result with answer 0 means there is nothing to test and the query goes on; a filtered
// mesh returns the filter's nonzero answer.
eGeoSet* eTracer::enterGeometry(eTriMesh* mesh, int& answer) {
    answer = filterMesh(mesh);
    if (answer)
        return nullptr;
    eGeoSet* set = mesh->getGeoSet();
    if (!set || !set->points[set->currentCopy])
        return nullptr;
    eTransform* frame = mesh->getParentTransform();
    nodeSRP = frame ? frame->getWorldSRP() : eSRP::identity();
    // A zero scale has no inverse, so this must come before updateLocalBounds.
    if (nodeSRP.scale == 0.0f)
        return nullptr;
    updateLocalBounds();
    return set;
}

bool eTracer::processLeaf(eTriMesh* mesh, const eGeoSet& set, std::uint32_t reference, int& result) {
    int vertices[3];
    ePoint3 corner[3];
    if (!getTriangleCorners(set, reference, vertices, corner))
        return true;
    // The overlap test is strict, and a flat triangle or an axis-parallel segment has a box
    // without thickness. The margin of one local unit keeps such pairs from being rejected before
    // the exact test.
    ePoint3 grow(1.0f, 1.0f, 1.0f);
    ePoint3 low = minPoint3(minPoint3(corner[0], corner[1]), corner[2]) - grow;
    ePoint3 high = maxPoint3(maxPoint3(corner[0], corner[1]), corner[2]) + grow;
    if (!strictlyOverlaps(localBox, low, high))
        return true;
    result = processTri(mesh, reference, corner);
    return result != 1 && result != 2;
}

int eTracer::processGeometry(eTriMesh* mesh) {
    int answer = 0;
    eGeoSet* set = enterGeometry(mesh, answer);
    if (!set)
        return answer;
    return walkGeometry(mesh, *set, [this](const ePoint3& minimum, const ePoint3& maximum) {
        return boxOverlap(minimum, maximum);
    });
}

int eTracer::processTri(eTriMesh* mesh, std::uint32_t reference, ePoint3 corner[3]) {
    ++tris;
    ePoint3 normal = (corner[1] - corner[0]).cross(corner[2] - corner[0]);
    float length = normal.length();
    // The cross product's length is twice the triangle's area, so this drops degenerate triangles
    // before the division.
    if (length < 1e-8f)
        return 0;
    normal = normal / length;
    float d = -normal.dot(corner[0]);
    float s0 = normal.dot(localStart) + d;
    float s1 = normal.dot(localEnd) + d;
    // Only a strict crossing hits: a segment ending on the plane does not.
    if (!((s0 > 0.0f && s1 < 0.0f) || (s0 < 0.0f && s1 > 0.0f)))
        return 0;
    // The signed distances have opposite signs, so the divisor cannot be zero. With s0 = 3 and s1
    // = -1 the crossing lies 3/4 of the way along.
    ePoint3 p = localStart + (localEnd - localStart) * (s0 / (s0 - s1));

    int u, v, dropped;
    keptAxes(normal, u, v, dropped);
    // Gives the projected corners one winding whichever way the triangle faces, so a single edge
    // test serves both sides. The normal and d were computed before the swap and keep the original
    // orientation.
    if (component(normal, dropped) >= 0.0f)
        std::swap(corner[0], corner[2]);
    for (int i = 0; i < 3; ++i) {
        const ePoint3& a = corner[i];
        const ePoint3& b = corner[(i + 1) % 3];
        float lhs = (component(a, u) - component(b, u)) * (component(p, v) - component(a, v));
        float rhs = (component(p, u) - component(a, u)) * (component(a, v) - component(b, v));
        // Equality passes, so a point on an edge counts as inside and may hit both triangles
        // sharing that edge. Written as a negation, the test also rejects NaN.
        if (!(lhs >= rhs))
            return 0;
    }
    return onTriHit(p, mesh, int(reference), ePlane(normal, d));
}

int eTracer::visitCylNode(eCylNode* node) {
    if (int answer = enterShapeNode(node))
        return answer;
    return traceCylinder(node->radius(), node->height());
}

int eTracer::visitSphNode(eSphNode* node) {
    if (int answer = enterShapeNode(node))
        return answer;
    return traceSphere(node->radius());
}

int eTracer::visitForest(eForest* node) {
    return node->offerTrees(*this, false);
}

int eTracer::visitForestInstance(eForest* node, int instance) {
    return node->acceptTree(*this, instance);
}

// A negative height marks a sphere. The shape's space is only shifted, so the given point is a
// sphere's middle but the middle of a cylinder's base, as traceCylinder runs from z = 0 up to the
// height.
int eTracer::visitCollisionShape(eNode*, const ePoint3& centre, float radius, float height) {
    nodeSRP = eSRP(1.0f, eQuat::identity(), centre);
    updateLocalBounds();
    return height < 0.0f ? traceSphere(radius) : traceCylinder(radius, height);
}

// The axis is local z. The side is solved as a quadratic in t over x and y, then the caps are
// tried; the first nonzero answer of onTriHit ends the work. With r = 1, a start of (-2, 0, 0.5)
// and d = (4, 0, 0), a = 16, b = -16 and c = 3, the root is 8 and t is 0.75 and 0.25, giving x = 1
// and x = -1.
int eTracer::traceCylinder(float r, float h) {
    const ePoint3 s = localStart;
    const ePoint3 d = localEnd - localStart;
    auto side = [&](float t) {
        if (t < 0.0f || t > 1.0f)
            return 0;
        ePoint3 p = s + d * t;
        if (p.z < 0.0f || p.z > h)
            return 0;
        ePoint3 n(p.x, p.y, 0.0f);
        float length = n.length();
        n = length > 0.0f ? n / length : ePoint3(1.0f, 0.0f, 0.0f);
        return onTriHit(p, nullptr, -1, ePlane(n, -n.dot(p)));
    };
    float a = d.x * d.x + d.y * d.y;
    float b = 2.0f * (d.x * s.x + d.y * s.y);
    float c = s.x * s.x + s.y * s.y - r * r;
    // A segment nearly parallel to the axis has no usable quadratic, and dividing by a would blow
    // up.
    if (std::fabs(a) < 1e-6f) {
        if (std::fabs(b) > 1e-6f)
            if (int answer = side(-c / b))
                return answer;
    } else if (float disc = b * b - 4.0f * a * c; disc >= 0.0f) {
        float root = std::sqrt(disc);
        // The larger t, where the segment leaves, is offered first, so the order of hits says
        // nothing about nearness.
        for (float t : {(-b + root) / (2.0f * a), (-b - root) / (2.0f * a)})
            if (int answer = side(t))
                return answer;
    }
    if (std::fabs(d.z) > 1e-6f)
        for (float cap : {h, 0.0f}) {
            float s0 = s.z - cap, s1 = localEnd.z - cap;
            // Only a segment wholly on one side of the cap plane is skipped; an end exactly on it
            // counts, unlike in the triangle test. The check on d.z above keeps s0 - s1 from being
            // zero.
            if (s0 * s1 > 0.0f)
                continue;
            ePoint3 p = s + d * (s0 / (s0 - s1));
            if (p.x * p.x + p.y * p.y < r * r) {
                ePoint3 n(0.0f, 0.0f, cap == h ? 1.0f : -1.0f);
                if (int answer = onTriHit(p, nullptr, -1, ePlane(n, -n.dot(p))))
                    return answer;
            }
        }
    return 0;
}

int eTracer::traceSphere(float r) {
    const ePoint3 s = localStart;
    const ePoint3 d = localEnd - localStart;
    float a = d.dot(d);
    float b = 2.0f * d.dot(s);
    float c = s.dot(s) - r * r;
    float disc = b * b - 4.0f * a * c;
    // A segment without length has a = 0 and reports nothing, which also protects the divisions
    // below.
    if (a <= 0.0f || disc < 0.0f)
        return 0;
    float root = std::sqrt(disc);
    for (float t : {(-b + root) / (2.0f * a), (-b - root) / (2.0f * a)}) {
        if (t < 0.0f || t > 1.0f)
            continue;
        ePoint3 p = s + d * t;
        float length = p.length();
        ePoint3 n = length > 0.0f ? p / length : ePoint3(0.0f, 0.0f, 1.0f);
        if (int answer = onTriHit(p, nullptr, -1, ePlane(n, -n.dot(p))))
            return answer;
    }
    return 0;
}

eClosestDistanceTracer::eClosestDistanceTracer(int kind) {
    setCollisionKind(kind);
    // The first hit found need not be the nearest, so the search has to go on past it.
    findAll = true;
}

// Starting from the squared length of the whole segment makes a miss read as the full distance:
// from (0, 0, 0) to (3, 4, 0) gives 25, and traceDistance returns 5. It must run before every
// query, or an older, shorter distance would hide hits.
void eClosestDistanceTracer::setSegment(const ePoint3& from, const ePoint3& to) {
    start = from;
    end = to;
    ePoint3 d = to - from;
    bestDistSq = d.dot(d);
}

float eClosestDistanceTracer::traceDistance(eALBox* box, const ePoint3& from, const ePoint3& to) {
    setSegment(from, to);
    iterateColliders(box);
    return std::sqrt(bestDistSq);
}

bool eClosestDistanceTracer::trace(eALBox* box, const ePoint3& from, const ePoint3& to) {
    setSegment(from, to);
    float free = bestDistSq;
    iterateColliders(box);
    // Exact comparison is sound here, because the value is only replaced by a strictly smaller one
    // when a hit is accepted.
    return bestDistSq == free;
}

// A null node leaves the distance untouched and so counts as a free path.
bool eClosestDistanceTracer::traceNode(eNode* node, const ePoint3& from, const ePoint3& to) {
    setSegment(from, to);
    float free = bestDistSq;
    if (node)
        node->accept(*this);
    return bestDistSq == free;
}

int eClosestDistanceTracer::onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) {
    eMaterial* material = mesh ? mesh->getMaterial() : nullptr;
    // Water is a bit test, so any surface kind containing that bit lets the segment through. Shape
    // hits come without a mesh, have no material and therefore count as obstacles.
    if (material && (material->surface.kind & eSurfaceMaterial::WATER))
        return 0;
    // Set before the distance comparison, so this is the material of the latest hit that was not
    // water, which need not be the nearest one.
    lastMaterial = material;
    hitInNode = true;
    ePoint3 w = nodeSRP.transformPoint(p) - start;
    float q = w.dot(w);
    if (!(q < bestDistSq))
        return 0;
    // Stored before the call, so an override of onNearestHit already sees the new distance.
    bestDistSq = q;
    return onNearestHit(p, mesh, tri, plane);
}

// Answering 0 keeps the walk going, so nearer triangles can still be found; an override that
// returns 1 or 2 stops the walk of that mesh.
int eClosestDistanceTracer::onNearestHit(const ePoint3&, eTriMesh*, int, const ePlane&) {
    return 0;
}
