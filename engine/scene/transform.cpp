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
