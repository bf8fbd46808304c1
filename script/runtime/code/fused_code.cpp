/*
 * Makes the copy of a function's bytecode that the interpreter runs, swapping opcode bytes for
 * fused ones where a known run of instructions begins. build walks the code one instruction at a
 * time, using instructionSize to find the next start; at each start it gathers a Window of up to
 * four instructions and fusedAt picks the fused opcode. Operands and offsets stay as they were,
 * and all decoding reads the original code, so bytes already replaced in the copy cannot mislead
 * it.
 */
#include "script/runtime/code/fused_code.h"

#include "script/runtime/code/bytecode.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The bytes of the instruction at `at`, or 0 when its operands run past the end.
int instructionSize(const std::uint8_t* code, int at, int length) {
    int size = 1;
    auto index = [&] {
        if (at + size >= length)
            return false;
        size += code[at + size] < 0x80 ? 1 : 2;
        return true;
    };
    auto bytes = [&](int n) {
        size += n;
        return true;
    };
    bool whole = true;
    switch (operandsOf(code[at])) {
    case Operands::NONE:
        break;
    case Operands::INDEX:
    case Operands::BRANCH:
    case Operands::SHIFT0:
        whole = index();
        break;
    case Operands::INDEX_INDEX:
        whole = index() && index();
        break;
    case Operands::SHIFT1:
    case Operands::SHIFT2:
    case Operands::SHIFT3:
        // After the index comes a shift number, three bytes when it starts with the 0x80 marker
        // and one otherwise, then no, one or two more bytes for SHIFT1, SHIFT2 and SHIFT3.
        whole = index() && at + size < length && bytes(code[at + size] == 0x80 ? 3 : 1) &&
                bytes(code[at] - OP_SHIFT1);
        break;
    case Operands::FN_INVOKE:
        whole = index() && index() && bytes(1);
        break;
    case Operands::WORD:
        whole = bytes(4);
        break;
    case Operands::BYTE:
        whole = bytes(1);
        break;
    }
    return whole && at + size <= length ? size : 0;
}

// The run of up to four instructions from an instruction start: their opcodes and sizes.
struct Window {
    int count = 0;
    std::uint8_t opcodes[4] = {};
    std::uint8_t sizes[4] = {};

    // Whether the loads and stores among the first n instructions have one-byte operands, which
    // the fused steps read at fixed places.
    bool narrow(int n) const {
        // A size of 2 is the opcode and a one-byte index, so a load or store of index 0x80 or
        // above fails here.
        for (int i = 0; i < n && i < count; ++i)
            if ((opcodes[i] == OP_LOAD || opcodes[i] == OP_STORE) && sizes[i] != 2)
                return false;
        return true;
    }

    bool is(std::initializer_list<int> wanted) const {
        if (int(wanted.size()) > count)
            return false;
        int i = 0;
        for (int opcode : wanted)
            if (opcodes[i++] != opcode)
                return false;
        return true;
    }
};

// The calls on the running actor read their operands as the plain steps do.
int fusedCallAt(const Window& w) {
    // The longer run is tried first; both begin with get_obj.
    if (w.is({OP_GET_OBJ, OP_LOAD, OP_FN_INVOKE}))
        return FUSED_GET_OBJ_LOAD_INVOKE;
    if (w.is({OP_GET_OBJ, OP_FN_INVOKE}))
        return FUSED_GET_OBJ_INVOKE;
    return -1;
}

