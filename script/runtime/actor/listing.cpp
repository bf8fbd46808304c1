/*
 * Decodes bytecode into text by moving a raw instruction pointer that the helpers advance by
 * reference. listInstruction writes the offset, offers the opcode to namedOperands, and handles
 * whatever that declines in its own switch, with shiftLine for the shift opcodes. The offset it
 * hands back is where decoding stopped, and dumpFnctCode starts the next instruction there. An
 * operand therefore has to be read even when its value is not printed, or the rest of the listing
 * would be decoded from the wrong byte.
 */
#include "script/runtime/actor/listing.h"

#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/string_pool.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr eErrorSite UNKNOWN_OP{"Fnct_dump", 863};

// Floats in the stream's default notation: six significant digits, trailing zeros dropped.
std::string floatText(float value) {
    // A local stream keeps the result independent of any precision or flags set on the listing's
    // stream. 1.0 gives "1" and 1234567.0 gives "1.23457e+06".
    std::ostringstream text;
    text << value;
    return text.str();
}

// Codes outside the table, negative ones included, fall back to the error type's name, so a
// damaged code still prints.
const char* codeName(int code) {
    return code >= 0 && code < SCRIPT_TYPE_COUNT ? scriptTypeNames[code] : scriptTypeNames[ST_ERROR];
}

// The listing's own letters of the status and send parameter kinds.
const char* const KIND_LETTERS[8] = {"", "g", "ag", "n", "t", "f", "ff", "fff"};

// Writes a shift with its target state, its parameters and the state it goes up to. With all
// parameters present the form is "shift run[0.5, 1, 2](using root)[tId=3, pId=0]".
void shiftLine(std::ostream& stream, int opcode, const std::uint8_t*& ip, const Script* script,
               const State* state) {
    int index = Bytecode::readIndex(ip);
    // The comparisons rely on OP_SHIFT0 to OP_SHIFT3 having ascending values, each adding one
    // operand to those before it. All operands are read before the early return below, so ip ends
    // past the instruction on both paths.
    float number = opcode >= OP_SHIFT1 ? Bytecode::readShiftNumber(ip) : 0.0f;
    int first = opcode >= OP_SHIFT2 ? Bytecode::readByte(ip) : 0;
    int second = opcode >= OP_SHIFT3 ? Bytecode::readByte(ip) : 0;
    stream << "shift ";
    // Without a state, or with an index past its shift targets, only the raw index can be shown
    // and the parameters are left out.
    if (!state || index >= state->shiftTargetCount()) {
        stream << "#" << index;
        return;
    }
    int target = state->shiftTarget(index).target;
    int upTo = state->shiftTarget(index).upTo;
    const State* targetState = script ? script->state(target) : nullptr;
    const State* upToState = script ? script->state(upTo) : nullptr;
    if (targetState) {
        stream << targetState->getFullName(script);
        // A state whose name begins with '@' also gets its number, as in "name/7".
        if (targetState->name().startsWith("@"))
            stream << "/" << target;
    } else {
        stream << target;
    }
    if (opcode >= OP_SHIFT1) {
        stream << "[" << floatText(number);
        if (opcode >= OP_SHIFT2)
            stream << ", " << first;
        if (opcode >= OP_SHIFT3)
            stream << ", " << second;
        stream << "]";
    }
    stream << "(using ";
    if (upToState)
        stream << upToState->getFullName(script);
    else
        stream << upTo;
    stream << ")[tId=" << target << ", pId=" << upTo << "]";
}

