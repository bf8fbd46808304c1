/*
 * Follows messages from creation through delivery to cloning. A send helper wraps a plain value in
 * a counted box, and the message holds a further reference to it, so the handler can read the box
 * during the send but not afterwards. The inspecting receiver therefore copies out what the tests
 * compare later. Reference counts and the global instance count show whether a reference or an
 * object is left over.
 */
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/core_classes.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

namespace {

TEST(Msg, FactoryMadeMessagesAreEmpty) {
    registerCoreClasses();
    for (const eTypeInfo* record :
         {&eMsg::typeInfo, &eFloatMsg::typeInfo, &eStringMsg::typeInfo, &ePoint3Msg::typeInfo,
          &eBoolMsg::typeInfo, &eIntMsg::typeInfo, &eBoxMsg::typeInfo, &eQuatMsg::typeInfo,
          &eRefMsg::typeInfo, &eObjectMsg::typeInfo, &eRangeMsg::typeInfo}) {
        // The eRef adds the first reference to the new object, and its release at the end of each
        // pass deletes it.
        eRef<eMsg> msg(static_cast<eMsg*>(record->create()));
        ASSERT_NE(msg.get(), nullptr) << record->name();
        EXPECT_TRUE(msg->name().isEmpty()) << record->name();
        EXPECT_EQ(msg->sender(), nullptr) << record->name();
    }
    eRef<eRangeMsg> range(static_cast<eRangeMsg*>(eRangeMsg::typeInfo.create()));
    EXPECT_EQ(range->low(), 0.0f);
    EXPECT_EQ(range->high(), 0.0f);
    eRef<eQuatMsg> quat(static_cast<eQuatMsg*>(eQuatMsg::typeInfo.create()));
    // Factory-made values are all zero, so this is the zero quaternion and not the identity, which
    // has w = 1.
    EXPECT_EQ(*quat->getValue(), eQuat(0, 0, 0, 0));
    eRef<eBoxMsg> box(static_cast<eBoxMsg*>(eBoxMsg::typeInfo.create()));
    EXPECT_EQ(box->getValue()->maximum, ePoint3(0, 0, 0));
    eRef<eRefMsg> refMsg(static_cast<eRefMsg*>(eRefMsg::typeInfo.create()));
    EXPECT_EQ(refMsg->object(), nullptr);
}

TEST(Msg, RefMsgHoldsOneReferenceForItsLifetime) {
    eRef<eFloat> value(new eFloat(2.5f));
    {
        // One reference belongs to the local eRef and one to the message. The second message below
        // adds a third.
        eRefMsg msg("carry", value);
        EXPECT_EQ(value->refCount(), 2);
        EXPECT_EQ(msg.object(), value.get());
        eObjectMsg objectMsg("carry", value);
        EXPECT_EQ(value->refCount(), 3);
        EXPECT_TRUE(objectMsg.isKindOf(&eRefMsg::typeInfo));
    }
    // Both messages are gone with their scope and must have given their references back.
    EXPECT_EQ(value->refCount(), 1);
    // A message without an object is allowed and answers null.
    eRefMsg empty("nothing", nullptr);
    EXPECT_EQ(empty.object(), nullptr);
}

// Inspects what the send helpers deliver while the handler runs.
class Inspector : public eRefCounter {
public:
    // Reads everything while the object is certain to exist, because the stored pointer may dangle
    // once the send returns. The isKindOf checks guard the casts: a plain eMsg leaves object null
    // and objectCount at -1. Only the value field that matches the box is written, so the other
    // two keep what an earlier send left in them.
    int handleMsg(eMsg* msg) override {
        name = msg->name().c_str();
        kind = msg->getTypeInfo();
        object = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        objectCount = object ? object->refCount() : -1;
        objectKind = object ? object->getTypeInfo() : nullptr;
        if (object && object->isKindOf(&eFloat::typeInfo))
            floatValue = static_cast<eFloat*>(object)->getValue();
        if (object && object->isKindOf(&eInt::typeInfo))
            intValue = static_cast<eInt*>(object)->getValue();
        if (object && object->isKindOf(&eFloatTriple::typeInfo))
            pointValue = static_cast<eFloatTriple*>(object)->getValue();
        // sendMsg must pass this answer back to its caller.
        return 1;
    }
    std::string name;
    const eTypeInfo* kind = nullptr;
    eRefCounter* object = nullptr; // only valid during the send for the boxes of the stack
    const eTypeInfo* objectKind = nullptr;
    int objectCount = 0;
    float floatValue = 0;
    int intValue = 0;
    ePoint3 pointValue{};
};

TEST(Msg, SendHelpersCarryBoxedValuesThatSurviveTheSend) {
    eObject sender;
    Inspector target;
    // Taken after sender and target exist, so the two are part of the baseline.
    int live = eObject_InstanceCount;

    // The argument's type picks the box: a float travels in an eFloat, an int in an eInt and a
    // point in an eFloatTriple. The message itself is an eRefMsg for each of them.
    EXPECT_EQ(sender.sendMsg(&target, "speed", 1.5f), 1);
    EXPECT_EQ(target.name, "speed");
    EXPECT_EQ(target.kind, &eRefMsg::typeInfo);
    EXPECT_EQ(target.objectKind, &eFloat::typeInfo);
    EXPECT_EQ(target.objectCount, 2) << "the box's own count plus the message's";
    EXPECT_EQ(target.floatValue, 1.5f);

    sender.sendMsg(&target, "lives", 3);
    EXPECT_EQ(target.objectKind, &eInt::typeInfo);
    EXPECT_EQ(target.intValue, 3);

    sender.sendMsg(&target, "move", ePoint3(1, 2, 3));
    EXPECT_EQ(target.objectKind, &eFloatTriple::typeInfo);
    EXPECT_EQ(target.pointValue, ePoint3(1, 2, 3));

    eRef<eInt> kept(new eInt(9));
    sender.sendMsg(&target, "give", kept);
    // An object that is already counted travels as it is, without a box around it. The count of 2
    // is the local eRef plus the message.
    EXPECT_EQ(target.object, kept.get());
    EXPECT_EQ(target.objectCount, 2);
    EXPECT_EQ(kept->refCount(), 1);

    sender.sendMsg(&target, "plain");
    // With no value to carry, the message is a plain eMsg.
    EXPECT_EQ(target.kind, &eMsg::typeInfo);
    EXPECT_EQ(eObject_InstanceCount, live + 1) << "only the kept box is alive";
}

TEST(Msg, BoxesCloneTheirValueAndRecordThePair) {
    eCloner cloner;
    eFloatTriple triple(ePoint3(4, 5, 6));
    eObject* clone = triple.clone(cloner);
    ASSERT_TRUE(clone->isKindOf(&eFloatTriple::typeInfo));
    EXPECT_EQ(static_cast<eFloatTriple*>(clone)->getValue(), ePoint3(4, 5, 6));
    // The clone arrives with no references and no table slot, so the test owns it outright and
    // deletes it directly.
    EXPECT_EQ(static_cast<eRefCounter*>(clone)->refWord(), 0xFFFF8000u);
    // The cloner can be asked for the clone by its original, which lets later references to the
    // same object find it.
    EXPECT_EQ(cloner.findClone(&triple), clone);
    delete clone;

    eInt number(-4);
    eObject* numberClone = number.clone(cloner);
    EXPECT_EQ(static_cast<eInt*>(numberClone)->getValue(), -4);
    delete numberClone;
}

TEST(Msg, DefaultCloneUsesTheFactory) {
    eCloner cloner;
    eStringMsg msg("name", eString("value"));
    eObject* clone = msg.clone(cloner);
    ASSERT_NE(clone, nullptr);
    // Asks for the exact type: a clone made as a plain eMsg would not do.
    EXPECT_EQ(clone->getTypeInfo(), &eStringMsg::typeInfo);
    EXPECT_EQ(cloner.findClone(&msg), clone);
    delete clone;
}

} // namespace
