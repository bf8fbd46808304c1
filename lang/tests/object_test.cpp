/*
 * Pins the behaviour that objects inherit from their base: reference counting, script ownership,
 * sending messages, type queries and zero-filled allocation. Counting works on one 32-bit word:
 * the low 14 bits are the count, 0x4000 marks a script-owned object, and the top 17 bits are the
 * table index, all ones without a slot. A new object thus reads 0xFFFF8000 and has no reference
 * yet, so one addRef followed by one release deletes it. Calls that would break the count are
 * expected to end in a fatal error, which the tests catch as text.
 */
#include "lang/core_classes.h"
#include "lang/msg.h"
#include "lang/object.h"
#include "lang/object_table.h"
#include "lang/ref.h"
#include "lang/type_property.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reports its destruction through a flag outside itself, since a deleted object can no longer be
// asked. The flag has to outlive the object, and null means nobody is told.
class Counted : public eRefCounter {
public:
    explicit Counted(bool* destroyed = nullptr) : _destroyed(destroyed) {}
    ~Counted() override {
        if (_destroyed)
            *_destroyed = true;
    }

private:
    bool* _destroyed;
};

TEST(RefCounter, FreshWordCountsUpAndTheLastReleaseDeletes) {
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    EXPECT_EQ(object->refWord(), 0xFFFF8000u);
    object->addRef();
    EXPECT_EQ(object->refWord(), 0xFFFF8001u);
    // The count goes from 1 to 0 and the object deletes itself, so only the flag may be read from
    // here on.
    object->release();
    EXPECT_TRUE(destroyed);
}

TEST(RefCounter, CopiesStartFresh) {
    Counted source;
    source.setScriptOwned();
    source.addRef();
    // The source's word is 0xFFFFC001 here. Copying it would give the new object a reference that
    // nobody holds, and a script owner it does not have.
    eRefCounter copy(source);
    EXPECT_EQ(copy.refWord(), 0xFFFF8000u);
    // Assignment must leave the target's word alone as well.
    copy = source;
    EXPECT_EQ(copy.refWord(), 0xFFFF8000u);
}

TEST(RefCounter, ScriptCountingActsOnlyOnScriptOwnedObjects) {
    struct Case {
        bool scriptOwned;
        int count;
        bool add;
        std::uint32_t wordAfter; // low 15 bits
        bool deleted;
    };
    // Without the script bit both calls do nothing, even a release at count 0, which a plain
    // release treats as fatal. With the bit, the count goes from 1 to 2 (0x4002) or from 2 to 1
    // (0x4001), and a release at 1 deletes. The word in that last row is never compared.
    const Case cases[] = {
        {false, 1, true, 0x0001, false}, {false, 1, false, 0x0001, false}, {false, 0, false, 0x0000, false},
        {true, 1, true, 0x4002, false},  {true, 2, false, 0x4001, false},  {true, 1, false, 0, true},
    };
    for (const Case& c : cases) {
        bool destroyed = false;
        Counted* object = new Counted(&destroyed);
        if (c.scriptOwned)
            object->setScriptOwned();
        for (int i = 0; i < c.count; ++i)
            object->addRef();
        if (c.add)
            scriptAddRef(object);
        else
            scriptRelease(object);
        EXPECT_EQ(destroyed, c.deleted) << "script-owned " << c.scriptOwned << ", count " << c.count;
        // A deleted object must not be touched, so only survivors are compared. The test then
        // deletes them directly, whatever their count.
        if (!destroyed) {
            EXPECT_EQ(object->refWord(), 0xFFFF8000u | c.wordAfter)
                << "script-owned " << c.scriptOwned << ", count " << c.count;
            delete object;
        }
    }
    // Both functions accept null and do nothing.
    scriptAddRef(nullptr);
    scriptRelease(nullptr);
}

TEST(RefCounter, CountingLeavesScriptBitAndTableIndexAlone) {
    clearTheObjects();
    // On the heap: a release may delete, which the compiler refuses for a local object.
    eRef<Counted> first(new Counted), second(new Counted);
    // Takes slot 0, so that second gets index 1 and a change to its index bits would show.
    registerObjectInTheObjects(first.get());
    registerObjectInTheObjects(second.get());
    second->setScriptOwned();
    for (int i = 0; i < 300; ++i)
        second->addRef();
    // 300 added references plus the one held by the eRef. A count above 255 also shows that it is
    // not kept in a single byte.
    EXPECT_EQ(second->refWord(), (1u << 15) | 0x4000u | 301u);
    for (int i = 0; i < 299; ++i)
        second->release();
    // 301 - 299 = 2: the eRef's reference and one extra.
    EXPECT_EQ(second->refWord(), (1u << 15) | 0x4000u | 2u);
    unregisterObjectInTheObjects(first.get());
    unregisterObjectInTheObjects(second.get());
    // Gives back the last extra reference and leaves the eRef's own, which deletes the object at
    // the end of the scope.
    second->release();
    clearTheObjects();
}

