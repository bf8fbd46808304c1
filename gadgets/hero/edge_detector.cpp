/*
 * Sweeps a grab disc along the hero's last move and passes the first edge it meets through a chain
 * of tests: height against the feet, a free vertical line beside the edge, then room and
 * reachability at the hanging pose. The edge goes into the motion history before the last two
 * tests, because the hanging gadget computes its pose from there. A test that fails ends the
 * search without setting the edge flag, so that flag, not the stored edge, marks a usable ledge.
 */
#include "gadgets/hero/edge_detector.h"

#include "engine/app/net_link.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/edge_isect_action.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/edge_physics.h"
#include "gadgets/hero/history.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>

namespace {

// The free check runs this far off the ledge, so that the ledge's own top and face, which meet
// the edge line, do not count as something in the way.
constexpr float FREE_CHECK_OFF_LEDGE = 1.0f;

// An upright cylinder against the colliders, level meshes triangle by triangle.
class HangRoomQuery final : public eShapeIsectAction {
public:
    HangRoomQuery(const ePoint3& base, float radius, float height) : eShapeIsectAction(base, radius, height) {
        setCollisionKind(eMerekIA::HERO_KIND);
    }
    int visitTriMesh(eTriMesh* mesh) override { return visitCollisionMesh(mesh, mesh); }
};

// Both limits are inclusive: with the feet at 100, edges from 91 to 118 pass.
bool withinGrabHeight(float edgeZ, float feetZ) {
    float above = edgeZ - feetZ;
    return above >= EDGE_LOWEST_ABOVE_FEET && above <= EDGE_HIGHEST_ABOVE_FEET;
}

// The grab disc swept from the start of the move to its end, in steps of at most its radius (ten
// at most).
bool findEdge(ePhysics& physics, eEdgeIsectAction& action) {
    Actor* actor = physics.owner();
    const ePoint3 from = physics.srpBefore.position, to = physics.srpNew.position;
    const float radius = physics.edgeDetectorR;
    const float length = (to - from).length();
    // A move of 50 with radius 20 gives ceil(2.5) = 3 steps. Beyond ten radii the cap makes the
    // steps longer than the radius. The division needs a radius above zero, which detectEdge
    // checks first.
    const int steps = std::clamp(int(std::ceil(length / radius)), 1, 10);
    action.radius = radius;
    action.offset = ePoint3(0.0f, -physics.edgeDetectorY, physics.edgeDetectorZ);
    action.rotation = physics.srpNew.rotation;
    action.ignoredNode = actor;
    // A moving hero is tested at the start point too; one that stands still is tested once, at its
    // end position.
    for (int i = length > 0.0f ? 0 : steps; i <= steps; ++i) {
        action.position = from + (to - from) * (float(i) / float(steps));
        action.iterateColliders(actor->getALBox());
        if (action.found)
            return true;
    }
    return false;
}

} // namespace

bool isNetClientMachine() {
    return mpGame().netIndex() >= 0 && !mpGame().isHost();
}

eEdgePhysics* findEdgeCompanion(ePhysics& physics) {
    if (physics.isKindOf(&eEdgePhysics::typeInfo))
        return static_cast<eEdgePhysics*>(&physics);
    Actor* actor = physics.owner();
    return actor ? static_cast<eEdgePhysics*>(actor->findGadget(&eEdgePhysics::typeInfo)) : nullptr;
}

void detectEdge(ePhysics& physics) {
    if (isNetClientMachine())
        return;
    // A grab disc of no size grabs nothing: most movement gadgets never look.
    if (!(physics.edgeDetectorR > 0.0f))
        return;
    Actor* actor = physics.owner();
    eEdgeIsectAction action;
    if (!findEdge(physics, action))
        return;
    auto* edge = dynamic_cast<eGeoEdge*>(action.edgeNode);
    if (!edge)
        return;
    eTransform* frame = edge->getParentTransform();
    const eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    const ePoint3 grab = world.transformPoint(action.grabPoint);
    // Either end of the move may qualify. When the feet fall from 100 to 70 past an edge at 95,
    // the end is 25 below it and fails, but the start is 5 above it and passes.
    if (!withinGrabHeight(grab.z, physics.srpBefore.position.z) &&
        !withinGrabHeight(grab.z, physics.srpNew.position.z))
        return;
    const ePoint3 off = grab + action.edgeNormal * FREE_CHECK_OFF_LEDGE;
    eClosestDistanceTracer free(eMerekIA::HERO_KIND);
    free.ignoredNode = actor;
    if (!free.trace(actor->getALBox(), off - ePoint3(0.0f, 0.0f, EDGE_FREE_BELOW),
                    off + ePoint3(0.0f, 0.0f, EDGE_FREE_ABOVE)))
        return;

    // The point and the ends stay in the space of the edge's parent, so hangTransform can apply
    // the node's current transform again while the node moves.
    eHistory& h = *physics.history();
    h.edgeOwner = edge;
    h.edgeNormal = action.edgeNormal;
    h.edgeNavyPoint = action.grabPoint;
    h.edgeLocalBegin = action.edgeA;
    h.edgeLocalEnd = action.edgeB;
    if (physics.skipExtraEdgeCheck) {
        h.addEnvFlags(eHistory::ENV_EDGE);
        return;
    }
    eEdgePhysics* companion = findEdgeCompanion(physics);
    if (!companion || !companion->history())
        return;
    ePoint3 hangAt;
    eQuat facing;
    // POSE only asks for the position; the other modes could hold the camera and raise the
    // gadget's notify count.
    if (!companion->hangTransform(hangAt, facing, eEdgePhysics::POSE))
        return;
    HangRoomQuery room(hangAt + ePoint3(0.0f, 0.0f, physics.edgeVCylOffset), physics.edgeVCylR,
                       physics.edgeVCylH);
    room.ignoredNode = actor;
    if (room.iterateColliders(actor->getALBox()))
        return;
    // This carries the hanging gadget's own collision shape from the end of the move to the pose,
    // so it needs the edge stored above.
    if (companion->isHangBlocked(physics.srpNew.position))
        return;
    h.addEnvFlags(eHistory::ENV_EDGE);
}
