// Test classes publish their fields as reflected properties with these helpers: the byte offset
// of a member, and a property table filled from a list of fields and hung on the class record.
#pragma once

#include "lang/object.h"
#include "lang/type_info.h"
#include "lang/type_property.h"

#include <cstdint>
#include <initializer_list>

namespace TestFields {

template <class C, class M>
std::int32_t offsetOf(M C::*member) {
    alignas(C) static unsigned char storage[sizeof(C)];
    C* object = reinterpret_cast<C*>(storage);
    return std::int32_t(reinterpret_cast<char*>(&(object->*member)) -
                        reinterpret_cast<char*>(static_cast<eObject*>(object)));
}

struct FieldSpec {
    std::int32_t type;
    const char* name;
    std::int32_t offset;
    const void* typeDesc = nullptr;
    eAttribute* attribute = nullptr;
};

// Entry 0 of the table is the class's own; the fields follow from entry 1.
template <int N>
void publish(eTypeInfo& record, eTypeProperty (&table)[N], std::initializer_list<FieldSpec> fields) {
    int i = 1;
    for (const FieldSpec& field : fields) {
        if (i >= N)
            break;
        table[i].kind = PROPERTY_DATA;
        table[i].type = field.type;
        table[i].name = field.name;
        table[i].offset = field.offset;
        table[i].typeDesc = field.typeDesc;
        table[i].attributes[1] = field.attribute;
        ++i;
    }
    record.setPropertyTable(&table[1], i - 1);
}

} // namespace TestFields
