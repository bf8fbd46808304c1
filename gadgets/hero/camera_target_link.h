// What the movement gadgets use of the actor's camera target: holding the camera at a height and
// letting it go. The camera target gadget lives above this library; it implements the link and
// installs the finder at start-up. Until then no actor has a camera target. Main thread only.
#pragma once

#include "lang/math/point.h"

class Actor;
class State;

class eCameraTargetLink {
public:
    // Holds the camera target at the point's height (the target replicates a change).
    virtual void fixHeight(const ePoint3& point) = 0;
    virtual void releaseHeight() = 0;
    // Taken off a position before its height is held.
    virtual float heightOffset() const = 0;

protected:
    ~eCameraTargetLink() = default;
};

// The camera target serving the actor, seen from a gadget declared in state; null when none.
using eCameraTargetFinder = eCameraTargetLink* (*)(Actor* actor, State* state);
void setCameraTargetFinder(eCameraTargetFinder finder) noexcept;
eCameraTargetLink* findCameraTarget(Actor* actor, State* state);
