// The object root chain: eInterface < eSerializable < eObject < eRefCounter. eObject gives
// every object its class record, one entry point for messages, serialisation, deep copy,
// a printable description and sending; objects are allocated zero-filled. eRefCounter adds
// the reference word: bits 0-13 the count, bit 14 script-owned, bits 15-31 the slot in
// theObjects (all ones: none). The last release deletes the object. Main thread only:
// the counts are plain reads and writes.
#pragma once

#include "lang/string.h"
#include "lang/type_info.h"

#include <cstddef>
#include <cstdint>

class Archive;
class eCloner;
class eMsg;
class eRefCounter;
class eTypeProperty;
struct ePoint3;

// Live eObject instances.
extern std::int32_t eObject_InstanceCount;

class eInterface {
public:
    static eTypeInfo typeInfo;
    static std::uint32_t classId;

    virtual const eTypeInfo* getTypeInfo() const;
    virtual int handleMsg(eMsg* msg) = 0;

protected:
    eInterface() noexcept = default;
    eInterface(const eInterface&) noexcept = default;
    eInterface& operator=(const eInterface&) noexcept = default;
    ~eInterface() = default;
};

class eSerializable : public eInterface {
public:
    static eTypeInfo typeInfo;
    static std::uint32_t classId;

    const eTypeInfo* getTypeInfo() const override;
    // Reads or writes the object's fields; an override first calls its parent's.
    virtual void serialize(Archive& archive) = 0;

protected:
    eSerializable() noexcept = default;
    eSerializable(const eSerializable&) noexcept = default;
    eSerializable& operator=(const eSerializable&) noexcept = default;
    ~eSerializable() = default;
};

class eObject : public eSerializable {
public:
    static eTypeInfo typeInfo;
    static std::uint32_t classId;

    eObject() noexcept { ++eObject_InstanceCount; }
    eObject(const eObject&) noexcept : eSerializable() { ++eObject_InstanceCount; }
    eObject& operator=(const eObject&) noexcept { return *this; }
    // The clone constructor: records (source, this) in the cloner before anything is
    // copied, so references back to this object find it while it is being built.
    eObject(const eObject& source, eCloner& cloner);

    const eTypeInfo* getTypeInfo() const override;
    int handleMsg(eMsg* msg) override;
    void serialize(Archive& archive) override;
    virtual ~eObject() { --eObject_InstanceCount; }
    // The new object of a deep copy: here a fresh object from the class's factory,
    // recorded in the cloner.
    virtual eObject* clone(eCloner& cloner);
    // Brings derived state up to date after properties changed from outside; true when
    // something changed.
    virtual bool postEdit();
    // The property's name without one leading '_', as 16-bit text.
    virtual eWString getPropertyDisplayName(const eTypeProperty* property) const;
    // "[<class name> @ 0x<address>]"
    virtual eString describe() const;
    // Counts the send, makes this object the message's sender and hands the message to
    // the target's handleMsg.
    virtual int send(eObject* target, eMsg* msg);
    // Messages sent through send since the last reset (the frame statistics reset it every frame).
    static std::int32_t sendCount() noexcept;
    static void resetSendCount() noexcept;

    // True when type is the object's class or one of its ancestors; false for null.
    bool isKindOf(const eTypeInfo* type) const noexcept;

    // Message helpers: a message built in local storage, sent to target; returns its
    // answer. A receiver must not keep the message or a value box past its handler.
    int sendMsg(eObject* target, const char* name);
    int sendMsg(eObject* target, const char* name, eRefCounter* object);
    int sendMsg(eObject* target, const char* name, float value);
    int sendMsg(eObject* target, const char* name, int value);
    int sendMsg(eObject* target, const char* name, const ePoint3& value);

    // Engine objects start with every byte zero: fields no constructor sets read as
    // zero, null or false.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}
};

class eRefCounter : public eObject {
    E_CLASS(eRefCounter)

    static constexpr std::uint32_t COUNT_MASK = 0x3FFF;
    static constexpr std::uint32_t MAX_COUNT = 0x3FFF;
    static constexpr std::uint32_t SCRIPT_OWNED = 0x4000;
    static constexpr int INDEX_SHIFT = 15;
    static constexpr std::uint32_t NO_INDEX = 0x1FFFF;
    // Count 0, not script-owned, not in theObjects.
    static constexpr std::uint32_t FRESH_WORD = 0xFFFF8000;

    eRefCounter() noexcept : _refWord(FRESH_WORD) {}
    eRefCounter(const eRefCounter& source, eCloner& cloner) : eObject(source, cloner), _refWord(FRESH_WORD) {}
    // A copy never inherits the count, the script bit or the table slot.
    eRefCounter(const eRefCounter&) noexcept : eObject(), _refWord(FRESH_WORD) {}
    eRefCounter& operator=(const eRefCounter&) noexcept { return *this; }

    // Only the low 14 bits change. Going past 16,383 references is fatal rather than
    // letting the count wrap towards deleting a live object.
    void addRef() {
        std::uint32_t w = _refWord;
        if ((w & COUNT_MASK) == MAX_COUNT)
            tooManyReferences();
        _refWord = w ^ ((w ^ (w + 1)) & COUNT_MASK);
    }
    // Deletes the object when this was the last reference. Releasing an object that holds
    // no reference is fatal (the count would wrap to 16,383).
    void release() {
        std::uint32_t w = _refWord;
        if ((w & COUNT_MASK) == 0)
            releasedUnreferenced();
        _refWord = w ^ ((w ^ (w - 1)) & COUNT_MASK);
        if ((w & COUNT_MASK) == 1)
            delete this;
    }

    // Whether a message a script sends to this object goes to the network replicator.
    virtual bool isReplicated() const;

    std::uint32_t refWord() const noexcept { return _refWord; }
    int refCount() const noexcept { return int(_refWord & COUNT_MASK); }
    bool isScriptOwned() const noexcept { return (_refWord & SCRIPT_OWNED) != 0; }
    // Set by the script interpreter on every object a script creates.
    void setScriptOwned() noexcept { _refWord |= SCRIPT_OWNED; }
    // The slot in theObjects, -1 when not registered.
    int objectIndex() const noexcept {
        std::uint32_t index = _refWord >> INDEX_SHIFT;
        return index == NO_INDEX ? -1 : int(index);
    }

private:
    [[noreturn]] void tooManyReferences() const;
    [[noreturn]] void releasedUnreferenced() const;

    std::uint32_t _refWord;

    friend void registerObjectInTheObjects(eRefCounter* object);
    friend void unregisterObjectInTheObjects(eRefCounter* object);
};

// The script interpreter's counting: only objects with the script-owned bit are
// counted; null and engine-owned objects pass through untouched.
inline void scriptAddRef(eRefCounter* object) {
    if (object && object->isScriptOwned())
        object->addRef();
}
inline void scriptRelease(eRefCounter* object) {
    if (object && object->isScriptOwned())
        object->release();
}
