/*
 * Translates listing text to bytecode and back. parseLine reads each text line into a Line record,
 * and assembleCode lays the records out until the branch distances settle, then writes the bytes.
 * Reading already has side effects: texts go into the string pool or the script, and shift targets
 * are added to the state in the context. sizeOf and the writing loop of assembleCode describe the
 * same encoding twice and have to agree byte for byte, or labels would resolve to wrong offsets.
 * Problems in the text end in fail, which doesn't return. listCode goes the other way through the
 * shared instruction lister.
 */
#include "script/runtime/interpreter/assembler.h"

#include "platform/fatal_error.h"
#include "script/runtime/actor/listing.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/internal/assembly_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One instruction as read: its opcode and operands, or a label.
struct Line {
    // Counts from 0 at the start of the assembled text; fail adds the context's first line to it.
    int number = 0;
    std::string label; // "@name:" lines
    // Stays -1 for labels and blank lines, which take no bytes and write none.
    int opcode = -1;
    std::vector<int> indices; // index and byte operands in order
    // Raw 32 bits of a float or integer push, written as they are.
    std::uint32_t word = 0;
    bool hasWord = false;
    std::string target; // a branch's label
    // The distance counts backward from the end of the instruction.
    bool back = false;  // bk
    // First parameter of a shift, kept out of `indices` because it has an encoding of variable
    // length; the other parameters are plain bytes.
    int shiftNumber = 0;
    // Offset and size in bytes, recomputed in each layout pass.
    int offset = 0;
    int size = 0;
};

[[noreturn]] void fail(const AssemblyContext& context, int line, const std::string& what) {
    eErrorf("%s(%i): %s", context.source, context.firstLine + line, what.c_str());
}

using assembly_text::trim;

// The opcodes whose listing text is their table text, with plain or index operands.
const std::map<std::string, int>& mnemonics() {
    // Built on the first call and kept for later lookups.
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> names;
        // The loop ends before OP_STATUS because parseLine works out the status and send opcodes
        // from their parameter letters.
        for (int opcode = 0; opcode < OP_STATUS; ++opcode)
            if (isExecutable(opcode))
                names[opcodeName(opcode)] = opcode;
        // These opcodes are written under other names than the opcode table gives them. The old
        // names go first, so that store_t0, mdl_show and mdl_hide aren't accepted as second
        // spellings.
        names.erase("top_load");
        names.erase("top_load_r");
        names.erase("top_load_t");
        names.erase("store_t0");
        names.erase("mdl_show");
        names.erase("mdl_hide");
        // The text has a single "shift"; parseShift picks the opcode by the number of parameters.
        for (const char* shift : {"shift0", "shift1", "shift2", "shift3"})
            names.erase(shift);
        // The three names are rotated against the opcode constants: "top_load" in the text means
        // OP_TOP_LOAD_T, not OP_TOP_LOAD.
        names["top_load_r"] = OP_TOP_LOAD;
        names["top_load_t"] = OP_TOP_LOAD_R;
        names["top_load"] = OP_TOP_LOAD_T;
        names["unref_local_t"] = OP_STORE_T0;
        names["show"] = OP_MDL_SHOW;
        names["hide"] = OP_MDL_HIDE;
        return names;
    }();
    return table;
}

// Exact, case-sensitive match; the position in the name table is the type code, and -1 means no
// such type.
int typeCodeNamed(const std::string& name) {
    for (int code = 0; code < SCRIPT_TYPE_COUNT; ++code)
        if (name == scriptTypeNames[code])
            return code;
    return -1;
}

// Maps x, y, z, w to 0 to 3 and other letters to -1.
int componentOf(char letter) {
    const char* letters = "xyzw";
    const char* at = std::strchr(letters, letter);
    // strchr also finds the terminating zero, so without the test of `letter` an empty operand
    // would count as component 4.
    return letter && at ? int(at - letters) : -1;
}

// "#12" or "#(-)12" and the like: the number after '#' (and after "(-)").
int numberAfterHash(const AssemblyContext& context, int line, const std::string& text) {
    // The '#' may stand anywhere, and reading stops at the first character that isn't a digit, so
    // "#3 (2 cells, retType=int)" gives 3. A "(-)" is skipped and doesn't negate: "#(-)12" gives
    // 12.
    std::size_t hash = text.find('#');
    if (hash == std::string::npos)
        fail(context, line, "'#' expected in '" + text + "'");
    std::string rest = text.substr(hash + 1);
    if (rest.rfind("(-)", 0) == 0)
        rest = rest.substr(3);
    char* end = nullptr;
    long value = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        fail(context, line, "number expected in '" + text + "'");
    return int(value);
}

