#include "gadgets/hero/pad_gadget.h"

#include "lang/registration.h"

#include <cmath>

namespace {

int padMeta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(ePadGadget, Gadget, eCreate<ePadGadget>, padMeta);

float ePadGadget::stickAngle() const {
    return std::atan2(_stick.x, -_stick.y);
}

eQuat ePadGadget::stickHeading() const {
    // A rotation by a about z looks along (-sin a, -cos a): a stick to the right looks along the
    // camera's right.
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, _cameraHeading + stickAngle());
}
