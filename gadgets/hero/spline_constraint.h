// eHeroSplineConstraint: what the hero physics asks of a spline that holds the hero (a narrow
// bridge, a ledge run). The physics takes it from the script message "setSplineExtension" and, in
// its move, hands it the position after each added motion (x and y are replaced by the spline's,
// z is kept) and the position when a move is cancelled. The gadget that implements it lives above
// this library and on the hero actor itself. Main thread only.
#pragma once

#include "lang/math/point.h"

class eHeroSplineConstraint {
public:
    // position already holds the added motion.
    virtual void constrainToSpline(ePoint3& position, const ePoint3& motion) = 0;
    virtual void stepBack(ePoint3& position) = 0;

protected:
    ~eHeroSplineConstraint() = default;
};
