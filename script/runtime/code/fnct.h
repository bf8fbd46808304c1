// Fnct: a code block or a script function: its bytecode, the types of its parameters, locals
// and result, its name (empty for code blocks) and its kind: 0-6 the code block kind, 7 and
// above the function slot + 7, 0xFFFE/0xFFFF other code outside the slot scheme. Code blocks
// and functions are shared by the scripts that extend the one that compiled them. The types
// are records of the type table (runtime_type.h), not owned. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/string.h"
#include "script/runtime/code/interpreter_link.h"
#include "script/runtime/code/runtime_type.h"

#include <cstdint>

class Actor;
class State;

// The kinds of code block, also the indices of a state's block table.
enum CodeBlockKind : std::uint16_t {
    BLOCK_ENTER = 0,
    BLOCK_UPDATE = 1,
    BLOCK_LEAVE = 2,
    BLOCK_BEGIN_SESSION = 3,
    BLOCK_END_SESSION = 4,
    BLOCK_RESTART_SESSION = 5,
    BLOCK_STATECODE = 6,
    BLOCK_KIND_COUNT = 7,
};

class Fnct : public eRefCounter {
public:
    static constexpr std::uint16_t KIND_OTHER = 0xFFFE;
    static constexpr std::uint16_t KIND_OTHER2 = 0xFFFF;
    static constexpr std::uint16_t FIRST_SLOT_KIND = BLOCK_KIND_COUNT;
    static constexpr std::uint16_t NEWLY_DECLARED = 0x20;

    Fnct() = default;
    ~Fnct() override;
    Fnct(const Fnct&) = delete;
    Fnct& operator=(const Fnct&) = delete;

    // "<enter>" ... "<statecode>" for code blocks, else the name.
    eString displayName() const;
    // The result type, a blank, the name and "( " parameter types joined by ", " " )" or "()".
    eString describe() const override;

    bool isCodeBlock() const noexcept { return kind < FIRST_SLOT_KIND; }
    bool isFunction() const noexcept { return kind >= FIRST_SLOT_KIND && kind < KIND_OTHER; }
    // The index into the function slot maps; valid for functions.
    int slot() const noexcept { return kind - FIRST_SLOT_KIND; }
    int paramWords() const noexcept;
    int localWordCount() const noexcept;
    const std::uint8_t* codeStart() const noexcept { return code.items(); }
    int codeLength() const noexcept { return code.count(); }
    // What the interpreter runs and how a call lays out its words, made at the first run from
    // the code, parameter, local and result types, which stay as they are from then on
    // (assigning new code or types makes a new form).
    struct RunForm {
        eArray<std::uint8_t> code; // the run copy of the code (fused_code.h)
        int paramWords = 0;
        int localWords = 0;
        int resultWidth = 0;
        bool countedParams = false; // a parameter holds a counted object or a text
        bool countedLocals = false;
        bool zeroLocals = true; // every local starts as zero words
    };
    const RunForm& runForm() const;
    // The form as runForm() last made it, unchecked: for a call that asked runForm() as it began.
    const RunForm& madeRunForm() const noexcept { return _runForm; }
    const std::uint8_t* runCode() const { return runForm().code.items(); }

    // Through the installed interpreter (interpreter_link.h): runs fnct's code for the actor on
    // behalf of state from the start offset, or (resume) continues the run suspended on the
    // actor's frame stack. Answers a RunResult, or the parameter count 0-3 of a shift with
    // `shift` filled.
    static int exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume, int startOffset);

    // Runs the body of an after instruction for the actor (key: state index in the low 12
    // bits, the body's offset above them). A shift or yield in it is fatal.
    int runAfter(Actor* actor, int key);

    std::int16_t localWords = 0;
    const RuntimeType* resultType = nullptr;
    eString name;
    std::uint16_t kind = 0;
    std::uint16_t flags = NEWLY_DECLARED;
    eArray<const RuntimeType*> params;
    eArray<const RuntimeType*> locals;
    eArray<std::uint8_t> code;
    // The function's argument kinds are counted for calls on null receivers (script.h).
    bool countsSlotKinds = false;

private:
    void makeRunForm() const;

    mutable RunForm _runForm;
    // What the form was made from.
    mutable const std::uint8_t* _formCode = nullptr;
    mutable int _formSizes[3] = {-1, -1, -1};
};

inline const Fnct::RunForm& Fnct::runForm() const {
    if (_formCode != code.items() || _formSizes[0] != code.count() || _formSizes[1] != params.count() ||
        _formSizes[2] != locals.count()) [[unlikely]]
        makeRunForm();
    return _runForm;
}

// The ownership kinds of the argument words of a function slot, when every live function of
// that slot and width agrees (the interpreter's skipped calls release by them); null when
// unknown. Functions join when a script takes them and leave when they are destroyed.
const eArray<std::uint8_t>* functionSlotParamKinds(int slot, int words);
void noteFunctionSlotKinds(const Fnct* fnct, int change);

inline int Fnct::exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume,
                      int startOffset) {
    return interpreterLink().exec(shift, fnct, actor, state, resume, startOffset);
}
