#include "engine/scene/nodes/isect_actions.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/math/box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::int32_t theSphereNodeTests = 0;

// The shape (sphere, or cylinder upright on centre) against an axis-aligned box.
bool shapeTouchesBox(const ePoint3& centre, float radius, float height, const eBox3& box) {
    float dx = std::clamp(centre.x, box.minimum.x, box.maximum.x) - centre.x;
    float dy = std::clamp(centre.y, box.minimum.y, box.maximum.y) - centre.y;
    if (height < 0.0f) {
        float dz = std::clamp(centre.z, box.minimum.z, box.maximum.z) - centre.z;
        return dx * dx + dy * dy + dz * dz <= radius * radius;
    }
    return dx * dx + dy * dy <= radius * radius && box.maximum.z >= centre.z &&
           box.minimum.z <= centre.z + height;
}

// Two shapes overlap when their bounding boxes do; enough for the queries of scripts.
eBox3 shapeBox(const ePoint3& centre, float radius, float height) {
    float bottom = height < 0.0f ? centre.z - radius : centre.z;
    float top = height < 0.0f ? centre.z + radius : centre.z + height;
    return eBox3(ePoint3(centre.x - radius, centre.y - radius, bottom),
                 ePoint3(centre.x + radius, centre.y + radius, top));
}

float segmentDistance(const ePoint3& p, const ePoint3& a, const ePoint3& b) {
    ePoint3 ab = b - a;
    float length2 = ab.dot(ab);
    float t = length2 > 0.0f ? std::clamp((p - a).dot(ab) / length2, 0.0f, 1.0f) : 0.0f;
    return (a + ab * t - p).length();
}

// The distance from p to the convex polygon (in its plane or beside it).
float polygonDistance(const ePoint3& p, const std::vector<ePoint3>& polygon) {
    float best = INFINITY;
    for (std::size_t i = 0; i < polygon.size(); ++i)
        best = std::min(best, segmentDistance(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    if (polygon.size() < 3)
        return best;
    ePoint3 normal = (polygon[1] - polygon[0]).cross(polygon[2] - polygon[0]);
    float area = normal.length();
    if (area <= 0.0f)
        return best;
    normal = normal / area;
    float height = (p - polygon[0]).dot(normal);
    ePoint3 foot = p - normal * height;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const ePoint3& a = polygon[i];
        const ePoint3& b = polygon[(i + 1) % polygon.size()];
        if ((b - a).cross(foot - a).dot(normal) < 0.0f)
            return best;
    }
    return std::min(best, std::fabs(height));
}

// The part of the polygon with bottom <= z <= top.
std::vector<ePoint3> clipToSlab(std::vector<ePoint3> polygon, float bottom, float top) {
    for (int side = 0; side < 2; ++side) {
        auto inside = [&](const ePoint3& p) { return side == 0 ? p.z >= bottom : p.z <= top; };
        float plane = side == 0 ? bottom : top;
        std::vector<ePoint3> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const ePoint3& a = polygon[i];
            const ePoint3& b = polygon[(i + 1) % polygon.size()];
            if (inside(a))
                kept.push_back(a);
            if (inside(a) != inside(b))
                kept.push_back(a + (b - a) * ((plane - a.z) / (b.z - a.z)));
        }
        polygon = std::move(kept);
    }
    return polygon;
}

