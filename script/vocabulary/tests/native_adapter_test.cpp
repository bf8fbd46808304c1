#include "script/vocabulary/native_adapter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Callee : public eRefCounter {
public:
    bool less(float a, float b) { return a < b; }
    int twice(int value) { return 2 * value; }
    short narrow(short value) { return short(value - 1); }
    void keep(const eString& text) { kept = text; }
    void keepWide(eWString text) { keptWide = text; }
    eWString greeting() const { return eWString(u"hello"); }
    const eString& name() const { return kept; }
    void touch() { ++touched; }

    void hold(Callee* other) { held = other; }
    Callee* self() { return this; }
    Callee* nobody() { return nullptr; }

    ePoint3 point() const { return ePoint3(1.0f, 2.0f, 3.0f); }
    const eQuat& rotation() const { return quat; }
    ePoint2 halve(ePoint2 p) { return ePoint2(p.x / 2, p.y / 2); }
    // Sees a copy of the words, one float per word.
    float sum(const ePoint3& p, float w) {
        seen = &p;
        return p.x + p.y + p.z + w;
    }
    ePlane plane(const ePoint4& p) { return ePlane(ePoint3(p.x, p.y, p.z), p.w); }

    eString kept;
    eWString keptWide;
    int touched = 0;
    Callee* held = nullptr;
    eQuat quat = eQuat(0.5f, 0.25f, 0.125f, 1.0f);
    const ePoint3* seen = nullptr;
};

template <class Method>
ScriptWord* call(Callee& callee, Method method, ScriptWord* top) {
    return nativeAdapter<Method>(&callee, nativeMethod(method), top);
}

TEST(NativeAdapter, ResultReplacesTheArguments) {
    Callee callee;
    ScriptWord stack[4] = {7, floatWord(1.5f), floatWord(2.5f), 0};
    EXPECT_EQ(call(callee, &Callee::less, stack + 3), stack + 2);
    EXPECT_EQ(stack[1], 1u);
    EXPECT_EQ(stack[0], 7u);

    stack[1] = intWord(-21);
    EXPECT_EQ(call(callee, &Callee::twice, stack + 2), stack + 2);
    EXPECT_EQ(wordInt(stack[1]), -42);

    stack[1] = intWord(-32768);
    EXPECT_EQ(call(callee, &Callee::narrow, stack + 2), stack + 2);
    EXPECT_EQ(wordInt(stack[1]), 32767); // the narrow result is what the method made of it

    EXPECT_EQ(call(callee, &Callee::touch, stack + 1), stack + 1);
    EXPECT_EQ(callee.touched, 1);
}

// Every value kind: the words the arguments take, the words the result leaves and the
// result's words.
TEST(NativeAdapter, ValueKindsTakeAndLeaveTheirWidths) {
    static_assert(nativeArgumentWords<decltype(&Callee::sum)>() == 4);
    static_assert(nativeResultWords<decltype(&Callee::point)>() == 3);
    static_assert(nativeResultWords<decltype(&Callee::rotation)>() == 4);
    static_assert(nativeResultWords<decltype(&Callee::touch)>() == 0);
    Callee callee;
    ScriptWord stack[8] = {};

    // No arguments, a 3-word value: pushed at the old top.
    EXPECT_EQ(call(callee, &Callee::point, stack + 1), stack + 4);
    EXPECT_EQ(wordFloat(stack[1]), 1.0f);
    EXPECT_EQ(wordFloat(stack[3]), 3.0f);

    // A 4-word const reference result is copied.
    EXPECT_EQ(call(callee, &Callee::rotation, stack), stack + 4);
    EXPECT_EQ(wordFloat(stack[0]), 0.5f);
    EXPECT_EQ(wordFloat(stack[3]), 1.0f);

    // A 2-word value in, a 2-word value out.
    stack[0] = floatWord(4.0f);
    stack[1] = floatWord(-6.0f);
    EXPECT_EQ(call(callee, &Callee::halve, stack + 2), stack + 2);
    EXPECT_EQ(wordFloat(stack[0]), 2.0f);
    EXPECT_EQ(wordFloat(stack[1]), -3.0f);

    // A 3-word const reference and a float: the method sees a float copy, then the words go.
    ScriptWord words[4] = {floatWord(1.0f), floatWord(2.0f), floatWord(3.0f), floatWord(0.5f)};
    EXPECT_EQ(call(callee, &Callee::sum, words + 4), words + 1);
    EXPECT_EQ(wordFloat(words[0]), 6.5f);
    EXPECT_NE(static_cast<const void*>(callee.seen), static_cast<const void*>(words));

    // Four words in, a 4-word plane out.
    ScriptWord four[4] = {floatWord(0.0f), floatWord(0.0f), floatWord(1.0f), floatWord(-2.0f)};
    EXPECT_EQ(call(callee, &Callee::plane, four + 4), four + 4);
    EXPECT_EQ(wordFloat(four[2]), 1.0f);
    EXPECT_EQ(wordFloat(four[3]), -2.0f);
}

