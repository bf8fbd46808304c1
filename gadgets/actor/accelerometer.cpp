/*
 * Turns the pad's Wiimote and Nunchuk readings into shake, knife and side-hand events for the
 * owner, and into power figures that scripts poll. Each frame update hands the frame step to
 * advance, which splits it into sub-steps and runs both channels through step: smooth,
 * differentiate, then integrate twice with damping. The Nunchuk channel alone feeds the knife and
 * side detectors, the Wiimote channel alone the trail. Key presses are counted once per frame
 * beside this, and replace the sum and line powers when isWii is off. begin must have found the
 * pad gadget before any reading is taken.
 */
#include "gadgets/actor/accelerometer.h"

#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "gadgets/hero/history_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eAccelerometer, Gadget, eCreate<eAccelerometer>, eAccelerometer::meta);

namespace {

// Timers stop here, and events need a timer strictly above its timeout, so a timeout of 100 or
// more keeps its event from coming again.
constexpr float TIMER_CAP = 100.0f;
constexpr float DAMPING = 0.4f;
// Below this rate of change of the smoothed input the controller counts as still.
constexpr float STILL_RATE = 0.02f;
constexpr float KNIFE_DEGREES_PER_FRAME = 60.0f;
constexpr float SIDE_LIMIT = 2.25f;
constexpr float SIDE_KNIFE_RATE_LIMIT = 100.0f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
// Newest reading first. The weights add up to 1, so a constant input passes through unchanged.
constexpr float SMOOTHING_WEIGHTS[6] = {0.3f, 0.2f, 0.15f, 0.15f, 0.1f, 0.1f};

float capped(float timer) {
    return std::min(timer, TIMER_CAP);
}

// The vertical share of a position: |y| when it is at least the rest of the vector, else 0.
float lineShare(const ePoint3& p) {
    float y = std::fabs(p.y);
    // (3, 5, 4) gives 5, since the rest is 5 long; (3, 4, 4) gives 0.
    return y >= std::hypot(p.x, p.z) ? y : 0.0f;
}

bool keyDown(int scanCode) {
    return (keyboardState(scanCode) & 0x80) != 0;
}

} // namespace

eAccelerometer::eAccelerometer() = default;

Actor* eAccelerometer::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The pad is looked up only while none is known, so a later begin keeps the one found first.
    if (!_pad)
        _pad = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    if (!_pad)
        errorf("Need ePadGadget...");
    return result;
}

void eAccelerometer::restart() {
    _w = Channel();
    _n = Channel();
    _subSteps = 1;
    // Gives step a usable divisor if a reading is processed before the first advance.
    _h = 1.0f;
    _trailSum = ePoint3(0.0f, 0.0f, 0.0f);
    _trailCount = 0;
    _sideValue = 0.0f;
    _knifeTimer = 0.0f;
    _previousKnifeAngle = 0.0f;
    _knifeRate = 0.0f;
    _line = 0.0f;
    // No key was last, so either one may open the rhythm.
    _lastKeyIndex = -1;
    _previousKeys[0] = _previousKeys[1] = false;
    _pressCount = 0;
    _rhythmTime = 0.0f;
    _rhythmPower = 0.0f;
}

// Longer frames are cut finer to keep the integration stable: s = 0.5 gives rate 60 and one step,
// s = 1 gives 30 and two, s = 1.5 gives 20 and three, s = 2 gives 15 and four. A step of zero
// divides to infinity and yields 1, so the result is never zero and can be divided by.
int eAccelerometer::subStepsFor(float s) {
    float rate = 30.0f / s;
    if (rate >= 50.0f)
        return 1;
    if (rate >= 25.0f)
        return 2;
    if (rate >= 17.5f)
        return 3;
    return 4;
}

void eAccelerometer::update(eAnimate*) {
    eScene* scene = eScene::current();
    advance(scene ? scene->animation()->frameStep() : 0.0f);
}