TEST(RefCounter, CountWrapIsFatalInsteadOfDeletingALiveObject) {
    Counted object;
    // 16,383 is the largest count that fits in 14 bits. One more would carry into the script bit
    // and leave the count at 0.
    for (int i = 0; i < 16383; ++i)
        object.addRef();
    EXPECT_EQ(object.refCount(), 16383);
    std::string message = fatalMessage([&] { object.addRef(); });
    EXPECT_NE(message.find("would get more than 16383 references"), std::string::npos) << message;
    // The check comes before the change, so the word is intact after the error.
    EXPECT_EQ(object.refCount(), 16383);

    Counted unreferenced;
    // Subtracting from a count of 0 would borrow from the bits above it, so this too is stopped
    // before the word changes.
    message = fatalMessage([&] { unreferenced.release(); });
    EXPECT_NE(message.find("released without a reference"), std::string::npos) << message;
    EXPECT_EQ(unreferenced.refWord(), 0xFFFF8000u);
}

TEST(Object, InstanceCounterFollowsConstructionAndDestruction) {
    // Other objects may be alive already, so the test looks at differences only.
    int before = eObject_InstanceCount;
    {
        eObject plain;
        eRefCounter counted;
        EXPECT_EQ(eObject_InstanceCount, before + 2);
        // Copy construction has to count too, because the copy's destructor will subtract one.
        eObject copy(plain);
        EXPECT_EQ(eObject_InstanceCount, before + 3);
    }
    EXPECT_EQ(eObject_InstanceCount, before);
}

TEST(Object, DescribeGivesClassNameAndAddress) {
    registerCoreClasses();
    eRefCounter object;
    std::string text = object.describe().c_str();
    const std::string prefix = "[eRefCounter @ 0x";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    ASSERT_EQ(text.back(), ']');
    // Cuts off the prefix and the closing bracket, leaving the bare digits.
    std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    // Short addresses are padded to eight digits, while longer ones keep all of theirs.
    EXPECT_GE(digits.size(), 8u);
    EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    EXPECT_EQ(std::stoull(digits, nullptr, 16), reinterpret_cast<std::uintptr_t>(&object));
}

// Remembers the last message it was sent.
class Receiver : public eRefCounter {
public:
    int handleMsg(eMsg* msg) override {
        // Reads the sender inside the handler, which shows that send fills it in before delivery.
        lastSender = msg->sender();
        return 7;
    }
    eObject* lastSender = nullptr;
};

TEST(Object, SendCountsOnceAndOverwritesTheSender) {
    Receiver target;
    eObject first, second;
    eMsg msg("ping");
    // The send counter is shared by all objects, so only its growth is meaningful.
    int before = eObject::sendCount();
    EXPECT_EQ(first.send(&target, &msg), 7);
    EXPECT_EQ(eObject::sendCount(), before + 1);
    EXPECT_EQ(msg.sender(), &first);
    // A message can be sent again: the second sender replaces the first, and the count rises once
    // per send.
    second.send(&target, &msg);
    EXPECT_EQ(eObject::sendCount(), before + 2);
    EXPECT_EQ(msg.sender(), &second);
    EXPECT_EQ(target.lastSender, &second);
}

TEST(Object, IsKindOfWalksTheRegisteredParents) {
    eObject plain;
    eRefCounter counted;
    eFloatMsg message;
    struct Case {
        const eObject* object;
        const eTypeInfo* type;
        bool expected;
    };
    // An object is of its own class and of each ancestor, but not of a sibling class or of one
    // derived from its own. A null type answers false.
    const Case cases[] = {
        {&plain, &eObject::typeInfo, true},          {&plain, &eRefCounter::typeInfo, false},
        {&counted, &eRefCounter::typeInfo, true},    {&counted, &eObject::typeInfo, true},
        {&message, &eMsg::typeInfo, true},           {&message, &eObject::typeInfo, true},
        {&message, &eStringMsg::typeInfo, false},    {&message, nullptr, false},
        {&counted, &eSerializable::typeInfo, false}, // three separate roots in the registry
        {&counted, &eInterface::typeInfo, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->isKindOf(c.type), c.expected)
            << c.object->getTypeInfo()->name() << " / " << (c.type ? c.type->name() : "null");
}

TEST(Object, PropertyDisplayNameDropsOneLeadingUnderscore) {
    eObject object;
    struct Case {
        const char* name;
        const char16_t* shown;
    };
    // Only the first underscore goes, so "__twice" keeps its second one, and an empty name stays
    // empty.
    const Case cases[] = {{"_speed", u"speed"}, {"__twice", u"_twice"}, {"plain", u"plain"}, {"", u""}};
    for (const Case& c : cases) {
        eTypeProperty property;
        property.name = eString(c.name);
        EXPECT_TRUE(object.getPropertyDisplayName(&property) == c.shown) << c.name;
    }
}

// A field no constructor sets.
class Unset : public eRefCounter {
public:
    // Sets one field and leaves the rest, so zeros found in those after new must come from the
    // allocation.
    Unset() : _set(5) {}
    int _set;
    int _unset[4];
    void* _pointer;
};

TEST(Object, NewObjectsAreZeroFilled) {
    // Dirty the heap with a block of the same size first.
    void* dirty = ::operator new(sizeof(Unset));
    // A heap often hands back a block of the same size that was just freed, and unfilled fields
    // would then show these bytes.
    std::memset(dirty, 0xAB, sizeof(Unset));
    ::operator delete(dirty);
    Unset* object = new Unset;
    // Zero filling comes before the constructor, so the value it sets survives.
    EXPECT_EQ(object->_set, 5);
    for (int value : object->_unset)
        EXPECT_EQ(value, 0);
    EXPECT_EQ(object->_pointer, nullptr);
    delete object;
}

} // namespace
