/*
 * Walks compiled bytecode one instruction at a time and hands each one, with its operands decoded,
 * to a CodeAction2 callback. traverseState feeds a state's code blocks to traverseCode, which
 * first lets skipOperands check that the operands fit into the code and only then lets visit
 * decode them. Decoding relies on that check and tests no bounds itself. The callback's answer
 * steers the walk: STOP ends it, and SKIP can jump over a stretch of code.
 */
#include "script/compiler/bytecode_walker.h"

#include "platform/fatal_error.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/opcodes.h"

namespace {

constexpr eErrorSite UNKNOWN_OP{"Fnct_traverse", 89};

// An index takes one byte when its first byte is below 0x80 and two otherwise: 0x05 stands alone,
// while 0x83 has a second byte. The end is checked again after the step because that second byte
// may be cut off.
bool skipIndex(const std::uint8_t*& ip, const std::uint8_t* end) {
    if (ip >= end)
        return false;
    ip += *ip < 0x80 ? 1 : 2;
    return ip <= end;
}

bool skipShiftNumber(const std::uint8_t*& ip, const std::uint8_t* end) {
    if (ip >= end)
        return false;
    // A first byte of 0x80 announces two more bytes; any other value is the whole number.
    ip += *ip == 0x80 ? 3 : 1;
    return ip <= end;
}

WalkedShift decodeShift(int opcode, const std::uint8_t*& ip, const State* state) {
    WalkedShift shift;
    int index = Bytecode::readIndex(ip);
    // Without a state, or with an index past its table, the target keeps the value a new
    // WalkedShift has. The index is read in either case, so the parameters after it are still
    // found.
    if (state && index < state->shiftTargetCount()) {
        shift.target = state->shiftTarget(index).target;
        shift.upTo = state->shiftTarget(index).upTo;
    }
    // The four shift opcodes are consecutive, so the difference is the parameter count, 0 to 3.
    // The tests below build on each other: OP_SHIFT3 passes all of them and reads its parameters
    // in stored order.
    shift.paramCount = std::uint8_t(opcode - OP_SHIFT0);
    if (opcode >= OP_SHIFT1)
        shift.param = Bytecode::readShiftNumber(ip);
    if (opcode >= OP_SHIFT2)
        shift.param2 = std::uint8_t(Bytecode::readByte(ip));
    if (opcode >= OP_SHIFT3)
        shift.param3 = std::uint8_t(Bytecode::readByte(ip));
    return shift;
}

// One instruction: its operation with the decoded operands; ip is left past the operands.
int visit(CodeAction2& action, int opcode, const std::uint8_t*& ip, const State* state) {
    // Decodes through a copy, so the caller's pointer stays at the first operand.
    const std::uint8_t* operands = ip;
    auto index = [&] { return Bytecode::readIndex(operands); };
    switch (opcode) {
    case OP_NOP:
        return action.nop();
    case OP_END:
        return action.end();
    case OP_SHIFT0:
    case OP_SHIFT1:
    case OP_SHIFT2:
    case OP_SHIFT3:
        return action.shift(decodeShift(opcode, operands, state), opcode);
    case OP_OWNER:
        return action.owner();
    case OP_SUPER:
        return action.super();
    case OP_AFTER:
        return action.after(index());
    case OP_MDL_SHOW:
    case OP_MDL_HIDE:
        return action.modelNode(Bytecode::readByte(operands), opcode);
    case OP_SIGNAL:
        return action.signal(index());
    case OP_BF:
    case OP_BT:
    case OP_B:
    case OP_BK:
        return action.branch(index(), opcode);
    case OP_INVOKE:
        return action.invoke(index());
    case OP_FN_INVOKE: {
        // The reads stand in separate statements because C++ does not fix the order in which call
        // arguments are evaluated, and each read moves the pointer.
        int position = index();
        int cells = index();
        return action.fnInvoke(position, cells, Bytecode::readByte(operands));
    }
    case OP_INVOKE_STACK_MEMBER:
        return action.invokeStackMember(index());
    case OP_PUSH_F:
        return action.pushFloat(Bytecode::readFloat(operands));
    case OP_PUSH_I:
        return action.pushInt(std::int32_t(Bytecode::readWord(operands)));
    case OP_PUSH_T:
        return action.pushText(index());
    case OP_GET_GADGET:
        return action.getGadget(index());
    case OP_GET_GLOBAL_GADGET:
        return action.getGlobalGadget(index());
    case OP_GET_GLOBAL_NODE:
        return action.getGlobalNode(index());
    case OP_GET_NODE:
        return action.getNode(index());
    case OP_GET_SPECIAL:
        return action.getSpecial(index());
    case OP_CAST:
        return action.cast(index());
    case OP_NEW:
        return action.newObject(index());
    case OP_NEW_ARRAY:
        return action.newArray(index());
    case OP_PUT_ARRAY_FIELD: {
        int width = index();
        return action.putArrayField(width, index());
    }
    case OP_GET_ARRAY_FIELD: {
        int width = index();
        return action.getArrayField(width, index());
    }
    case OP_VEC_ACCESS2:
    case OP_VEC_ACCESS3:
    case OP_VEC_ACCESS4:
        // The opcode carries the width: OP_VEC_ACCESS3 is one past OP_VEC_ACCESS2 and gives 3.
        return action.vecAccess(opcode - OP_VEC_ACCESS2 + 2, Bytecode::readByte(operands));
    default:
        break;
    }
    // The remaining opcodes are sorted by range, and the callback gets the opcode where the family
    // alone does not tell which operation it is.
    if (opcode >= OP_STATUS && opcode < OP_SEND)
        return action.status(index(), opcode);
    if (opcode >= OP_SEND && opcode < OPCODE_COUNT)
        return action.send(index(), opcode);
    // Loads and stores hold their index raised by 16, so a stored 18 means 2 and a stored 14 means
    // -2.
    if (opcode >= OP_LOAD_R && opcode <= OP_LOAD4)
        return action.load(index() - 16);
    if (opcode >= OP_STORE_R && opcode <= OP_STORE4)
        return action.store(index() - 16);
    if (opcode >= OP_GET_FIELD_R && opcode <= OP_GET_FIELD4)
        return action.getField(index());
    if (opcode >= OP_PUT_FIELD_R && opcode <= OP_PUT_FIELD4)
        return action.putField(index());
    if (opcode >= OP_TOP_LOAD && opcode <= OP_TOP_LOAD_T)
        return action.topLoad(index());
    if (opcode >= OP_TOP_STORE_R && opcode <= OP_TOP_STORE)
        return action.topStore(index());
    return action.plain(opcode);
}

} // namespace

