// Intersections and closest points of lines, planes, segments and spheres.
#include "lang/math/geometry.h"
#include "lang/math/plane.h"

#include <cmath>

bool solve2x2(float& x, float& y, float a, float b, float c, float d, float e, float f) {
    float det = a * e - b * d;
    if (std::fabs(det) < 1e-9f) {
        return false;
    }
    x = (e * c - b * f) / det;
    y = (a * f - d * c) / det;
    return true;
}

bool eLine2::intersect(const eLine2& other, ePoint2& out) const {
    float d = a * other.b - other.a * b;
    // Exact test: besides parallel lines it rejects the zero line that line2DFromPoints returns
    // for points too close together.
    if (d == 0.0f) {
        return false;
    }
    out.x = (b * other.c - other.b * c) / d;
    out.y = (other.a * c - a * other.c) / d;
    return true;
}

eLine2 line2DFromPoints(const ePoint2& p0, const ePoint2& p1) {
    float a = p0.y - p1.y;
    float b = p1.x - p0.x;
    float len = std::sqrt(a * a + b * b);
    // Written negated so that a NaN length is refused too.
    if (!(len > 0.001f)) {
        return eLine2(0.0f, 0.0f, 0.0f);
    }
    a = a / len;
    b = b / len;
    return eLine2(a, b, -(a * p0.x + b * p0.y));
}

ePlane planeFromNormalAndPoint(const ePoint3& n, const ePoint3& p) {
    return ePlane(n, -n.dot(p));
}

bool planeFromPoints(ePlane& plane, const ePoint3& p0, const ePoint3& p1, const ePoint3& p2) {
    ePoint3 n = (p1 - p0).cross(p2 - p0);
    if (n.normalizeChecked()) {
        plane.normal = n;
        plane.d = -n.dot(p0);
        return true;
    }
    // On failure the plane is still overwritten, so the caller's old plane is gone.
    plane.normal = n;
    plane.d = 0.0f;
    return false;
}

bool planeIntersectLine(const ePlane& plane, ePoint3& out, const ePoint3& p, const ePoint3& dir) {
    float g = plane.normal.dot(dir);
    if (std::fabs(g) < 1e-6f) {
        return false;
    }
    float t = (plane.normal.dot(p) + plane.d) / g;
    // t is the signed step back along dir: the plane z = 0, p at height 5 and dir (0, 0, -1) give
    // t = -5 and height 0. The hit may also lie behind p.
    out = p - dir * t;
    return true;
}

bool intersectPlanes(ePoint3& point, ePoint3& direction, const ePlane& A, const ePlane& B) {
    const ePoint3& nA = A.normal;
    const ePoint3& nB = B.normal;
    direction = nA.cross(nB);
    // For unit normals this is the squared sine of the angle between them, so planes within about
    // 5.7 degrees of parallel are refused. direction has been written by then.
    if (direction.dot(direction) < 0.01f) {
        return false;
    }
    // P = x·nA + y·nB with nA·P = −dA and nB·P = −dB.
    float ab = nA.dot(nB);
    float x, y;
    if (!solve2x2(x, y, nA.dot(nA), ab, -A.d, ab, nB.dot(nB), -B.d)) {
        return false;
    }
    point = nA * x + nB * y;
    return true;
}

void closestPointOnSegment(ePoint3& out, const ePoint3& a, const ePoint3& b, const ePoint3& p) {
    ePoint3 u = b - a;
    float len = u.normalizeGetLength();
    // u is the unit direction, so t is a distance from a. On a segment of length 4, a point
    // projecting to 6 is clamped to 4, the end b.
    float t = u.dot(p - a);
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > len) {
        t = len;
    }
    out = a + u * t;
}

bool segmentCrossesSphere(const ePoint3& start, const ePoint3& end, const ePoint3& centre, float r) {
    ePoint3 D = end - start;
    ePoint3 W = start - centre;
    float qa = D.dot(D);
    float qb = 2.0f * W.dot(D);
    float qc = W.dot(W) - r * r;
    float disc = qb * qb - 4.0f * qa * qc;
    // Also stops a zero-length segment, where qa and qb are 0, before the division by qa.
    if (disc <= 0.0f) {
        return false;
    }
    float root = std::sqrt(disc);
    float t0 = (-qb - root) / (2.0f * qa);
    float t1 = (-qb + root) / (2.0f * qa);
    return (t0 > 0.0f && t0 < 1.0f) || (t1 > 0.0f && t1 < 1.0f);
}

bool closestPointOnLineToLine(ePoint3& out, const ePoint3& p1, const ePoint3& p2, const ePoint3& p3,
                              const ePoint3& p4) {
    ePoint3 d1 = p2 - p1;
    ePoint3 d2 = p4 - p3;
    ePoint3 n = d1.cross(d2);
    if (n.equals(ePoint3(0.0f, 0.0f, 0.0f), 1e-6f)) {
        return false;
    }
    ePoint3 e = d1.cross(n);
    d1.normalize();
    e.normalize();
    // Plane coordinates with line 1 as the u axis.
    auto project = [&](const ePoint3& q) {
        ePoint3 r = q - p1;
        return ePoint2(d1.dot(r), e.dot(r));
    };
    eLine2 line1 = line2DFromPoints(ePoint2(0.0f, 0.0f), ePoint2(1.0f, 0.0f));
    eLine2 line2 = line2DFromPoints(project(p3), project(p3 + d2));
    ePoint2 uv;
    if (!line1.intersect(line2, uv)) {
        return false;
    }
    out = p1 + d1 * uv.x + e * uv.y;
    return true;
}
