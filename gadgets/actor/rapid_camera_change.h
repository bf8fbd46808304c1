// The camera-cut test shared by the cutscene player and the camera gadget that hides cuts: two
// poses of one camera are a cut when the turn angle changes by more than 5 degrees, the turn axis
// swings (axis dot product below 0.7) or the position jumps by more than 10 units.
#pragma once

#include "lang/math/srp.h"

class eFixRapidCameraChanges {
public:
    static bool isRapidChange(const eSRP& a, const eSRP& b);
};

// "-debugrtc": the cutscene player and the cut test print what they find.
void setRtcDebug(bool on) noexcept;
bool isRtcDebug() noexcept;
