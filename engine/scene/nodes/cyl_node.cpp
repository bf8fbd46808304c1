#include "engine/scene/nodes/cyl_node.h"

#include "engine/scene/core/traversal.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eCylNode, eGeometry, eCreate<eCylNode>, eCylNode::meta);

int eCylNode::accept(eIsectAction& visitor) {
    return visitor.visitCylNode(this);
}

void eCylNode::computeLocalBox() {
    setLocalBox(eBox3(ePoint3(-_radius, -_radius, 0.0f), ePoint3(_radius, _radius, _height)));
}
