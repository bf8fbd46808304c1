// eCameraCtrl: the abstract base of the controllers that move observers. An observer's update
// calls evaluate with itself, the frame step and the application time; a placed camera passes its
// notifications on through notify; the game camera calls reset when it cuts or blends to the
// controller's camera. Answers no message of its own.
// eILookAtTarget: a point provider a camera follows (the game camera's target).
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>

class eObserver;

class eCameraCtrl : public eRefCounter {
    E_CLASS(eCameraCtrl)

    virtual void evaluate(eObserver* observer, float step, float time) = 0;
    virtual void notify(std::int32_t value) = 0;
    virtual void reset(eObserver* observer) = 0;

    static int meta(eObject* object, eMsg* msg);
};

class eILookAtTarget {
public:
    virtual ePoint3 getLookAtPoint() = 0;

protected:
    ~eILookAtTarget() = default;
};
