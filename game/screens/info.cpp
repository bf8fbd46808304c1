/*
 * Shows one message in one of several places by keeping three text areas with the same text and
 * changing only their blends. begin builds the areas and the effects "shift" and "fade" in code;
 * setInfo fills all three areas, and setOnLeft and setOnBottom choose which are visible. The
 * setters do not remember anything for later, so calls that come before begin have no lasting
 * effect on the text or the bottom placement.
 */
#include "game/screens/info.h"

#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUIInfo, eUIRoot, eCreate<eUIInfo>, eUIInfo::meta);

namespace {

constexpr int TOP = 1;
constexpr float FADE_TIME = 0.3f;

} // namespace

eUIInfo::eUIInfo() = default;
eUIInfo::~eUIInfo() = default;

Actor* eUIInfo::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eRef<eUIArrayArea> area(new eUIArrayArea);
    area->_alignment = TOP;
    addNode(area.get(), ePoint2(0.0f, 0.0f), ePoint2(uiScreenWidth(), uiScreenHeight()));
    auto text = [&](const ePoint2& leftTop, const ePoint2& space) {
        eRef<eUITextArea> made(new eUITextArea);
        area->addChildAt(made.get(), leftTop, space);
        made->setFontSize(0.5f);
        return made;
    };
    // The first two areas share top and space and differ only in the left edge, 0.075 against 0,
    // so swapping their blends looks like a sideways shift of the text.
    _first = text(ePoint2(0.075f, 0.075f), ePoint2(0.925f, 0.8f));
    _second = text(ePoint2(0.0f, 0.075f), ePoint2(0.925f, 0.8f));
    _lower = text(ePoint2(0.075f, 0.425f), ePoint2(0.85f, 0.5f));
    new eUIBlendEffect(restartEffect(), _first.get(), 0.0f, 0.0f, 0.0f);
    new eUIBlendEffect(restartEffect(), _second.get(), 0.0f, 1.0f, 1.0f);
    new eUIBlendEffect(restartEffect(), _lower.get(), 0.0f, 1.0f, 1.0f);
    eRef<eUIParallelEffect> shift(new eUIParallelEffect);
    // The two blends run in parallel over the same time in opposite directions, so one copy
    // appears as the other goes.
    new eUIBlendEffect(shift.get(), _first.get(), FADE_TIME, 0.0f, 1.0f);
    new eUIBlendEffect(shift.get(), _second.get(), FADE_TIME, 1.0f, 0.0f);
    addEffect(eString("shift"), shift.get(), eString(), eString(), true);
    // Works on the parent area, so the three texts fade together whichever is showing.
    eRef<eUIBlendEffect> fade(new eUIBlendEffect(nullptr, area.get(), FADE_TIME, 1.0f, 0.0f));
    addEffect(eString("fade"), fade.get(), eString(), eString(), true);
    return result;
}

void eUIInfo::restart() {
    eUIRoot::restart();
    // begin creates the three areas together, so checking the first covers the others too.
    if (_first) {
        _first->setBlend(1.0f);
        _second->setBlend(1.0f);
        _lower->setBlend(0.0f);
    }
}

void eUIInfo::setInfo(const eWString& text) {
    for (eUITextArea* area : {_first.get(), _second.get(), _lower.get()})
        if (area)
            area->setText(text);
}

void eUIInfo::setOnLeft(bool left) {
    // Both sides use the one effect; only the second argument differs, 0 for left and 1 otherwise.
    playEffect(eString("shift"), left ? 0 : 1, false);
}

void eUIInfo::setOnBottom(bool bottom) {
    if (!_first)
        return;
    // The blends are set directly, without a fade. Passing false gives the same values as restart:
    // 1 for both upper areas and 0 for the lower one.
    _first->setBlend(bottom ? 0.0f : 1.0f);
    _second->setBlend(bottom ? 0.0f : 1.0f);
    _lower->setBlend(bottom ? 1.0f : 0.0f);
}

int eUIInfo::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIInfo;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "setInfo", &C::setInfo, ST_VOID, {ST_WSTR});
        enumNativeMethod<C>(v, "setOnLeft", &C::setOnLeft, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setOnBottom", &C::setOnBottom, ST_VOID, {ST_BOOL});
    }
    return eUIRoot::meta(object, msg);
}