// Turns the two characters \n into a line break; a backslash before another character stays as it
// is.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Accepts the full state name alone or followed by "/" and the state's index. When several states
// share a full name, the bare name finds the first, and the suffix selects a later one.
int stateNamed(const AssemblyContext& context, int line, const std::string& name) {
    if (!context.script)
        fail(context, line, "a shift by state name needs a script");
    for (int i = 0; i < context.script->stateCount(); ++i) {
        State* state = context.script->state(i);
        eString full = state->getFullName(context.script);
        if (name == full.c_str() || name == (full + "/" + eString(i)).c_str())
            return i;
    }
    fail(context, line, "no state '" + name + "'");
}

// shift <target>[n, b, b](using <upTo>)[tId=T, pId=U]
void parseShift(const AssemblyContext& context, int lineNumber, const std::string& rest, Line& line) {
    // Splits the text from its end: first the optional ids, then the "(using ...)" part, then the
    // bracketed parameters, and what remains is the target name.
    std::string text = rest;
    int target = -1, upTo = -1;
    std::size_t ids = text.rfind("[tId=");
    // Ids in the text win over names. An id that is absent or unreadable stays -1 and is looked up
    // by name below, so a listing with ids needs no name lookup.
    if (ids != std::string::npos) {
        std::sscanf(text.c_str() + ids, "[tId=%i, pId=%i]", &target, &upTo);
        text = text.substr(0, ids);
    }
    std::size_t using_ = text.find("(using ");
    if (using_ == std::string::npos)
        fail(context, lineNumber, "'(using ...)' expected in a shift");
    std::size_t close = text.find(')', using_);
    std::string upToName = text.substr(using_ + 7, close - using_ - 7);
    std::string head = text.substr(0, using_);
    std::vector<int> params;
    std::size_t bracket = head.find('[');
    std::string targetName = trim(head.substr(0, bracket));
    if (bracket != std::string::npos) {
        std::string list = head.substr(bracket + 1, head.find(']', bracket) - bracket - 1);
        std::stringstream items(list);
        std::string item;
        while (std::getline(items, item, ','))
            params.push_back(int(std::strtof(item.c_str(), nullptr)));
    }
    if (target < 0)
        target = stateNamed(context, lineNumber, targetName);
    if (upTo < 0)
        upTo = stateNamed(context, lineNumber, trim(upToName));
    if (!context.state)
        fail(context, lineNumber, "a shift needs the state of its code");
    if (params.size() > 3)
        fail(context, lineNumber, "a shift takes at most three parameters");
    // Relies on the four shift opcodes being consecutive. "[5, 1, 2]" gives OP_SHIFT3 with
    // shiftNumber 5 and indices {pair, 1, 2}, where pair is what addShiftTarget returns.
    line.opcode = OP_SHIFT0 + int(params.size());
    // The instruction holds only an index into the state's shift targets, so the code belongs with
    // the state it was assembled for.
    line.indices.push_back(context.state->addShiftTarget(target, upTo));
    if (!params.empty())
        line.shiftNumber = params[0];
    for (std::size_t i = 1; i < params.size(); ++i)
        line.indices.push_back(params[i]);
}

