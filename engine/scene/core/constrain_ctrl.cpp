/*
 * Pins chosen parts of a pivot's transform in the world by standing in front of its controller.
 * install places or reuses the wrapper, and evaluate for an animation swaps in the locked parts;
 * the other evaluate and delta go straight to the wrapped controller.
 */
#include "engine/scene/core/constrain_ctrl.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/transform.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eConstrainCtrl, eCtrl<eSRP>, eCreate<eConstrainCtrl>, noMsgHandler);

eConstrainCtrl* eConstrainCtrl::install(eTransform* pivot, bool lockScale, bool lockRotation,
                                        bool lockPosition) {
    if (!pivot)
        return nullptr;
    eCtrl<eSRP>* current = pivot->getSRPCtrl();
    eConstrainCtrl* constrain;
    // Reuse keeps repeated calls from stacking wrappers; offset and post stay as they were.
    if (current && current->isKindOf(&typeInfo)) {
        constrain = static_cast<eConstrainCtrl*>(current);
    } else {
        // Leaf controllers capture the current local transform, so the pivot does not drop to the
        // identity.
        if (!current) {
            const eSRP& local = pivot->getLocalSRP();
            current =
                new eSRPCombineCtrl(new eFloatLeafCtrl(local.scale), new eRotationLeafCtrl(local.rotation),
                                    new ePoint3LeafCtrl(local.position));
        }
        constrain = new eConstrainCtrl(current);
        pivot->setSRPCtrl(constrain);
    }
    constrain->_target = pivot->getParentTransform();
    constrain->lockScale = lockScale;
    constrain->lockRotation = lockRotation;
    constrain->lockPosition = lockPosition;
    return constrain;
}

// An archive can name the class, which stores nothing: without an inner controller the value
// is the identity and without a target the parent counts as the world.
eSRP eConstrainCtrl::evaluate(const eAnimate& animation) {
    eSRP value = _inner ? _inner->evaluate(animation) : eSRP::identity();
    // Without a lock post is not applied either.
    if (!lockScale && !lockRotation && !lockPosition)
        return value;
    // With an unrotated, unscaled parent at (4, 0, 0) and offset at (10, 0, 0), the local position
    // becomes (6, 0, 0).
    const eSRP cancelled = offset.mulInverse(_target ? _target->getWorldSRP() : eSRP::identity());
    if (lockScale)
        value.scale = cancelled.scale;
    if (lockRotation)
        value.rotation = cancelled.rotation;
    if (lockPosition)
        value.position = cancelled.position;
    return post * value;
}

eSRP eConstrainCtrl::evaluate(float frame) {
    return _inner ? _inner->evaluate(frame) : eSRP::identity();
}

eSRP eConstrainCtrl::delta(const eAnimate& animation) {
    return _inner ? _inner->delta(animation) : eSRP::identity();
}
