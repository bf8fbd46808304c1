/*
 * Projects a point above the owning actor's head onto the screen at each update and moves a text
 * label there, smaller the farther the observer is. begin builds an anchor transform under the
 * UI's orthographic node and hangs the text field below it, so moving and scaling the anchor
 * carries the text along. begin also empties the nickname, so setNickName has to come after it.
 * The text width is shared state: place reads it to shift the label left, and update refreshes it
 * first.
 */
#include "game/screens/display_nickname.h"

#include "engine/app/application.h"
#include "engine/app/render_link.h"
#include "engine/render/draw_context.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/ortho_2d.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eDisplayNickname, Gadget, eCreate<eDisplayNickname>, eDisplayNickname::meta);

namespace {

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace

eDisplayNickname::eDisplayNickname() = default;

// The anchor hangs under a UI node that is not the gadget's own, so it is taken out here together
// with the text field below it.
eDisplayNickname::~eDisplayNickname() {
    if (_anchor)
        _anchor->detach();
}

// Without a font or a nickname the width is 0, and the offsets built from it vanish.
float eDisplayNickname::widthAt(float textScale) const {
    if (!uiTextFontCopy || _nickname.isEmpty())
        return 0.0f;
    const eWString wide(_nickname);
    return uiTextFontCopy->getTextWidth(wide.c_str(), textScale);
}

Actor* eDisplayNickname::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _anchor = new eTransform(eString("eDisplayNickname anchor"));
    // Without an orthographic node the anchor still exists but hangs nowhere, so later calls can
    // use it unchecked.
    if (eOrtho2D* ortho = theUIManager.orthoNode())
        _anchor->attachTo(ortho);
    _textWidth = widthAt(scale);
    _nickname = eString();
    _textField = new eTextField(CAPACITY);
    _textField->origin = ePoint2(-_textWidth, 0.0f);
    _textField->attachTo(_anchor.get());
    _textField->size = scale;
    _textField->shadow = true;
    _textField->setText(_nickname, false);
    return result;
}

void eDisplayNickname::restart() {
    showNickName(true);
}

void eDisplayNickname::showNickName(bool visible) {
    _visible = visible;
    if (_anchor)
        _anchor->setEnabled(visible);
}

void eDisplayNickname::setNickName(eString nickname) {
    _nickname = nickname;
    _textWidth = widthAt(scale);
    if (_textField) {
        _textField->setText(_nickname, false);
        _textField->origin = ePoint2(-_textWidth, 0.0f);
    }
}

float eDisplayNickname::sizeFactor(float d) {
    // The floor of 1000 keeps the divisor away from zero, and the cap holds near labels at 1. At
    // 6000 this gives 0.5; at 16000 it gives 0.1875, which the next line turns into 0.
    const float f = std::min(3000.0f / std::max(d, 1000.0f), 1.0f);
    return f < 0.2f ? 0.0f : f;
}

ePoint2 eDisplayNickname::screenPoint(const ePoint4& clip) {
    // k runs from 0 at w = 1 to 1 at w = 100, so the label slides between the near-camera rule and
    // the true perspective point instead of jumping. At w = 50.5 both count half.
    const float k = (std::clamp(clip.w, 1.0f, 100.0f) - 1.0f) / 99.0f;
    const float w = clip.w <= 1.0f ? 1.0f : clip.w;
    return ePoint2(lerp(clip.x / 100.0f, clip.x / w, k), lerp(-1.0f, clip.y / w, k));
}

eDisplayNickname::Placement eDisplayNickname::place(const ePoint4& clip, float d, float width,
                                                    float height) const {
    const ePoint2 s = screenPoint(clip);
    Placement placement;
    placement.factor = sizeFactor(d);
    // Maps -1..1 to pixels with y flipped: on a 1280 x 720 screen (0, 0) becomes (640, 360), then
    // moves left by a third of the text width and up by 16 at full size.
    placement.position = ePoint3((s.x + 1.0f) * width * 0.5f - _textWidth * 0.33f,
                                 (1.0f - s.y) * height * 0.5f - placement.factor * 16.0f, 0.0f);
    placement.scale = placement.factor * 0.75f;
    return placement;
}

void eDisplayNickname::update(eAnimate*) {
    if (!_visible || !owner() || !_anchor)
        return;
    const ePoint3 head = owner()->getWorldSRP().position + ePoint3(0.0f, 0.0f, height);
    ePoint3 seen = head;
    // Without a draw context the world position is projected as it stands.
    if (eDrawContext* context = renderLink().drawContext())
        seen = context->getViewMatrix().transformPoint(head);
    const ePoint4 clip = lastProjection().transform(ePoint4(seen.x, seen.y, seen.z, 1.0f));
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    // No observer means distance 0, which gives full size.
    const float d =
        observer ? (observer->getLocalSRP().position - owner()->getWorldSRP().position).length() : 0.0f;
    // Must precede place, which reads _textWidth; the width has to match the size at this
    // distance.
    _textWidth = widthAt(scale * sizeFactor(d));
    const Placement placement = place(clip, d, uiScreenWidth(), uiScreenHeight());
    eSRP srp = _anchor->getLocalSRP();
    srp.position = placement.position;
    srp.scale = placement.scale;
    _anchor->setSRP(srp);
    _anchor->markBoundDirty();
}

int eDisplayNickname::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using G = eDisplayNickname;
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("height", propertyOffset(&G::height), 120.0f);
        e->enumFloatProp("scale", propertyOffset(&G::scale), 0.4f);
        enumNativeMethod<G>(e, "showNickName", &G::showNickName, ST_VOID, {ST_BOOL});
        enumNativeMethod<G>(e, "setNickName", &G::setNickName, ST_VOID, {ST_STR});
    }
    return noMsgHandler(object, msg);
}
