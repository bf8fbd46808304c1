/*
 * Lends a pointer to the gadget's own intensity value to the glow filter control in begin and
 * withdraws it in end, before the base class ends.
 */
#include "ui/fs_glow_fx.h"

#include "engine/render/full_screen_buffer.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eFSGlowFX, eFSOp, eCreate<eFSGlowFX>, eFSGlowFX::meta);

eFSGlowFX::eFSGlowFX() {
    setName(eString("glow"));
}

Actor* eFSGlowFX::begin(Actor* owner, State* state) {
    Actor* result = eFSOp::begin(owner, state);
    gleSetFSGlowFilterCtrl(&_glowIntensity);
    _glowIntensity.set(0.0f);
    return result;
}

void eFSGlowFX::end(Actor* owner, State* state) {
    gleSetFSGlowFilterCtrl(nullptr);
    eFSOp::end(owner, state);
}
