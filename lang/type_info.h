// The class registry. Every engine class that can be created by id or name, serialised,
// reflected or addressed by scripts has one static eTypeInfo record, registered once with
// Object::registerTypeInfo (in the order of the class table) and found again by class id
// or by exact name. Records live for the whole run and are compared by address; the
// registry is filled at start-up and only read afterwards, on the main thread.
#pragma once

#include "lang/array.h"

#include <cstdint>

class Archive;
class eMsg;
class eObject;
class eTypeProperty;

// Answers a class-level request (object null) or an object's message: -1 when no class
// on the chain handled it, otherwise the request's own answer (1 for object messages).
using eClassMessageHandler = int (*)(eObject* object, eMsg* msg);
// Creates a default-constructed object of the class; null for interfaces and abstract classes.
using eClassFactory = eObject* (*)();

// The root handler: handles nothing.
int noMsgHandler(eObject* object, eMsg* msg);

template <class T>
eObject* eCreate() {
    return new T;
}
inline eObject* eCreateNothing() {
    return nullptr;
}

class eTypeInfo {
public:
    // Exempt from the duplicate-id test.
    static constexpr std::uint32_t NO_CLASS_ID = 0xFFFFFFFF;
    static constexpr std::uint32_t CONCRETE = 0;
    static constexpr std::uint32_t INTERFACE = 1;
    static constexpr std::uint32_t ABSTRACT = 2;

    constexpr eTypeInfo(const char* name, std::uint32_t classId, const eTypeInfo* parent,
                        eClassFactory factory, eClassMessageHandler handler, std::uint32_t flags,
                        eTypeProperty* propertyTable = nullptr, std::int32_t propertyCount = 0) noexcept
        : _classId(classId), _name(name), _parent(parent), _flags(flags), _factory(factory),
          _handler(handler), _propertyTable(propertyTable), _propertyCount(propertyCount) {}
    eTypeInfo(const eTypeInfo&) = delete;
    eTypeInfo& operator=(const eTypeInfo&) = delete;

    std::uint32_t classId() const noexcept { return _classId; }
    const char* name() const noexcept { return _name; }
    const eTypeInfo* parent() const noexcept { return _parent; }
    std::uint32_t flags() const noexcept { return _flags; }
    eClassFactory factory() const noexcept { return _factory; }
    eClassMessageHandler handler() const noexcept { return _handler; }
    // Points at property entry 1; the entry before it holds the class's own attributes.
    eTypeProperty* propertyTable() const noexcept { return _propertyTable; }
    std::int32_t propertyCount() const noexcept { return _propertyCount; }

    // A new object from the factory: null for interfaces and abstract classes, which the
    // caller reports as its own failure.
    eObject* create() const { return _factory ? _factory() : nullptr; }

    // True when type is this record or one of its ancestors; false for null.
    bool isDerivedFrom(const eTypeInfo* type) const noexcept;

    // Attaches the property table while the class table registers the class.
    void setPropertyTable(eTypeProperty* table, std::int32_t count) noexcept {
        _propertyTable = table;
        _propertyCount = count;
    }

protected:
    // The all-zero record that run-time type records start from.
    constexpr eTypeInfo() noexcept = default;

    std::uint32_t _classId = 0;
    const char* _name = nullptr;
    const eTypeInfo* _parent = nullptr;
    std::uint32_t _flags = 0;
    eClassFactory _factory = nullptr;
    eClassMessageHandler _handler = nullptr;
    eTypeProperty* _propertyTable = nullptr;
    std::int32_t _propertyCount = 0;
};

// A class's record and the word that receives its id on registration (0 before).
struct eClassRegistration {
    eTypeInfo* record;
    std::uint32_t* classId;
};

template <class T>
constexpr eClassRegistration eRegistrationOf() {
    return {&T::typeInfo, &T::classId};
}

// Registered records in registration order; null before the first registration and
// after releaseRegistry.
extern eArray<const eTypeInfo*>* typeInfoRegistry;

namespace Object {
// Appends the record and returns its class id. The same record again only prints a
// notice; another record with the same name, or with the same id (other than
// NO_CLASS_ID), is fatal.
std::uint32_t registerTypeInfo(const eTypeInfo* record);
// registerTypeInfo, storing the result in the class's id word.
void registerClass(const eClassRegistration& registration);
} // namespace Object

namespace TypeInfo {
// The first record with this id; fatal when none has it.
const eTypeInfo* getTypeInfo(std::uint32_t classId);
// The first record whose name equals name byte for byte, or null.
const eTypeInfo* getTypeInfoByName(const char* name);
// Reads or writes a record as its class id, 0 standing for null.
Archive& serializeRef(Archive& archive, const eTypeInfo*& record);
// Ends the registry at program exit; no lookup is allowed afterwards. The attributes of
// the property tables are deleted by the class table's release, which calls this.
void releaseRegistry();
} // namespace TypeInfo

// Inside a registered class: its static record, its class-id word, and the two
// overrides every registered class has (its record; its messages go to its handler).
#define E_CLASS(Class)                                                                                       \
public:                                                                                                      \
    static eTypeInfo typeInfo;                                                                               \
    [[maybe_unused]] static std::uint32_t classId;                                                           \
    const eTypeInfo* getTypeInfo() const override {                                                          \
        return &Class::typeInfo;                                                                             \
    }                                                                                                        \
    int handleMsg(eMsg* msg) override {                                                                      \
        return Class::typeInfo.handler()(this, msg);                                                         \
    }
