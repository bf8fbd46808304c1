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
    // The hero's right is its local -x, so a stick to the right turns it clockwise.
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, _cameraHeading - stickAngle());
}
