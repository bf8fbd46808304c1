// Registration of every class of the class table (lang/class_table.inc), in table order.
// Each subsystem binds the rows it builds (its classes' records, and for classes with a
// property table the places of their fields and the handlers of their inputs); start-up
// then calls ClassTable::registerAll once, which registers bound rows with their records
// and every other row as a placeholder (real id, name and parent; creating one is fatal),
// builds the property tables, and checks the finished registry against the table. Main
// thread only, before anything looks a class up.
#pragma once

#include "lang/class_table.h"
#include "lang/property_tables/property_rows.h"
#include "lang/type_info.h"
#include "lang/type_property.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Where an instance keeps one entry of its class's table: the byte offset (from the
// object's eObject address) of a data field or of an output's eNgOutput, or the handler
// of an input.
struct ePropertyPlacement {
    const char* name;
    std::int32_t offset = 0;
    eInputHandler handler = nullptr;
};

// One row a subsystem builds: its record and id word, and the placement of every entry
// of its own property table (none for classes without a table).
struct eClassBinding {
    eClassRegistration registration;
    std::span<const ePropertyPlacement> placements = {};
};

namespace ClassTable {

// Binding a class that has no row, or a row to a second record, is fatal; binding the
// same record again is harmless. All binding happens before registerAll.
void bind(std::span<const eClassBinding> bindings);
void bind(std::span<const eClassRegistration> registrations);
// The run-time descriptor of an enumeration that is not fixed (the persistent-float pools).
// Unbound, their fields have no descriptor.
void bindEnumDescriptor(eEnumKey key, const eINgEnumDesc* descriptor);

// Registers all rows in table order and runs selfCheck. Once: a second call does nothing.
void registerAll();
bool isRegistered() noexcept;
// Compares the registry with the table (order, names, ids, flags, parents, property
// tables); any difference is fatal, naming the first.
void selfCheck();
// Releases the registry and the property tables and forgets every binding, leaving the
// table as it was before the first bind.
void release();

// The record a row is registered with (bound or placeholder), null for a name without a
// row. Stable from the start; its contents are valid after registerAll.
const eTypeInfo* recordOf(std::string_view name) noexcept;
// The descriptor an enum field of that enumeration refers to (fixed or bound), or null.
const eINgEnumDesc* enumDescriptor(eEnumKey key) noexcept;

// The row of a class, for static records; a name without a row does not compile.
constexpr const eClassRow& rowOf(std::string_view name) {
    int index = indexOf(name);
    if (index < 0)
        throw "class is not in the class table";
    return CLASS_TABLE[index];
}

// The byte offset of base subobject eObject inside a Class object.
template <class Class>
std::int32_t eObjectOffsetOf() noexcept {
    alignas(Class) static unsigned char probe[sizeof(Class)];
    Class* object = reinterpret_cast<Class*>(probe);
    return std::int32_t(reinterpret_cast<unsigned char*>(static_cast<eObject*>(object)) - probe);
}

} // namespace ClassTable

// A class's static record and id word from its row: name, id and flags come from the
// table, and the parent given here must be the row's parent. For a class whose registered
// name is not its C++ name (templates), E_TABLE_CLASS_RECORD_NAMED.
#define E_TABLE_CLASS_RECORD_NAMED(Class, Name, Parent, factory, handler)                                    \
    static_assert(std::string_view(ClassTable::rowOf(Name).parent ? ClassTable::rowOf(Name).parent : "") ==  \
                      std::string_view(#Parent),                                                             \
                  "the class table gives " Name " another parent");                                          \
    constinit eTypeInfo Class::typeInfo{                                                                     \
        Name,    ClassTable::rowOf(Name).classId, &Parent::typeInfo, factory,                                \
        handler, ClassTable::rowOf(Name).flags};                                                             \
    constinit std::uint32_t Class::classId = 0
#define E_TABLE_CLASS_RECORD(Class, Parent, factory, handler)                                                \
    E_TABLE_CLASS_RECORD_NAMED(Class, #Class, Parent, factory, handler)

// The placement of data field or output `member` of Class, named as the member.
#define E_PLACE_FIELD(Class, member) E_PLACE_FIELD_NAMED(#member, Class, member)
// The same for an entry whose name differs from the member ("_outputs[0]"). Registered
// classes are not standard-layout, which makes offsetof conditionally supported; the
// compiler supports it for classes without virtual bases, which registered classes avoid.
#define E_PLACE_FIELD_NAMED(Name, Class, member)                                                             \
    ePropertyPlacement {                                                                                     \
        Name, []() -> std::int32_t {                                                                         \
            _Pragma("GCC diagnostic push")                                                                   \
                    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return std::int32_t(            \
                        __builtin_offsetof(Class, member)) -                                                 \
                ClassTable::eObjectOffsetOf<Class>();                                                        \
            _Pragma("GCC diagnostic pop")                                                                    \
        }()                                                                                                  \
    }
// The handler of input Name.
#define E_PLACE_INPUT(Name, handler)                                                                         \
    ePropertyPlacement {                                                                                     \
        Name, 0, handler                                                                                     \
    }
