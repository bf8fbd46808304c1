#include "script/vocabulary/native_adapter.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

class Callee : public eRefCounter {
public:
    bool less(float a, float b) { return a < b; }
    int twice(int value) { return 2 * value; }
    void keep(const eString& text) { kept = text; }
    void keepWide(eWString text) { keptWide = text; }
    eWString greeting() const { return eWString(u"hello"); }
    const eString& name() const { return kept; }
    void touch() { ++touched; }

    eString kept;
    eWString keptWide;
    int touched = 0;
};

template <class Method>
ScriptWord* call(Callee& callee, Method method, ScriptWord* top) {
    return nativeAdapter<Method>(&callee, nativeMethod(method), top);
}

ScriptWord floatWord(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(NativeAdapter, ResultReplacesTheArguments) {
    Callee callee;
    ScriptWord stack[4] = {7, floatWord(1.5f), floatWord(2.5f), 0};
    EXPECT_EQ(call(callee, &Callee::less, stack + 3), stack + 2);
    EXPECT_EQ(stack[1], 1u);
    EXPECT_EQ(stack[0], 7u);

    stack[1] = std::uint32_t(-21);
    EXPECT_EQ(call(callee, &Callee::twice, stack + 2), stack + 2);
    EXPECT_EQ(std::int32_t(std::uint32_t(stack[1])), -42);

    EXPECT_EQ(call(callee, &Callee::touch, stack + 1), stack + 1);
    EXPECT_EQ(callee.touched, 1);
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
