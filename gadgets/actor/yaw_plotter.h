// eYawPlotter: a developer aid that plots its actor's turning speed (degrees per frame) on the
// performance graph while the backslash key's press count selects its mode, and can echo it to
// the console. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eYawPlotter : public Gadget {
    E_CLASS(eYawPlotter)

    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    bool cout = false;
    int mode = 2;
    float accScale = 1.0f;
    float velScale = 1.0f;
    float previousYaw = 0.0f;
    float yawVelocity = 0.0f;
};
