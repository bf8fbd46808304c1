// How the reflected field types are laid out in an object, for the code that copies fields
// by type code (deep copy, editable parameters): the byte size of the plain-value types and
// the eArray type that holds elements of each array-capable type. Pointer-sized elements
// (strings, references, weak pointers) are as wide as a pointer here, whatever the type
// table's element size says.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "lang/type_property.h"

#include <cstdint>

namespace PropertyValue {

// Bytes of a value copied as plain bytes, 0 for a type that is not.
constexpr int plainSize(std::int32_t type) noexcept {
    switch (type) {
    case PROPERTY_BOOL:
        return 1;
    case PROPERTY_INT:
    case PROPERTY_ENUM:
    case PROPERTY_FLOAT:
        return 4;
    case PROPERTY_FLOAT2:
        return 8;
    case PROPERTY_FLOAT3:
    case PROPERTY_COLOR3F:
        return 12;
    case PROPERTY_QUAT:
    case PROPERTY_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

using ObjectRef = eRef<eRefCounter>;
using WeakPtr = eObject*;

// Calls visit(eArray<T>&) on the array field at `array` whose elements have the given type
// code (without the array flag); false, without calling, for types no array holds.
template <class Visit>
bool visitArray(void* array, std::int32_t elementType, Visit&& visit) {
    switch (elementType) {
    case PROPERTY_BOOL:
        visit(*static_cast<eArray<bool>*>(array));
        return true;
    case PROPERTY_INT:
    case PROPERTY_ENUM:
        visit(*static_cast<eArray<std::int32_t>*>(array));
        return true;
    case PROPERTY_FLOAT:
        visit(*static_cast<eArray<float>*>(array));
        return true;
    case PROPERTY_FLOAT2:
        visit(*static_cast<eArray<ePoint2>*>(array));
        return true;
    case PROPERTY_FLOAT3:
    case PROPERTY_COLOR3F:
        visit(*static_cast<eArray<ePoint3>*>(array));
        return true;
    case PROPERTY_QUAT:
        visit(*static_cast<eArray<eQuat>*>(array));
        return true;
    case PROPERTY_FLOAT4:
        visit(*static_cast<eArray<ePoint4>*>(array));
        return true;
    case PROPERTY_STRING:
        visit(*static_cast<eArray<eString>*>(array));
        return true;
    case PROPERTY_OBJECT_REF:
        visit(*static_cast<eArray<ObjectRef>*>(array));
        return true;
    case PROPERTY_WEAK_PTR:
        visit(*static_cast<eArray<WeakPtr>*>(array));
        return true;
    default:
        return false;
    }
}

} // namespace PropertyValue
