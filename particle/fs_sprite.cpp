/*
 * Runs two full-screen effects for scripts: a coloured rectangle over the UI, and a motion blur
 * whose strength comes straight from the gadget's alpha. The sprite takes its blend mode at begin
 * and its opacity at every draw. Two process-wide values act on all sprites: the option flag set
 * through meta, and the fade written by the hook that installFullScreenSpriteFade registers. The
 * blur gadget lends out the address of its alpha, so end and the destructor both withdraw it.
 */
#include "particle/fs_sprite.h"

#include "engine/render/draw_context.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/render/quads.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/option_text.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

E_TABLE_CLASS_RECORD(eFSSprite, eFSOp, eCreate<eFSSprite>, eFSSprite::meta);
E_TABLE_CLASS_RECORD(eFSMB, eFSOp, eCreate<eFSMB>, eFSMB::meta);

bool noFullScreenSprites = false;
float fullScreenSpriteFade = 1.0f;

// ---- eFSSprite ----

eFSSprite::eFSSprite() {
    setName(eString("fsSprite"));
    _priority = 75.0f;
    material->flags |= eMaterial::TWO_SIDED;
}

Actor* eFSSprite::begin(Actor* owner, State* state) {
    Actor* result = eFSOp::begin(owner, state);
    // The mode sits one bit up inside BLEND_MASK, and the other flags, TWO_SIDED among them, are
    // kept. A later change of blendMode is not picked up until the next begin.
    material->flags = (material->flags & ~eMaterial::BLEND_MASK) |
                      ((std::uint32_t(blendMode) << 1) & eMaterial::BLEND_MASK);
    material->prepare();
    return result;
}

void eFSSprite::end(Actor* owner, State* state) {
    eFSOp::end(owner, state);
}

void eFSSprite::update(eAnimate*) {}

void eFSSprite::restart() {
    eFSOp::restart();
    disabled = 0;
    fullScreenSpriteFade = 1.0f;
}

void eFSSprite::draw(eDrawContext* context) {
    if (noFullScreenSprites || disabled || !(drawSwitches() & DRAW_SWITCH_FULL_SCREEN_SPRITES))
        return;
    // Read before the fade can zero alpha: at fade 0 this draw still runs, with opacity 0, while
    // the stored 0 stops later draws until alpha is raised again, even if the fade is back at 1.
    float a = alpha.get();
    if (fullScreenSpriteFade == 0.0f)
        alpha.set(0.0f);
    if (a <= 0.0f)
        return;
    if (context)
        context->setMaterial(material.get(), 0);
    drawColoredRect(color, a * fullScreenSpriteFade, -1.0f, -1.0f, uiScreenWidth() + 1.0f,
                    uiScreenHeight() + 1.0f);
}

int eFSSprite::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    // Null for a message without a sprite, in which case the enable and disable commands go on to
    // the base handler.
    auto* self = object && object->isKindOf(&eFSSprite::typeInfo) ? static_cast<eFSSprite*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("disableFx", nullptr);
        e->enumMessage("enableFx", nullptr);
        e->enumIntConst("TM_BLEND", eMaterial::TM_BLEND);
        e->enumIntConst("TM_ADDITIVE", eMaterial::TM_ADDITIVE);
        e->enumIntProp("blendMode", propertyOffset(&eFSSprite::blendMode), eMaterial::TM_BLEND);
        return eFSOp::meta(object, msg);
    }
    if (name == "parseOption") {
        eString option;
        if (optionText(msg, option) && option == "-nofss") {
            noFullScreenSprites = true;
            return 1;
        }
        return eFSOp::meta(object, msg);
    }
    if (self && (name == "disableFx" || name == "enableFx")) {
        self->disabled = name == "disableFx" ? 1 : 0;
        return 1;
    }
    return eFSOp::meta(object, msg);
}

// ---- eFSMB ----

eFSMB::eFSMB() {
    setName(eString("fsmb"));
}

eFSMB::~eFSMB() {
    // The registered pointer leads into this object, so it must not outlive it when end was never
    // called.
    if (gleGetFSMotionBlurCtrl() == &alpha)
        gleSetFSMotionBlurCtrl(nullptr);
}

Actor* eFSMB::begin(Actor* owner, State* state) {
    Actor* result = eFSOp::begin(owner, state);
    gleSetFSMotionBlurCtrl(&alpha);
    alpha.set(0.0f);
    return result;
}

void eFSMB::end(Actor* owner, State* state) {
    // Clearing another gadget's source would leave a running motion blur without a strength.
    if (gleGetFSMotionBlurCtrl() == &alpha)
        gleSetFSMotionBlurCtrl(nullptr);
    eFSOp::end(owner, state);
}

void installFullScreenSpriteFade() {
    setFullScreenOpacityHook([](float opacity) { fullScreenSpriteFade = opacity; });
}
