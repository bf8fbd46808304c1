// eHeroContactListener: what the hero physics tells a script's contact notifier about the hero's
// wall contacts. The physics takes the listener from the script message "setContactNotifier" (it
// does not own it), calls beginFrame before the hero's move, reportContact once for each wall
// contact of every sub-step and endFrame with the hero's rotation after the move, then writes the
// rotation back to the hero. The notifier lives above this library. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"

class eHeroContactListener {
public:
    virtual void beginFrame() = 0;
    // direction: the wall's push on the hero in plan, from the obstacle towards the hero.
    virtual void reportContact(const ePoint3& direction, const eQuat& heroRotation) = 0;
    virtual void endFrame(eQuat& rotation) = 0;

protected:
    ~eHeroContactListener() = default;
};
