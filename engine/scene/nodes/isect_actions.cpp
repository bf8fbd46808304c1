#include "engine/scene/nodes/isect_actions.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/math/box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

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

} // namespace

void eShapeIsectAction::iterateColliders(eALBox* box) {
    if (!box)
        return;
    // A touch report may change the list: walk a copy.
    eArray<eALBoxOwner*> colliders = box->colliders();
    for (eALBoxOwner* collider : colliders) {
        auto* node = dynamic_cast<eNode*>(collider);
        if (!node || node == _touchListener)
            continue;
        int answer = node->accept(*this);
        if (answer == 1 || answer == 2)
            return;
    }
}

int eShapeIsectAction::hit(eNode* node) {
    ++_hits;
    if (_touchListener && _touchListener->getALBox())
        _touchListener->getALBox()->setTouching(node, true);
    return _findAll ? 0 : 1;
}

int eShapeIsectAction::testBox(eNode* node) {
    eALBox* box = node->getALBox();
    if (!box || !node->isCollidable())
        return 0;
    return shapeTouchesBox(_position, _radius, _height, box->getBox()) ? hit(node) : 0;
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

int eShapeIsectAction::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    return shapeTouchesBox(_position, _radius, _height, shapeBox(centre, radius, height)) ? hit(owner) : 0;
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
        if (shapeTouchesTriangle(_position, _radius, _height, corners))
            return hit(owner);
    }
    return 0;
}
