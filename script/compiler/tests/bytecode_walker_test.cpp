/*
 * Feeds short hand-written byte sequences to the bytecode walker and compares what it reports.
 * Recorder overrides the callbacks, adds one text entry per call to its log and answers CONTINUE
 * unless a test sets another answer, so a single string shows which operations were decoded, with
 * which operands and in which order.
 */
#include "lang/exception.h"
#include "lang/ref.h"
#include "script/compiler/bytecode_walker.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/opcodes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Writes what it was called with, one entry per operation.
class Recorder : public CodeAction2 {
public:
    std::string log;
    int branchAnswer = CONTINUE;
    // A pushed value equal to this ends the walk, so with the default a test must not push -1
    // unless it means to stop.
    int stopAtInt = -1;

    int end() override { return note("end"); }
    int plain(int opcode) override { return note("plain " + std::to_string(opcode)); }
    int pushInt(std::int32_t value) override {
        note("push_i " + std::to_string(value));
        return value == stopAtInt ? STOP : CONTINUE;
    }
    int branch(int distance, int opcode) override {
        note("branch " + std::to_string(opcode) + " " + std::to_string(distance));
        return branchAnswer;
    }
    int getGadget(int index) override { return note("get_gadget " + std::to_string(index)); }
    int shift(const WalkedShift& s, int opcode) override {
        return note("shift " + std::to_string(opcode) + " -> " + std::to_string(s.target) + "/" +
                    std::to_string(s.upTo) + " " + std::to_string(int(s.param)) + " " +
                    std::to_string(s.param2) + " n" + std::to_string(s.paramCount));
    }
    int fnInvoke(int position, int cells, int result) override {
        return note("fn_invoke " + std::to_string(position) + " " + std::to_string(cells) + " " +
                    std::to_string(result));
    }

private:
    int note(const std::string& text) {
        log += text + "; ";
        return CONTINUE;
    }
};

eRef<Fnct> codeOf(std::initializer_list<int> bytes) {
    eRef<Fnct> fnct(new Fnct);
    for (int b : bytes)
        fnct->code.push(std::uint8_t(b));
    return fnct;
}

TEST(BytecodeWalker, DecodesOperandsOfEachForm) {
    eRef<State> state(new State);
    // Entry 0 of the shift table, which the 16-bit shift case below refers to; index 3 has no
    // entry and is reported as -1/-1.
    state->addShiftTarget(4, 1);
    struct Case {
        const char* name;
        std::initializer_list<int> code;
        const char* log;
    };
    // An index byte with the high bit set starts a two-byte index, high part first: 0x81 0x05 is 1
    // * 256 + 5 = 261. The 16-bit shift parameter and push_i have the low byte first: 0x2C 0x01 is
    // 44 + 256 = 300, and 0x01 0x02 0 0 is 1 + 512 = 513.
    const Case cases[] = {
        {"ends on end", {OP_END}, "end; "},
        {"two-byte index", {OP_GET_GADGET, 0x81, 0x05, OP_END}, "get_gadget 261; end; "},
        {"store_t0 once, then the next instruction", {OP_STORE_T0, 3, OP_END}, "plain 37; end; "},
        {"shift with a 16-bit first parameter",
         {OP_SHIFT2, 0, 0x80, 0x2C, 0x01, 0x0A, OP_END},
         "shift 5 -> 4/1 300 10 n2; end; "},
        {"shift beyond the table", {OP_SHIFT0, 3}, "shift 3 -> -1/-1 0 0 n0; "},
        {"fn_invoke", {OP_FN_INVOKE, 0x80, 0x82, 2, 5, OP_END}, "fn_invoke 130 2 5; end; "},
        {"push_i least significant byte first", {OP_PUSH_I, 0x01, 0x02, 0, 0}, "push_i 513; "},
        {"operands cut short end the walk", {OP_END, OP_PUSH_I, 1, 2}, "end; "},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        EXPECT_EQ(recorder.traverseCode(codeOf(c.code), state), CodeAction2::CONTINUE) << c.name;
        EXPECT_EQ(recorder.log, c.log) << c.name;
    }
}

TEST(BytecodeWalker, SkipJumpsToTheBranchTargetAndStopEndsTheWalk) {
    // The distance counts from the end of the branch instruction: OP_B and its operand take bytes
    // 0 and 1, so 5 leads to byte 7, where the second push_i starts.
    eRef<Fnct> code = codeOf({OP_B, 5, OP_PUSH_I, 1, 0, 0, 0, OP_PUSH_I, 2, 0, 0, 0, OP_END});
    Recorder follow;
    follow.traverseCode(code, nullptr);
    EXPECT_EQ(follow.log, "branch 115 5; push_i 1; push_i 2; end; ");
    Recorder skip;
    skip.branchAnswer = CodeAction2::SKIP;
    skip.traverseCode(code, nullptr);
    EXPECT_EQ(skip.log, "branch 115 5; push_i 2; end; ");
    Recorder stop;
    stop.stopAtInt = 1;
    EXPECT_EQ(stop.traverseCode(code, nullptr), CodeAction2::STOP);
    EXPECT_EQ(stop.log, "branch 115 5; push_i 1; ");
}

TEST(BytecodeWalker, WalksTheStateBlocksInOrder) {
    // The blocks are set in another order than the expected one, so the log shows the walker's own
    // order: enter, leave, state code. The 9 of the session block must not appear.
    eRef<State> state(new State);
    state->setCodeBlock(BLOCK_STATECODE, codeOf({OP_PUSH_I, 4, 0, 0, 0}));
    state->setCodeBlock(BLOCK_ENTER, codeOf({OP_PUSH_I, 1, 0, 0, 0}));
    state->setCodeBlock(BLOCK_LEAVE, codeOf({OP_PUSH_I, 3, 0, 0, 0}));
    state->setCodeBlock(BLOCK_BEGIN_SESSION, codeOf({OP_PUSH_I, 9, 0, 0, 0}));
    Recorder recorder;
    recorder.traverseState(state);
    EXPECT_EQ(recorder.log, "push_i 1; push_i 3; push_i 4; ");
}

using BytecodeWalkerFatal = CompilerTest;

TEST_F(BytecodeWalkerFatal, UnknownOpcodeIsFatal) {
    Recorder recorder;
    eRef<Fnct> code = codeOf({OP_NOP, 200});
    std::string message;
    try {
        recorder.traverseCode(code, nullptr);
    } catch (const eErrorfException& e) {
        message = e.getMessage().c_str();
    }
    // 200 is 0xC8. If nothing was thrown the message is still empty, and this check fails too.
    EXPECT_NE(message.find("unknown op 0xC8"), std::string::npos) << message;
}

} // namespace
