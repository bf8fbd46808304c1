// The pad gadget's script side: its interface declaration, its class handler, its statuses and
// methods, and the notify-only properties that consume a held press.
#include "engine/app/application.h"
#include "engine/scene/core/node.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "script/runtime/actor/property.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstring>

E_TABLE_CLASS_RECORD(ePadGadget, Gadget, eCreate<ePadGadget>, ePadGadget::meta);

namespace {

using P = ePadGadget;

// Paired by index with STICK_STATUS_BITS. The first four names are also declared as events, so
// "stick" has to stay last.
constexpr const char* STICK_STATUS_NAMES[] = {"stickRight", "stickLeft", "stickUp", "stickDown", "stick"};
constexpr std::uint32_t STICK_STATUS_BITS[] = {PadBits::STICK_RIGHT, PadBits::STICK_LEFT, PadBits::STICK_UP,
                                               PadBits::STICK_DOWN, PadBits::STICK};
static_assert(std::size(STICK_STATUS_NAMES) == std::size(STICK_STATUS_BITS));

// The index of a name is the case number in floatStatus, so both must keep the same order; the
// last name is answered by the default case there.
constexpr const char* FLOAT_STATUS_NAMES[] = {"absleftXLt",  "absleftYLt", "absrightXLt",
                                              "absrightYLt", "rightXGt",   "rightXLt",
                                              "leftXGt",     "leftXLt",    "leftLengthGT"};

// Entry i is declared as the event that goes with PAD_BIT_NAMES[i], so the two tables must stay in
// step.
const char* const EVENT_UP_NAMES[24] = {
    "selectUp", "acceptUp", "cancelUp", "speedUp",  "jumpUp",   "brakeUp",  "notesUp", "crossUp",
    "circleUp", "quadUp",   "triUp",    "startUp",  "skipUp",   "dupUp",    "dleftUp", "drightUp",
    "ddownUp",  "debug1Up", "debug2Up", "debug3Up", "debug4Up", "debug5Up", "L1Up",    "R1Up",
};

void declare(eEnumMsg* e) {
    // The two reset properties pass 0 where the others pass a field offset: what they do happens
    // in onPropertyChanged, when the propChanged message arrives.
    e->enumBoolProp("resetJump", 0, false);
    e->enumBoolProp("resetPunch", 0, false);
    e->enumFloatProp("firstRangeZone", propertyOffset(&P::firstRangeZone), 0.6f);
    e->enumFloatProp("deadZone", propertyOffset(&P::deadZone), 0.1f);
    e->enumBoolProp("remapActionKeysToArrows", propertyOffset(&P::remapActionKeysToArrows), false);
    e->enumBoolProp("stickUpIsCross", propertyOffset(&P::stickUpIsCross), false);
    e->enumStatus("jumpContinous", nullptr);
    e->enumStatus("punchContinous", nullptr);
    e->enumStatus("stickLength0", nullptr);
    e->enumStatus("stickLength1", nullptr);
    for (const char* name : STICK_STATUS_NAMES)
        e->enumStatus(name, nullptr);
    e->enumStatus("noStick", nullptr);
    for (const char* name : PAD_BIT_NAMES)
        e->enumStatus(name, nullptr);
    e->enumStatus("R2", nullptr);
    e->enumStatus("L2", nullptr);
    for (const char* name : FLOAT_STATUS_NAMES)
        e->enumStatus(name, &eFloat::typeInfo);
    for (int i = 0; i < 4; ++i)
        e->enumEvent(STICK_STATUS_NAMES[i], nullptr);
    for (int i = 0; i < 24; ++i) {
        e->enumEvent(PAD_BIT_NAMES[i], nullptr);
        e->enumEvent(EVENT_UP_NAMES[i], nullptr);
    }
    for (const char* name : {"R2", "R2Up", "L2", "L2Up"})
        e->enumEvent(name, nullptr);
    e->enumMessage("enableSteering", nullptr);
    e->enumMessage("disableSteering", nullptr);
    e->enumStatus("inDeadZoneTimeGT", &eFloat::typeInfo);
    e->enumMessage("setMovementRate", &eFloat::typeInfo);
    enumNativeMethod<P>(e, "globalEnable", &P::scriptGlobalEnable, ST_VOID, {ST_BOOL});
    enumNativeMethod<P>(e, "getCursorPosX", &P::getCursorPosX, ST_FLOAT, {});
    enumNativeMethod<P>(e, "getCursorPosY", &P::getCursorPosY, ST_FLOAT, {});
    enumNativeMethod<P>(e, "getCursorPosInPixelsX", &P::getCursorPosInPixelsX, ST_FLOAT, {});
    enumNativeMethod<P>(e, "getCursorPosInPixelsY", &P::getCursorPosInPixelsY, ST_FLOAT, {});
    enumNativeMethod<P>(e, "clearAndWaitForReleaseOfAllButtons", &P::clearAndWaitForReleaseOfAllButtons,
                        ST_VOID, {});
    enumNativeMethod<P>(e, "hasAnyActivity", &P::hasAnyActivity, ST_BOOL, {});
}

// A null argument or one of another type reads as 0, so a float status called without its value
// compares against 0.
float floatOf(eObject* argument) {
    return argument && argument->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(argument)->getValue()
                                                             : 0.0f;
}

// The type check guards the cast to eRefMsg. A message that carries no float gives 0, which makes
// a bare setMovementRate set the rate to 0.
float messageFloat(eMsg* msg) {
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return 0.0f;
    return floatOf(static_cast<eRefMsg*>(msg)->object());
}

// The pad's raw axis for the float statuses: 0 left x, 1 left y, 2 right x, 3 right y of the
// shaped sticks as stored.
bool floatStatus(const P& pad, int which, float v) {
    // Cases 0 to 3 compare the magnitude, cases 4 to 7 the signed value. With the right stick's x
    // at -0.3 and v at 0.5, absrightXLt and rightXLt hold and rightXGt does not. All comparisons
    // are strict, so a value equal to v fails each of them.
    switch (which) {
    case 0:
        return std::fabs(pad.leftStick.x) < v;
    case 1:
        return std::fabs(pad.leftStick.y) < v;
    case 2:
        return std::fabs(pad.rightStick.x) < v;
    case 3:
        return std::fabs(pad.rightStick.y) < v;
    case 4:
        return pad.rightStick.x > v;
    case 5:
        return pad.rightStick.x < v;
    case 6:
        return pad.leftStick.x > v;
    case 7:
        return pad.leftStick.x < v;
    default:
        return pad.leftLength > v;
    }
}

} // namespace

int ePadGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Handled before the null check because declaring needs no instance. The message then goes on
    // to the base handler, so that Gadget can add its own declarations to the same interface.
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Everything below reads or writes fields through self, so a message without an instance is
    // left to the base handler.
    if (!object)
        return Gadget::typeInfo.handler()(object, msg);
    auto* self = static_cast<P*>(object);
    if (name == "setMovementRate") {
        self->movementRate = messageFloat(msg);
        return 1;
    }
    if (name == "enableSteering") {
        if (theApplication)
            self->send(theApplication, msg);
        self->steeringDisabled = false;
        if (self->uiGadget)
            self->sendMsg(self->uiGadget.get(), "enableUI");
        return -1;
    }
    // The application and the UI gadget are told only when the owner is the application's hero;
    // another actor's pad just sets its own flag. With the default link there is no such hero, so
    // steeringDisabled is the only thing that changes.
    if (name == "disableSteering") {
        if (self->owner() && self->owner() == padPlayerLink().applicationHero()) {
            if (theApplication)
                self->send(theApplication, msg);
            if (self->uiGadget)
                self->sendMsg(self->uiGadget.get(), "disableUI");
        }
        self->steeringDisabled = true;
        return -1;
    }
    if (name == "propChanged" && msg->isKindOf(&ePropChangedMsg::typeInfo)) {
        auto* changed = static_cast<ePropChangedMsg*>(msg);
        self->onPropertyChanged(changed->propertyName(), changed->property(), changed->actor());
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// Takes a press away from the statuses that read padState and marks it in latchedBits, which is
// what jumpContinous and punchContinous test. After resetJump is set to true, CROSS is gone from
// padState and jumpContinous answers true.
void ePadGadget::onPropertyChanged(const char* name, Property* property, Actor* actor) {
    std::uint32_t bit = 0;
    if (std::strcmp(name, "resetJump") == 0)
        bit = PadBits::CROSS;
    else if (std::strcmp(name, "resetPunch") == 0)
        bit = PadBits::CIRCLE;
    // Other property names, a missing property and a change to false have no effect, so writing
    // false does not undo an earlier reset.
    if (!bit || !property || !property->boolValue(actor))
        return;
    padState &= ~bit;
    latchedBits |= bit;
}

// Looks the name up in stages: the special names first, then the stick, button and float tables,
// and last the base class, which gets whatever is not matched here.
bool ePadGadget::status(const eString& name, eObject* argument) {
    const char* text = name.c_str();
    if (name == "jumpContinous")
        return (latchedBits & PadBits::CROSS) != 0;
    if (name == "punchContinous")
        return (latchedBits & PadBits::CIRCLE) != 0;
    // The number in the name is one less than the zone: stickLength0 asks for zone 1 and
    // stickLength1 for zone 2.
    if (name == "stickLength0")
        return getStickZone() == 1;
    if (name == "stickLength1")
        return getStickZone() == 2;
    if (name == "noStick")
        return leftLength <= 0.0f;
    if (name == "R2" || name == "L2")
        return false;
    // With steering disabled or the pad globally off this is true whatever the timer says.
    // Otherwise a deadZoneTime of 0.5 against an argument of 2 gives false.
    if (name == "inDeadZoneTimeGT")
        return steeringDisabled || !globalEnable || deadZoneTime > floatOf(argument);
    for (std::size_t i = 0; i < std::size(STICK_STATUS_NAMES); ++i)
        if (std::strcmp(text, STICK_STATUS_NAMES[i]) == 0)
            return (padState & STICK_STATUS_BITS[i]) != 0;
    // Button i is tested as SELECT shifted left by i, so the order of PAD_BIT_NAMES must follow
    // the order of the bits in padState.
    for (int i = 0; i < 24; ++i)
        if (std::strcmp(text, PAD_BIT_NAMES[i]) == 0)
            return (padState & (PadBits::SELECT << i)) != 0;
    for (std::size_t i = 0; i < std::size(FLOAT_STATUS_NAMES); ++i)
        if (std::strcmp(text, FLOAT_STATUS_NAMES[i]) == 0)
            return floatStatus(*this, int(i), floatOf(argument));
    return Gadget::status(name, argument);
}

void ePadGadget::scriptGlobalEnable(bool on) {
    globalEnable = on;
}

// The stored pointer is scaled by the virtual screen's size: 0.5 on a width of 1280 gives 640.
float ePadGadget::getCursorPosInPixelsX() {
    return pointer[0] * virtualScreenWidth();
}

float ePadGadget::getCursorPosInPixelsY() {
    return pointer[1] * virtualScreenHeight();
}

void ePadGadget::clearAndWaitForReleaseOfAllButtons() {
    resetPadLatches();
}

// Asks pad 0 directly instead of the gadget's stored state, in the order buttons, stick axes,
// pointer, and stops at the first hit. The selection is not put back, so pad 0 is still selected
// on return.
bool ePadGadget::hasAnyActivity() {
    selectPad(0);
    for (int b = 0; b < KF_COUNT; ++b)
        if (isPadButtonDown(b))
            return true;
    for (float axis : {getPadLeftX(), getPadLeftY(), getPadRightX(), getPadRightY()})
        if (std::fabs(axis) > deadZone)
            return true;
    ePoint2 now = getPadPointer();
    ePoint2 before = getPreviousPadPointer();
    float dx = now.x - before.x;
    float dy = now.y - before.y;
    // Compares squared distances to spare the root; the limit corresponds to a move of about
    // 0.002. A step of 0.003 along x gives 9e-6 and counts, one of 0.001 gives 1e-6 and does not.
    return dx * dx + dy * dy > 4.0000004e-6f;
}
