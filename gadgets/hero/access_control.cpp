/*
 * Scripts steer a horse through the events and questions declared here, while each update sends
 * the actor one message, "brake" or "speed". begin looks up the pad gadget of the state and end
 * drops it; between the two, all stick questions and steering switches go through padGadget, which
 * decides whether the pad may be used.
 */
#include "gadgets/hero/access_control.h"

#include "gadgets/hero/pad_gadget.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eHorseAccessControl, Gadget, eCreate<eHorseAccessControl>, eHorseAccessControl::meta);

namespace {

using H = eHorseAccessControl;

// "brake" is both an event and a yes-or-no question; the event comes from update and the question
// reads the same flag. The questions "stickLeft", "stickRight" and "stick" share one method and
// answer false whatever the stick does.
void declare(eEnumMsg* e) {
    e->enumEvent("brake", nullptr);
    e->enumEvent("jump", nullptr);
    e->enumEvent("speed", nullptr);
    enumNativeMethod<H>(e, "enableSteering", &H::enableSteering, ST_VOID, {});
    enumNativeMethod<H>(e, "disableSteering", &H::disableSteering, ST_VOID, {});
    enumNativeMethod<H>(e, "leftXGt", &H::leftXGt, ST_BOOL, {ST_FLOAT});
    enumNativeMethod<H>(e, "leftXLt", &H::leftXLt, ST_BOOL, {ST_FLOAT});
    enumNativeMethod<H>(e, "stickLeft", &H::alwaysFalse, ST_BOOL, {});
    enumNativeMethod<H>(e, "stickRight", &H::alwaysFalse, ST_BOOL, {});
    enumNativeMethod<H>(e, "brake", &H::isBraking, ST_BOOL, {});
    enumNativeMethod<H>(e, "stick", &H::alwaysFalse, ST_BOOL, {});
}

} // namespace

eHorseAccessControl::eHorseAccessControl() = default;

eHorseAccessControl::~eHorseAccessControl() = default;

// The enum message also goes on to the base handler, so the base can add its own declarations to
// these.
int eHorseAccessControl::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eHorseAccessControl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _pad = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    return result;
}

void eHorseAccessControl::end(Actor* owner, State* state) {
    _pad = nullptr;
    Gadget::end(owner, state);
}

void eHorseAccessControl::update(eAnimate*) {
    if (Actor* actor = owner())
        sendMsg(actor, brake ? "brake" : "speed");
}

// The pad reference survives a restart; only the values written by native steering go back to
// neutral.
void eHorseAccessControl::restart() {
    Gadget::restart();
    stick = stickCopy = ePoint3(0.0f, 0.0f, 0.0f);
    brake = false;
}

ePadGadget* eHorseAccessControl::padGadget() const noexcept {
    return _pad && _pad->owner() ? _pad.get() : nullptr;
}

// A begun pad wins even when its stick is centred: with pad x 0 and virtual x 0.8, leftXGt(0.5) is
// false.
float eHorseAccessControl::stickX() const noexcept {
    const ePadGadget* pad = padGadget();
    return pad ? pad->getLeftStick().x : stick.x;
}

void eHorseAccessControl::enableSteering() {
    if (ePadGadget* pad = padGadget())
        sendMsg(pad, "enableSteering");
}

void eHorseAccessControl::disableSteering() {
    if (ePadGadget* pad = padGadget())
        sendMsg(pad, "disableSteering");
}
