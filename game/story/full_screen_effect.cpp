/*
 * Shows a pivot loaded from an archive over the whole UI and can fade it out. begin loads the
 * pivot and hangs it in the actor's UI group, showEffect centres it and starts its animation, and
 * blendEffect starts a fade that advance carries on from update until it hides the effect. The
 * messages showEffect, hideEffect and blendEffect reach these methods through meta. They do
 * nothing visible before begin has loaded the pivot.
 */
#include "game/story/full_screen_effect.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/scene_actions.h"
#include "game/framework/net/net_mgr.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

E_TABLE_CLASS_RECORD(eFullScreenEffect, Gadget, eCreate<eFullScreenEffect>, eFullScreenEffect::meta);

eFullScreenEffect::eFullScreenEffect() = default;

eFullScreenEffect::~eFullScreenEffect() {
    if (_effect)
        _effect->detach();
}

Actor* eFullScreenEffect::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _uiGroup = theUIManager.getGroupForActor(owner, false);
    // A missing UI group is an error in a net game alone; otherwise the effect is loaded but
    // attached to nothing.
    if (!_uiGroup && theNetMgr.isNetGameOn())
        errorf("Cannot find uiGadget->getEnviroment() in actor %s", owner ? owner->getName().c_str() : "");
    // The property holds the name without its extension: "flash" loads "flash.ar".
    eString file = name + ".ar";
    eRef<eRefCounter> object = theFactory.getUnique(file.c_str(), loadGroupFromFile);
    if (!object)
        errorf("no target.");
    if (!object->isKindOf(&ePivot::typeInfo))
        errorf("%s is not an ePivot.", file.c_str());
    // On a second begin the earlier effect leaves the UI group before its pointer is replaced.
    if (_effect)
        _effect->detach();
    _effect = static_cast<ePivot*>(object.get());
    turnCollisionOff(_effect.get(), true, false);
    makeMaterialsTwoSided(_effect.get());
    _effect->setName(eString("eFullScreenEffect: ") + name + " " + (owner ? owner->getName() : eString()));
    if (_uiGroup)
        _uiGroup->attachChild(_effect.get());
    return result;
}

void eFullScreenEffect::end(Actor* owner, State* state) {
    if (_effect)
        _effect->detach();
    _effect = nullptr;
    Gadget::end(owner, state);
}

void eFullScreenEffect::showEffect() {
    if (!_effect)
        return;
    eSRP srp = _effect->getLocalSRP();
    // The pivot's origin goes to the middle of the screen, worked out anew at each call, so a
    // changed screen size is followed.
    srp.position = ePoint3(uiScreenWidth() / 2.0f, uiScreenHeight() / 2.0f, 0.0f);
    srp.scale = scale;
    _effect->setSRP(srp);
    eAnimate* animation = _effect->animation();
    animation->play(0, 0.0f, 0.0f, 0.0f);
    animation->setFrozen(false);
    _effect->setFlags(eNode::ENABLED | eNode::UPDATE, true);
    _effect->setVisible(true);
    animation->setRate(1.0f, 0.0f);
    // An earlier fade may have left the alpha low, so it goes back to full, and a fade still
    // running is cancelled below.
    _effect->setAlpha(1.0f);
    _blending = false;
}

void eFullScreenEffect::hideEffect() {
    if (!_effect)
        return;
    _effect->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED | eNode::UPDATE, false);
    _effect->setVisible(false);
    _effect->setEnabled(false);
}

void eFullScreenEffect::blendEffect(const float* duration) {
    // Without a value the last duration stays in force, which is 15 frames after a restart.
    if (duration)
        _duration = *duration;
    _blending = true;
    // A second call during a fade starts it over from full alpha.
    _elapsed = 0.0f;
}

void eFullScreenEffect::update(eAnimate*) {
    // Without an owner or its animation the step is 0, and a running fade waits.
    advance(owner() && owner()->animation() ? owner()->animation()->frameStep() : 0.0f);
}

void eFullScreenEffect::advance(float s) {
    // Frames that a net game simulates again don't count towards the fade.
    if (theNetMgr.isResimulating() || !_blending || !_effect || _effect->getVisCtrl())
        return;
    // A fade over no time (or less) is over at once, not a division by zero or a brightening.
    float x = _duration > 0.0f ? 1.0f - _elapsed / _duration : -1.0f;
    // With a duration of 15 and a step of 1, x goes from 1 down to 0 when 15 frames have elapsed.
    // The effect is still enabled then, and the next call gets a negative x and hides it.
    if (x < 0.0f) {
        hideEffect();
        _blending = false;
        x = 0.0f;
    }
    _effect->setAlpha(x);
    // Time is added after the alpha is set, so the first call of a fade draws at full alpha.
    _elapsed += s;
}

void eFullScreenEffect::restart() {
    hideEffect();
    _blending = false;
    _duration = 15.0f;
}

int eFullScreenEffect::meta(eObject* object, eMsg* msg) {
    const eString& message = msg->name();
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eFullScreenEffect*>(object) : nullptr;
    if (message == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("name", propertyOffset(&eFullScreenEffect::name), "");
        e->enumFloatProp("scale", propertyOffset(&eFullScreenEffect::scale), 1.0f);
        e->enumMessage("showEffect", nullptr);
        e->enumMessage("hideEffect", nullptr);
        e->enumMessage("blendEffect", &eFloat::typeInfo);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && message == "showEffect") {
        self->showEffect();
        return 1;
    }
    if (self && message == "hideEffect") {
        self->hideEffect();
        return 1;
    }
    if (self && message == "blendEffect") {
        float value = 0.0f;
        // A message that carries no number passes null, which tells blendEffect to keep its
        // duration; a carried 0 ends the fade at the next update.
        self->blendEffect(carriedFloat(msg, value) ? &value : nullptr);
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
