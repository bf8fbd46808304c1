// Arbitrary bytes as a function's code, made into the copy the interpreter runs: the copy must
// keep the code's length and bytes, change only opcode bytes to the fused step that begins with
// that opcode (or mark opcodes past the instruction set), end in padding, and read nothing past
// the code however its last instruction is cut.
#include "script/runtime/code/fused_code.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The plain opcode a fused step starts with.
int firstOpcodeOf(int fused) {
    if (fused >= FUSED_ILT_BF && fused <= FUSED_IEQ_BF)
        return OP_ILT + (fused - FUSED_ILT_BF);
    if (fused == FUSED_GET_OBJ_LOAD_INVOKE || fused == FUSED_GET_OBJ_INVOKE)
        return OP_GET_OBJ;
    if (fused >= FUSED_BK_LOAD_LOAD_ILT_BF && fused <= FUSED_BK_LOAD_LOAD_IEQ_BF)
        return OP_BK;
    return OP_LOAD;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    // A copy of exactly the input's size, so that reading past it is caught.
    std::vector<std::uint8_t> code(data, data + size);
    int length = int(code.size());
    eArray<std::uint8_t> run;
    FusedCode::build(code.data(), length, run);
    if (run.count() != length + FusedCode::PADDING)
        std::abort();
    for (int i = 0; i < length; ++i) {
        int made = run[i];
        if (made == code[std::size_t(i)])
            continue;
        if (made == FUSED_UNKNOWN ? code[std::size_t(i)] < OPCODE_COUNT
                                  : made < OPCODE_COUNT || made >= FUSED_CODE_END ||
                                        code[std::size_t(i)] != firstOpcodeOf(made))
            std::abort();
    }
    for (int i = length; i < run.count(); ++i)
        if (run[i] != FUSED_CODE_END)
            std::abort();
    return 0;
}
