/*
 * Shows a timed line of text and, on the Wii, an animated image, both drawn through a proxy node
 * placed in the owner's UI group. The calls showText and showIFL only set state; update turns the
 * frame step into time units and advance moves the timers and the image's fade; draw then derives
 * opacity and size from what is left of the time. The proxy is created in begin and taken down in
 * end or the destructor, whichever comes first.
 */
#include "game/screens/screen_message.h"

#include "data/global_settings.h"

#include "engine/anim/animate.h"
#include "engine/material/ifl.h"
#include "engine/render/draw_context.h"
#include "engine/render/quads.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eScreenMessage, Gadget, eCreate<eScreenMessage>, eScreenMessage::meta);

namespace {

// The fade-in of the text: a fifth of a second.
constexpr float FADE_IN = 6.0f;
constexpr float IMAGE_SIZE = 128.0f;

} // namespace

eScreenMessage::eScreenMessage() = default;

eScreenMessage::~eScreenMessage() {
    detachProxy();
}

void eScreenMessage::detachProxy() {
    if (!_proxy)
        return;
    // The proxy does not own its target: it must not draw a message that is gone.
    _proxy->setTarget(nullptr);
    // The proxy leaves its parent while this object still holds its own reference, which is
    // dropped last.
    if (eGroup* parent = _proxy->getParent())
        parent->detachChild(_proxy.get());
    _proxy = nullptr;
}

Actor* eScreenMessage::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // A second begin without an end would otherwise leave the earlier proxy in the group, and the
    // message would be drawn twice.
    detachProxy();
    _proxy = new eDrawProxy(this, false, false);
    _proxy->setName(eString("eScreenMessage drawProxy"));
    if (eGroup* group = theUIManager.getGroupForActor(owner, true))
        group->attachChild(_proxy.get());
    // The list stays null unless it is enabled and the platform is the Wii; draw tests for that.
    _imageList = nullptr;
    if (_iflEnable && theGlobalSettings.wii) {
        _imageList = new eIfl;
        _imageList->load(_iflName.c_str(), eMaterial::TM_BLEND, false, nullptr, false, false, false);
    }
    return result;
}

void eScreenMessage::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    detachProxy();
    _imageList = nullptr;
}

void eScreenMessage::restart() {
    _imageShown = false;
    _timeLeft = 0.0f;
    _imageTime = 0.0f;
}

void eScreenMessage::update(eAnimate* animation) {
    // Scales the step to units of 1/30 s; without an animation the call counts as one unit.
    const float dt = animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f;
    eScene* scene = eScene::current();
    advance(dt, scene ? scene->step : 0.0f);
}

void eScreenMessage::advance(float dt, float sceneStep) {
    if (_timeLeft > 0.0f)
        _timeLeft -= dt;
    _imageTime += sceneStep * _timeScale;
    _imageAlpha += dt * _imageAlphaSpeed;
    // Only a finished fade-out clears the shown flag, so the image goes on being drawn while it
    // fades. Both ends also stop the speed, so the opacity rests at 0 or 1.
    if (_imageAlpha < 0.0f) {
        _imageAlpha = 0.0f;
        _imageShown = false;
        _imageAlphaSpeed = 0.0f;
    } else if (_imageAlpha > 1.0f) {
        _imageAlpha = 1.0f;
        _imageAlphaSpeed = 0.0f;
    }
}

void eScreenMessage::showText(const eWString& text) {
    // A new text replaces the current one at once and starts the full time again; nothing is
    // queued.
    _timeLeft = _timeOnScreen;
    _text = text;
}

void eScreenMessage::showIFL() {
    _imageShown = true;
    // Ten units take the opacity from 0 to 1; hideIFL's speed of -0.2 takes it back in five.
    _imageAlphaSpeed = 0.1f;
}

float eScreenMessage::textAlpha() const noexcept {
    const float elapsed = _timeOnScreen - _timeLeft;
    // With 50 units on screen, 3 elapsed give 3 / 6 = 0.5; 10 left give 10 / 50 * 1.5 = 0.3. With
    // 40 left the formula gives 1.2, which the limit below cuts to 1.
    const float alpha = elapsed < FADE_IN ? elapsed / FADE_IN : _timeLeft / _timeOnScreen * 1.5f;
    return std::min(alpha, 1.0f);
}

float eScreenMessage::textScale() const noexcept {
    return (_timeOnScreen - _timeLeft) / _timeOnScreen + 0.5f;
}

void eScreenMessage::draw(eSceneDraw& context) {
    auto* drawContext = dynamic_cast<eDrawContext*>(&context);
    if (_timeLeft > 0.0f && uiTextFont) {
        if (drawContext)
            drawContext->setMaterial(uiTextFont.get(), 0);
        uiTextFont->drawText(_text.c_str(), 0.0f, uiScreenHeight() * 0.5f, textScale(), false, 1.0f, 1.0f,
                             1.0f, 0.0f, textAlpha(), false, false, false, 0.0f);
    }
    if (_imageShown && theGlobalSettings.wii && _imageList && !_imageList->materials.isEmpty()) {
        const float frames = float(_imageList->materials.count());
        // The image time keeps growing, so it is wrapped to the list's length: with 10 frames,
        // 23.5 becomes 3.5. The test for an empty list above keeps the divisor from being zero.
        eMaterial* frame = _imageList->getMaterialAt(std::fmod(_imageTime, frames));
        if (drawContext && frame)
            drawContext->setMaterial(frame, 0);
        drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), _imageAlpha, 50.0f, uiScreenHeight() - 155.0f, IMAGE_SIZE,
                        IMAGE_SIZE);
    }
}

int eScreenMessage::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using M = eScreenMessage;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("iflName", propertyOffset(&M::_iflName), "undefined IFL");
        v->enumBoolProp("iflEnable", propertyOffset(&M::_iflEnable), false);
        v->enumFloatProp("timeScale", propertyOffset(&M::_timeScale), 1.0f);
        v->enumFloatProp("timeOnScreen", propertyOffset(&M::_timeOnScreen), 50.0f);
        enumNativeMethod<M>(v, "showText", &M::showText, ST_VOID, {ST_WSTR});
        enumNativeMethod<M>(v, "isAnyMessageDipslayed", &M::isAnyMessageDipslayed, ST_BOOL, {});
        enumNativeMethod<M>(v, "showIFL", &M::showIFL, ST_VOID, {});
        enumNativeMethod<M>(v, "hideIFL", &M::hideIFL, ST_VOID, {});
    }
    // Every message goes on to the base handler, "enum" included, so the gadget's own entries are
    // added to the base's.
    return Gadget::typeInfo.handler()(object, msg);
}
