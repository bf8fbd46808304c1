// eFSGlowFX: the full-screen glow operation (gadget name "glow"). While it runs its glow
// intensity, a blendable value starting at 0, is registered as the glow filter control; nothing in
// the engine reads that control yet. Main thread only.
#pragma once

#include "script/runtime/gadgets/float_value.h"
#include "ui/fs_op.h"

class eFSGlowFX : public eFSOp {
    E_CLASS(eFSGlowFX)

    eFSGlowFX();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    virtual void noOp() {}

    FloatValue& glowIntensity() noexcept { return _glowIntensity; }

    static int meta(eObject* object, eMsg* msg) { return eFSOp::meta(object, msg); }

private:
    FloatValue _glowIntensity;
};
