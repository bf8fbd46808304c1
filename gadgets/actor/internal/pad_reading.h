// What the gestures and the mouse read of the actor's pad gadget: the two motion-sensor
// accelerations, the pointer, the steering block and single buttons. A pad gadget that keeps
// these of its last update is read; one that does not keeps nothing to read, so the input
// layer's merged record is read instead, which is the record the gadget copies them from.
// Main thread only.
#pragma once

#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/math/point.h"

template <class Pad = ePadGadget>
ePoint3 padAcceleration(const Pad& pad) {
    if constexpr (requires { pad.acceleration; })
        return pad.acceleration;
    else
        return getPadAcceleration();
}

template <class Pad = ePadGadget>
ePoint3 padNunchukAcceleration(const Pad& pad) {
    if constexpr (requires { pad.nunchukAcceleration; })
        return pad.nunchukAcceleration;
    else
        return getPadNunchukAcceleration();
}

// 0..1 on each axis from the top left.
template <class Pad = ePadGadget>
ePoint2 padPointer(const Pad& pad) {
    if constexpr (requires { pad.pointer[1]; })
        return ePoint2(pad.pointer[0], pad.pointer[1]);
    else
        return getPadPointer();
}

// Steering disabled by "disableSteering": the mouse picks nothing then.
template <class Pad = ePadGadget>
bool isPadSteeringDisabled(const Pad& pad) {
    if constexpr (requires { pad.steeringDisabled; })
        return pad.steeringDisabled;
    else
        return false;
}

// Logical input button n (0-22) held in the pad's last update.
template <class Pad = ePadGadget>
bool isPadGadgetButtonDown(const Pad& pad, int n) {
    if constexpr (requires { pad.isButtonDown(n); })
        return pad.isButtonDown(n);
    else
        return isPadButtonDown(n);
}
