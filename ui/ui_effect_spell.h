// eUISpellEffect: types a text area's text out letter by letter, _timePerLetter frames each. The
// whole text is laid out from the start, so words stand where they end up while letters appear.
// With _workOnTag the text is the tag's localised text, looked up on every step; otherwise the
// text the area held when the effect was loaded. Main thread only.
#pragma once

#include "lang/string.h"
#include "ui/ui_effect.h"

class eUISpellEffect : public eUIEffect {
    E_CLASS(eUISpellEffect)

    eUISpellEffect() = default;

    // The duration clock on its own elapsed time; it runs even without a node.
    float advance(float dt) override;
    // Back to the start, showing nothing.
    void rewind() override;
    // Captures the text area's tag and text and the duration; warns about another kind of node.
    bool postEdit() override;
    // Shows the first trunc(duration / _timePerLetter * v) letters.
    void apply(float fraction);

    float elapsed() const noexcept { return _elapsed; }
    float duration() const noexcept { return _duration; }

    eObject* _node = nullptr;
    float _timePerLetter = 0.0f;
    bool _workOnTag = true;

private:
    eString _tag;
    eWString _text;
    float _elapsed = 0.0f;
    float _duration = 0.0f;
};