// Reads one line into a Line. Forms whose text doesn't match the opcode table (shift, status,
// send, dotted names) are handled first; the rest are looked up by mnemonic, and the switch covers
// those with special operands. A blank line comes back without opcode or label.
Line parseLine(const AssemblyContext& context, int number, const std::string& raw) {
    Line line;
    line.number = number;
    std::string text = trim(raw);
    // The listing's prefix.
    if (text.rfind("| 0x", 0) == 0) {
        // The first ": " ends the prefix; a prefix with nothing after it counts as a blank line.
        std::size_t colon = text.find(": ");
        text = colon == std::string::npos ? std::string() : trim(text.substr(colon + 2));
    }
    if (text.empty())
        return line;
    if (text[0] == '@' && text.back() == ':') {
        // The '@' stays in the label, so it compares directly with the target text of a branch.
        line.label = text.substr(0, text.size() - 1);
        return line;
    }
    std::size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trim(text.substr(space + 1));

    if (mnemonic == "shift") {
        parseShift(context, number, rest, line);
        return line;
    }
    if (mnemonic == "status" || mnemonic == "send") {
        std::size_t open = rest.find('(');
        std::string name = rest.substr(0, open);
        std::string letters = rest.substr(open + 1, rest.find(')', open) - open - 1);
        // The position in this list is added to the base opcode, so the order has to follow the
        // opcodes: "send hit(ag)" becomes OP_SEND + 2.
        static const char* const KINDS[8] = {"", "g", "ag", "n", "t", "f", "ff", "fff"};
        int kind = -1;
        for (int i = 0; i < 8; ++i)
            if (letters == KINDS[i])
                kind = i;
        // Without a '(' the whole operand was taken as the letters, hence the separate test of
        // `open`.
        if (kind < 0 || open == std::string::npos)
            fail(context, number, "bad parameter letters in '" + text + "'");
        line.opcode = (mnemonic == "status" ? OP_STATUS : OP_SEND) + kind;
        line.indices.push_back(StringPool::add(eString(name.c_str())));
        return line;
    }
    std::size_t dot = mnemonic.find('.');
    if (dot != std::string::npos) {
        std::string base = mnemonic.substr(0, dot);
        std::string tail = mnemonic.substr(dot + 1);
        if (base == "get_array_field" || base == "put_array_field") {
            line.opcode = base == "get_array_field" ? OP_GET_ARRAY_FIELD : OP_PUT_ARRAY_FIELD;
            // The tail is a component letter, one separating character and the index, so the
            // number starts at position 2.
            line.indices.push_back(std::atoi(tail.c_str() + 2));
            line.indices.push_back(componentOf(tail[0]));
            return line;
        }
        if (base == "vec_access2" || base == "vec_access3" || base == "vec_access4") {
            // Character 10 is the digit that ends the name: vec_access3 gives OP_VEC_ACCESS2 + 1.
            line.opcode = OP_VEC_ACCESS2 + (base[10] - '2');
            line.indices.push_back(componentOf(tail[0]));
            return line;
        }
        fail(context, number, "unknown instruction '" + mnemonic + "'");
    }
    auto found = mnemonics().find(mnemonic);
    if (found == mnemonics().end())
        fail(context, number, "unknown instruction '" + mnemonic + "'");
    line.opcode = found->second;
    int opcode = line.opcode;
    switch (opcode) {
    case OP_INVOKE: {
        int index = findBuiltin(rest.c_str());
        if (index < 0)
            fail(context, number, "no built-in '" + rest + "'");
        line.indices.push_back(index);
        return line;
    }
    // "#3 (2 cells, retType=int)" becomes slot 3, 2 cells and the code of the type "int". The scan
    // stops after 31 characters to leave room for the terminator in `type`.
    case OP_FN_INVOKE: {
        int slot = numberAfterHash(context, number, rest);
        int cells = 0;
        char type[32] = {};
        std::size_t open = rest.find(" (");
        if (open == std::string::npos ||
            std::sscanf(rest.c_str() + open, " (%i cells, retType=%31[^)])", &cells, type) != 2)
            fail(context, number, "fn_invoke: '#slot (n cells, retType=type)' expected");
        int code = typeCodeNamed(type);
        if (code < 0)
            fail(context, number, std::string("no type '") + type + "'");
        line.indices = {slot, cells, code};
        return line;
    }
    case OP_INVOKE_STACK_MEMBER: {
        int index = findNativeMethod(rest.c_str());
        if (index < 0)
            fail(context, number, "no native method '" + rest + "'");
        line.indices.push_back(index);
        return line;
    }
    case OP_PUSH_F:
        line.hasWord = true;
        line.word = std::bit_cast<std::uint32_t>(std::strtof(rest.c_str(), nullptr));
        return line;
    // Read with 64 bits and then narrowed, so -1 and 4294967295 give the same word, 0xFFFFFFFF.
    case OP_PUSH_I:
        line.hasWord = true;
        line.word = std::uint32_t(std::int32_t(std::strtoll(rest.c_str(), nullptr, 10)));
        return line;
    case OP_PUSH_T:
        // Quoted text is added to the string pool and its index becomes the operand; a bare number
        // is taken as a pool index. The last quote ends the text, so quotes inside it survive.
        if (!rest.empty() && rest[0] == '"') {
            std::size_t end = rest.rfind('"');
            line.indices.push_back(StringPool::add(eString(unescape(rest.substr(1, end - 1)).c_str())));
        } else {
            line.indices.push_back(std::atoi(rest.c_str()));
        }
        return line;
    case OP_AFTER:
    case OP_BF:
    case OP_BT:
    case OP_B:
    case OP_BK:
        line.back = opcode == OP_BK;
        // A label is resolved during layout. Otherwise the operand is a distance in bytes after
        // one leading character, so "+12" gives 12.
        if (!rest.empty() && rest[0] == '@')
            line.target = rest;
        else
            line.indices.push_back(std::atoi(rest.c_str() + 1));
        return line;
    case OP_SIGNAL: {
        std::string name = rest.substr(0, rest.find('('));
        // A name that starts with a digit is already a string index, and without a script there is
        // nowhere to add a name.
        if (!context.script || std::isdigit(static_cast<unsigned char>(name[0])))
            line.indices.push_back(std::atoi(name.c_str()));
        else
            line.indices.push_back(context.script->addString(eString(name.c_str())));
        return line;
    }
    case OP_MDL_SHOW:
    case OP_MDL_HIDE: {
        int node = context.script ? context.script->findModelNode(eString(rest.c_str())) : -1;
        line.indices.push_back(node >= 0 ? node : std::atoi(rest.c_str()));
        return line;
    }
    default:
        break;
    }
    // What is left takes either no operand or a single index after '#'; other operand kinds need a
    // case of their own above.
    Operands operands = operandsOf(opcode);
    if (operands == Operands::INDEX) {
        int value = numberAfterHash(context, number, rest);
        // The text numbers these locals from 0 while the encoded index starts at 16:
        // "unref_local_t #2" is stored as 18.
        bool local = opcode >= OP_STORE_T0 && opcode <= OP_STORE4;
        line.indices.push_back(local ? value + 16 : value);
    } else if (operands != Operands::NONE) {
        fail(context, number, "operands of '" + mnemonic + "' not understood");
    }
    return line;
}

