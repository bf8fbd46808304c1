// Boxed values: counted objects holding one number (eInt, eFloat) or three floats
// (eFloatTriple), so that a message carrying an object can carry a value. Handlers
// copy the value out; the send helpers build boxes on the stack.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>

class eInt : public eRefCounter {
    E_CLASS(eInt)

    eInt() = default;
    explicit eInt(std::int32_t value) : _value(value) {}
    eInt(const eInt& source, eCloner& cloner) : eRefCounter(source, cloner), _value(source._value) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eInt(*this, cloner); }

    std::int32_t getValue() const noexcept { return _value; }
    void setValue(std::int32_t value) noexcept { _value = value; }

private:
    std::int32_t _value = 0;
};

class eFloat : public eRefCounter {
    E_CLASS(eFloat)

    eFloat() = default;
    explicit eFloat(float value) : _value(value) {}
    eFloat(const eFloat& source, eCloner& cloner) : eRefCounter(source, cloner), _value(source._value) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eFloat(*this, cloner); }

    float getValue() const noexcept { return _value; }
    void setValue(float value) noexcept { _value = value; }

private:
    float _value = 0.0f;
};

class eFloatTriple : public eRefCounter {
    E_CLASS(eFloatTriple)

    eFloatTriple() = default;
    explicit eFloatTriple(const ePoint3& value) : _value(value) {}
    eFloatTriple(const eFloatTriple& source, eCloner& cloner)
        : eRefCounter(source, cloner), _value(source._value) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eFloatTriple(*this, cloner); }

    virtual ePoint3 getValue() const { return _value; }
    void setValue(const ePoint3& value) noexcept { _value = value; }

private:
    ePoint3 _value{};
};
