// eFSOp, the full-screen operation gadget that full-screen effects derive from: a UI root with a
// colour and a script-animated opacity "alpha" (a blendable value on the actor's clock, 0 after
// every restart). Scripts set the colour with "setColor"; every other message of the class goes
// to "alpha". Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/gadgets/float_value.h"
#include "ui/ui_root.h"

class eFSOp : public eUIRoot {
    E_CLASS(eFSOp)

    // Binds "alpha" to the owner's clock (the current scene's without an owner) and sets it to 0.
    void restart() override;
    bool isOverlay() const override { return true; }

    static int meta(eObject* object, eMsg* msg);

    ePoint3 color{1.0f, 1.0f, 1.0f};
    FloatValue alpha;

protected:
    eFSOp() = default;
};
