/*
 * Defines the class records of the message kinds and the eObject::sendMsg helpers. Each record
 * points to its parent's, which makes a tree under eMsg. A helper builds its message on the stack
 * and passes it to the virtual send, so the message is gone once the helper returns. Numbers and
 * points are first wrapped in a counted box and then take the same path as any other object, as an
 * eRefMsg.
 */
#include "lang/msg.h"

#include "lang/assertion.h"
#include "lang/boxes.h"

// constinit makes the compiler reject a record that needs code to run at startup, so static
// initialisers elsewhere can use these records in any order.
constinit eTypeInfo eMsg::typeInfo{"eMsg",        0x1020F040,   &eRefCounter::typeInfo,
                                   eCreate<eMsg>, noMsgHandler, 0};
constinit std::uint32_t eMsg::classId = 0;
constinit eTypeInfo eFloatMsg::typeInfo{"eFloatMsg",        0x1020F041,   &eMsg::typeInfo,
                                        eCreate<eFloatMsg>, noMsgHandler, 0};
constinit std::uint32_t eFloatMsg::classId = 0;
constinit eTypeInfo eStringMsg::typeInfo{"eStringMsg",        0x1020F042,   &eMsg::typeInfo,
                                         eCreate<eStringMsg>, noMsgHandler, 0};
constinit std::uint32_t eStringMsg::classId = 0;
constinit eTypeInfo ePoint3Msg::typeInfo{"ePoint3Msg",        0x1020F044,   &eMsg::typeInfo,
                                         eCreate<ePoint3Msg>, noMsgHandler, 0};
constinit std::uint32_t ePoint3Msg::classId = 0;
constinit eTypeInfo eBoolMsg::typeInfo{"eBoolMsg",        0x1020F045,   &eMsg::typeInfo,
                                       eCreate<eBoolMsg>, noMsgHandler, 0};
constinit std::uint32_t eBoolMsg::classId = 0;
constinit eTypeInfo eIntMsg::typeInfo{"eIntMsg",        0x1020F046,   &eMsg::typeInfo,
                                      eCreate<eIntMsg>, noMsgHandler, 0};
constinit std::uint32_t eIntMsg::classId = 0;
constinit eTypeInfo eBoxMsg::typeInfo{"eBoxMsg",        0x1020F047,   &eMsg::typeInfo,
                                      eCreate<eBoxMsg>, noMsgHandler, 0};
constinit std::uint32_t eBoxMsg::classId = 0;
constinit eTypeInfo eQuatMsg::typeInfo{"eQuatMsg",        0x1020F048,   &eMsg::typeInfo,
                                       eCreate<eQuatMsg>, noMsgHandler, 0};
constinit std::uint32_t eQuatMsg::classId = 0;
constinit eTypeInfo eRefMsg::typeInfo{"eRefMsg",        0x1020F049,   &eMsg::typeInfo,
                                      eCreate<eRefMsg>, noMsgHandler, 0};
constinit std::uint32_t eRefMsg::classId = 0;
// The parent is eRefMsg, not eMsg, so an object message also counts as a reference message in
// isKindOf.
constinit eTypeInfo eObjectMsg::typeInfo{"eObjectMsg",        0x1020F050,   &eRefMsg::typeInfo,
                                         eCreate<eObjectMsg>, noMsgHandler, 0};
constinit std::uint32_t eObjectMsg::classId = 0;
constinit eTypeInfo eRangeMsg::typeInfo{"eRangeMsg",        0x1020F051,   &eMsg::typeInfo,
                                        eCreate<eRangeMsg>, noMsgHandler, 0};
constinit std::uint32_t eRangeMsg::classId = 0;

int eObject::sendMsg(eObject* target, const char* name) {
    eMsg msg(name);
    return send(target, &msg);
}

// The message holds a reference during the send. An object passed in with count 0 would go to 1
// and back to 0, and so be deleted on return.
int eObject::sendMsg(eObject* target, const char* name, eRefCounter* object) {
    eRefMsg msg(name, object);
    return send(target, &msg);
}

namespace {

// A box on the stack holds one reference of its own, so the message's reference never
// deletes it; a receiver that kept one would leave the count above 1.
template <class Box, class Value>
int sendBoxed(eObject* sender, eObject* target, const char* name, const Value& value) {
    Box box(value);
    // The count runs from 0 to 1 here, to 2 while the message exists, and back to 1 once sendMsg
    // has returned, which is the value the assertion expects.
    box.addRef();
    int answer = sender->sendMsg(target, name, &box);
    E_ASSERT(box.refCount() == 1 && "a receiver kept a reference to a value box of the stack");
    return answer;
}

} // namespace

// The receiver gets an eRefMsg whose object is an eFloat, not an eFloatMsg, and must read the
// value from the box.
int eObject::sendMsg(eObject* target, const char* name, float value) {
    return sendBoxed<eFloat>(this, target, name, value);
}

// Arrives as an eRefMsg holding an eInt, not as an eIntMsg.
int eObject::sendMsg(eObject* target, const char* name, int value) {
    return sendBoxed<eInt>(this, target, name, value);
}

// Arrives as an eRefMsg holding an eFloatTriple, not as an ePoint3Msg.
int eObject::sendMsg(eObject* target, const char* name, const ePoint3& value) {
    return sendBoxed<eFloatTriple>(this, target, name, value);
}
