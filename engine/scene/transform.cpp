/*
 * Places groups in space and animates them. A frame's update moves a pivot's animation on before
 * its children update, updateWorld derives world transforms, and drawing and bounds use the local
 * transform alone.
 */
#include "engine/scene/transform.h"

#include "engine/scene/scene_draw.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eTransform, eGroup, eCreate<eTransform>, noMsgHandler);
E_TABLE_CLASS_RECORD(ePivot, eTransform, eCreate<ePivot>, noMsgHandler);

void eTransform::updateWorld() {
    _previousWorld = _world;
    eTransform* parent = nullptr;
    // Finds the nearest transform above, passing over plain groups. Its stored world is used as it
    // is, so parents must be updated first.
    for (eGroup* group = getParent(); group && !parent; group = group->getParent())
        if (group->isKindOf(&eTransform::typeInfo))
            parent = static_cast<eTransform*>(group);
    _world = parent ? _local * parent->world() : _local;
}

void ePivot::update(eAnimate* animation) {
    frameHook(animation ? animation->frameStep() : 0.0f);
    eTransform::update(animation);
}

void ePivot::frameHook(float step) {
    _animation.update(step);
}

void ePivot::registerObject() {
    setFlags(FROZEN, false);
    // Only the first registration captures the local transform; later ones keep it.
    if (!_hasInitial) {
        _initial = local();
        _hasInitial = true;
    }
    eTransform::registerObject();
}

void ePivot::restoreInitialState(eAnimate* animation) {
    if (!isFrozen()) {
        _animation.restart();
        if (_hasInitial)
            local() = _initial;
    }
    eTransform::restoreInitialState(animation);
}

void ePivot::setInitialSRP(const eSRP& srp) {
    _initial = srp;
    _hasInitial = true;
    local() = srp;
    updateWorld();
}

void eTransform::drawNode(eSceneDraw& context) {
    if (_local.scale == 0.0f)
        return;
    eTransform* saved = context.currentTransform;
    context.currentTransform = this;
    context.pushMatrix();
    context.multMatrix(_local);
    eNode::drawNode(context);
    context.popMatrix();
    context.currentTransform = saved;
}

void eTransform::computeBound() {
    eGroup::computeBound();
    if (_bound.radius < 0.0f)
        return;
    _bound.centre = _local.transformPoint(_bound.centre);
    // A negative scale must not give a negative radius, which the test above takes for no bound.
    _bound.radius = std::fabs(_local.scale * _bound.radius);
}