// Bytes the instruction will take, with `distance` as the current estimate for a branch. A change
// to the writing loop in assembleCode needs the same change here.
int sizeOf(const Line& line, int distance) {
    if (line.opcode < 0)
        return 0;
    // The opcode byte.
    int size = 1;
    switch (operandsOf(line.opcode)) {
    case Operands::NONE:
        break;
    case Operands::INDEX:
        size += Bytecode::indexSize(line.indices[0]);
        break;
    case Operands::INDEX_INDEX:
        size += Bytecode::indexSize(line.indices[0]) + Bytecode::indexSize(line.indices[1]);
        break;
    case Operands::SHIFT0:
    case Operands::SHIFT1:
    case Operands::SHIFT2:
    case Operands::SHIFT3:
        size += Bytecode::indexSize(line.indices[0]);
        // Shift0 has no number. From -127 to 127 it takes one byte, otherwise three: a
        // two-parameter shift with number 200 and a one-byte target index takes 1 + 1 + 3 + 1 = 6
        // bytes.
        if (line.opcode >= OP_SHIFT1)
            size += line.shiftNumber >= -127 && line.shiftNumber <= 127 ? 1 : 3;
        // One byte for each parameter after the first; indices[0] is the target, already counted.
        size += int(line.indices.size()) - 1;
        break;
    case Operands::FN_INVOKE:
        size += Bytecode::indexSize(line.indices[0]) + Bytecode::indexSize(line.indices[1]) + 1;
        break;
    case Operands::WORD:
        size += 4;
        break;
    case Operands::BYTE:
        size += 1;
        break;
    case Operands::BRANCH:
        // The size depends on the distance, and the distance depends on the sizes between branch
        // and label, which is why layout has to repeat.
        size += Bytecode::indexSize(distance);
        break;
    }
    return size;
}

} // namespace

