/*
 * Keeps a transform that plays its own animation and passes time and motion down to its subtree.
 * updateFrame advances the animation, lets a controller set the local transform, runs frameHook,
 * derives the world transform and then updates the children, or just the always-updated nodes when
 * the observer is too far away. INHERIT_SRP decides which space the local transform is in, and the
 * update, bound, restore and draw methods must agree on it. FROZEN blocks a restore, while pausing
 * acts on the animation state alone.
 */
#include "engine/scene/core/pivot.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(ePivot, eTransform, eCreate<ePivot>, ePivot::meta);

namespace {

// Null until the shell installs it; currentObserver then returns null and updateFrame skips its
// distance test.
eObserverLookup observerLookup = nullptr;

// The sphere carried through a transform: centre through it, radius times the absolute scale.
eSphere carried(const eSphere& sphere, const eSRP& srp) {
    // The absolute value matters for mirrored scales: scale -2 and radius 5 give 10, where a
    // negative radius would make computeBound stop early.
    return eSphere(srp.transformPoint(sphere.centre), std::fabs(srp.scale) * sphere.radius);
}

void evaluateBelow(eGroup* group, eAnimate* animation) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        // Tested before eTransform, since a pivot is a transform too and would otherwise have its
        // own transform overwritten by its controller.
        if (child->isKindOf(&ePivot::typeInfo)) {
            auto* pivot = static_cast<ePivot*>(child);
            pivot->updateWorldSRP();
            evaluateBelow(pivot, pivot->hasFlags(eNode::INHERIT_ANIM) ? animation : pivot->animation());
        } else if (child->isKindOf(&eTransform::typeInfo)) {
            auto* transform = static_cast<eTransform*>(child);
            if (eCtrl<eSRP>* ctrl = transform->getSRPCtrl())
                transform->setSRP(ctrl->evaluate(*animation));
            // Done before the descent, because the nodes below build their world transforms on
            // this one.
            transform->updateWorldSRP();
            evaluateBelow(transform, animation);
        } else if (child->isKindOf(&eGroup::typeInfo)) {
            evaluateBelow(static_cast<eGroup*>(child), animation);
        }
    }
}

} // namespace

void setObserverLookup(eObserverLookup lookup) {
    observerLookup = lookup;
}

eObserver* currentObserver() {
    return observerLookup ? observerLookup() : nullptr;
}

ePivot::ePivot() {
    setFlags(PIVOT_FLAGS, true);
}

ePivot::ePivot(const eString& name, eGroup* parent) : eTransform(name, parent) {
    setFlags(PIVOT_FLAGS, true);
}

ePivot::ePivot(const ePivot& source, eCloner& cloner)
    : eTransform(source, cloner), _animate(source._animate), _initialSRP(source._initialSRP),
      _reserved(source._reserved), _updateDistance(source._updateDistance) {
    for (eNode* node : source._alwaysUpdated)
        _alwaysUpdated.pushRef(static_cast<eNode*>(cloner.clone(node)));
    if (_animate.trackCount() < 2)
        _animate.playUnbounded(0, 0.0f);
    else
        _animate.play(0, 0.0f, 0.0f, 0.0f);
    _animate.setFrozen(source._animate.isFrozen());
    _animate.setPlayOnRestart(source._animate.playsOnRestart());
    _animate.setOuterRunning(source._animate.isOuterRunning());
}

ePivot::~ePivot() {
    // A skinned mesh below one of its bones would keep that bone alive through its skin.
    ::releaseSkinBones(this);
    _alwaysUpdated.clear();
    _outerCtrl = nullptr;
}

void ePivot::serialize(Archive& archive) {
    eTransform::serialize(archive);
    _animate.serialize(archive);
    if (!archive.stateOnly()) {
        std::int32_t spare = 0;
        archive.serialize(spare);
    }
    if (archive.isReading())
        _initialSRP = _localSRP;
}

void ePivot::dump(std::ostream& os, int indent) {
    eTransform::dump(os, indent);
    _animate.dump(os);
}