// The shape against a triangle: a sphere by its distance, an upright cylinder by the distance of
// its axis from the part of the triangle within its height, seen from above.
bool shapeTouchesTriangle(const ePoint3& centre, float radius, float height, const ePoint3 (&corners)[3]) {
    std::vector<ePoint3> triangle(corners, corners + 3);
    if (height < 0.0f)
        return polygonDistance(centre, triangle) <= radius;
    std::vector<ePoint3> slice = clipToSlab(std::move(triangle), centre.z, centre.z + height);
    if (slice.empty())
        return false;
    for (ePoint3& p : slice)
        p.z = 0.0f;
    ePoint3 axis(centre.x, centre.y, 0.0f);
    float best = INFINITY;
    bool inside = slice.size() >= 3;
    float turn = 0.0f;
    for (std::size_t i = 0; i < slice.size(); ++i) {
        const ePoint3& a = slice[i];
        const ePoint3& b = slice[(i + 1) % slice.size()];
        best = std::min(best, segmentDistance(axis, a, b));
        float z = (b - a).cross(axis - a).z;
        if (z != 0.0f) {
            if (turn != 0.0f && (z > 0.0f) != (turn > 0.0f))
                inside = false;
            turn = z;
        }
    }
    return (inside && turn != 0.0f) || best <= radius;
}

// The world transform of a shape node: its nearest transform's.
eSRP shapeNodeSRP(eNode* node) {
    eTransform* frame = node->getParentTransform();
    return frame ? frame->getWorldSRP() : eSRP::identity();
}

