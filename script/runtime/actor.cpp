/*
 * Keeps state-level property texts as a list searched by exact name.
 */
#include "script/runtime/actor.h"

eArray<Actor*> theActors;

const char* State::getPropertyText(const Script* script, const char* name, const char* fallback) {
    if (!script)
        return fallback;
    // Looks at this script's own texts and does not follow extends(). The returned pointer belongs
    // to the stored text, so replacing that property can invalidate it.
    for (const StatePropertyText& property : script->_propertyTexts)
        if (property.name == name)
            return property.text.c_str();
    return fallback;
}

void State::setPropertyText(const eString& name, const eString& text) {
    for (StatePropertyText& property : _propertyTexts) {
        if (property.name == name) {
            property.text = text;
            return;
        }
    }
    _propertyTexts.push(StatePropertyText{name, text});
}
