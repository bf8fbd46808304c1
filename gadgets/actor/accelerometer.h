// eAccelerometer: Wii Remote and nunchuk gestures. Every frame, in 1 to 4 sub-steps by frame
// rate, each controller's acceleration (read through the actor's pad gadget) is smoothed and
// integrated into a velocity and a position; strong readings become the events "wiimoteShake",
// "nunchuckShake" and "doubleShake", the nunchuk's tilt "knifeHit" and "sideHandMove", and the
// products of velocity and position "power" readings that scripts poll. Without a remote the
// power comes from the rhythm of two alternately pressed keys (or pad buttons). The horse's
// physics drives the channels itself through processWiimote and processNunchuk, reached through
// the horse's tilt link (installHorseTiltFinder at start-up). The owner's
// pad gadget must be declared before it (fatal otherwise). Main thread only.
#pragma once

#include "gadgets/hero/horse_tilt_link.h"
#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class ePadGadget;

class eAccelerometer : public Gadget, public eHorseTiltLink {
    E_CLASS(eAccelerometer)

    static constexpr int TRAIL_POINTS = 32;
    static constexpr float RHYTHM_WINDOW = 1.5f;
    // DirectInput scan codes of the rhythm keys.
    static constexpr int KEY_LEFT_SHIFT = 42;
    static constexpr int KEY_RIGHT_SHIFT = 54;
    static constexpr int KEY_SPACE = 57;
    static constexpr int KEY_A = 30;
    static constexpr int KEY_D = 32;
    static constexpr int KEY_LEFT = 203;
    static constexpr int KEY_RIGHT = 205;

    // One controller's motion.
    struct Channel {
        ePoint3 input{0.0f, 0.0f, 0.0f};
        // The five previous inputs, newest first.
        ePoint3 history[5] = {};
        ePoint3 previousSmoothed{0.0f, 0.0f, 0.0f};
        ePoint3 velocity{0.0f, 0.0f, 0.0f};
        ePoint3 position{0.0f, 0.0f, 0.0f};
        float power = 0.0f;
        bool shakeArmed = false;
        float shakeTimer = 0.0f;
        float reloadTimer = 0.0f;
    };

    eAccelerometer();

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The frame's work with a frame step of s frames (update passes the current scene's).
    void advance(float s);
    // One channel step each with the given acceleration; the channel's position.
    ePoint3 processWiimote(const ePoint3& acceleration);
    ePoint3 processNunchuk(const ePoint3& acceleration);
    ePoint3 trackWiimote(const ePoint3& motion) override { return processWiimote(motion); }
    ePoint3 trackNunchuck(const ePoint3& motion) override { return processNunchuk(motion); }
    // Sub-steps of a frame step: 1 at 60 frames a second or more, 2 from 30, 3 from 20, else 4.
    static int subStepsFor(float s);

    // Script interface.
    float getPowerWiimote();
    float getPowerNunchuck();
    float getPowerSum();
    float getPowerLine();
    bool hasWiimote() { return isWii; }

    // The pad gadget is found at begin; tests and native owners may give it first.
    void setPad(ePadGadget* pad) noexcept { _pad = pad; }
    int subSteps() const noexcept { return _subSteps; }
    const Channel& wiimote() const noexcept { return _w; }
    const Channel& nunchuk() const noexcept { return _n; }
    float rhythmPower() const noexcept { return _rhythmPower; }
    int trailCount() const noexcept { return _trailCount; }
    const ePoint3& trailPoint(int i) const noexcept { return _trail[i]; }

    static int meta(eObject* object, eMsg* msg);

    bool isWii = false;
    bool useBothShifts = false;
    bool useSingleKeyOrOnlyNunchuck = false;
    float timeoutReloadNunchuck = 20.0f;
    float timeoutReloadWiimote = 20.0f;
    float timeoutReloadKnife = 5.0f;
    float thresholdNunchuckShake = 1.75f;
    float thresholdWiimoteShake = 2.75f;

private:
    ePoint3 step(Channel& channel, float threshold, float timeout, const char* event);
    void detectKnife(const ePoint3& smoothed);
    void detectSide();
    void countRhythm(float s);

    ePadGadget* _pad = nullptr;
    Channel _w;
    Channel _n;
    int _subSteps = 1;
    // The sub-step length in frames, and the frame step of the last update.
    float _h = 1.0f;
    float _frameStep = 1.0f;
    ePoint3 _trailSum{0.0f, 0.0f, 0.0f};
    ePoint3 _trail[TRAIL_POINTS] = {};
    int _trailCount = 0;
    float _sideValue = 0.0f;
    float _knifeTimer = 0.0f;
    float _previousKnifeAngle = 0.0f;
    float _knifeRate = 0.0f;
    float _line = 0.0f;
    int _lastKeyIndex = -1;
    bool _previousKeys[2] = {false, false};
    int _pressCount = 0;
    float _rhythmTime = 0.0f;
    float _rhythmPower = 0.0f;
};

// Lets the horse find its actor's gesture gadget.
void installHorseTiltFinder();
