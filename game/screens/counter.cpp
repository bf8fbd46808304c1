/*
 * Keeps a number on screen in step with its source, which is either a persistent float of the game
 * or the value given to setValue. begin picks the source and fetches the nodes, show opens the
 * gate, and refresh then compares source and shown number on each update, plays the change effect
 * and rewrites the text. While the counter is hidden, refresh does nothing.
 */
#include "game/screens/counter.h"

#include "engine/material/bitmap.h"
#include "game/framework/progress/level_list.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUICounter, eUIRoot, eCreate<eUICounter>, eUICounter::meta);

eUICounter::eUICounter() = default;
eUICounter::~eUICounter() = default;

// The cast drops the fraction, so 2.9 counts as 2 and a change within one whole number plays no
// effect.
int eUICounter::persistentValue() const {
    // The level list warns and answers 0 for an index outside its range.
    return int(theGame.getPersistentFloat(_pf));
}

Actor* eUICounter::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // A _pf of 0 means there is no persistent source. Either way the shown value starts equal to
    // its source, so the first refresh does not play an effect; without a persistent source, a
    // value set before begin is lost.
    _followsPersistent = _pf != 0;
    if (_followsPersistent) {
        _shownValue = persistentValue();
    } else {
        _shownValue = 0;
        _value = 0;
    }
    _text = static_cast<eUITextArea*>(getNode("text"));
    _expertNode = getNode("expert");
    _ico = static_cast<eUIImage*>(getNode("ico"));
    eRef<eBitmap> bitmap = _icoPath.isEmpty() ? eRef<eBitmap>() : loadSharedBitmap(_icoPath.c_str());
    _ico->setBitmap(bitmap.get());
    _ico->postEdit();
    return result;
}

void eUICounter::restart() {
    eUIRoot::restart();
    _visible = false;
    _expert = false;
}

void eUICounter::update(eAnimate* animation) {
    eUIRoot::update(animation);
    refresh();
}

void eUICounter::refresh() {
    // _shownValue stays as it was while hidden, so a change from 3 to 5 made meanwhile plays a
    // single "plus" on the first refresh after show(true).
    if (!_visible || !_text)
        return;
    int target = _followsPersistent ? persistentValue() : _value;
    eUIAsset* asset = rootAsset();
    if (_shownValue != target) {
        const char* effect = _shownValue < target ? "plus" : "minus";
        _shownValue = target;
        if (asset)
            asset->playEffect(eString(effect), true, true);
    }
    eWString text = eWString::format("%i", _shownValue);
    if (_maxValue != 0)
        text += eWString::format("/%i", _maxValue);
    if (_expert) {
        _text->setColor(1.0f, 1.0f, 0.0f, 1.0f);
        _expertNode->setBlend(1.0f);
    } else {
        _expertNode->setBlend(0.0f);
        _text->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    _text->setText(text);
}

void eUICounter::show(bool visible) {
    _visible = visible;
    // The flag gives the direction of the one "show" effect; the text itself waits for the next
    // refresh.
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), visible, false);
}

int eUICounter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using C = eUICounter;
        v->enumStringProp("icoPath", propertyOffset(&C::_icoPath), nullptr);
        v->enumIntProp("maxValue", propertyOffset(&C::_maxValue), 0);
        v->enumIntProp("pf", propertyOffset(&C::_pf), 0);
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setValue", &C::setValue, ST_VOID, {ST_INT});
        enumNativeMethod<C>(v, "setMaxValue", &C::setMaxValue, ST_VOID, {ST_INT});
        enumNativeMethod<C>(v, "setExpertMode", &C::setExpertMode, ST_VOID, {ST_BOOL});
    }
    return eUIRoot::meta(object, msg);
}