eArray<std::uint8_t> assembleCode(const char* text, const AssemblyContext& context) {
    std::vector<Line> lines;
    std::stringstream input(text);
    std::string raw;
    // Dropped lines are counted too, so that error messages keep the line numbers of the text.
    for (int number = 0; std::getline(input, raw); ++number) {
        Line line = parseLine(context, number, raw);
        if (line.opcode >= 0 || !line.label.empty())
            lines.push_back(line);
    }
    // Lay out until the branch distances stop changing the sizes.
    std::map<std::string, int> labels;
    // Starting from 0, a branch may first be laid out too short; a later pass then moves
    // everything behind it.
    std::vector<int> distances(lines.size(), 0);
    for (int pass = 0; pass < 8; ++pass) {
        int offset = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i].offset = offset;
            // A label takes no bytes, so it names the offset of the next instruction. It is
            // overwritten in each pass, and of two equal labels the later one counts.
            if (!lines[i].label.empty())
                labels[lines[i].label] = offset;
            lines[i].size = sizeOf(lines[i], distances[i]);
            offset += lines[i].size;
        }
        bool changed = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (operandsOf(line.opcode) != Operands::BRANCH || line.opcode < 0)
                continue;
            int distance = line.indices.empty() ? 0 : line.indices[0];
            if (!line.target.empty()) {
                auto label = labels.find(line.target);
                if (label == labels.end()) {
                    if (pass > 0)
                        fail(context, line.number, "no label " + line.target);
                    continue;
                }
                // Distances run from the end of the branch. A forward branch at 10 with size 2 and
                // its label at 20 gets 8; a bk at 30 with size 2 and its label at 12 gets 32 - 12
                // = 20, so its own bytes are included.
                int after = line.offset + line.size;
                distance = line.back ? after - label->second : label->second - after;
                // The opcode fixes the direction, so a negative distance can't be encoded.
                if (distance < 0)
                    fail(context, line.number, "label " + line.target + " lies the other way");
            }
            if (distance != distances[i]) {
                distances[i] = distance;
                changed = true;
            }
        }
        // A pass without changes means that sizes and offsets were computed from the final
        // distances. The first pass never ends the loop, because a missing label is only reported
        // from the second on.
        if (!changed && pass > 0)
            break;
    }
    eArray<std::uint8_t> code;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.opcode < 0)
            continue;
        code.push(std::uint8_t(line.opcode));
        switch (operandsOf(line.opcode)) {
        case Operands::NONE:
            break;
        case Operands::INDEX:
            Bytecode::writeIndex(code, line.indices[0]);
            break;
        case Operands::INDEX_INDEX:
            Bytecode::writeIndex(code, line.indices[0]);
            Bytecode::writeIndex(code, line.indices[1]);
            break;
        case Operands::SHIFT0:
        case Operands::SHIFT1:
        case Operands::SHIFT2:
        case Operands::SHIFT3:
            Bytecode::writeIndex(code, line.indices[0]);
            if (line.opcode >= OP_SHIFT1)
                Bytecode::writeShiftNumber(code, line.shiftNumber);
            for (std::size_t k = 1; k < line.indices.size(); ++k)
                Bytecode::writeByte(code, line.indices[k]);
            break;
        case Operands::FN_INVOKE:
            Bytecode::writeIndex(code, line.indices[0]);
            Bytecode::writeIndex(code, line.indices[1]);
            Bytecode::writeByte(code, line.indices[2]);
            break;
        case Operands::WORD:
            Bytecode::writeWord(code, line.word);
            break;
        case Operands::BYTE:
            Bytecode::writeByte(code, line.indices[0]);
            break;
        case Operands::BRANCH:
            // The settled distance is used, since a branch to a label has no entry in `indices`.
            Bytecode::writeIndex(code, distances[i]);
            break;
        }
    }
    return code;
}

// Wraps the bytes in a temporary Fnct, the form listInstruction reads.
eString listCode(const eArray<std::uint8_t>& code, const AssemblyContext& context) {
    Fnct fnct;
    fnct.code = code;
    std::ostringstream text;
    // The loop has no step of its own: listInstruction moves `offset` past the instruction it
    // lists.
    for (int offset = 0; offset < fnct.codeLength();) {
        listInstruction(&fnct, context.script, context.state, text, offset);
        text << "\n";
    }
    return eString(text.str().c_str());
}