void eAccelerometer::advance(float s) {
    _frameStep = s;
    _subSteps = subStepsFor(s);
    // A frame that did not advance (paused, or a bad step) moves nothing: the rate of change
    // divides by the sub-step, and one NaN would stay in the integrals for good.
    if (s > 0.0f && std::isfinite(s) && _pad) {
        _h = s / float(_subSteps);
        for (int i = 0; i < _subSteps; ++i) {
            _w.input = _pad->acceleration;
            _n.input = _pad->nunchukAcceleration;
            step(_w, thresholdWiimoteShake, timeoutReloadWiimote, "wiimoteShake");
            step(_n, thresholdNunchuckShake, timeoutReloadNunchuck, "nunchuckShake");
            // This event has no reload timer: it goes out in every sub-step in which both raw
            // readings are above their thresholds, so twice in a frame of s = 1.
            if (_w.input.length() > thresholdWiimoteShake && _n.input.length() > thresholdNunchuckShake &&
                owner())
                sendMsg(owner(), "doubleShake");
        }
    }
    // Outside the guard above, because the keyboard rhythm needs no pad.
    countRhythm(s);
}

// Feeds one reading by hand, using the sub-step length left by the last advance. It moves the same
// channel state as advance does, so it adds to the frame's own steps.
ePoint3 eAccelerometer::processWiimote(const ePoint3& acceleration) {
    _w.input = acceleration;
    return step(_w, thresholdWiimoteShake, timeoutReloadWiimote, "wiimoteShake");
}

ePoint3 eAccelerometer::processNunchuk(const ePoint3& acceleration) {
    _n.input = acceleration;
    return step(_n, thresholdNunchuckShake, timeoutReloadNunchuck, "nunchuckShake");
}

ePoint3 eAccelerometer::step(Channel& c, float threshold, float timeout, const char* event) {
    const float h = _h;
    // Shake: armed by a strong reading, reported two frames later unless one was reported lately.
    float magnitude = c.input.length();
    if (magnitude > threshold && !c.shakeArmed && c.reloadTimer > timeout) {
        c.shakeArmed = true;
        c.shakeTimer = 0.0f;
    }
    // The timer is tested before it grows: with h = 0.5 it reads 2.0 on the fourth step after
    // arming, which is not enough, and the event leaves on the fifth.
    if (c.shakeArmed && c.shakeTimer > 2.0f && c.reloadTimer > timeout) {
        if (owner())
            sendMsg(owner(), event);
        c.reloadTimer = 0.0f;
        c.shakeArmed = false;
    }
    c.shakeTimer = capped(c.shakeTimer + h);
    c.reloadTimer = capped(c.reloadTimer + h);

    ePoint3 d = c.input * SMOOTHING_WEIGHTS[0];
    for (int i = 0; i < 5; ++i)
        d += c.history[i] * SMOOTHING_WEIGHTS[i + 1];
    // Shifted from the oldest end, so that no reading is overwritten before it has been copied.
    for (int i = 4; i > 0; --i)
        c.history[i] = c.history[i - 1];
    c.history[0] = c.input;

    ePoint3 q = (d - c.previousSmoothed) * (1.0f / h);
    c.velocity += (q - c.velocity * DAMPING) * h;
    // Stops leftover velocity from drifting on. The position is not cleared but fades, by a fifth
    // per step at h = 0.5.
    if (q.length() < STILL_RATE)
        c.velocity = ePoint3(0.0f, 0.0f, 0.0f);
    c.position += (c.velocity - c.position * DAMPING) * h;
    c.power = std::fabs(c.velocity.x * c.position.x) + std::fabs(c.velocity.y * c.position.y) +
              std::fabs(c.velocity.z * c.position.z);

    if (&c == &_w) {
        _trailSum += c.position * h;
        // When full, the oldest point is dropped to make room, so the trail holds the latest
        // points in order.
        if (_trailCount == TRAIL_POINTS) {
            std::copy(_trail + 1, _trail + TRAIL_POINTS, _trail);
            --_trailCount;
        }
        _trail[_trailCount++] = _trailSum * 10.0f;
    }
    c.previousSmoothed = d;
    if (&c == &_n) {
        // The knife goes first: detectSide reads the rate and the timer it has just updated, and
        // the position integrated above.
        detectKnife(d);
        detectSide();
    }
    return c.position;
}

