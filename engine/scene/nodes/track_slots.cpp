/*
 * Fills the per-track children of a node's controller slots in two stages: installNodeTrack puts
 * in the controllers a track has, and fillTrackGaps then walks the tree and gives the children
 * still empty a constant. Both look first for an IK wrapper in the slot and, when there is one,
 * work on the controller inside it, so that the solver is never replaced. The rest values are read
 * from the nodes during the filling, so the nodes should stand in their rest pose at that time.
 */
#include "engine/scene/nodes/track_slots.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/sound_emitter_link.h"

namespace {

// Null both for an empty slot and for any other controller, so callers need a single test to
// choose between the wrapped controller and the slot itself.
eIKLimbSlaveCtrl* slaveIn(eCtrl<eSRP>* slot) {
    return slot && slot->isKindOf(&eIKLimbSlaveCtrl::typeInfo) ? static_cast<eIKLimbSlaveCtrl*>(slot)
                                                               : nullptr;
}

eIKLimbChainProxy* chainIn(eCtrl<float>* slot) {
    return slot && slot->isKindOf(&eIKLimbChainProxy::typeInfo) ? static_cast<eIKLimbChainProxy*>(slot)
                                                                : nullptr;
}

} // namespace

void installNodeTrack(eNode* node, int track, int trackCount, eSRPCtrl* srp, eFloatCtrl* visibility) {
    // An srp given for a node that is not a transform is ignored, as such a node has no slot for
    // it.
    if (srp && node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        // An IK limb keeps its solver in the slot; the tracks go inside it.
        if (eIKLimbSlaveCtrl* slave = slaveIn(transform->getSRPCtrl()))
            slave->setInner(installTrackCtrl<eSRPCtrl>(slave->inner(), track, trackCount, srp));
        else
            transform->setSRPCtrl(
                installTrackCtrl<eSRPCtrl>(transform->getSRPCtrl(), track, trackCount, srp));
    }
    if (visibility) {
        if (eIKLimbChainProxy* chain = chainIn(node->getVisCtrl()))
            chain->setInner(installTrackCtrl<eFloatCtrl>(chain->inner(), track, trackCount, visibility));
        else
            node->setVisCtrl(installTrackCtrl<eFloatCtrl>(node->getVisCtrl(), track, trackCount, visibility));
    }
}

namespace {

// The empty children take one controller, made only when one is empty.
template <class Child, class Make>
void fillEmptyChildren(Child* slot, Make&& make) {
    // A slot with a plain controller, or none, is left as it is: it has no children per track to
    // fill.
    if (!slot || !slot->isKindOf(&eMultiCtrl<Child>::typeInfo))
        return;
    auto* multi = static_cast<eMultiCtrl<Child>*>(slot);
    // With children {A, null, null, B}, index 1 makes the controller, index 2 takes the same one,
    // and A and B stay. A second call finds nothing to fill.
    eRef<Child> rest;
    for (int i = 0; i < multi->childCount(); ++i) {
        if (multi->child(i))
            continue;
        if (!rest)
            rest = make();
        multi->setChild(i, rest);
    }
}

eRef<eSRPCtrl> constantSRP(const eSRP& rest) {
    return eRef<eSRPCtrl>(new eSRPCombineCtrl(new eFloatLeafCtrl(rest.scale),
                                              new eRotationLeafCtrl(rest.rotation),
                                              new ePoint3LeafCtrl(rest.position)));
}

} // namespace

void fillTrackGaps(eNode* node, int trackCount) {
    // Inside a chain proxy the value is not a fade, hence the constant 0 instead of the node's
    // alpha.
    if (eIKLimbChainProxy* chain = chainIn(node->getVisCtrl()))
        fillEmptyChildren<eFloatCtrl>(chain->inner(),
                                      [] { return eRef<eFloatCtrl>(new eFloatLeafCtrl(0.0f)); });
    else
        fillEmptyChildren<eFloatCtrl>(node->getVisCtrl(),
                                      [&] { return eRef<eFloatCtrl>(new eFloatLeafCtrl(node->getAlpha())); });
    if (node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        if (eIKLimbSlaveCtrl* slave = slaveIn(transform->getSRPCtrl()))
            fillEmptyChildren<eSRPCtrl>(slave->inner(), [&] { return constantSRP(slave->pose()); });
        else
            fillEmptyChildren<eSRPCtrl>(transform->getSRPCtrl(),
                                        [&] { return constantSRP(transform->getLocalSRP()); });
    }
    if (isSoundEmitter(node))
        soundEmitterLink().fillTrackGaps(node, trackCount);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    // The actor test is made on children only, so a call on an actor still fills that actor's own
    // tree and stops at the actors nested in it.
    for (int i = 0; i < group->childCount(); ++i)
        if (!isActor(group->child(i)))
            fillTrackGaps(group->child(i), trackCount);
}
