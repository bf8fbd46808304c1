/*
 * Turns an infobox into a question and answer exchange that is polled. ask fills the box and sets
 * _asked; update, through poll, watches for the box opening and sets _opened; getAnswer gives a
 * number when both are set and the box is closed again. update therefore has to run while the box
 * is opening, or the answer is not seen.
 */
#include "game/screens/ask_callback_handler.h"

#include "data/lang.h"

#include "game/framework/save/autosaver.h"
#include "game/screens/infobox.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eAskCallbackHandler, Gadget, eCreate<eAskCallbackHandler>, eAskCallbackHandler::meta);

eAskCallbackHandler::eAskCallbackHandler() = default;

eAskCallbackHandler::~eAskCallbackHandler() {
    // The autosaver must not keep a handler that is gone.
    if (theAutosaver.askCallback() == this)
        theAutosaver.setAskCallback(nullptr);
}

Actor* eAskCallbackHandler::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    theAutosaver.setAskCallback(this);
    return result;
}

void eAskCallbackHandler::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    // A handler that began later keeps its place.
    if (theAutosaver.askCallback() == this)
        theAutosaver.setAskCallback(nullptr);
}

// A question still waiting is forgotten; _warned stays set, so the warning is not repeated.
void eAskCallbackHandler::restart() {
    _asked = false;
    _opened = false;
}

void eAskCallbackHandler::update(eAnimate*) {
    poll();
}

// The box may still be closed right after ask, so a closed box alone proves nothing; having seen
// OPENING tells the later close from that first state.
void eAskCallbackHandler::poll() {
    if (infobox && infobox->getState() == eUIInfobox::OPENING)
        _opened = true;
}

void eAskCallbackHandler::ask(const eString& question, const eString& answer1, const eString& answer2,
                              const eString& answer3) {
    if (!infobox) {
        if (!_warned)
            warningf("eAskCallbackHandler: no infobox to ask '%s' with; the question stays unanswered",
                     question.c_str());
        _warned = true;
        return;
    }
    infobox->showText(theLang.convert(question.c_str()));
    infobox->addOption(theLang.convert(answer1.c_str()), true);
    infobox->addOption(theLang.convert(answer2.c_str()), true);
    infobox->addOption(theLang.convert(answer3.c_str()), true);
    _asked = true;
}

// A result of 0 means no answer yet, which is why the selected index is raised by one: index 0
// gives 1. The flags are cleared on success, so an answer is handed out once and the next call
// gives 0.
int eAskCallbackHandler::getAnswer() {
    if (!infobox || infobox->getState() != eUIInfobox::CLOSED || !_asked || !_opened)
        return 0;
    _asked = false;
    _opened = false;
    return infobox->getOptionSelected() + 1;
}

int eAskCallbackHandler::meta(eObject*, eMsg* msg) {
    // Only "enum" is answered; nothing is passed on to Gadget's handler.
    if (msg->name() != "enum")
        return -1;
    using H = eAskCallbackHandler;
    auto* v = static_cast<eEnumMsg*>(msg);
    v->enumGadgetProp("infobox", propertyOffset(&H::infobox), &eUIInfobox::typeInfo);
    // Scripts may put a question themselves, as the memory card does.
    enumNativeMethod<H>(v, "ask", &H::ask, ST_VOID, {ST_STR, ST_STR, ST_STR, ST_STR});
    enumNativeMethod<H>(v, "getAnswer", &H::getAnswer, ST_INT, {});
    return -1;
}
