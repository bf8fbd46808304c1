/*
 * Gives a compiled function its run form and its descriptions, and keeps a process-wide count of
 * argument ownership kinds by function slot. The run form is built from the code and types when
 * runForm() finds it out of date. The counts go up and down through noteFunctionSlotKinds, which
 * the destructor calls for a counted function, and functionSlotParamKinds reads them.
 */
#include "script/runtime/code/fnct.h"

#include "script/runtime/code/fused_code.h"
#include "script/runtime/code/opcodes.h"

#include <cstring>
#include <unordered_map>

// The ownership kinds of the argument words of every live function, by slot and word count:
// a call whose receiver is null can give up its arguments when all functions of that slot
// and width agree.
struct FunctionSlotKinds {
    int slot;
    int words;
    // Live functions that share exactly this slot and list of kinds; the entry goes when the count
    // reaches zero.
    int functions;
    eArray<std::uint8_t> kinds;
};
template <>
struct eRelocatable<FunctionSlotKinds> : std::true_type {};

namespace {

// By slot, so that a script of many functions notes each in constant time.
std::unordered_map<int, eArray<FunctionSlotKinds>>& slotKinds() {
    static std::unordered_map<int, eArray<FunctionSlotKinds>> table;
    return table;
}

// One kind for each argument word. Only the first word of a parameter carries its ownership kind,
// so a counted parameter is released once: a type three words wide gives its kind, then PLAIN
// twice.
eArray<std::uint8_t> kindsOf(const Fnct* fnct) {
    eArray<std::uint8_t> kinds;
    for (const RuntimeType* type : fnct->params)
        for (int w = 0; w < typeWidth(type); ++w)
            kinds.push(std::uint8_t(w == 0 ? wordKindOf(type) : WordKind::PLAIN));
    return kinds;
}

bool sameKinds(const eArray<std::uint8_t>& a, const eArray<std::uint8_t>& b) {
    return a.count() == b.count() &&
           (a.isEmpty() || std::memcmp(a.items(), b.items(), std::size_t(a.count())) == 0);
}

} // namespace

// The kinds are worked out afresh on each call, so a function's slot and parameter types must be
// the same when it leaves as when it joined; otherwise its old entry is not found and keeps its
// count.
void noteFunctionSlotKinds(const Fnct* fnct, int change) {
    eArray<std::uint8_t> kinds = kindsOf(fnct);
    eArray<FunctionSlotKinds>& table = slotKinds()[fnct->slot()];
    for (int i = 0; i < table.count(); ++i) {
        FunctionSlotKinds& entry = table[i];
        if (entry.slot != fnct->slot() || !sameKinds(entry.kinds, kinds))
            continue;
        entry.functions += change;
        if (entry.functions <= 0)
            table.removeAt(i);
        return;
    }
    if (change > 0)
        table.push(FunctionSlotKinds{fnct->slot(), kinds.count(), change, kinds});
}

const eArray<std::uint8_t>* functionSlotParamKinds(int slot, int words) {
    const eArray<std::uint8_t>* found = nullptr;
    auto bySlot = slotKinds().find(slot);
    if (bySlot == slotKinds().end())
        return nullptr;
    for (const FunctionSlotKinds& entry : bySlot->second) {
        if (entry.slot != slot || entry.words != words)
            continue;
        // A second entry of the same width has different kinds, since equal lists share one entry,
        // so the slot gives no single answer.
        if (found)
            return nullptr;
        found = &entry.kinds;
    }
    // Points into the table, so it is good only until the next noteFunctionSlotKinds.
    return found;
}

namespace {

const char* codeName(const RuntimeType* type) {
    int code = type ? type->code : int(ST_VOID);
    return code >= 0 && code < SCRIPT_TYPE_COUNT ? scriptTypeNames[code] : scriptTypeNames[ST_ERROR];
}

} // namespace

// The destructor body runs before the members are destroyed, so params can still be read to find
// the entry.
Fnct::~Fnct() {
    if (countsSlotKinds)
        noteFunctionSlotKinds(this, -1);
}

void Fnct::makeRunForm() const {
    FusedCode::build(code.items(), code.count(), _runForm.code);
    _runForm.paramWords = paramWords();
    _runForm.localWords = localWordCount();
    _runForm.resultWidth = typeWidth(resultType);
    _runForm.countedParams = false;
    for (const RuntimeType* type : params)
        _runForm.countedParams |= wordKindOf(type) != WordKind::PLAIN;
    _runForm.countedLocals = false;
    _runForm.zeroLocals = true;
    for (const RuntimeType* type : locals) {
        _runForm.countedLocals |= wordKindOf(type) != WordKind::PLAIN;
        // One text local is enough to clear this, as text locals do not start as zero words.
        _runForm.zeroLocals &= type->code != ST_STR && type->code != ST_WSTR;
    }
    // runForm() compares these four values with the current ones to decide whether the form still
    // fits.
    _formCode = code.items();
    _formSizes[0] = code.count();
    _formSizes[1] = params.count();
    _formSizes[2] = locals.count();
}

eString Fnct::displayName() const {
    return kind < FIRST_SLOT_KIND ? eString(_OpcodeDescription[kind]) : name;
}

eString Fnct::describe() const {
    eString text = eString(codeName(resultType)) + " " + name;
    if (params.isEmpty())
        return text + "()";
    text += "( ";
    for (int i = 0; i < params.count(); ++i) {
        if (i > 0)
            text += ", ";
        text += codeName(params[i]);
    }
    return text + " )";
}

// Counts words, not parameters: types of widths 3 and 1 make 4.
int Fnct::paramWords() const noexcept {
    int words = 0;
    for (const RuntimeType* type : params)
        words += typeWidth(type);
    return words;
}

int Fnct::localWordCount() const noexcept {
    int words = 0;
    for (const RuntimeType* type : locals)
        words += typeWidth(type);
    return words;
}

int Fnct::runAfter(Actor* actor, int key) {
    return interpreterLink().runAfter(this, actor, key);
}