// The instructions whose operands name something: a built-in, a function, a native method, a
// pooled text, an output signal, a model node or a type; false for every other opcode.
bool namedOperands(std::ostream& stream, int opcode, const std::uint8_t*& ip, const Script* script) {
    // The default branch returns before anything is read, so on false ip still points at the first
    // operand and the caller can decode it.
    switch (opcode) {
    case OP_INVOKE: {
        int index = Bytecode::readIndex(ip);
        stream << "invoke " << (index < BUILTIN_COUNT ? theBuiltinFunctions[index].name : "?");
        break;
    }
    case OP_FN_INVOKE: {
        // The operands are stored as slot, argument cells, result code and must be read in that
        // order.
        int slot = Bytecode::readIndex(ip);
        int words = Bytecode::readIndex(ip);
        int result = Bytecode::readByte(ip);
        stream << "fn_invoke ";
        if (script && slot < script->functionCount())
            stream << script->function(slot)->name;
        else
            stream << "<TODO: out of range fnIdx - probably calling to different scrpt>";
        stream << " #" << slot << " (" << words << " cells, retType=" << codeName(result) << ")";
        break;
    }
    case OP_INVOKE_STACK_MEMBER: {
        int index = Bytecode::readIndex(ip);
        stream << "invoke_stack_member "
               << (index < nativeMethods().count() ? nativeMethods()[index].name : "?");
        break;
    }
    case OP_PUSH_T: {
        int index = Bytecode::readIndex(ip);
        stream << "push_t ";
        // The text is looked up only when a script is given; otherwise the pool index stands in
        // for it.
        if (!script) {
            stream << index;
            break;
        }
        // Line breaks inside the text are written as \n, which keeps the instruction on one line.
        stream << "\"";
        for (char c : std::string(StringPool::at(index).c_str()))
            if (c == '\n')
                stream << "\\n";
            else
                stream << c;
        stream << "\"";
        break;
    }
    case OP_SIGNAL: {
        int output = Bytecode::readIndex(ip);
        stream << "signal ";
        if (script && output < script->stringCount())
            stream << script->string(output);
        else
            stream << output;
        stream << "()";
        break;
    }
    case OP_MDL_SHOW:
    case OP_MDL_HIDE: {
        int node = Bytecode::readByte(ip);
        stream << (opcode == OP_MDL_SHOW ? "show " : "hide ");
        if (script && node < script->modelNodeCount())
            stream << script->modelNode(node).name;
        else
            stream << node;
        break;
    }
    case OP_CAST:
    case OP_NEW:
    case OP_NEW_ARRAY: {
        int index = Bytecode::readIndex(ip);
        // A type entry may be null as well as out of range; both print "?".
        stream << opcodeName(opcode) << " #" << index << " "
               << (index < runtimeTypes().count() && runtimeTypes()[index]
                       ? runtimeTypes()[index]->description
                       : eString("?"));
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace

void listInstruction(const Fnct* fnct, const Script* script, const State* state, std::ostream& stream,
                     int& offset) {
    const std::uint8_t* code = fnct->codeStart();
    const std::uint8_t* ip = code + offset;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "| 0x%03X: ", offset);
    stream << prefix;
    int opcode = *ip++;
    if (opcode >= OPCODE_COUNT)
        eErrorfAt(UNKNOWN_OP, "unknown op 0x%02X", opcode);
    const char* mnemonic = opcodeName(opcode);
    // Branch distances count from the end of the instruction, so this must be called after the
    // operand has been read. If the operand ends at 0x012, a distance of 6 gives [0x018] forward
    // and [0x00C] backward.
    auto branchTarget = [&](int distance, bool back) {
        char text[24];
        std::snprintf(text, sizeof text, " [0x%03X]", int(ip - code) + (back ? -distance : distance));
        return std::string(text);
    };
    if (namedOperands(stream, opcode, ip, script)) {
        offset = int(ip - code);
        return;
    }
    switch (opcode) {
    case OP_SHIFT0:
    case OP_SHIFT1:
    case OP_SHIFT2:
    case OP_SHIFT3:
        shiftLine(stream, opcode, ip, script, state);
        break;
    case OP_TOP_LOAD:
    case OP_TOP_LOAD_R:
    case OP_TOP_LOAD_T:
    case OP_TOP_STORE_R:
    case OP_TOP_STORE_T:
    case OP_TOP_STORE: {
        static const char* const NAMES[] = {"top_load_r",  "top_load_t",  "top_load",
                                            "top_store_r", "top_store_t", "top_store"};
        stream << NAMES[opcode - OP_TOP_LOAD] << " #(-)" << Bytecode::readIndex(ip);
        break;
    }
    case OP_PUSH_F:
        stream << "push_f " << floatText(Bytecode::readFloat(ip));
        break;
    case OP_PUSH_I:
        stream << "push_i " << std::int32_t(Bytecode::readWord(ip));
        break;
    case OP_STORE_T0:
        // Local operands are stored 16 higher than the number shown, so an operand of 18 is listed
        // as #2.
        stream << "unref_local_t #" << Bytecode::readIndex(ip) - 16;
        break;
    case OP_GET_ARRAY_FIELD:
    case OP_PUT_ARRAY_FIELD: {
        int stride = Bytecode::readIndex(ip);
        int component = Bytecode::readIndex(ip);
        // The component picks a letter, 2 giving ".z"; values of 4 and above print '?' so that the
        // literal is not indexed past its letters.
        stream << mnemonic << "." << (component < 4 ? "xyzw"[component] : '?') << "/" << stride;
        break;
    }
    case OP_AFTER:
    case OP_BF:
    case OP_BT:
    case OP_B: {
        int distance = Bytecode::readIndex(ip);
        stream << mnemonic << " +" << distance << branchTarget(distance, false);
        break;
    }
    case OP_BK: {
        int distance = Bytecode::readIndex(ip);
        stream << "bk -" << distance << branchTarget(distance, true);
        break;
    }
    case OP_VEC_ACCESS2:
    case OP_VEC_ACCESS3:
    case OP_VEC_ACCESS4: {
        int component = Bytecode::readByte(ip);
        stream << mnemonic << "." << (component < 4 ? "xyzw"[component] : '?');
        break;
    }
    default:
        // Every opcode from OP_STATUS up is a status or a send. Its low three bits choose the
        // parameter letters, so the index stays within the eight entries; low bits of 6 give
        // "(ff)".
        if (opcode >= OP_STATUS) {
            int name = Bytecode::readIndex(ip);
            stream << (opcode < OP_SEND ? "status " : "send ") << StringPool::at(name) << "("
                   << KIND_LETTERS[opcode & 7] << ")";
            break;
        }
        // These opcodes leave nothing but the offset on their line. An index operand is still
        // consumed so that the next instruction starts at the right byte.
        if (opcode == OP_BAD || !isExecutable(opcode)) {
            if (operandsOf(opcode) == Operands::INDEX)
                Bytecode::readIndex(ip);
            break;
        }
        // Only INDEX operands are consumed here. An opcode with any other operand layout needs its
        // own case above, or its operand bytes would be listed as the next opcodes.
        switch (operandsOf(opcode)) {
        case Operands::INDEX: {
            int index = Bytecode::readIndex(ip);
            // Opcodes from OP_LOAD_R to OP_STORE4 address locals and have the bias of 16 removed;
            // other indices print as stored.
            bool local = opcode >= OP_LOAD_R && opcode <= OP_STORE4;
            stream << mnemonic << " #" << (local ? index - 16 : index);
            break;
        }
        default:
            stream << mnemonic;
            break;
        }
        break;
    }
    offset = int(ip - code);
}

void dumpFnctHeader(const Fnct* fnct, std::ostream& stream, int indent) {
    // A function without a result type is shown with the void type's name.
    stream << eString(' ', indent) << colorGreen << "function " << colorDefault
           << codeName(fnct->resultType ? fnct->resultType->code : int(ST_VOID)) << " " << colorYellow
           << fnct->name << colorDefault;
    if (fnct->params.isEmpty()) {
        stream << "()";
    } else {
        stream << "( ";
        for (int i = 0; i < fnct->params.count(); ++i)
            stream << (i ? ", " : "") << codeName(fnct->params[i]->code);
        stream << " )";
    }
    stream << std::endl;
}

void dumpFnctCode(const Fnct* fnct, const Script* script, const State* state, std::ostream& stream,
                  int indent) {
    eString pad(' ', indent);
    stream << pad << "numLocals = " << std::uint16_t(fnct->localWords) << ", index = " << fnct->kind
           << std::endl;
    // The loop ends because each call consumes at least the opcode byte. A function with no code
    // yields just the line above.
    for (int offset = 0; offset < fnct->codeLength();) {
        stream << pad;
        listInstruction(fnct, script, state, stream, offset);
        stream << std::endl;
    }
}
