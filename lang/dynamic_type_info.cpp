/*
 * Fills a class record by copying a base class's record and then adding property entries in the
 * object's own table.
 */
#include "lang/dynamic_type_info.h"

#include "lang/assertion.h"

void eDynamicTypeInfo::derive(const eTypeInfo* base) {
    _classId = base->classId();
    _name = base->name();
    _flags = base->flags();
    _factory = base->factory();
    _handler = base->handler();
    _parent = base;
    _propertyTable = _properties;
    _propertyCount = 0;
}

void eDynamicTypeInfo::setPropertyCount(int n) {
    E_ASSERT(0 <= n && n <= MAX_PROPERTIES);
    // Growing clears the new entries, so the count must be set before they are defined: defining
    // entry 0 and then raising the count from 0 to 1 would empty it again.
    for (int i = _propertyCount; i < n; ++i)
        _properties[i] = eTypeProperty();
    _propertyCount = n;
}

void eDynamicTypeInfo::defineProperty(int index, const eString& name, std::int32_t type, std::int32_t offset,
                                      const void* typeDescriptor) {
    E_ASSERT(0 <= index && index < MAX_PROPERTIES);
    eTypeProperty& entry = _properties[index];
    entry = eTypeProperty();
    entry.kind = PROPERTY_DATA;
    entry.type = type;
    entry.offset = offset;
    entry.name = name;
    entry.typeDesc = typeDescriptor;
}

void eDynamicTypeInfo::defineExternalProperty(int index, const eString& name, std::int32_t type,
                                              void* address) {
    // Must come first, because defineProperty resets the whole entry and would wipe the address.
    defineProperty(index, name, type, 0);
    _properties[index].address = address;
}
