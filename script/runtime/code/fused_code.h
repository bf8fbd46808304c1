// The code the interpreter runs: a copy of a function's bytecode, byte for byte at the same
// offsets, in which an instruction that begins one of a few common runs of instructions has
// its opcode byte replaced by a fused opcode (numbers past the instruction set) that does the
// whole run in one step, reading the operands where they lie. Branches and after-bodies keep
// their offsets; a branch into the middle of a run meets the plain instructions there. Padding
// past the end ends the code, so the interpreter tests for the end only where it branches.
//
// The loads and stores of a fused run have one-byte operands, which its step reads at fixed
// places; a run with a longer one stays plain. A fused step behaves as its instructions one
// after another. Where the stack would reach its limit inside the run, the step goes back to
// the plain first instruction, so the overflow is reported where the plain code reports it. An
// opcode at an instruction start that is past the instruction set (one that stops the program)
// is marked unknown: the interpreter reports the byte of the original code.
#pragma once

#include "lang/array.h"
#include "script/runtime/code/opcodes.h"

#include <cstdint>

enum FusedOpcode : std::uint8_t {
    // load a; load b
    FUSED_LOAD_LOAD = OPCODE_COUNT,
    // load a; store b
    FUSED_LOAD_STORE,
    // load a; load b; iadd or isub; store c
    FUSED_LOAD_LOAD_IADD_STORE,
    FUSED_LOAD_LOAD_ISUB_STORE,
    // load a; push_i1 or push_i n; iadd; store c
    FUSED_LOAD_I1_IADD_STORE,
    FUSED_LOAD_I_IADD_STORE,
    // load a; load b; an int comparison (ilt, ile, igt, ige, ine, ieq in that order); bf
    FUSED_LOAD_LOAD_ILT_BF,
    FUSED_LOAD_LOAD_IEQ_BF = FUSED_LOAD_LOAD_ILT_BF + 5,
    // an int comparison; bf
    FUSED_ILT_BF,
    FUSED_IEQ_BF = FUSED_ILT_BF + 5,
    // get_obj; load a; fn_invoke (a call on the running actor with one local as its argument)
    FUSED_GET_OBJ_LOAD_INVOKE,
    // get_obj; fn_invoke (a call on the running actor without arguments)
    FUSED_GET_OBJ_INVOKE,
    // load a; return
    FUSED_LOAD_RETURN,
    // bk to the start of a load a; load b; int comparison; bf run: the branch and that run
    FUSED_BK_LOAD_LOAD_ILT_BF,
    FUSED_BK_LOAD_LOAD_IEQ_BF = FUSED_BK_LOAD_LOAD_ILT_BF + 5,
    // The padding past the end of the code.
    FUSED_CODE_END,
    // An opcode past the instruction set.
    FUSED_UNKNOWN,
    FUSED_OPCODE_END,
};

namespace FusedCode {

// Bytes of padding after the code: more than the longest instruction's operands.
constexpr int PADDING = 8;

// Fills run with code's run copy (length + PADDING bytes).
void build(const std::uint8_t* code, int length, eArray<std::uint8_t>& run);

// Whether build fuses (on unless a test compares the fused code with the plain code; it holds
// for run copies made afterwards).
void setFusing(bool on);
bool fusing();

} // namespace FusedCode