// Answers the fused opcode for the run at the window's start, or -1. Four-instruction runs are
// tested before the two-instruction ones they begin with; otherwise load, load, iadd, store would
// stop at FUSED_LOAD_LOAD.
int fusedAt(const Window& w) {
    // A long load or store anywhere in the window rules out every fusion but the calls, which do
    // not read their operands at fixed places.
    if (!w.narrow(4))
        return w.is({OP_GET_OBJ}) ? fusedCallAt(w) : -1;
    const int b = w.count >= 3 ? w.opcodes[2] : -1;
    const bool intComparison = b >= OP_ILT && b <= OP_IEQ;
    // The comparison's distance from ilt picks the opcode: ige is 3 past it, giving
    // FUSED_LOAD_LOAD_ILT_BF + 3.
    if (w.is({OP_LOAD, OP_LOAD}) && w.count >= 4 && intComparison && w.opcodes[3] == OP_BF)
        return FUSED_LOAD_LOAD_ILT_BF + (b - OP_ILT);
    if (w.is({OP_LOAD, OP_LOAD, OP_IADD, OP_STORE}))
        return FUSED_LOAD_LOAD_IADD_STORE;
    if (w.is({OP_LOAD, OP_LOAD, OP_ISUB, OP_STORE}))
        return FUSED_LOAD_LOAD_ISUB_STORE;
    if (w.is({OP_LOAD, OP_PUSH_I1, OP_IADD, OP_STORE}))
        return FUSED_LOAD_I1_IADD_STORE;
    if (w.is({OP_LOAD, OP_PUSH_I, OP_IADD, OP_STORE}))
        return FUSED_LOAD_I_IADD_STORE;
    if (w.is({OP_LOAD, OP_LOAD}))
        return FUSED_LOAD_LOAD;
    if (w.is({OP_LOAD, OP_STORE}))
        return FUSED_LOAD_STORE;
    if (int call = fusedCallAt(w); call >= 0)
        return call;
    if (w.is({OP_LOAD, OP_RETURN}))
        return FUSED_LOAD_RETURN;
    if (w.count >= 2 && w.opcodes[0] >= OP_ILT && w.opcodes[0] <= OP_IEQ && w.opcodes[1] == OP_BF)
        return FUSED_ILT_BF + (w.opcodes[0] - OP_ILT);
    return -1;
}

bool fusingOn = true;

} // namespace

namespace FusedCode {

void setFusing(bool on) {
    fusingOn = on;
}

bool fusing() {
    return fusingOn;
}

static_assert(FUSED_OPCODE_END <= 256, "fused opcodes are bytes");
static_assert(OP_IEQ - OP_ILT == 5 && FUSED_LOAD_LOAD_IEQ_BF - FUSED_LOAD_LOAD_ILT_BF == 5 &&
                  FUSED_IEQ_BF - FUSED_ILT_BF == 5 &&
                  FUSED_BK_LOAD_LOAD_IEQ_BF - FUSED_BK_LOAD_LOAD_ILT_BF == 5,
              "the int comparisons keep their order");

void build(const std::uint8_t* code, int length, eArray<std::uint8_t>& run) {
    run.clear();
    run.addUninitialised(length + PADDING);
    if (length > 0)
        std::memcpy(run.items(), code, std::size_t(length));
    for (int i = length; i < length + PADDING; ++i)
        run[i] = FUSED_CODE_END;
    // Instruction starts, for the branches that fuse with the run at their target.
    std::vector<bool> starts(std::size_t(length), false);
    int at = 0;
    while (at < length) {
        starts[std::size_t(at)] = true;
        // Byte values past the instruction set are also the numbers of the fused opcodes, so one
        // left in the copy would run as a fused step.
        if (code[at] >= OPCODE_COUNT)
            run[at] = FUSED_UNKNOWN;
        int size = instructionSize(code, at, length);
        // An instruction cut off by the end stops the walk; the bytes from there on stay as
        // copied.
        if (size == 0)
            break;
        // Unknown marks and padding are still made with fusing off.
        if (!fusingOn) {
            at += size;
            continue;
        }
        Window window;
        for (int next = at; window.count < 4 && next < length;) {
            int nextSize = instructionSize(code, next, length);
            if (nextSize == 0)
                break;
            window.sizes[window.count] = std::uint8_t(nextSize);
            window.opcodes[window.count++] = code[next];
            next += nextSize;
        }
        // The walk moves on by one instruction, not by the whole run, so a start inside a fused
        // run may get a fused opcode of its own.
        if (int fused = fusedAt(window); fused >= 0) {
            run[at] = std::uint8_t(fused);
        } else if (code[at] == OP_BK) {
            const std::uint8_t* operand = code + at + 1;
            // The distance counts back from the end of the branch: at 20, with size 2 and distance
            // 12, the target is 10.
            int target = at + size - Bytecode::readIndex(operand);
            // The target lies behind the walk, so its fused opcode is already settled. The starts
            // test is needed because an operand byte could have the same value as a fused opcode.
            if (target >= 0 && target < at && starts[std::size_t(target)] &&
                run[target] >= FUSED_LOAD_LOAD_ILT_BF && run[target] <= FUSED_LOAD_LOAD_IEQ_BF)
                run[at] = std::uint8_t(FUSED_BK_LOAD_LOAD_ILT_BF + (run[target] - FUSED_LOAD_LOAD_ILT_BF));
        }
        at += size;
    }
}

} // namespace FusedCode
