/*
 * Registers the two classes with the type system and packs a property's kind, field mark and
 * value, with the value setters all going through setKindAndValue so that the two words change
 * together.
 */
#include "script/runtime/actor/property.h"

#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/code/string_pool.h"

#include <bit>

E_TABLE_CLASS_RECORD(Property, eRefCounter, eCreate<Property>, noMsgHandler);
E_TABLE_CLASS_RECORD(ePropChangedMsg, eMsg, eCreate<ePropChangedMsg>, noMsgHandler);

Property::Property(const Property& source, eCloner& cloner)
    : eRefCounter(source, cloner), _value(source._value), _packed(source._packed),
      _delivery(source._delivery) {
    // The restore is cloned through the same cloner, not taken over as a pointer to the source's
    // own.
    if (source._restore)
        _restore = static_cast<Property*>(cloner.clone(source._restore));
}

eObject* Property::clone(eCloner& cloner) {
    return new Property(*this, cloner);
}

const char* Property::name() const {
    return StringPool::at(nameIndex()).c_str();
}

void Property::setFloat(float value) noexcept {
    setKindAndValue(PK_FLOAT, std::bit_cast<std::uint32_t>(value));
}

void Property::setKindAndValue(PropertyKind kind, std::uint32_t value) noexcept {
    // Clears the kind and the field mark together, so a plain value set over a field-backed one is
    // not read as an offset. PK_FLOAT on the default 0x7FFF8FFF gives 0x7FFFAFFF.
    _packed = (_packed & ~(0x7000u | 0x80000000u)) | (std::uint32_t(kind) << 12);
    _value = value;
}

void Property::setFieldBacked(PropertyKind kind, int fieldOffset) noexcept {
    setKindAndValue(kind, std::uint32_t(fieldOffset));
    // Must come after setKindAndValue, which clears this bit.
    _packed |= 0x80000000u;
}

bool Property::equals(const Property& other) const noexcept {
    // The flag in bit 15 and the restore take no part in the comparison.
    if (kind() != other.kind() || _delivery != other._delivery || gadgetIndex() != other.gadgetIndex() ||
        (_packed & 0xFFFF0000u) != (other._packed & 0xFFFF0000u))
        return false;
    switch (kind()) {
    case PK_NONE:
        return true;
    case PK_BOOL:
        return (_value & 0xFF) == (other._value & 0xFF);
    case PK_FLOAT:
        // As floats, 0.0 equals -0.0 and a NaN equals nothing, itself included.
        return std::bit_cast<float>(_value) == std::bit_cast<float>(other._value);
    default:
        return _value == other._value;
    }
}
