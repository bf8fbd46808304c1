// The follow camera's script interface: its properties, blendable values and messages.
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "gadgets/camera/follow_camera.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"

namespace {

using F = eFollowCameraCtrl;

// Each entry ties a script name to a member's offset and a default. Renaming a member leaves the
// script interface unchanged, while changing a string or a default alters what is announced to
// scripts.
void declareProperties(eEnumMsg* e) {
    e->enumBoolProp("useCollision", propertyOffset(&F::useCollision), true);
    e->enumBoolProp("skipWater", propertyOffset(&F::skipWater), true);
    e->enumBoolProp("isFrozen", propertyOffset(&F::isFrozen), false);
    e->enumBoolProp("forceSubjectiveView", propertyOffset(&F::forceSubjectiveView), false);
    e->enumBoolProp("useTargetPitch", propertyOffset(&F::useTargetPitch), false);
    // The value -1 stands for no forced yaw. carryOffset prints a warning for another negative
    // value, or for -1 combined with a nonzero yawStep.
    e->enumFloatProp("forceViewYaw", propertyOffset(&F::forceViewYaw), -1.0f);
    // Progress through the view is counted in time steps up to this total. With the defaults the
    // actor is hidden once progress passes 15 of 30, halfway in.
    e->enumFloatProp("svInterpTotal", propertyOffset(&F::svInterpTotal), 30.0f);
    e->enumFloatProp("svToggleTime", propertyOffset(&F::svToggleTime), 15.0f);
    e->enumFloatProp("svEaseFrom", propertyOffset(&F::svEaseFrom), 25.0f);
    e->enumFloatProp("svEaseTo", propertyOffset(&F::svEaseTo), 25.0f);
    e->enumFloatProp("svPitchLerpBgn", propertyOffset(&F::svPitchLerpBgn), 2.0f);
    e->enumFloatProp("svPitchSpeed", propertyOffset(&F::svPitchSpeed), 4.0f);
    e->enumFloatProp("svYawSpeed", propertyOffset(&F::svYawSpeed), 5.0f);
    // A value of zero or less makes stepSubjectiveView start from the normal field of view
    // instead.
    e->enumFloatProp("initialSubjectiveViewFov", propertyOffset(&F::initialSubjectiveViewFov), -1.0f);
    // The binocular overlay's class lies in this library's neighbours; any gadget is taken.
    e->enumGadgetProp("svBinoculars", propertyOffset(&F::svBinoculars), &Gadget::typeInfo);
    e->enumFloatProp("svOffsetZ", propertyOffset(&F::svOffsetZ), 0.0f);
    e->enumFloatProp("defaultOptimalR", propertyOffset(&F::defaultOptimalR), 280.0f);
    e->enumFloatProp("defaultOptimalH", propertyOffset(&F::defaultOptimalH), 180.0f);
    e->enumBoolProp("keepDirection", propertyOffset(&F::keepDirection), false);
    e->enumFloatProp("rsXDegsPerFrame", propertyOffset(&F::rsXDegsPerFrame), 7.0f);
    e->enumFloatProp("rsYDegsPerFrame", propertyOffset(&F::rsYDegsPerFrame), 1.0f);
    // Exactly 20 is a special value here: readSteering then switches to its level limit, where the
    // upper pitch becomes 0 or a hint's positive pitch.
    e->enumFloatProp("rsYMaxPitch", propertyOffset(&F::rsYMaxPitch), 60.0f);
    e->enumFloatProp("rsYMinPitch", propertyOffset(&F::rsYMinPitch), -15.0f);
    e->enumBoolProp("rsActive", propertyOffset(&F::rsActive), true);
    e->enumBoolProp("rsXActive", propertyOffset(&F::rsXActive), true);
    e->enumBoolProp("rsYActive", propertyOffset(&F::rsYActive), true);
    e->enumBoolProp("rsCanShowIcon", propertyOffset(&F::rsCanShowIcon), true);
    e->enumFloatProp("cdrOffset", propertyOffset(&F::cdrOffset), 120.0f);
    e->enumBoolProp("backPropagation", propertyOffset(&F::backPropagation), true);
    e->enumFloatProp("propFactorCtrl", propertyOffset(&F::propFactorCtrl), 0.95f);
    e->enumBoolProp("testCamera", propertyOffset(&F::testCamera), false);
    e->enumBoolProp("allowAutoYR", propertyOffset(&F::allowAutoYR), false);
    e->enumBoolProp("useDummyTargetForResponse", propertyOffset(&F::useDummyTargetForResponse), true);
    e->enumBoolProp("disableViewerFilter", propertyOffset(&F::disableViewerFilter), false);
    e->enumBoolProp("useR2ToFB", propertyOffset(&F::useR2ToFB), false);
    e->enumBoolProp("allowZLocking", propertyOffset(&F::allowZLocking), true);
    e->enumFloatProp("precipiceZLimit", propertyOffset(&F::precipiceZLimit), 800.0f);
    e->enumBoolProp("allowRedundantChanges", propertyOffset(&F::allowRedundantChanges), false);
    e->enumBoolProp("useFovX", propertyOffset(&F::useFovX), false);
}

// The argument types announced here have to agree with the casts in meta, which answers -1 when a
// typed argument is missing or of another class.
void declareMessages(eEnumMsg* e) {
    for (const char* name :
         {"enableSubjectiveView", "disableSubjectiveView", "makeCurrent", "scheduleCurrent", "cut"})
        e->enumMessage(name, nullptr);
    e->enumMessage("setOptimalRH", &eFloatPair::typeInfo);
    for (const char* name : {"setDefaultRH", "enableCollisions", "disableCollisions", "disableZBlendOnce",
                             "freezeCamera", "unfreezeCamera", "resetCameraTarget", "forceCameraBehind"})
        e->enumMessage(name, nullptr);
    e->enumMessage("setPosRotCamera", &eTransform::typeInfo);
    e->enumMessage("setPosRotCameraYaw", &eTransform::typeInfo);
    e->enumMessage("setCameraYawOffset", &eFloat::typeInfo);
    e->enumMessage("enterCameraZone", &eCameraZonePacket::typeInfo);
    e->enumMessage("leaveCameraZone", nullptr);
    e->enumEvent("beginSubjectiveView", nullptr);
    e->enumEvent("endSubjectiveView", nullptr);
}

// Holding a member pointer lets one table serve both the enumeration and the message dispatch in
// meta, so a new blendable value needs just one more row.
struct Blendable {
    FloatValue F::*value;
    const char* name;
    float defaultValue;
};
constexpr Blendable BLENDABLES[] = {{&F::fov, "fov", 75.0f},
                                    {&F::secondTargetInfluence, "secondTargetInfluence", 1.0f},
                                    {&F::rStep, "rStep", 6.0f},
                                    {&F::hStep, "hStep", 6.0f},
                                    {&F::yawStep, "yawStep", 0.0f}};

// A message that carries no object yields null rather than an invalid cast.
eRefCounter* argumentOf(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

// A checked downcast: null comes back for a missing argument as well as for one of the wrong
// class, so callers test once.
template <class T>
T* argumentAs(eMsg* msg) {
    eRefCounter* object = argumentOf(msg);
    return object && object->isKindOf(&T::typeInfo) ? static_cast<T*>(object) : nullptr;
}

} // namespace

// Answers 1 for a message handled here and -1 for an unusable argument; other names go to the
// blendable values and then to the base class. The enumeration is served before the null test on
// self, because it needs no instance.
int eFollowCameraCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eFollowCameraCtrl*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        declareProperties(e);
        // Enumeration may run without an object, so a temporary value stands in for the members;
        // the offset, name and default come from the table.
        FloatValue probe;
        for (const Blendable& b : BLENDABLES)
            probe.blend(nullptr, propertyOffset(b.value), b.name, msg, b.defaultValue);
        declareMessages(e);
        return eCameraTarget::meta(object, msg);
    }
    if (!self)
        return eCameraTarget::meta(object, msg);

    if (name == "enableSubjectiveView" || name == "disableSubjectiveView") {
        // This sets a flag and no more. stepSubjectiveView reads it on the next update and then
        // runs the view in or out gradually.
        self->_subjectiveEnabled = name == "enableSubjectiveView";
    } else if (name == "makeCurrent" || name == "scheduleCurrent") {
        self->makeCurrent(name == "makeCurrent");
    } else if (name == "cut") {
        self->resetState();
    } else if (name == "setOptimalRH") {
        auto* pair = argumentAs<eFloatPair>(msg);
        if (!pair)
            return -1;
        // The blend flag makes updateFollow step the current values toward the optimal ones. At
        // the default rStep of 6, a gap of 120 in R closes in 20 time units.
        self->_overrideR = pair->first();
        self->_overrideH = pair->second();
        self->_rhBlend = true;
    } else if (name == "setDefaultRH") {
        // Clearing both overrides together and blending again avoids a jump back to the defaults.
        self->_overrideR = self->_overrideH = UNSET;
        self->_rhBlend = true;
    } else if (name == "enableCollisions" || name == "disableCollisions") {
        self->_collisionEnabled = name == "enableCollisions";
    } else if (name == "disableZBlendOnce") {
        self->_zBlendDisabledOnce = true;
    } else if (name == "freezeCamera" || name == "unfreezeCamera") {
        self->_frozenByMessage = name == "freezeCamera";
    } else if (name == "resetCameraTarget") {
        self->resetTarget();
    } else if (name == "forceCameraBehind") {
        // turnOffset consumes the request on the next update, and drops it if R and H are still
        // blending, a turn is already running or the stick's horizontal steering is off.
        self->_turnBehindRequest = true;
    } else if (name == "setPosRotCamera" || name == "setPosRotCameraYaw") {
        auto* node = argumentAs<eTransform>(msg);
        if (!node)
            return -1;
        // The stored yaw offset applies to the Yaw variant alone, so setCameraYawOffset has to be
        // sent before setPosRotCameraYaw to have an effect on it.
        self->positioningCut(node, name == "setPosRotCamera" ? 0.0f : self->_cameraYawOffset);
    } else if (name == "setCameraYawOffset") {
        auto* value = argumentAs<eFloat>(msg);
        if (!value)
            return -1;
        self->_cameraYawOffset = value->getValue();
    } else if (name == "enterCameraZone" || name == "leaveCameraZone") {
        // The game camera keeps the hint stack; declared for the scripts only.
    } else {
        // An answer of -1 means the value did not take the message, so the search moves on to the
        // next row; the first other answer ends it.
        for (const Blendable& b : BLENDABLES) {
            int answer = (self->*b.value).blend(self, propertyOffset(b.value), b.name, msg, b.defaultValue);
            if (answer != -1)
                return answer;
        }
        return eCameraTarget::meta(object, msg);
    }
    return 1;
}
