// Reflection: the property tables that registered classes publish. An eTypeProperty
// describes one data field, node-graph input or node-graph output of a class; lookups
// search an object's class and then its ancestors. Enumeration descriptors name the
// values of enum fields; eNgOutput is the connection list behind an output field.
// Tables are built once at start-up by the class table (lang/registration.h) and only
// read afterwards; everything here runs on the main thread.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

#include <cstdint>

class eAttribute;
class eINgEnumDesc;
class eObject;
class eTypeInfo;

// Kinds of table entries. Entry 0 of a table (CLASS_ENTRY) only carries the class's own
// attributes.
enum : std::int32_t {
    PROPERTY_CLASS_ENTRY = 0,
    PROPERTY_DATA = 2,
    PROPERTY_INPUT = 3,
    PROPERTY_OUTPUT = 4,
};

// Property type codes: indexes of propertyTypeNames. PROPERTY_ARRAY is added for a field
// that is an eArray of the type.
enum : std::int32_t {
    PROPERTY_VOID = 0,
    PROPERTY_BOOL = 1,
    PROPERTY_INT = 2,
    PROPERTY_QUAT = 3,
    PROPERTY_FLOAT = 4,
    PROPERTY_FLOAT2 = 5,
    PROPERTY_FLOAT3 = 6,
    PROPERTY_FLOAT4 = 7,
    PROPERTY_STRING = 8,
    PROPERTY_OBJECT_REF = 9,
    PROPERTY_ENUM = 10,
    PROPERTY_WEAK_PTR = 11,
    PROPERTY_RGB_ALPHA_4UB = 12,
    PROPERTY_RGB_ALPHA_4F = 13,
    PROPERTY_RGB_3UB = 14,
    PROPERTY_COLOR3F = 15,
    PROPERTY_ALPHA_UB = 16,
    PROPERTY_ALPHA_F = 17,
    PROPERTY_INTERVAL = 18,
    PROPERTY_COUNT = 19,
    PROPERTY_TIME = 20,
    PROPERTY_BOX = 21,
    PROPERTY_BITMAP = 22,
    PROPERTY_MODEL = 23,
    PROPERTY_SOUND = 24,
    PROPERTY_TYPE_COUNT = 25,
    PROPERTY_ARRAY = 0x20,
};

struct ePropertyTypeName {
    const char* name;
    // Distance between two elements of an array of the type.
    std::int32_t elementSize;
};
extern const ePropertyTypeName propertyTypeNames[PROPERTY_TYPE_COUNT];

// Carries out a node-graph input on target (an object of the table's class or a derived one).
using eInputHandler = void (*)(eObject* target);

class eTypeProperty {
public:
    // The type descriptor of an enum field (or array of them).
    const eINgEnumDesc* enumDesc() const noexcept { return static_cast<const eINgEnumDesc*>(typeDesc); }
    // The class referred to by an objectRef or weakPtr field (or array of them).
    const eTypeInfo* referencedClass() const noexcept { return static_cast<const eTypeInfo*>(typeDesc); }
    // The type code without the array flag, and whether the field is an eArray.
    std::int32_t elementType() const noexcept { return type & ~PROPERTY_ARRAY; }
    bool isArray() const noexcept { return (type & PROPERTY_ARRAY) != 0; }
    // The field (data) or eNgOutput (output) inside object, which must be of the table's
    // class or a derived one; an outside field is at its own address.
    void* fieldIn(eObject* object) const noexcept {
        return address ? address : reinterpret_cast<char*>(object) + offset;
    }

    std::int32_t kind = PROPERTY_CLASS_ENTRY;
    std::int32_t type = PROPERTY_VOID;
    // Byte position of the field (data) or of the eNgOutput (output) from the object's
    // eObject address; 0 for inputs.
    std::int32_t offset = 0;
    // A data field of one instance kept outside the object (run-time tables only), else null.
    void* address = nullptr;
    eString name;
    // eINgEnumDesc for enum fields, eTypeInfo for objectRef and weakPtr fields, else null.
    const void* typeDesc = nullptr;
    eInputHandler handler = nullptr;
    // Owned by the table; deleted only by the registry's release.
    eAttribute* attributes[4] = {};
};

