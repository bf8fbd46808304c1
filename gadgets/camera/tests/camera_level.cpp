/*
 * Builds the small levels of the camera collision tests and provides plain geometric checks on
 * their triangles. SetUp makes the parent transform and an observer with a box; addMesh then turns
 * triangles into a mesh and lists it as a collider of that box, so it must follow SetUp. The two
 * free functions work on the triangles alone, independent of meshes and boxes.
 */
#include "gadgets/camera/tests/camera_level.h"

#include "engine/material/material.h"
#include "engine/scene/geometry/geo_set.h"
#include "platform/debug_keys.h"

#include <algorithm>
#include <cmath>

void CameraLevel::SetUp() {
    clearDebugKeyCounts();
    frame = new eTransform(eString("frame"), nullptr);
    frame->setWorldSRP(eSRP::identity());
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    asker = new eObserver(eString("asker"));
    new eALBox(asker, bounds);
}

void CameraLevel::TearDown() {
    asker->setALBox(nullptr);
    clearDebugKeyCounts();
}

eTriMesh* CameraLevel::addMesh(const std::vector<Triangle>& triangles, std::uint16_t noCollide,
                               std::uint32_t kind) {
    eRef<eGeoSet> set(new eGeoSet);
    // Corners are not shared: triangle k owns vertices 3k to 3k + 2 and each index equals its
    // position. Indices are ushort, so a mesh can hold at most 21845 triangles.
    const int n = int(triangles.size()) * 3;
    set->numVertices = n;
    set->points[0] = new e3fXArray(n);
    set->indices = new eGeoArray<ushort>(n);
    ePoint3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < n; ++i) {
        const Triangle& t = triangles[std::size_t(i / 3)];
        const ePoint3& p = i % 3 == 0 ? t.a : i % 3 == 1 ? t.b : t.c;
        (*set->points[0])[i] = ePoint4(p.x, p.y, p.z, 0.0f);
        (*set->indices)[i] = ushort(i);
        low = minPoint3(low, p);
        high = maxPoint3(high, p);
    }
    // Needs the points and indices filled in above.
    set->buildAABBTree();
    // The margin of 1 gives flat meshes a box with thickness: a wall at y = 40 spans 39 to 41.
    auto* mesh = new eTriMesh(eString("mesh"), frame, nullptr, low.x - 1, low.y - 1, low.z - 1, high.x + 1,
                              high.y + 1, high.z + 1);
    mesh->setGeoSet(set);
    if (kind) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        mesh->setMaterial(material);
    }
    mesh->setNoCollideFlags(noCollide);
    box()->addCollider(mesh->getALBox());
    all.insert(all.end(), triangles.begin(), triangles.end());
    return mesh;
}

namespace {

// Tests the corners, then the edges, and takes the interior last. The dot products tell which
// region p projects into, and the final weights are valid only once every corner and edge has been
// ruled out.
ePoint3 closestOnTriangle(const ePoint3& p, const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    const ePoint3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const ePoint3 bp = p - b;
    float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const ePoint3 cp = p - c;
    float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

} // namespace

float distanceToTriangle(const ePoint3& p, const Triangle& t) {
    return (p - closestOnTriangle(p, t.a, t.b, t.c)).length();
}

bool segmentHits(const ePoint3& from, const ePoint3& to, const Triangle& t) {
    const ePoint3 dir = to - from;
    const ePoint3 e1 = t.b - t.a, e2 = t.c - t.a;
    const ePoint3 h = dir.cross(e2);
    float det = e1.dot(h);
    // A segment parallel to the triangle's plane counts as a miss, which also avoids dividing by
    // almost zero.
    if (std::fabs(det) < 1e-9f)
        return false;
    const ePoint3 s = from - t.a;
    float u = s.dot(h) / det;
    if (u < 0 || u > 1)
        return false;
    const ePoint3 q = s.cross(e1);
    float v = dir.dot(q) / det;
    if (v < 0 || u + v > 1)
        return false;
    float k = e2.dot(q) / det;
    // k is the fraction of the way along the segment; both ends are excluded, so merely touching
    // the triangle with an end point is no hit.
    return k > 0 && k < 1;
}
