/*
 * Intersects straight segments with a node's triangles or with one analytic cylinder on behalf of
 * eMerekIA. The first tracer turns each usable triangle hit into a vertical contact on its owner,
 * or into a mere destroy mark. The second solves the cylinder equation and sends its hits through
 * hook, which keeps the nearest one over successive trace calls, so each separate search needs a
 * fresh object.
 */
#include "gadgets/hero/merek_tracers.h"

#include "gadgets/hero/merek.h"

#include <cmath>

eDIACyilinderTrace::eDIACyilinderTrace(eMerekIA& owner, const ePoint3& from, const ePoint3& to,
                                       const ePoint3& position, bool destroy)
    : _owner(owner), _position(position), _destroy(destroy) {
    setCollisionKind(eMerekIA::HERO_KIND);
    ignoredNode = owner.ignoredNode;
    findAll = true;
    start = from;
    end = to;
}

bool eDIACyilinderTrace::run(eNode* node) {
    hit = hitInNode = false;
    traceSegment(node, start, end);
    return hit || hitInNode;
}

int eDIACyilinderTrace::onTriHit(const ePoint3& p, eTriMesh*, int, const ePlane& plane) {
    const ePoint3 world = nodeSRP.transformPoint(p);
    if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z))
        return 0;
    if (_destroy) {
        // A surface 0.5 above the position still counts as underfoot, one 150 above does not; no
        // contact is recorded in this mode.
        if (world.z - _position.z < 1.0f) {
            _destroyFound = true;
            hitInNode = true;
        }
        return 0;
    }
    ePoint3 n = nodeSRP.rotation.rotate(plane.normal);
    if (float length = n.length(); length > 0.0f)
        n = n / length;
    _owner.recordVertical(world - _position, n);
    hitInNode = true;
    return 0;
}

eTraceCylinderAndGetClosest::eTraceCylinderAndGetClosest(const ePoint3& reference, const eSRP& world)
    : _reference(reference), _world(world), _inverse(world.inverse()) {}

void eTraceCylinderAndGetClosest::trace(const ePoint3& from, const ePoint3& to, float r, float h) {
    // In the cylinder's own space t is unchanged, and r and h must be the node's unscaled sizes.
    const ePoint3 s = _inverse.transformPoint(from);
    const ePoint3 d = _inverse.transformPoint(to) - s;
    auto side = [&](float t) {
        if (!(t >= 0.0f && t <= 1.0f))
            return;
        ePoint3 p = s + d * t;
        if (p.z < 0.0f || p.z > h)
            return;
        ePoint3 n(p.x, p.y, 0.0f);
        float length = n.length();
        hook(p, length > 0.0f ? n / length : ePoint3(1.0f, 0.0f, 0.0f));
    };
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (d.x * s.x + d.y * s.y);
    const float c = s.x * s.x + s.y * s.y - r * r;
    // A segment nearly parallel to the axis has no usable quadratic, so the linear equation is
    // solved, or the side skipped if b is zero.
    if (std::fabs(a) < 0.000001f) {
        if (b != 0.0f)
            side(-c / b);
    } else if (float disc = b * b - 4.0f * a * c; disc >= 0.0f) {
        // With s.x = -20, d.x = 40 and r = 10, the roots are t = 0.25 and 0.75, at x = -10 and 10.
        float root = std::sqrt(disc);
        side((-b - root) / (2.0f * a));
        side((-b + root) / (2.0f * a));
    }
    if (d.z != 0.0f)
        for (float cap : {h, 0.0f}) {
            float t = (cap - s.z) / d.z;
            if (!(t >= 0.0f && t <= 1.0f))
                continue;
            ePoint3 p = s + d * t;
            if (p.x * p.x + p.y * p.y <= r * r)
                hook(p, ePoint3(0.0f, 0.0f, cap == h ? 1.0f : -1.0f));
        }
}

void eTraceCylinderAndGetClosest::hook(const ePoint3& local, const ePoint3& localNormal) {
    const ePoint3 p = _world.transformPoint(local);
    const float dx = p.x - _reference.x, dy = p.y - _reference.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // On equal distances the earlier hit stays.
    if (!std::isfinite(distance) || (found && !(distance < nearestDistance)))
        return;
    found = true;
    nearestDistance = distance;
    nearestPoint = p;
    nearestNormal = _world.rotation.rotate(localNormal);
}
