/*
 * Keeps a value that eases from one target to the next and exposes it to scripts as a family of
 * properties and messages. Nothing advances a blend in the background: blendTo records start,
 * target and start time, and get works out the current value from the time source when asked.
 * Script messages enter through blend, which compares composed names such as "alpha_set" and ends
 * in set, blendTo or blendToDefaultTime. A duration of 0 or less means that no blend runs and the
 * target is the value.
 */
#include "script/runtime/gadgets/float_value.h"

#include "engine/anim/animate.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/property.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"

#include <set>
#include <string>

namespace {

// Declared names must outlive every visitor that keeps them: composed names are interned.
const char* intern(const std::string& text) {
    // A std::set never moves its elements, so a returned pointer stays valid as more names are
    // added. The set is never deleted, which keeps the names alive during exit too.
    static auto* names = new std::set<std::string>;
    return names->insert(text).first->c_str();
}

// Byte offset of a member inside a FloatValue.
int offsetIn(const FloatValue& value, const float& member) {
    return int(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&value));
}

// Matches the whole name, not just its end: for property "alpha", "blend" matches "alpha_blend"
// but not "alpha_blendDefault".
bool hasSuffix(const eString& name, const char* property, const char* suffix) {
    return name == eString::format("%s_%s", property, suffix);
}

} // namespace

float FloatValue::now() const noexcept {
    return _source ? _source->time() : 0.0f;
}

// The running blend must end here because its start time was read from the old clock; the value
// jumps to the blend's target.
void FloatValue::setTimeSource(eAnimate* source) noexcept {
    _duration = 0.0f;
    _source = source;
}

void FloatValue::set(float value) noexcept {
    _target = value;
    _duration = 0.0f;
}

float FloatValue::get() {
    if (_duration <= 0.0f)
        return _target;
    float t = now() - _startTime;
    // The clock can run backwards, for instance when an animation starts over; the blend then
    // waits at its start value.
    if (t < 0.0f)
        t = 0.0f;
    t /= _duration;
    if (t >= 1.0f) {
        // Ending the blend for good keeps it from starting again if the clock later runs back.
        _duration = 0.0f;
        return _target;
    }
    // With start 10, target 20, start time 4 and duration 2, time 5 gives t = 0.5; an eased e of
    // 0.5 would then give 15.
    float e = easeInOut(t, easeFrom * 0.2f, easeTo * 0.2f);
    return float(_start + (_target - _start) * e);
}

void FloatValue::blendTo(float value, float time) {
    if (time <= 0.0f) {
        _target = value;
        _duration = time;
        return;
    }
    // Must come before the other fields change: get still evaluates the old blend here, so a new
    // target in mid-blend continues from the current value without a jump.
    _start = get();
    _target = value;
    _startTime = now();
    _duration = time;
}

int FloatValue::blend(Gadget*, int fieldOffset, const char* name, eMsg* msg, float defaultValue) {
    const eString& message = msg->name();
    if (message == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        std::string p = name;
        visitor->enumFloatProp(intern(p + "_blendTime"), fieldOffset + offsetIn(*this, blendTime), 0.0f);
        visitor->enumFloatProp(intern(p + "_easeFrom"), fieldOffset + offsetIn(*this, easeFrom), 25.0f);
        visitor->enumFloatProp(intern(p + "_easeTo"), fieldOffset + offsetIn(*this, easeTo), 25.0f);
        visitor->enumFloatProp(name, 0, defaultValue);
        const char* blendName = intern(p + "_blend");
        // Declared twice because the message takes either a target with its own time or a bare
        // target.
        visitor->enumMessage(blendName, &eFloatPair::typeInfo);
        visitor->enumMessage(blendName, &eFloat::typeInfo);
        visitor->enumMessage(intern(p + "_set"), &eFloat::typeInfo);
        visitor->enumMessage(intern(p + "_setDefault"), nullptr);
        visitor->enumMessage(intern(p + "_blendDefault"), &eFloat::typeInfo);
        visitor->enumMessage(intern(p + "_blendToDefault"), &eFloat::typeInfo);
        return -1;
    }
    if (message == "propChanged") {
        if (!msg->isKindOf(&ePropChangedMsg::typeInfo))
            return -1;
        auto* changed = static_cast<ePropChangedMsg*>(msg);
        if (eString(changed->propertyName()) != name || !changed->property())
            return -1;
        blendToDefaultTime(changed->property()->floatValue(changed->actor()));
        return 1;
    }
    // Tested before the object is looked up, since this message carries none.
    if (hasSuffix(message, name, "setDefault")) {
        set(defaultValue);
        return 1;
    }
    eRefCounter* object = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (!object)
        return -1;
    bool isFloat = object->isKindOf(&eFloat::typeInfo);
    float value = isFloat ? static_cast<eFloat*>(object)->getValue() : 0.0f;
    if (hasSuffix(message, name, "blend")) {
        if (object->isKindOf(&eFloatPair::typeInfo)) {
            auto* pair = static_cast<eFloatPair*>(object);
            // The pair is target, then time: (5, 2) blends to 5 in 2 seconds. A single float is
            // only the target and takes its time from blendTime.
            blendTo(pair->first(), pair->second());
        } else if (isFloat) {
            blendToDefaultTime(value);
        } else {
            // An object of another kind is reported but still counts as handled, so the gadget
            // does not pass the message on.
            eErrorf("%s::blend(): unknown msg type %s.", name, object->getTypeInfo()->name());
        }
        return 1;
    }
    if (hasSuffix(message, name, "set") && isFloat) {
        set(value);
        return 1;
    }
    if (hasSuffix(message, name, "blendDefault")) {
        blendToDefaultTime(defaultValue);
        return 1;
    }
    if (hasSuffix(message, name, "blendToDefault") && isFloat) {
        // Here the number is the time, not the target.
        blendTo(defaultValue, value);
        return 1;
    }
    return -1;
}
