#include "engine/scene/transform.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eTransform, eGroup, eCreate<eTransform>, noMsgHandler);
E_TABLE_CLASS_RECORD(ePivot, eTransform, eCreate<ePivot>, noMsgHandler);

void eTransform::updateWorld() {
    _previousWorld = _world;
    eTransform* parent = nullptr;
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
    clearFlags(NF_FROZEN);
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
