// eHorseAccessControl: steers a horse's script from the player's pad or from native code that
// stands in for a rider. The left-stick questions read the actor's pad gadget when it has one,
// else the virtual stick that the race opponent writes; every frame the script hears "speed",
// or "brake" while the brake flag is set. The pad gadget is held counted and asked only while it
// is begun, so one that leaves with its state or its scene leaves nothing dangling. Main thread
// only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class ePadGadget;

class eHorseAccessControl : public Gadget {
    E_CLASS(eHorseAccessControl)

    eHorseAccessControl();
    ~eHorseAccessControl() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    // The actor's pad gadget while it is begun, else null.
    ePadGadget* padGadget() const noexcept;
    // The x the script's questions read: the pad's left stick, else the virtual one.
    float stickX() const noexcept;

    void enableSteering();
    void disableSteering();
    bool leftXGt(float v) { return stickX() > v; }
    bool leftXLt(float v) { return stickX() < v; }
    bool alwaysFalse() { return false; }
    bool isBraking() { return brake; }

    // Written by native steering code.
    ePoint3 stick{0.0f, 0.0f, 0.0f};
    ePoint3 stickCopy{0.0f, 0.0f, 0.0f};
    bool brake = false;

private:
    eRef<ePadGadget> _pad;
};
