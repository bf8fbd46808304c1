#include "engine/scene/nodes/edge_isect_action.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/geo_edge.h"

#include <cmath>

int eEdgeIsectAction::visitTriMesh(eTriMesh*) {
    return 0;
}

int eEdgeIsectAction::visitActor(ePivot*) {
    return 0;
}

eBox3 eEdgeIsectAction::queryBounds() const {
    return eBox3(ePoint3(-20000.0f, -20000.0f, -20000.0f), ePoint3(20000.0f, 20000.0f, 20000.0f));
}

int eEdgeIsectAction::visitGeoEdge(eGeoEdge* node) {
    if (!node->edgePoints)
        return 0;
    eTransform* frame = node->getParentTransform();
    eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    const eGeoArray<ePoint4>& points = *node->edgePoints;
    for (int i = 0; i + 1 < points.count; i += 2) {
        ePoint3 a(points[i].x, points[i].y, points[i].z),
            b(points[i + 1].x, points[i + 1].y, points[i + 1].z);
        if (testEdge(node, world, a, b))
            return 2;
    }
    return 0;
}

bool eEdgeIsectAction::testEdge(eGeoEdge* node, const eSRP& world, const ePoint3& a, const ePoint3& b) {
    ePoint3 A = world.transformPoint(a), B = world.transformPoint(b);
    eQuat back = rotation.inverse();
    ePoint3 a1 = back.rotate(A - position) - offset;
    ePoint3 b1 = back.rotate(B - position) - offset;
    if (!((a1.x <= -10.0f && b1.x >= 10.0f) || (b1.x <= -10.0f && a1.x >= 10.0f)))
        return false;
    ePoint3 along = b1 - a1;
    ePoint3 q = a1 + along * (-a1.x / along.x);
    if ((q - a1).length() > along.length() || q.length() > radius)
        return false;
    grabPoint = world.inverse().transformPoint(position + rotation.rotate(q + offset));
    edgeA = a;
    edgeB = b;
    ePoint3 normal(A.y - B.y, B.x - A.x, 0.0f);
    float length = normal.length();
    edgeNormal = length > 0.0f ? normal / length : normal;
    if (edgeNormal.dot(position - A) < 0.0f) {
        std::swap(edgeA, edgeB);
        edgeNormal = -edgeNormal;
    }
    edgeNode = node;
    found = true;
    return true;
}