// Lookups along the object's class chain, derived class first, entries in table order;
// names compare exactly. Null when nothing matches.
const eTypeProperty* findProperty(const eObject* object, const char* name, std::int32_t kind,
                                  std::int32_t type);
const eTypeProperty* findOutputProperty(const eObject* object, const char* name, std::int32_t type);
const eTypeProperty* findInputProperty(const eObject* object, const char* name, std::int32_t type);
// The first data field of that name, of any type.
const eTypeProperty* findDataProperty(const eObject* object, const char* name);
// The same searches starting from a class record instead of an object.
const eTypeProperty* findProperty(const eTypeInfo* type, const char* name, std::int32_t kind,
                                  std::int32_t propertyType);
const eTypeProperty* findDataProperty(const eTypeInfo* type, const char* name);

// The name shown for a property: without one leading '_'.
const char* propertyDisplayName(const char* name) noexcept;

// An enumeration's type name and its items (name and value each).
class eINgEnumDesc {
public:
    virtual eString getName() const = 0;
    virtual std::int32_t getCount() const = 0;
    virtual eString getItemName(std::int32_t index) const = 0;
    virtual std::int32_t getItemValue(std::int32_t index) const = 0;

protected:
    ~eINgEnumDesc() = default;
};

// A fixed enumeration with consecutive values: item i is items[i] with value first + i.
class eNgSimpleRangedEnum : public eINgEnumDesc {
public:
    eNgSimpleRangedEnum() noexcept = default;
    eNgSimpleRangedEnum(const char* name, std::int32_t count, const char* const* items)
        : _name(name), _first(0), _count(count), _items(items) {}
    eNgSimpleRangedEnum(const char* name, std::int32_t first, std::int32_t count, const char* const* items)
        : _name(name), _first(first), _count(count), _items(items) {}
    virtual ~eNgSimpleRangedEnum() = default;

    eString getName() const override { return _name; }
    std::int32_t getCount() const override { return _count; }
    eString getItemName(std::int32_t index) const override { return eString(_items[index]); }
    std::int32_t getItemValue(std::int32_t index) const override { return _first + index; }

private:
    eString _name;
    std::int32_t _first = 0;
    std::int32_t _count = 0;
    const char* const* _items = nullptr;
};

// Every enumeration descriptor of the registered property tables, each once, in the order
// collectEnumDescriptors met them. Not owning.
extern eArray<const eINgEnumDesc*> enumDescriptorList;
// Rebuilds the list from the registry: classes in registration order, enum fields in
// table order; descriptors with an empty name are left out.
void collectEnumDescriptors();
// The first listed descriptor whose name is exactly name, or null.
const eINgEnumDesc* findEnumDescriptor(const eString& name);
void releaseEnumDescriptors();

// The connections of a node-graph output: fired together, in the order appended. Lives
// inside its object (zero-filled, so the list starts empty); the owner's destructor
// clears it.
class eNgOutput {
public:
    struct Node {
        eObject* target;
        const eTypeProperty* input;
        Node* next;
    };

    eNgOutput() noexcept = default;
    eNgOutput(const eNgOutput&) = delete;
    eNgOutput& operator=(const eNgOutput&) = delete;

    // Links (target, input) at the end; the same pair twice fires twice.
    void append(eObject* target, const eTypeProperty* input);
    // Posts one event per connection, due now; no input handler runs inside fire.
    void fire();
    void clear() noexcept;

    const Node* head() const noexcept { return _head; }
    bool isFiring() const noexcept { return _firing; }

private:
    Node* _head = nullptr;
    bool _firing = false;
};

// The node-graph event system above this layer, as eNgOutput::fire reaches it: its
// post(int, target, input, delay in seconds, int), called with (0, target, input, 0, 0). The
// event system installs its link; while none is installed, fired connections are dropped.
class eNgEventLink {
public:
    virtual ~eNgEventLink();
    virtual void post(int first, eObject* target, const eTypeProperty* input, float delay, int last);
};

// The installed link, or the one that drops every event.
eNgEventLink& ngEventLink() noexcept;
// Not owned; null goes back to the one that drops every event.
void setNgEventLink(eNgEventLink* link) noexcept;