float horizontalDistance(const ePoint3& a, const ePoint3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Touching spheres (distance equal to the radii's sum) are apart.
bool spheresTouch(const ePoint3& c1, float r1, const ePoint3& c2, float r2) {
    return r1 + r2 > (c1 - c2).length();
}

// Upright cylinder of radius R and height H centred on m, against a sphere: beyond a cap the
// sphere's cross-section there must reach the rim.
bool uprightCylinderTouchesSphere(float R, float H, const ePoint3& m, float r, const ePoint3& c) {
    float top = m.z + H / 2.0f, bottom = m.z - H / 2.0f;
    float d = horizontalDistance(c, m);
    if (c.z > top || c.z < bottom) {
        float e = c.z > top ? c.z - top : bottom - c.z;
        if (r < e)
            return false;
        return d <= std::sqrt(r * r - e * e) + R;
    }
    return d <= R + r;
}

bool uprightCylindersTouch(float R1, float H1, const ePoint3& m1, float R2, float H2, const ePoint3& m2) {
    if (std::fabs(m1.x - m2.x) >= R1 + R2 || std::fabs(m1.y - m2.y) >= R1 + R2 ||
        std::fabs(m1.z - m2.z) >= (H1 + H2) / 2.0f)
        return false;
    return horizontalDistance(m1, m2) < R1 + R2;
}

// A sphere against a cylinder node of radius a and height h standing on the origin of srp.
bool sphereTouchesCylinderNode(float a, float h, const eSRP& srp, const ePoint3& c, float r) {
    ePoint3 p = srp.inverse().transformPoint(c);
    float rl = r / std::fabs(srp.scale);
    float side = std::hypot(p.x, p.y);
    if (p.z > h || p.z < 0.0f) {
        float e = p.z > h ? p.z - h : -p.z;
        if (rl < e)
            return false;
        return side <= a + std::sqrt(rl * rl - e * e);
    }
    return side - a <= rl;
}

// Whether the segment crosses the side or a cap of the cylinder of radius a from z = 0 to h.
bool segmentCrossesCylinder(const ePoint3& p0, const ePoint3& p1, float a, float h) {
    ePoint3 d = p1 - p0;
    float qa = d.x * d.x + d.y * d.y;
    if (qa > 1e-12f) {
        float qb = 2.0f * (p0.x * d.x + p0.y * d.y);
        float qc = p0.x * p0.x + p0.y * p0.y - a * a;
        float disc = qb * qb - 4.0f * qa * qc;
        if (disc >= 0.0f) {
            float root = std::sqrt(disc);
            for (float t : {(-qb - root) / (2.0f * qa), (-qb + root) / (2.0f * qa)}) {
                float z = p0.z + d.z * t;
                if (t >= 0.0f && t <= 1.0f && z >= 0.0f && z <= h)
                    return true;
            }
        }
    }
    if (std::fabs(d.z) > 1e-12f)
        for (float cap : {0.0f, h}) {
            float t = (cap - p0.z) / d.z;
            ePoint3 q = p0 + d * t;
            if (t >= 0.0f && t <= 1.0f && q.x * q.x + q.y * q.y <= a * a)
                return true;
        }
    return false;
}

// Cylinder B (base srpB, radius rb, height hb) seen from cylinder A: near-parallel axes decide as
// upright cylinders; otherwise B's generatrix nearest to A's base is traced against A.
bool cylinderSeesCylinder(const eSRP& srpA, float ra, float ha, const eSRP& srpB, float rb, float hb) {
    const eSRP turnA(1.0f, srpA.rotation, ePoint3(0, 0, 0)), turnB(1.0f, srpB.rotation, ePoint3(0, 0, 0));
    ePoint3 axisA = turnA.transformPoint(ePoint3(0, 0, 1)), axisB = turnB.transformPoint(ePoint3(0, 0, 1));
    float sa = std::fabs(srpA.scale), sb = std::fabs(srpB.scale);
    if (std::fabs(axisA.dot(axisB)) > 0.999f) {
        ePoint3 ma = srpA.position + axisA * (ha * sa / 2.0f), mb = srpB.position + axisB * (hb * sb / 2.0f);
        return uprightCylindersTouch(ra * sa, ha * sa, ma, rb * sb, hb * sb, mb);
    }
    ePoint3 toA = srpA.position - srpB.position;
    ePoint3 offset = toA - axisB * toA.dot(axisB);
    float distance = offset.length();
    ePoint3 start = srpB.position;
    if (distance > 0.0f)
        start = start + offset * (std::min(distance, rb * sb) / distance);
    ePoint3 end = start + axisB * (hb * sb);
    eSRP toLocal = srpA.inverse();
    return segmentCrossesCylinder(toLocal.transformPoint(start), toLocal.transformPoint(end), ra, ha);
}

} // namespace

std::int32_t sphereNodeTestCount() noexcept {
    return theSphereNodeTests;
}

void resetSphereNodeTestCount() noexcept {
    theSphereNodeTests = 0;
}

void eShapeIsectAction::countSphereTest() noexcept {
    if (_height < 0.0f)
        ++theSphereNodeTests;
}

bool eShapeIsectAction::iterateColliders(eALBox* box) {
    ++colliderIterations();
    if (!box)
        return hit;
    // A touch report may change the list: walk a copy.
    eArray<eALBoxOwner*> colliders = box->colliders();
    for (eALBoxOwner* collider : colliders) {
        auto* node = dynamic_cast<eNode*>(collider);
        if (!node || node == touchListener)
            continue;
        currentColliderBox = node->getALBox();
        hitInNode = false;
        // A filter's 1 only passes the collider by; the run ends at a hit or a collider's stop.
        int answer = node->accept(*this);
        if ((hitInNode || answer == 2) && !findAll)
            break;
    }
    return hit;
}

eBox3 eShapeIsectAction::queryBounds() const {
    return shapeBox(_position, _radius, _height);
}

int eShapeIsectAction::report(eNode* node) {
    ++_hits;
    hit = hitInNode = true;
    if (touchListener && touchListener->getALBox())
        touchListener->getALBox()->setTouching(node, true);
    return findAll ? 0 : 1;
}

int eShapeIsectAction::visitActor(ePivot* actor) {
    int answer = actor->offerCollisionGadgets(*this);
    if (answer < 0)
        return visitPivot(actor);
    return answer == 1 || answer == 2 ? answer : 0;
}

int eShapeIsectAction::testBox(eNode* node) {
    eALBox* box = node->getALBox();
    if (!box || !node->isCollidable())
        return 0;
    return shapeTouchesBox(_position, _radius, _height, box->getBox()) ? report(node) : 0;
}

int eShapeIsectAction::visitNode(eNode* node) {
    return testBox(node);
}

int eShapeIsectAction::visitGroup(eGroup* node) {
    return testBox(node);
}

int eShapeIsectAction::visitTransform(eTransform* node) {
    return testBox(node);
}

int eShapeIsectAction::visitPivot(ePivot* node) {
    return testBox(node);
}

bool eShapeIsectAction::entersShapeNode(eNode* node) const {
    return node->isCollidable() && node->isEnabled();
}

int eShapeIsectAction::visitCylNode(eCylNode* node) {
    if (!entersShapeNode(node))
        return 0;
    countSphereTest();
    eSRP srp = shapeNodeSRP(node);
    bool touch;
    if (_height < 0.0f) {
        touch = srp.scale != 0.0f &&
                sphereTouchesCylinderNode(node->radius(), node->height(), srp, _position, _radius);
    } else {
        // Each way round, since the nearest generatrix of one may miss where the other's does not.
        eSRP own(1.0f, eQuat::identity(), _position);
        touch = (srp.scale != 0.0f &&
                 cylinderSeesCylinder(own, _radius, _height, srp, node->radius(), node->height())) ||
                (srp.scale != 0.0f &&
                 cylinderSeesCylinder(srp, node->radius(), node->height(), own, _radius, _height));
    }
    return touch ? report(node) : 0;
}

int eShapeIsectAction::visitSphNode(eSphNode* node) {
    if (!entersShapeNode(node))
        return 0;
    countSphereTest();
    eSRP srp = shapeNodeSRP(node);
    bool touch;
    if (_height < 0.0f) {
        touch = spheresTouch(_position, _radius, srp.position, node->radius() * std::fabs(srp.scale));
    } else {
        // The cylinder query sees the node's radius unscaled.
        ePoint3 middle = _position + ePoint3(0.0f, 0.0f, _height / 2.0f);
        touch = uprightCylinderTouchesSphere(_radius, _height, middle, node->radius(), srp.position);
    }
    return touch ? report(node) : 0;
}

int eShapeIsectAction::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    countSphereTest();
    return shapeTouchesBox(_position, _radius, _height, shapeBox(centre, radius, height)) ? report(owner) : 0;
}

