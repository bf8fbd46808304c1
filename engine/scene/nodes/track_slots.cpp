#include "engine/scene/nodes/track_slots.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traverse_action2.h"

void installNodeTrack(eNode* node, int track, int trackCount, eSRPCtrl* srp, eFloatCtrl* visibility) {
    if (srp && node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        transform->setSRPCtrl(installTrackCtrl<eSRPCtrl>(transform->getSRPCtrl(), track, trackCount, srp));
    }
    if (visibility)
        node->setVisCtrl(installTrackCtrl<eFloatCtrl>(node->getVisCtrl(), track, trackCount, visibility));
}

namespace {

// The empty children take one controller, made only when one is empty.
template <class Child, class Make>
void fillEmptyChildren(Child* slot, Make&& make) {
    if (!slot || !slot->isKindOf(&eMultiCtrl<Child>::typeInfo))
        return;
    auto* multi = static_cast<eMultiCtrl<Child>*>(slot);
    eRef<Child> rest;
    for (int i = 0; i < multi->childCount(); ++i) {
        if (multi->child(i))
            continue;
        if (!rest)
            rest = make();
        multi->setChild(i, rest);
    }
}

} // namespace

void fillTrackGaps(eNode* node) {
    fillEmptyChildren<eFloatCtrl>(node->getVisCtrl(),
                                  [&] { return eRef<eFloatCtrl>(new eFloatLeafCtrl(node->getAlpha())); });
    if (node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        fillEmptyChildren<eSRPCtrl>(transform->getSRPCtrl(), [&] {
            const eSRP rest = transform->getLocalSRP();
            return eRef<eSRPCtrl>(new eSRPCombineCtrl(new eFloatLeafCtrl(rest.scale),
                                                      new eRotationLeafCtrl(rest.rotation),
                                                      new ePoint3LeafCtrl(rest.position)));
        });
    }
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        if (!isActor(group->child(i)))
            fillTrackGaps(group->child(i));
}
