/*
 * Registers the scene core's classes together with the animation and world classes, and links the
 * animation code to pivots through a function pointer. bindSceneCoreClasses does it all in one
 * call; the class list can also be taken alone as a span.
 */
#include "engine/scene/core/scene_core_classes.h"

#include "engine/anim/anim_classes.h"
#include "engine/anim/block_index_ctrl.h"
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/core/constrain_ctrl.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/vis_graph.h"
#include "engine/world/world_classes.h"
#include "lang/registration.h"

namespace {

// A class missing here reaches neither the span nor the binding, since both read this table.
constexpr eClassRegistration SCENE_CORE_CLASSES[] = {
    eRegistrationOf<eNode>(),
    eRegistrationOf<eGroup>(),
    eRegistrationOf<eTransform>(),
    eRegistrationOf<ePivot>(),
    eRegistrationOf<eScene>(),
    eRegistrationOf<eObserver>(),
    eRegistrationOf<eCameraCtrl>(),
    eRegistrationOf<eTraverseMsg>(),
    eRegistrationOf<eConstrainCtrl>(),
    eRegistrationOf<eExtraRotMultiCtrl>(),
    eRegistrationOf<eExtraPosMultiCtrl>(),
    eRegistrationOf<eIKLimbChainProxy>(),
    eRegistrationOf<eIKLimbSlaveCtrl>(),
    eRegistrationOf<eVisGraph4>(),
};

} // namespace

std::span<const eClassRegistration> sceneCoreClassRegistrations() {
    return SCENE_CORE_CLASSES;
}

namespace {

// Block-index controllers name their pivot without seeing pivots.
const eAnimate* pivotAnimation(eObject* pivot) {
    // Null stands for the current scene, itself a pivot. With no scene either, or an object of
    // another kind, the answer is null.
    if (!pivot)
        pivot = eScene::current();
    if (!pivot || !pivot->isKindOf(&ePivot::typeInfo))
        return nullptr;
    return static_cast<ePivot*>(pivot)->animation();
}

} // namespace

void bindSceneCoreClasses() {
    bindAnimClasses();
    setPivotAnimationLink(pivotAnimation);
    bindWorldClasses();
    ClassTable::bind(sceneCoreClassRegistrations());
}
