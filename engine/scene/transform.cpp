#include "engine/scene/transform.h"

#include "engine/scene/scene_draw.h"
#include "lang/registration.h"

#include <cmath>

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
    _bound.radius = std::fabs(_local.scale * _bound.radius);
}
