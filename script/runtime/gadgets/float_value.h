// FloatValue: a float property embedded in a gadget that moves smoothly towards new targets
// with an ease-in/ease-out curve. Its clock is an animation part's time (seconds; none: time
// 0, so a blend never progresses). Blends are evaluated lazily by get. Through blend, the
// gadget's message handler gives scripts a fixed set of properties and messages per
// blendable property P: P_blendTime, P_easeFrom, P_easeTo and P itself (no storage: setting
// it arrives as "propChanged" and blends over blendTime); P_blend (eFloatPair or eFloat),
// P_set, P_setDefault, P_blendDefault, P_blendToDefault. Main thread only.
#pragma once

class eAnimate;
class eMsg;
class Gadget;

class FloatValue {
public:
    FloatValue() = default;

    // Stops any blend and reads the source's clock from now on.
    void setTimeSource(eAnimate* source) noexcept;
    // Jumps to the value; any blend stops.
    void set(float value) noexcept;
    float get();
    // A time of 0 or less jumps.
    void blendTo(float value, float time);
    void blendToDefaultTime(float value) { blendTo(value, blendTime); }
    bool isBlending() const noexcept { return _duration > 0.0f; }

    // The gadget handler's part for property `name` (static text), whose FloatValue lies at
    // byte `fieldOffset` of the gadget: 1 handled, -1 not (and after "enum" declarations).
    int blend(Gadget* gadget, int fieldOffset, const char* name, eMsg* msg, float defaultValue);

    float blendTime = 0.0f;
    float easeFrom = 25.0f;
    float easeTo = 25.0f;

private:
    float now() const noexcept;

    eAnimate* _source = nullptr;
    float _target = 0.0f;
    float _start = 0.0f;
    float _duration = 0.0f;
    float _startTime = 0.0f;
};
