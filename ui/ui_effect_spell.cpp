/*
 * Turns elapsed time into a count of visible letters and hands the text area that prefix along
 * with the full text. postEdit captures the tag, text and duration that the other methods read, so
 * it has to run first; until then the duration is 0. advance and rewind move the clock and both
 * finish in apply.
 */
#include "ui/ui_effect_spell.h"

#include "data/lang.h"

#include "platform/fatal_error.h"
#include "ui/ui_text_area.h"

#include <cmath>

namespace {

eUITextArea* textAreaOf(eObject* node) {
    return node && node->isKindOf(&eUITextArea::typeInfo) ? static_cast<eUITextArea*>(node) : nullptr;
}

} // namespace

bool eUISpellEffect::postEdit() {
    if (!_node)
        return false;
    eUITextArea* area = textAreaOf(_node);
    if (!area) {
        const char* nodeName =
            _node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(_node)->_name.c_str() : "";
        eWarningf("eUISpellEffect '%s' can be used only with [eUITextArea].\nGot [%s] '%s'", _name.c_str(),
                  _node->getTypeInfo()->name(), nodeName);
        return false;
    }
    _tag = area->_tag;
    _text = area->getText();
    _duration = _timePerLetter * float(theLang.convert(_tag.c_str()).length());
    return false;
}

// Returns the time that did not fit: with a duration of 10, 9 elapsed and dt 3, the clock stops at
// 10 and 2 is returned.
float eUISpellEffect::advance(float dt) {
    _elapsed += dt;
    float result = 0.0f;
    if (_elapsed > _duration) {
        result = _elapsed - _duration;
        _elapsed = _duration;
    }
    if (_elapsed < 0.0f) {
        result = _elapsed;
        _elapsed = 0.0f;
    }
    apply(_duration > 0.0f ? _elapsed / _duration : 0.0f);
    return result;
}

void eUISpellEffect::rewind() {
    _elapsed = 0.0f;
    apply(0.0f);
}

void eUISpellEffect::apply(float fraction) {
    eUITextArea* area = textAreaOf(_node);
    if (!area)
        return;
    eWString full = _workOnTag ? theLang.convert(_tag.c_str()) : _text;
    // Without a time per letter the count has no quotient: the duration is 0 and the whole text
    // shows at once.
    int count = full.length();
    if (_timePerLetter != 0.0f) {
        float letters = std::trunc(_duration / _timePerLetter * fraction);
        // Compared as floats before the conversion to int, so a quotient beyond the text's length
        // keeps the full count and a negative one gives 0.
        if (letters < float(count))
            count = letters > 0.0f ? int(letters) : 0;
    }
    area->setPartialText(full.left(count), full);
}