void eAccelerometer::detectKnife(const ePoint3& d) {
    float length = std::hypot(d.y, d.z);
    // The tilt in the nunchuk's y-z plane; a reading of zero there (no nunchuk) has no tilt.
    float angle = length > 0.0f ? std::asin(std::clamp(d.y / length, -1.0f, 1.0f)) : 0.0f;
    float rate = (angle - _previousKnifeAngle) / _h;
    _knifeRate = std::fabs(rate);
    // Only a rising tilt counts, by more than 30 degrees within a sub-step of 0.5. The timer is
    // shared with the side move, so either event holds back both.
    if (rate * RADIANS_TO_DEGREES > KNIFE_DEGREES_PER_FRAME && _knifeTimer > timeoutReloadKnife &&
        std::fabs(_sideValue) < SIDE_LIMIT) {
        if (owner())
            sendMsg(owner(), "knifeHit");
        _knifeTimer = 0.0f;
    }
    _knifeTimer = capped(_knifeTimer + _h);
    _previousKnifeAngle = angle;
}

void eAccelerometer::detectSide() {
    // A damped sum that settles at |x| / 0.4, so the limit of 2.25 is passed only if |x| stays
    // above 0.9 or peaks well beyond it.
    _sideValue += (std::fabs(_n.position.x) - DAMPING * _sideValue) * _h;
    if (std::fabs(_sideValue) > SIDE_LIMIT && _knifeTimer > timeoutReloadKnife &&
        _knifeRate * RADIANS_TO_DEGREES < SIDE_KNIFE_RATE_LIMIT) {
        _knifeTimer = 0.0f;
        if (owner())
            sendMsg(owner(), "sideHandMove");
    }
}

void eAccelerometer::countRhythm(float s) {
    bool down[2] = {false, false};
    int inputs = 2;
    if (padControlType() != 0) {
        down[0] = _pad && _pad->isButtonDown(KF_CROSS);
        down[1] = _pad && _pad->isButtonDown(KF_CIRCLE);
    } else if (useBothShifts) {
        down[0] = keyDown(KEY_LEFT_SHIFT);
        down[1] = keyDown(KEY_RIGHT_SHIFT);
    } else if (useSingleKeyOrOnlyNunchuck) {
        down[0] = keyDown(KEY_SPACE);
        inputs = 1;
    } else if (owner() && heroWorldLink().playerIdxByHero(owner()) == 0) {
        down[0] = keyDown(KEY_LEFT);
        down[1] = keyDown(KEY_RIGHT);
    } else {
        down[0] = keyDown(KEY_A);
        down[1] = keyDown(KEY_D);
    }
    int counted = -1;
    // Counts at most one fresh press per call, and with two keys only if it differs from the last
    // one counted: left, left, right makes two presses. Holding a key adds nothing.
    for (int i = 0; i < inputs && counted < 0; ++i)
        if (down[i] && !_previousKeys[i] && (useSingleKeyOrOnlyNunchuck || i != _lastKeyIndex))
            counted = i;
    _previousKeys[0] = down[0];
    _previousKeys[1] = down[1];
    if (counted >= 0) {
        _lastKeyIndex = counted;
        ++_pressCount;
    }
    _rhythmTime += s;
    if (_rhythmTime >= RHYTHM_WINDOW) {
        // Older windows fade by half: four presses in every window give 4, 6, 7 and approach 8.
        _rhythmPower = _rhythmPower * 0.5f + float(_pressCount);
        _pressCount = 0;
        // Keeps the time beyond the window, so that window lengths stay true on average.
        _rhythmTime -= RHYTHM_WINDOW;
    }
}

