#include "script/compiler/bytecode_walker.h"

#include "script/runtime/bytecode.h"
#include "script/runtime/opcodes.h"

namespace {

bool skipIndex(const std::uint8_t*& ip, const std::uint8_t* end) {
    if (ip >= end)
        return false;
    ip += *ip < 0x80 ? 1 : 2;
    return ip <= end;
}

bool skipShiftNumber(const std::uint8_t*& ip, const std::uint8_t* end) {
    if (ip >= end)
        return false;
    ip += *ip == 0x80 ? 3 : 1;
    return ip <= end;
}

} // namespace

bool skipOperands(int opcode, const std::uint8_t*& ip, const std::uint8_t* end) {
    switch (operandsOf(opcode)) {
    case Operands::NONE:
        return true;
    case Operands::INDEX:
    case Operands::BRANCH:
    case Operands::SHIFT0:
        return skipIndex(ip, end);
    case Operands::INDEX_INDEX:
        return skipIndex(ip, end) && skipIndex(ip, end);
    case Operands::SHIFT1:
        return skipIndex(ip, end) && skipShiftNumber(ip, end);
    case Operands::SHIFT2:
        ip += 0;
        return skipIndex(ip, end) && skipShiftNumber(ip, end) && (++ip <= end);
    case Operands::SHIFT3:
        return skipIndex(ip, end) && skipShiftNumber(ip, end) && (ip += 2) <= end;
    case Operands::FN_INVOKE:
        return skipIndex(ip, end) && skipIndex(ip, end) && (++ip <= end);
    case Operands::WORD:
        ip += 4;
        return ip <= end;
    case Operands::BYTE:
        ++ip;
        return ip <= end;
    }
    return false;
}
