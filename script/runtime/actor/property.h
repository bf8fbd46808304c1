// Property: one property assignment of a state. A state-level property (gadget index 0xFFF)
// is a key of the script itself ("mesh", "xml", ...); any other property belongs to the gadget
// at its index in the actor's gadget table and is applied to it when the state is entered
// (its restore counterpart when the state is left): as a "propChanged" message (delivery 0),
// not at all (delivery 1), or written into the gadget at byte offset `delivery`. A
// field-backed property takes its value from the actor's field at the word offset `value`.
// The packed word: bits 0-11 gadget index, 12-14 kind, 15 a flag, 16-30 name index (string
// pool), 31 field-backed. ePropChangedMsg is the message of delivery 0. Main thread only.
#pragma once

#include "lang/msg.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class Actor;
class Gadget;
class eNode;

enum PropertyKind : std::uint32_t {
    PK_NONE = 0,
    PK_BOOL = 1,
    PK_FLOAT = 2,
    PK_INT = 3,
    PK_STRING = 4,
    PK_GADGET = 5,
    PK_NODE = 6,
    PK_COLOR = 7,
};

class Property : public eRefCounter {
    E_CLASS(Property)

    static constexpr std::uint32_t STATE_LEVEL = 0xFFF;
    static constexpr std::int32_t DELIVER_BY_MESSAGE = 0;
    static constexpr std::int32_t DELIVER_NOT = 1;

    // No gadget, kind none, the flag set, name index 0x7FFF.
    Property() = default;
    explicit Property(int nameIndex) : _packed((std::uint32_t(nameIndex) << 16) + 0x8FFF) {}
    Property(const Property& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override;

    std::uint32_t value() const noexcept { return _value; }
    std::uint32_t packed() const noexcept { return _packed; }
    int gadgetIndex() const noexcept { return int(_packed & 0xFFF); }
    PropertyKind kind() const noexcept { return PropertyKind((_packed >> 12) & 7); }
    bool flag() const noexcept { return (_packed & 0x8000) != 0; }
    int nameIndex() const noexcept { return int((_packed >> 16) & 0x7FFF); }
    bool isFieldBacked() const noexcept { return (_packed & 0x80000000u) != 0; }
    bool isStateLevel() const noexcept { return gadgetIndex() == int(STATE_LEVEL); }
    const char* name() const;
    std::int32_t delivery() const noexcept { return _delivery; }
    Property* restore() const noexcept { return _restore; }

    void setGadgetIndex(int index) noexcept {
        _packed = (_packed & ~0xFFFu) | (std::uint32_t(index) & 0xFFF);
    }
    void setDelivery(std::int32_t delivery) noexcept { _delivery = delivery; }
    void clearFlag() noexcept { _packed &= ~0x8000u; }
    void setRestore(Property* restore) { _restore = restore; }
    void setBool(bool value) noexcept { setKindAndValue(PK_BOOL, value ? 1u : 0u); }
    void setFloat(float value) noexcept;
    void setInt(std::int32_t value) noexcept { setKindAndValue(PK_INT, std::uint32_t(value)); }
    void setColor(std::uint32_t color) noexcept { setKindAndValue(PK_COLOR, color); }
    // A string pool index.
    void setString(int poolIndex) noexcept { setKindAndValue(PK_STRING, std::uint32_t(poolIndex)); }
    // An index into the actor's gadget or node table; -1 for none.
    void setGadget(int index) noexcept { setKindAndValue(PK_GADGET, std::uint32_t(index)); }
    void setNode(int index) noexcept { setKindAndValue(PK_NODE, std::uint32_t(index)); }
    // The value lives in the actor's field at that word offset.
    void setFieldBacked(PropertyKind kind, int fieldOffset) noexcept;
    void setKindAndValue(PropertyKind kind, std::uint32_t value) noexcept;

    // Typed readers for an actor (field-backed values come from its fields).
    bool boolValue(const Actor* actor) const;
    float floatValue(const Actor* actor) const;
    std::int32_t intValue(const Actor* actor) const;
    eString textValue(const Actor* actor) const;
    Gadget* gadgetValue(const Actor* actor) const;
    eNode* nodeValue(const Actor* actor) const;
    // The gadget of the actor this property belongs to; null for state-level ones.
    Gadget* boundGadget(const Actor* actor) const;

    // Delivers the value to the bound gadget of the actor.
    void apply(Actor* actor);
    // Same kind, delivery, gadget, name and field bits, and equal values for the kind.
    bool equals(const Property& other) const noexcept;
    // "[class]name[ao: delivery].prop = value" (the property dumper's line).
    eString dumpText(const Actor* actor) const;

private:
    std::uint32_t _value = 0;
    eRef<Property> _restore;
    std::uint32_t _packed = 0x7FFF8FFF;
    std::int32_t _delivery = -1;
};

class ePropChangedMsg : public eMsg {
    E_CLASS(ePropChangedMsg)

    ePropChangedMsg() : eMsg("propChanged") {}
    ePropChangedMsg(const char* propertyName, Property* property, Actor* actor)
        : eMsg("propChanged"), _propertyName(propertyName), _property(property), _actor(actor) {}

    const char* propertyName() const noexcept { return _propertyName; }
    Property* property() const noexcept { return _property; }
    Actor* actor() const noexcept { return _actor; }

private:
    const char* _propertyName = "";
    Property* _property = nullptr;
    Actor* _actor = nullptr;
};