TEST(NativeAdapter, ObjectArgumentsGiveUpTheSlotsReference) {
    Callee callee;
    eRef<Callee> other(new Callee);
    other->setScriptOwned();
    other->addRef(); // the slot's reference
    ScriptWord stack[1] = {reinterpret_cast<ScriptWord>(static_cast<eRefCounter*>(other.get()))};
    EXPECT_EQ(call(callee, &Callee::hold, stack + 1), stack);
    EXPECT_EQ(callee.held, other.get());
    EXPECT_EQ(other->refCount(), 1); // the method kept a plain pointer; the slot's reference is gone
}

TEST(NativeAdapter, ObjectResultsTakeAScriptReference) {
    Callee* callee = new Callee;
    callee->setScriptOwned();
    callee->addRef();
    ScriptWord stack[1] = {};
    EXPECT_EQ(call(*callee, &Callee::self, stack), stack + 1);
    EXPECT_EQ(reinterpret_cast<eRefCounter*>(stack[0]), callee);
    EXPECT_EQ(callee->refCount(), 2);
    scriptRelease(reinterpret_cast<eRefCounter*>(stack[0]));

    stack[0] = 99;
    EXPECT_EQ(call(*callee, &Callee::nobody, stack), stack + 1);
    EXPECT_EQ(stack[0], 0u);
    callee->release();
}

TEST(NativeAdapter, TextArgumentsGiveUpTheSlotsCount) {
    Callee callee;
    eString text("shared");
    auto* block = const_cast<eString::Block*>(text.block());
    ++block->count; // the slot's count
    ScriptWord stack[2] = {reinterpret_cast<ScriptWord>(block), 0};
    EXPECT_EQ(block->count, 2);
    EXPECT_EQ(call(callee, &Callee::keep, stack + 1), stack);
    EXPECT_EQ(callee.kept.block(), block); // shared, not copied
    EXPECT_EQ(block->count, 2);            // text and callee.kept

    eWString wide(u"wide");
    auto* wideBlock = const_cast<eWString::Block*>(wide.block());
    ++wideBlock->count;
    stack[0] = reinterpret_cast<ScriptWord>(wideBlock);
    EXPECT_EQ(call(callee, &Callee::keepWide, stack + 1), stack);
    EXPECT_EQ(wideBlock->count, 2);
}

TEST(NativeAdapter, TextResultsOwnOneCount) {
    Callee callee;
    callee.kept = "mine";
    ScriptWord stack[2] = {};
    EXPECT_EQ(call(callee, &Callee::name, stack), stack + 1);
    auto* block = reinterpret_cast<eString::Block*>(stack[0]);
    EXPECT_EQ(block, callee.kept.block());
    EXPECT_EQ(block->count, 2);
    eString::releaseBlock(block);

    EXPECT_EQ(call(callee, &Callee::greeting, stack), stack + 1);
    auto* wideBlock = reinterpret_cast<eWString::Block*>(stack[0]);
    EXPECT_EQ(wideBlock->count, 1); // the temporary result is gone; the slot holds the only count
    EXPECT_EQ(std::u16string(wideBlock->text()), u"hello");
    eWString::releaseBlock(wideBlock);
}

} // namespace
