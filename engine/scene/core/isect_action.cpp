/*
 * Runs a spatial query from a box's list of colliders down through the scene graph.
 * iterateColliders passes each collider that can still matter to its node's accept, which comes
 * back as one of the visit operations; groups recurse into their children, while the leaf
 * operations answer 0 until a descendant overrides them. An answer of 1 leaves only the node at
 * hand, 2 ends the walk. hitInNode ties the steps together: it is cleared before each collider,
 * set by the hit handlers, tested by the group walk and passed to the touch listener.
 */
#include "engine/scene/core/isect_action.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"

int& eIsectAction::colliderIterations() {
    static int count = 0;
    return count;
}

int eIsectAction::onHit(const ePoint3&) {
    hitInNode = true;
    return 0;
}

int eIsectAction::onTriHit(const ePoint3&, eTriMesh*, int, const ePlane&) {
    hitInNode = true;
    return 0;
}

int eIsectAction::visitNode(eNode*) {
    return 0;
}

int eIsectAction::visitGeometry(eGeometry*) {
    return 0;
}

int eIsectAction::visitGeoEdge(eGeoEdge*) {
    return 0;
}

int eIsectAction::visitTriMesh(eTriMesh*) {
    return 0;
}

int eIsectAction::visitGroup(eGroup* node) {
    if (int answer = filterGroup(node))
        return answer;
    for (int i = 0; i < node->childCount(); ++i) {
        eNode* child = node->child(i);
        if (!child || child->getALBox())
            continue;
        int answer = child->accept(*this);
        // A child's 1 only skips that child. After a hit without findAll even a 0 is handed up,
        // and the groups above still stop because they test hitInNode too.
        if ((hitInNode && !findAll) || answer == 2)
            return answer;
    }
    return 0;
}

// A group's own transform plays no part: every mesh and shape fetches its world transform itself.
int eIsectAction::visitTransform(eTransform* node) {
    return visitGroup(node);
}

int eIsectAction::visitPivot(ePivot* node) {
    return visitTransform(node);
}

int eIsectAction::visitActor(ePivot* actor) {
    if (int answer = filterActor(actor))
        return answer;
    ePivot* previous = currentActor;
    currentActor = actor;
    // The touch report below speaks of this actor alone.
    bool hitBefore = hitInNode && actor->getALBox();
    // An earlier hit is put aside here and put back after the report, so the walk above still sees
    // it.
    if (hitBefore)
        hitInNode = false;
    int answer = actor->offerCollisionGadgets(*this);
    // A gadget's 1 or 2 replaces the walk of the subtree; 0 and -1 (no gadgets) both go on to it.
    if (answer != 1 && answer != 2)
        answer = visitPivot(actor);
    // Must run before currentActor is put back: notifyTouch drops a node that differs from a
    // non-null currentActor.
    notifyTouch(actor);
    currentActor = previous;
    if (hitBefore)
        hitInNode = true;
    return answer;
}

int eIsectAction::visitCylNode(eCylNode*) {
    return 0;
}

int eIsectAction::visitSphNode(eSphNode*) {
    return 0;
}

int eIsectAction::visitForest(eForest*) {
    return 0;
}

int eIsectAction::visitForestInstance(eForest*, int) {
    return 0;
}

int eIsectAction::visitNPCMap(eNode* map) {
    return visitNode(map);
}

int eIsectAction::visitCollisionShape(eNode*, const ePoint3&, float, float) {
    return 0;
}

int eIsectAction::visitCollisionMesh(eNode*, eTriMesh*) {
    return 0;
}

bool eIsectAction::iterateColliders(eALBox* box) {
    ++colliderIterations();
    hit = false;
    currentActor = nullptr;
    if (!box)
        return false;
    for (eALBoxOwner* collider : box->colliders()) {
        auto* node = dynamic_cast<eNode*>(collider);
        if (!node)
            continue;
        currentColliderBox = node->getALBox();
        if (currentColliderBox && !canImprove(currentColliderBox->getBox()))
            continue;
        hitInNode = false;
        int answer = node->accept(*this);
        if (hitInNode) {
            hit = true;
            if (!findAll)
                break;
        } else if (answer == 2 && !findAll) {
            // A 2 without a hit ends the run with hit still false; under findAll the next collider
            // is tried all the same.
            break;
        }
    }
    return hit;
}

bool eIsectAction::canImprove(const eBox3&) const {
    return true;
}

eBox3 eIsectAction::queryBounds() const {
    return eBox3(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
}

void eIsectAction::updateLocalBounds() {
    localBox = nodeSRP.inverse().transformBox(queryBounds());
}

bool eIsectAction::boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const {
    // Boxes that merely share a face do not overlap: for 0..1 against 1..2 the test 1 < 1 fails.
    return localBox.minimum.x < maximum.x && minimum.x < localBox.maximum.x &&
           localBox.minimum.y < maximum.y && minimum.y < localBox.maximum.y &&
           localBox.minimum.z < maximum.z && minimum.z < localBox.maximum.z;
}

int eIsectAction::filterNode(eNode* node) const {
    std::uint16_t flags = node->getNoCollideFlags();
    // A set bit excludes that kind: flags 0x20 stop a query of kind 0x20 and let 0x40 through.
    // 0xFF is tested apart, as a query with kindBits 0 would pass the mask.
    bool visit = node->isEnabled() && node != ignoredNode && flags != eNode::COLLIDES_WITH_NOTHING &&
                 (kindBits & flags) == 0;
    return visit ? 0 : 1;
}

int eIsectAction::filterActor(ePivot* actor) const {
    return filterNode(actor);
}

int eIsectAction::filterGroup(eGroup* group) const {
    return filterNode(group);
}

int eIsectAction::enterShapeNode(eNode* node) {
    if (int answer = filterNode(node))
        return answer;
    eTransform* frame = node->getParentTransform();
    nodeSRP = frame ? frame->getWorldSRP() : eSRP::identity();
    // A zero scale cannot be inverted, and updateLocalBounds needs the inverse of nodeSRP.
    if (nodeSRP.scale == 0.0f)
        return 1;
    updateLocalBounds();
    return 0;
}

void eIsectAction::notifyTouch(eNode* node) {
    if (!touchListener || (currentActor && node != currentActor))
        return;
    // Misses are reported as well as hits, so the box hears false when the node was not hit.
    if (eALBox* box = touchListener->getALBox())
        box->setTouching(node, hitInNode);
}
