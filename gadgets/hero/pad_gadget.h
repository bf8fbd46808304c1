// ePadGadget, least version: the actor's pad as the movement gadgets read it, the left stick and
// the camera heading it is relative to. The values are set from outside (input, tests) until the
// input gadgets bring the whole pad; the drive amount is 1 and the stick threshold fixed. Main
// thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/gadget.h"

class ePadGadget : public Gadget {
    E_CLASS(ePadGadget)

    static constexpr float STICK_THRESHOLD = 0.2f;

    ePadGadget() = default;

    void setLeftStick(float x, float y) noexcept { _stick = ePoint3(x, y, 0.0f); }
    // The camera's heading about z, in radians (the hero's convention: 0 looks along -y).
    void setCameraHeading(float radians) noexcept { _cameraHeading = radians; }

    ePoint3 getLeftStick() const noexcept { return _stick; }
    // Idle when 0.
    float stickMagnitude() const noexcept { return _stick.length(); }
    bool isStickActive() const noexcept { return stickMagnitude() > 0.0f; }
    float driveAmount() const noexcept { return 1.0f; }
    float stickThreshold() const noexcept { return STICK_THRESHOLD; }
    float cameraHeading() const noexcept { return _cameraHeading; }
    // The rotation about z that looks where the stick points, seen from the camera (stick -y is
    // the camera's forward, +x its right).
    eQuat stickHeading() const;
    // The stick's angle from forward, in radians (atan2(x, -y)).
    float stickAngle() const;

private:
    ePoint3 _stick{0.0f, 0.0f, 0.0f};
    float _cameraHeading = 0.0f;
};
