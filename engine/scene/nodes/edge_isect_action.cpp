/*
 * Tests the point pairs of edge nodes against a grab disc and stops at the first pair that passes.
 * visitGeoEdge feeds the pairs to testEdge, which works in the disc's own frame and writes the
 * result fields and found on a hit; a miss leaves them as they were. Apart from that,
 * iterateColliders queues a copy of the disc in a list shared by all actions, and drawGrabDiscs
 * empties that list into one batch of lines.
 */
#include "engine/scene/nodes/edge_isect_action.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/geo_edge.h"

#include <cmath>
#include <vector>

namespace {

constexpr int DISC_SEGMENTS = 30;
// A frame that is never drawn (headless) keeps at most this many.
constexpr std::size_t MAX_PENDING_DISCS = 64;

struct GrabDisc {
    ePoint3 position;
    eQuat rotation;
    float radius;
};

std::vector<GrabDisc> thePendingDiscs;

} // namespace

bool eEdgeIsectAction::iterateColliders(eALBox* box) {
    if (isCollisionDebugDisplay() && thePendingDiscs.size() < MAX_PENDING_DISCS)
        thePendingDiscs.push_back({position, rotation, radius});
    return eIsectAction::iterateColliders(box);
}

void drawGrabDiscs(eSceneDraw& context) {
    if (thePendingDiscs.empty())
        return;
    std::vector<ePoint3> lines;
    lines.reserve(thePendingDiscs.size() * DISC_SEGMENTS * 2);
    for (const GrabDisc& disc : thePendingDiscs) {
        auto rim = [&disc](int k) {
            // The modulo makes rim(30) equal rim(0), so the last segment, which starts at 348
            // degrees, closes the circle exactly.
            double angle = 2.0 * M_PI * double(k % DISC_SEGMENTS) / DISC_SEGMENTS;
            ePoint3 local(0.0f, disc.radius * float(std::cos(angle)), disc.radius * float(std::sin(angle)));
            return disc.position + disc.rotation.rotate(local);
        };
        for (int k = 0; k < DISC_SEGMENTS; ++k) {
            lines.push_back(rim(k));
            lines.push_back(rim(k + 1));
        }
    }
    thePendingDiscs.clear();
    context.pushMatrix();
    context.loadBottomMatrix();
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.drawPrimitives(eSceneDraw::LINES, lines.data(), int(lines.size()),
                           ePoint4(1.0f, 1.0f, 0.0f, 1.0f));
    context.popMatrix();
}

int pendingGrabDiscs() noexcept {
    return int(thePendingDiscs.size());
}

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
    // Points pair up as separate segments, 0-1 then 2-3, and an odd last point is ignored.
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
    // The ends must lie on opposite sides of the plane, each at least 10 away from it. This also
    // keeps along.x at 20 or more in size, so the division below cannot meet zero.
    if (!((a1.x <= -10.0f && b1.x >= 10.0f) || (b1.x <= -10.0f && a1.x >= 10.0f)))
        return false;
    ePoint3 along = b1 - a1;
    // With a1.x = -10 and b1.x = 30 the factor is 10 / 40, so q lies a quarter of the way from a1
    // to b1.
    ePoint3 q = a1 + along * (-a1.x / along.x);
    if ((q - a1).length() > along.length() || q.length() > radius)
        return false;
    grabPoint = world.inverse().transformPoint(position + rotation.rotate(q + offset));
    edgeA = a;
    edgeB = b;
    // Perpendicular to the edge as seen from above: an edge along +x gives +y. A vertical edge has
    // no such direction and leaves the normal zero.
    ePoint3 normal(A.y - B.y, B.x - A.x, 0.0f);
    float length = normal.length();
    edgeNormal = length > 0.0f ? normal / length : normal;
    // Swapping the ends along with the sign keeps the normal on the left of the direction from
    // edgeA to edgeB.
    if (edgeNormal.dot(position - A) < 0.0f) {
        std::swap(edgeA, edgeB);
        edgeNormal = -edgeNormal;
    }
    edgeNode = node;
    found = true;
    return true;
}
