// Messages: counted objects with a name (compared case-sensitively by the handlers) and a
// sender (the last object that sent the message; not counted); the kind of message
// decides the typed value it carries. eRefMsg holds one reference to its object. Most
// messages live on the stack for one eObject::send; a receiver copies values out and
// takes its own reference to an object it keeps.
#pragma once

#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eMsg : public eRefCounter {
    E_CLASS(eMsg)

    eMsg() = default;
    // Shares the name's text block.
    explicit eMsg(const eString& name) : _name(name) {}
    explicit eMsg(const char* name) : _name(name) {}

    void serialize(Archive& archive) override;

    const eString& name() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    eObject* sender() const noexcept { return _sender; }
    void setSender(eObject* sender) noexcept { _sender = sender; }

private:
    eString _name;
    eObject* _sender = nullptr;
};

class eFloatMsg : public eMsg {
    E_CLASS(eFloatMsg)

    eFloatMsg() = default;
    eFloatMsg(const eString& name, float value) : eMsg(name), _value(value) {}

    void serialize(Archive& archive) override;

    float value() const noexcept { return _value; }
    void setValue(float value) noexcept { _value = value; }

private:
    float _value = 0.0f;
};

class eStringMsg : public eMsg {
    E_CLASS(eStringMsg)

    eStringMsg() = default;
    eStringMsg(const eString& name, const eString& value) : eMsg(name), _value(value) {}

    void serialize(Archive& archive) override;

    const eString& value() const noexcept { return _value; }
    void setValue(const eString& value) { _value = value; }

private:
    eString _value;
};

// The point is not part of the archive: a message read back carries (0, 0, 0).
class ePoint3Msg : public eMsg {
    E_CLASS(ePoint3Msg)

    ePoint3Msg() = default;
    ePoint3Msg(const eString& name, const ePoint3& value) : eMsg(name), _value(value) {}

    virtual ePoint3* getValue() { return &_value; }

private:
    ePoint3 _value{};
};

class eBoolMsg : public eMsg {
    E_CLASS(eBoolMsg)

    eBoolMsg() = default;
    eBoolMsg(const eString& name, bool value) : eMsg(name), _value(value) {}

    void serialize(Archive& archive) override;

    bool value() const noexcept { return _value; }
    void setValue(bool value) noexcept { _value = value; }

private:
    bool _value = false;
};

class eIntMsg : public eMsg {
    E_CLASS(eIntMsg)

    eIntMsg() = default;
    eIntMsg(const eString& name, std::int32_t value) : eMsg(name), _value(value) {}

    void serialize(Archive& archive) override;

    std::int32_t value() const noexcept { return _value; }
    void setValue(std::int32_t value) noexcept { _value = value; }

private:
    std::int32_t _value = 0;
};

// The box is not part of the archive.
class eBoxMsg : public eMsg {
    E_CLASS(eBoxMsg)

    eBoxMsg() = default;
    eBoxMsg(const eString& name, const eBox3& value) : eMsg(name), _value(value) {}

    virtual eBox3* getValue() { return &_value; }

private:
    eBox3 _value{};
};

// The quaternion is not part of the archive: a message read back carries (0, 0, 0, 0).
class eQuatMsg : public eMsg {
    E_CLASS(eQuatMsg)

    eQuatMsg() = default;
    eQuatMsg(const eString& name, const eQuat& value) : eMsg(name), _value(value) {}

    virtual eQuat* getValue() { return &_value; }

private:
    eQuat _value{};
};

class eRefMsg : public eMsg {
    E_CLASS(eRefMsg)

    eRefMsg() = default;
    // Takes a reference to object (none for null) until the message is destroyed.
    eRefMsg(const eString& name, eRefCounter* object) : eMsg(name), _object(object) {}

    void serialize(Archive& archive) override;

    eRefCounter* object() const noexcept { return _object; }
    void setObject(eRefCounter* object) { _object = object; }

private:
    eRef<eRefCounter> _object;
};

class eObjectMsg : public eRefMsg {
    E_CLASS(eObjectMsg)

    eObjectMsg() = default;
    eObjectMsg(const eString& name, eRefCounter* object) : eRefMsg(name, object) {}
};

// The range is not part of the archive.
class eRangeMsg : public eMsg {
    E_CLASS(eRangeMsg)

    eRangeMsg() = default;
    eRangeMsg(const eString& name, float low, float high) : eMsg(name), _low(low), _high(high) {}

    float low() const noexcept { return _low; }
    float high() const noexcept { return _high; }
    void setRange(float low, float high) noexcept {
        _low = low;
        _high = high;
    }

private:
    float _low = 0.0f;
    float _high = 0.0f;
};