float eAccelerometer::getPowerWiimote() {
    return std::fabs(_w.power);
}

float eAccelerometer::getPowerNunchuck() {
    return std::fabs(_n.power);
}

float eAccelerometer::getPowerSum() {
    if (!isWii)
        return _rhythmPower * 0.375f;
    float n = std::fabs(_n.power);
    if (useSingleKeyOrOnlyNunchuck)
        return 2.0f * n / 10.0f;
    // The Nunchuk weighs double: powers of 10 and 5 give 1, as does a Nunchuk power of 5 alone in
    // the branch above.
    return (std::fabs(_w.power) + 2.0f * n) / 20.0f;
}

float eAccelerometer::getPowerLine() {
    if (!isWii)
        return _rhythmPower * 0.25f;
    float u = (lineShare(_w.position) + lineShare(_n.position)) / 50.0f;
    // Reading this figure also advances it by the last frame's step, so calling it twice in a
    // frame moves it twice. A steady u settles at u / 0.15.
    for (int i = 0; i < _subSteps; ++i)
        _line += _frameStep * (u - _line * 0.15f) / float(_subSteps);
    return _line;
}

int eAccelerometer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("isWii", propertyOffset(&eAccelerometer::isWii), false);
        // These names must match the strings passed to sendMsg above.
        for (const char* event : {"nunchuckShake", "wiimoteShake", "doubleShake", "sideHandMove", "knifeHit"})
            e->enumEvent(event, nullptr);
        enumNativeMethod<eAccelerometer>(e, "getPowerWiimote", &eAccelerometer::getPowerWiimote, ST_FLOAT,
                                         {});
        enumNativeMethod<eAccelerometer>(e, "getPowerNunchuck", &eAccelerometer::getPowerNunchuck, ST_FLOAT,
                                         {});
        enumNativeMethod<eAccelerometer>(e, "getPowerSum", &eAccelerometer::getPowerSum, ST_FLOAT, {});
        enumNativeMethod<eAccelerometer>(e, "getPowerLine", &eAccelerometer::getPowerLine, ST_FLOAT, {});
        enumNativeMethod<eAccelerometer>(e, "hasWiimote", &eAccelerometer::hasWiimote, ST_BOOL, {});
        e->enumBoolProp("useBothShifts", propertyOffset(&eAccelerometer::useBothShifts), false);
        e->enumBoolProp("useSingleKeyOrOnlyNunchuck",
                        propertyOffset(&eAccelerometer::useSingleKeyOrOnlyNunchuck), false);
        e->enumFloatProp("timeoutReloadNunchuck", propertyOffset(&eAccelerometer::timeoutReloadNunchuck),
                         20.0f);
        e->enumFloatProp("timeoutReloadWiimote", propertyOffset(&eAccelerometer::timeoutReloadWiimote),
                         20.0f);
        e->enumFloatProp("timeoutReloadKnife", propertyOffset(&eAccelerometer::timeoutReloadKnife), 5.0f);
        e->enumFloatProp("thresholdNunchuckShake", propertyOffset(&eAccelerometer::thresholdNunchuckShake),
                         1.75f);
        e->enumFloatProp("thresholdWiimoteShake", propertyOffset(&eAccelerometer::thresholdWiimoteShake),
                         2.75f);
    }
    // The base handler runs for every message, "enum" included, so that Gadget's own entries are
    // listed too.
    return Gadget::typeInfo.handler()(object, msg);
}

namespace {

eHorseTiltLink* findAccelerometerOf(Actor* actor, State*) {
    Gadget* found = actor->findGadget(&eAccelerometer::typeInfo);
    // The cast to the full class comes first, since only from there can the pointer convert to the
    // link type.
    return found ? static_cast<eAccelerometer*>(found) : nullptr;
}

} // namespace

void installHorseTiltFinder() {
    setHorseTiltFinder(&findAccelerometerOf);
}
