// What the horse's motion-remote steering asks of the actor's gesture gadget, which lives above
// this library: its remote and nunchuk motion trackers. Each takes one motion vector a drive step
// (the controller's acceleration) and answers the tracker's smoothed position, whose x the steering
// reads as the controller's tilt. The gesture gadget implements the link and installs the finder at
// start-up; until then no horse has one and steers by the stick alone. Main thread only.
#pragma once

#include "lang/math/point.h"

class Actor;
class State;

class eHorseTiltLink {
public:
    virtual ePoint3 trackWiimote(const ePoint3& motion) = 0;
    virtual ePoint3 trackNunchuck(const ePoint3& motion) = 0;

protected:
    ~eHorseTiltLink() = default;
};

// The gesture gadget serving the actor, seen from a gadget declared in state; null when none.
using eHorseTiltFinder = eHorseTiltLink* (*)(Actor* actor, State* state);
void setHorseTiltFinder(eHorseTiltFinder finder) noexcept;
eHorseTiltLink* findHorseTilt(Actor* actor, State* state);
