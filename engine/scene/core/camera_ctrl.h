// eCameraCtrl: the abstract base of the controllers that move observers. An observer's update
// calls evaluate with itself, the frame step and the application time; a placed camera passes
// its notifications on through notify. Answers no message of its own.
#pragma once

#include "lang/object.h"

#include <cstdint>

class eObserver;

class eCameraCtrl : public eRefCounter {
    E_CLASS(eCameraCtrl)

    virtual void evaluate(eObserver* observer, float step, float time) = 0;
    virtual void notify(std::int32_t value) = 0;
    virtual void attach(eObserver* observer) = 0;

    static int meta(eObject* object, eMsg* msg);
};