// On false, ip may already lie past the end, so the caller must not read on from it.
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
        // The parameters after the first one take a plain byte each, without the longer form.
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

int CodeAction2::traverseCode(const Fnct* fnct, const State* state) {
    if (!fnct)
        return CONTINUE;
    const std::uint8_t* ip = fnct->codeStart();
    const std::uint8_t* end = ip + fnct->codeLength();
    while (ip < end) {
        int opcode = *ip++;
        if (opcode >= OPCODE_COUNT)
            eErrorfAt(UNKNOWN_OP, "unknown op 0x%02X", opcode);
        // Two positions are needed: this one for decoding, and ip, which moves on to the next
        // instruction.
        const std::uint8_t* operands = ip;
        // An instruction cut off by the end of the code finishes this block without counting as
        // STOP, so traverseState goes on to the next block.
        if (!skipOperands(opcode, ip, end))
            return CONTINUE;
        int answer = visit(*this, opcode, operands, state);
        if (answer == STOP)
            return STOP;
        // The distance counts from the end of the operands, where ip already stands. With the
        // opcode at 10 and a one-byte distance of 5 at 11, ip is 12 and the walk resumes at 17.
        // For other opcodes SKIP acts like CONTINUE.
        if (answer == SKIP && (opcode == OP_AFTER || (opcode >= OP_BF && opcode <= OP_B)))
            ip += Bytecode::readIndex(operands);
    }
    return CONTINUE;
}

int CodeAction2::traverseState(const State* state) {
    // A block the state lacks comes back as null, which traverseCode answers with CONTINUE. The
    // when handlers follow after the four blocks, and a STOP from any block leaves out everything
    // after it.
    for (int kind : {BLOCK_ENTER, BLOCK_UPDATE, BLOCK_LEAVE, BLOCK_STATECODE})
        if (traverseCode(state->codeBlock(kind), state) == STOP)
            return STOP;
    for (int i = 0; i < state->whenCount(); ++i)
        if (traverseCode(state->when(i)->code(), state) == STOP)
            return STOP;
    return CONTINUE;
}
