/*
 * Builds its small layout in code: begin creates an array area, puts a text area inside it and
 * registers the effect "show" on that text. Scripts then call setPlayerName, which writes into the
 * text area, so begin has to run first.
 */
#include "game/screens/player_name.h"

#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUIPlayerName, eUIRoot, eCreate<eUIPlayerName>, eUIPlayerName::meta);

eUIPlayerName::eUIPlayerName() = default;
eUIPlayerName::~eUIPlayerName() = default;

Actor* eUIPlayerName::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _area = new eUIArrayArea;
    _area->_alignment = 1;
    addNode(_area.get(), ePoint2(0.0f, 0.0f), ePoint2(-1.0f, -1.0f));
    _text = new eUITextArea;
    _area->addChildAt(_text.get(), ePoint2(0.075f, 0.075f), ePoint2(1.0f, 1.0f));
    _text->setFontSize(0.5f);
    // The effect targets _text, which therefore has to exist by now. It blends from 0 to 1 over
    // the 0.3 given as its length.
    eRef<eUIBlendEffect> show(new eUIBlendEffect(nullptr, _text.get(), 0.3f, 0.0f, 1.0f));
    addEffect(eString("show"), show.get(), eString(), eString(), true);
    return result;
}

void eUIPlayerName::setPlayerName(const eWString& name) {
    if (!_text) {
        warningf("eUIPlayerName: \"setPlayerName\" before the screen began; the name is not shown");
        return;
    }
    _text->setText(name);
}

// "enum" is also passed on, so eUIRoot's own script members stay available.
int eUIPlayerName::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIPlayerName;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "setPlayerName", &C::setPlayerName, ST_VOID, {ST_WSTR});
    }
    return eUIRoot::meta(object, msg);
}
