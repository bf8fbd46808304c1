// eDynamicTypeInfo: a class record made at run time, with up to 128 properties of its
// own, for objects whose reflected fields are known only while running. Derived from a
// registered class, it keeps that class's id, name, flags, factory and handler (archives
// and factories see the class), lists only its own properties, and reaches the class's
// static properties through its parent. Never registered; it lives inside its owner or
// in static storage.
#pragma once

#include "lang/type_info.h"
#include "lang/type_property.h"

#include <cstdint>

class eDynamicTypeInfo : public eTypeInfo {
public:
    static constexpr int MAX_PROPERTIES = 128;

    // An all-zero record; every entry empty (kind 0, empty name).
    eDynamicTypeInfo() noexcept { _propertyTable = _properties; }
    eDynamicTypeInfo(const eDynamicTypeInfo&) = delete;
    eDynamicTypeInfo& operator=(const eDynamicTypeInfo&) = delete;

    // Becomes a run-time subclass of base with no properties yet.
    void derive(const eTypeInfo* base);
    // Entries from the old count up to n become empty; the count becomes n.
    void setPropertyCount(int n);
    // Entry index becomes a data field of the given type at byte offset from the owner's
    // eObject address; typeDescriptor is the enumeration or referenced class, if any.
    void defineProperty(int index, const eString& name, std::int32_t type, std::int32_t offset,
                        const void* typeDescriptor = nullptr);

    // Entry index becomes a data field of the given type at an address outside the owner (a
    // block the owner keeps alive as long as the entry).
    void defineExternalProperty(int index, const eString& name, std::int32_t type, void* address);

    const eTypeProperty& property(int index) const noexcept { return _properties[index]; }

private:
    // Names are released by the entries' own destructors; descriptors and attributes
    // they point to belong to others.
    eTypeProperty _properties[MAX_PROPERTIES];
};
