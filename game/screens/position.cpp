/*
 * Shows a race place as a number with a language-dependent ending, coloured by rank. begin looks
 * up the text node, setPosition fills and colours it, and restart blanks it and zeroes the elapsed
 * time that update adds up.
 */
#include "game/screens/position.h"

#include "data/lang.h"

#include "engine/anim/animate.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUIPosition, eUIRoot, eCreate<eUIPosition>, eUIPosition::meta);

// Places 1 to 3 have their own endings and all others share "placen": 2 uses "place2", while 11,
// 21 and 0 use "placen".
eWString formatPlace(int place) {
    static const char* const ENDINGS[] = {"place1", "place2", "place3"};
    const char* ending = place >= 1 && place <= 3 ? ENDINGS[place - 1] : "placen";
    return eWString::format("%i", place) + theLang.convert(ending);
}

eUIPosition::eUIPosition() = default;
eUIPosition::~eUIPosition() = default;

Actor* eUIPosition::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // The cast is unchecked, so the node of this name must be a eUITextArea. A null result is
    // tolerated by the later methods.
    _text = static_cast<eUITextArea*>(getNode("position.txt"));
    return result;
}

void eUIPosition::restart() {
    eUIRoot::restart();
    _elapsed = 0.0f;
    if (_text)
        _text->setText(eWString());
}

void eUIPosition::update(eAnimate* animation) {
    eUIRoot::update(animation);
    _elapsed += animation ? animation->frameStep() : 0.0f;
}

// Places outside 1 to 3 are drawn in red. The second argument is ignored, and the place is
// recorded even without a text node.
void eUIPosition::setPosition(int place, int) {
    static const float COLOURS[][4] = {
        {0.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}};
    const float* colour = place >= 1 && place <= 3 ? COLOURS[place - 1] : nullptr;
    if (_text) {
        _text->setText(formatPlace(place));
        if (colour)
            _text->setColor(colour[0], colour[1], colour[2], colour[3]);
        else
            _text->setColor(1.0f, 0.0f, 0.0f, 1.0f);
    }
    _place = place;
}

int eUIPosition::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using P = eUIPosition;
        enumNativeMethod<P>(v, "setPosition", &P::setPosition, ST_VOID, {ST_INT, ST_INT});
        enumNativeMethod<P>(v, "getPosition", &P::getPosition, ST_INT, {});
    }
    return eUIRoot::meta(object, msg);
}