int eShapeIsectAction::visitCollisionMesh(eNode* owner, eTriMesh* mesh) {
    eGeoSet* set = mesh ? mesh->getGeoSet() : nullptr;
    if (!set || !set->points[set->currentCopy])
        return 0;
    eTransform* frame = mesh->getParentTransform();
    eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    if (world.scale == 0.0f)
        return 0;
    // The tree lives in the mesh's space: look there within the shape's box, test in the world.
    eBox3 reach = shapeBox(_position, _radius, _height);
    eSRP toMesh = world.inverse();
    eBox3 local;
    for (int corner = 0; corner < 8; ++corner) {
        ePoint3 p = toMesh.transformPoint(reach.corner(corner));
        if (corner == 0)
            local = eBox3(p, p);
        else
            local.extend(p);
    }
    const e3fXArray& points = *set->points[set->currentCopy];
    const eAABBTree* tree = getAABBTree(*set);
    // Without a tree every triangle is a candidate.
    std::vector<std::uint32_t> candidates =
        tree ? findTrianglesInBox(*set, tree, local) : makeTriangleReferences(*set);
    for (std::uint32_t reference : candidates) {
        int vertices[3];
        getTriangleVertices(*set, reference, vertices);
        if (std::any_of(vertices, vertices + 3, [&](int v) { return v < 0 || v >= points.count; }))
            continue;
        ePoint3 corners[3];
        for (int i = 0; i < 3; ++i) {
            const ePoint4& p = points[vertices[i]];
            corners[i] = world.transformPoint(ePoint3(p.x, p.y, p.z));
        }
        if (!shapeTouchesTriangle(_position, _radius, _height, corners))
            continue;
        if (int answer = onShapeTriangle(owner, mesh, corners); answer >= 0)
            return answer;
    }
    return 0;
}

int eShapeIsectAction::onShapeTriangle(eNode* owner, eTriMesh*, const ePoint3 (&)[3]) {
    return report(owner);
}
