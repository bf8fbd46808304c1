// eEnumMsg: the visitor through which a class declares its script interface. A class
// handler that gets the "enum" request makes its declarations on the message, in the
// order they should be listed, and then returns its parent handler's answer, so the
// whole class chain declares itself, own class first. The base visitor ignores every
// declaration; visitors derive from it, live on the stack for one enumeration, and may
// keep the declared names (they have static lifetime).
#pragma once

#include "lang/msg.h"
#include "script/vocabulary/script_type.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

// A native member function of the declaring class, type-erased; the adapter declared with
// it knows the real signature.
using NativeMethod = void (eObject::*)();
// A script value-stack word.
using ScriptWord = std::uintptr_t;
// Pops the arguments ending at top, calls the method on the object and leaves the result
// where the first argument was; returns the new top.
using NativeAdapter = ScriptWord* (*)(eObject* object, NativeMethod method, ScriptWord* top);
// Sees every message of its name that reaches the owner actor; answers like a class handler.
using ListenerHandler = int (*)(eObject* gadget, eMsg* msg);

// The adapter turns it back into the exact type it was made from.
template <class Class, class Method>
NativeMethod nativeMethod(Method Class::*method) {
    static_assert(sizeof(method) == sizeof(NativeMethod));
    return std::bit_cast<NativeMethod>(method);
}

// The byte offset a property declaration gives for data member `member` of Class: counted
// from the object's eObject part, as the visitors that write defaults count it. Classes
// have no virtual bases, so the offset is fixed.
template <class Class, class Member>
int propertyOffset(Member Class::*member) {
    alignas(Class) static unsigned char probe[sizeof(Class)];
    auto* object = reinterpret_cast<Class*>(probe);
    return int(reinterpret_cast<unsigned char*>(&(object->*member)) -
               reinterpret_cast<unsigned char*>(static_cast<eObject*>(object)));
}

class eEnumMsg : public eMsg {
    E_CLASS(eEnumMsg)

    eEnumMsg() : eMsg("enum") {}

    // Statuses, messages and events name the class of their parameter object, or null.
    virtual void enumStatus(const char* name, const eTypeInfo* argumentClass);
    virtual void enumMessage(const char* name, const eTypeInfo* argumentClass);
    virtual void enumEvent(const char* name, const eTypeInfo* argumentClass);
    // Properties give the byte offset of their storage in the instance; an offset below
    // 2 (usually -1) means no storage.
    virtual void enumBoolProp(const char* name, int offset, bool defaultValue);
    virtual void enumFloatProp(const char* name, int offset, float defaultValue);
    virtual void enumIntProp(const char* name, int offset, int defaultValue);
    // 0xAARRGGBB. A visitor that does not care about colours sees an int property.
    virtual void enumColorProp(const char* name, int offset, std::uint32_t defaultColor);
    // A null default is the empty string.
    virtual void enumStringProp(const char* name, int offset, const char* defaultValue);
    virtual void enumNodeProp(const char* name, int offset, const eTypeInfo* nodeClass);
    virtual void enumGadgetProp(const char* name, int offset, const eTypeInfo* gadgetClass);
    virtual void enumFloatConst(const char* name, float value);
    virtual void enumIntConst(const char* name, int value);
    // argumentTypes holds argumentCount type words.
    virtual void enumFunction(const char* name, NativeMethod method, const eTypeInfo* owningClass,
                              NativeAdapter adapter, int argumentCount, ScriptTypeWord resultType,
                              const ScriptTypeWord* argumentTypes);
    virtual void enumListener(const char* messageName, ListenerHandler handler,
                              const eTypeInfo* argumentClass);
    // Bracket the configurable group of properties.
    virtual void beginGroup();
    virtual void endGroup();

    void enumFunction(const char* name, NativeMethod method, const eTypeInfo* owningClass,
                      NativeAdapter adapter, ScriptTypeWord resultType,
                      std::initializer_list<ScriptTypeWord> argumentTypes) {
        enumFunction(name, method, owningClass, adapter, int(argumentTypes.size()), resultType,
                     argumentTypes.begin());
    }
};