void ePivot::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                         bool parentMoved) {
    // Taken before anything changes; the comparison that yields moved depends on it.
    _prevWorldSRP = _worldSRP;
    if (_animate.isFrozen())
        _animate.setFrameStep(step);
    else
        _animate.update(step, time, animation);

    if (hasFlags(CTRL_RELATIVE) && (_srpCtrl || _outerCtrl)) {
        eSRP old = _localSRP;
        // The outer controller wins over the pivot's own and is evaluated at the outer time.
        if (_outerCtrl) {
            _localSRP = _outerCtrl->evaluate(_animate.outerTime());
        } else if (hasFlags(CTRL_COMBINE)) {
            // Builds on the last local transform, so motion accumulates: without turn or scale, 2
            // units a frame make 20 after ten frames. Repeated products drift off unit length,
            // hence the normalisation.
            _localSRP = getAnimatedSRP() * _localSRP;
            _localSRP.rotation.normalize();
        } else {
            _localSRP = _srpCtrl->evaluate(_animate);
        }
        if (_localSRP != old)
            markBoundDirty();
    }
    // Runs before the world transform is formed, so a local change made by an override counts in
    // this frame.
    frameHook(step);
    bool inherits = hasFlags(INHERIT_SRP);
    // A pivot that keeps its place while its parent moves has a new bound relative to the parent.
    if (parentMoved && !inherits)
        markBoundDirty();
    _worldSRP = parentWorld && inherits ? _localSRP * *parentWorld : _localSRP;
    bool moved = parentMoved || _worldSRP != _prevWorldSRP;
    if (eALBox* box = getALBox())
        box->setCenter(_worldSRP.position);

    // A distance of 0 means no limit. With 2000, the children stop being updated beyond 3024.
    if (_updateDistance > 0.0f) {
        if (eObserver* observer = currentObserver()) {
            ePoint3 offset = _worldSRP.position - observer->getLocalSRP().position;
            if (offset.length() > _updateDistance + UPDATE_DISTANCE_MARGIN) {
                for (int i = 0; i < _alwaysUpdated.count(); ++i) {
                    // The extra reference keeps the node alive if its own update takes it off the
                    // list.
                    eRef<eNode> node = _alwaysUpdated[i];
                    node->updateFrame(animation, step, time, &_worldSRP, moved);
                }
                return;
            }
        }
    }
    eAnimate* passed = hasFlags(INHERIT_ANIM) ? animation : &_animate;
    eGroup::updateFrame(passed, step, time, &_worldSRP, moved);
}

int ePivot::accept(eIsectAction& visitor) {
    return visitor.visitPivot(this);
}

void ePivot::computeBound() {
    if (hasFlags(INHERIT_SRP)) {
        eTransform::computeBound();
        return;
    }
    eGroup::computeBound();
    if (_bound.radius < 0.0f)
        return;
    // Goes from pivot space to world space, then into the parent's space, because the parent
    // applies its own transform later. With the pivot at x = 10 and the parent at x = 100, a
    // centre at 0 ends at -90.
    _bound = carried(_bound, _localSRP);
    if (eTransform* above = getParentTransform())
        _bound = carried(_bound, above->getWorldSRP().inverse());
}

void ePivot::saveInitialState() {
    freezeIfStatic();
    eGroup::saveInitialState();
}

void ePivot::registerObject() {
    setFlags(FROZEN, false);
    eTransform::registerObject();
}

void ePivot::restoreInitialState(eAnimate* animation) {
    // Returns before the children are reached, so this call leaves the whole subtree as it is.
    if (isFrozen())
        return;
    _animate.restart();
    _localSRP = _initialSRP;
    eTransform* above = hasFlags(INHERIT_SRP) ? getParentTransform() : nullptr;
    _worldSRP = above ? _localSRP * above->getWorldSRP() : _localSRP;
    // Equal transforms keep the jump back from counting as movement.
    _prevWorldSRP = _worldSRP;
    eGroup::restoreInitialState(hasFlags(INHERIT_ANIM) ? animation : &_animate);
    if (eALBox* box = getALBox())
        box->setCenter(_worldSRP.position);
    markBoundDirty();
}

void ePivot::updateWorldSRP() {
    if (hasFlags(INHERIT_SRP))
        eTransform::updateWorldSRP();
    else
        _worldSRP = _localSRP;
}

void ePivot::applyLocalTransform(eSceneDraw& context) {
    if (!hasFlags(INHERIT_SRP))
        context.loadBottomMatrix();
    eTransform::applyLocalTransform(context);
}

void ePivot::frameHook(float) {}

void ePivot::freezeIfStatic() {
    if (!isFrozen() && _animate.isDisplaced())
        setFlags(FROZEN, true);
}

void ePivot::pauseAnim() {
    _animate.setFrozen(true);
}

void ePivot::resumeAnim() {
    _animate.setFrozen(false);
}

void ePivot::evaluateChildren(eAnimate* animation) {
    // evaluateBelow dereferences the state, so null has to stop here.
    if (animation)
        evaluateBelow(this, animation);
}

eSRP ePivot::getAnimatedSRP() {
    if (!_srpCtrl)
        return eSRP::identity();
    // updateFrame comes here only when combining; its replacing branch evaluates over _animate
    // whatever CTRL_BLEND says.
    if (hasFlags(CTRL_BLEND))
        return _srpCtrl->evaluate(_animate);
    return _srpCtrl->evaluate(_animate.head().frame);
}

void ePivot::addAlwaysUpdated(eNode* node) {
    _alwaysUpdated.pushRef(node);
}

void ePivot::removeAlwaysUpdated(eNode* node) {
    for (int i = 0; i < _alwaysUpdated.count(); ++i)
        if (_alwaysUpdated[i] == node) {
            // Drops the first match only; a node listed twice needs a second call.
            _alwaysUpdated.removeAt(i);
            return;
        }
}

void ePivot::setOuterCtrl(eCtrl<eSRP>* ctrl) {
    // Null hands control back to _srpCtrl.
    _outerCtrl = ctrl;
}

float ePivot::scriptGetRotZ() {
    return quatYaw(_worldSRP.rotation) * 57.295776f;
}
