// The boxed values of the script vocabulary, beside the core's eInt, eFloat and eFloatTriple:
// eString2 carries a text (a "parseOption" switch, a replicated string parameter) and
// eFloatPair two floats (a "blend" value and its time). Neither answers messages.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

class eString2 : public eRefCounter {
    E_CLASS(eString2)

    eString2() = default;
    explicit eString2(const eString& value) : _value(value) {}
    // Shares the source's text block.
    eString2(const eString2& source, eCloner& cloner) : eRefCounter(source, cloner), _value(source._value) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eString2(*this, cloner); }

    // A counted copy of the text.
    eString getValue() const { return _value; }

private:
    eString _value;
};

class eFloatPair : public eRefCounter {
    E_CLASS(eFloatPair)

    eFloatPair() = default;
    eFloatPair(float first, float second) : _first(first), _second(second) {}
    eFloatPair(const eFloatPair& source, eCloner& cloner)
        : eRefCounter(source, cloner), _first(source._first), _second(source._second) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eFloatPair(*this, cloner); }

    float first() const noexcept { return _first; }
    float second() const noexcept { return _second; }

private:
    float _first = 0.0f;
    float _second = 0.0f;
};
