#include "gadgets/hero/horse.h"

namespace {

int horseMeta(eObject* object, eMsg* msg) {
    return ePhysicable::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eOde_horse, ePhysicable, eCreate<eOde_horse>, horseMeta);

ePoint3 eOde_horse::getBodyVelocity() const {
    return _horseChassisBody ? getOdeBodyVelocity(_horseChassisBody) : ePoint3{};
}

ePoint3 eOde_horse::getBodyPosition() const {
    return _horseChassisBody ? getOdeBodyPosition(_horseChassisBody) : ePoint3{};
}

eQuat eOde_horse::getBodyRotation() const {
    return _horseChassisBody ? getOdeBodyRotation(_horseChassisBody) : eQuat::identity();
}
