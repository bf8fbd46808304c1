/*
 * Scrolls a line of text sideways in one of two text areas, chosen by _isLeft. begin finds both
 * areas, setText fills the chosen one, and start and stop switch the motion on and off. update
 * converts the frame step to frame units and hands it to advance, which derives the offset from
 * the total time since start, not from the previous offset.
 */
#include "game/screens/flowing_text.h"

#include "engine/anim/animate.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eFlowingText, eUIRoot, eCreate<eFlowingText>, eFlowingText::meta);

eFlowingText::eFlowingText() = default;
eFlowingText::~eFlowingText() = default;

eUITextArea* eFlowingText::bindTextArea(const char* name) {
    eUINode* node = getNode(eString(name));
    if (!node->isKindOf(&eUITextArea::typeInfo))
        errorf("eFlowingText: node '%s' is not an eUITextArea", name);
    auto* area = static_cast<eUITextArea*>(node);
    area->setAlign(eUITextArea::LEFT);
    return area;
}

Actor* eFlowingText::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _leftText = bindTextArea("leftText");
    _rightText = bindTextArea("rightText");
    return result;
}

void eFlowingText::setText(const eWString& text) {
    // Both areas are emptied first, so no old text stays on the other side after _isLeft has
    // changed.
    for (eUITextArea* area : {_leftText.get(), _rightText.get()}) {
        if (!area)
            continue;
        area->setTag(eString());
        area->setFontSize(_fontSize);
        area->setText(eWString());
    }
    if (eUITextArea* area = _isLeft ? _leftText.get() : _rightText.get())
        area->setText(text);
}

void eFlowingText::playShow(bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), forward, false);
}

void eFlowingText::start() {
    _elapsed = 0.0f;
    _running = true;
    playShow(true);
}

// The elapsed time and offset are left alone, so the text stays where it halted while "show" plays
// backwards; start sets the time back to 0.
void eFlowingText::stop() {
    _running = false;
    playShow(false);
}

void eFlowingText::update(eAnimate* animation) {
    // Converts to thirtieths of a second: at 60 frames per second a step of 2 counts as 1. Without
    // an animation one unit passes.
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eFlowingText::advance(float dt) {
    // Runs even when the text is halted, so the base screen still gets its frames.
    updateFrames(dt);
    if (!_running)
        return;
    // At the default speed, 60 units after start the left text has an x offset of 30 and the right
    // text one of -30.
    _elapsed += dt;
    if (_isLeft && _leftText)
        _leftText->setOffset(ePoint2(_elapsed * _speed, _ySetting));
    else if (!_isLeft && _rightText)
        _rightText->setOffset(ePoint2(-_elapsed * _speed, _ySetting));
}

// Halts the text without playing "show" backwards, unlike stop.
void eFlowingText::restart() {
    eUIRoot::restart();
    _running = false;
}

int eFlowingText::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using F = eFlowingText;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("isLeft", propertyOffset(&F::_isLeft), true);
        v->enumFloatProp("ySetting", propertyOffset(&F::_ySetting), 50.0f);
        v->enumFloatProp("speed", propertyOffset(&F::_speed), 0.5f);
        v->enumFloatProp("fontSize", propertyOffset(&F::_fontSize), 1.0f);
        enumNativeMethod<F>(v, "setText", &F::setText, ST_VOID, {ST_WSTR});
        enumNativeMethod<F>(v, "start", &F::start, ST_VOID, {});
        enumNativeMethod<F>(v, "stop", &F::stop, ST_VOID, {});
    }
    return eUIRoot::meta(object, msg);
}
