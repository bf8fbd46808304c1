/*
 * Runs bytecode by jumping straight from the label of one instruction to that of the next.
 * Run::start sets up the registers of a fresh call and Run::resume takes back those of a suspended
 * one; both go on in Run::loop, which works on a local copy of them until a step returns something
 * other than CONTINUE or PLAIN. ScriptInterpreter wraps such a run in guards that time the
 * outermost step, keep the actor alive and carry out a postponed reset.
 */
#include "script/runtime/interpreter/interpreter.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/interpreter_link.h"
#include "script/runtime/interpreter/internal/steps.h"

// The dispatch: one label per byte value, each running the step of its opcode (steps.h) and then
// dispatching the next instruction through its own indirect jump, which the processor predicts
// for that step. The stack test at the start of an instruction stays on every step.

// Every byte value, 0x00 to 0xFF, as an argument of M.
#define QUILL_BYTE_ROW(M, h)                                                                                 \
    M(0x##h##0)                                                                                              \
    M(0x##h##1)                                                                                              \
    M(0x##h##2)                                                                                              \
    M(0x##h##3)                                                                                              \
    M(0x##h##4)                                                                                              \
    M(0x##h##5)                                                                                              \
    M(0x##h##6)                                                                                              \
    M(0x##h##7)                                                                                              \
    M(0x##h##8) M(0x##h##9) M(0x##h##A) M(0x##h##B) M(0x##h##C) M(0x##h##D) M(0x##h##E) M(0x##h##F)
// The rows must stay in ascending order, because the address table in loop is filled by position:
// entry 0x1F has to be the sixteenth item of the second row.
#define QUILL_EVERY_BYTE(M)                                                                                  \
    QUILL_BYTE_ROW(M, 0)                                                                                     \
    QUILL_BYTE_ROW(M, 1)                                                                                     \
    QUILL_BYTE_ROW(M, 2)                                                                                     \
    QUILL_BYTE_ROW(M, 3)                                                                                     \
    QUILL_BYTE_ROW(M, 4)                                                                                     \
    QUILL_BYTE_ROW(M, 5)                                                                                     \
    QUILL_BYTE_ROW(M, 6)                                                                                     \
    QUILL_BYTE_ROW(M, 7)                                                                                     \
    QUILL_BYTE_ROW(M, 8) QUILL_BYTE_ROW(M, 9) QUILL_BYTE_ROW(M, A) QUILL_BYTE_ROW(M, B) QUILL_BYTE_ROW(M, C) \
        QUILL_BYTE_ROW(M, D) QUILL_BYTE_ROW(M, E) QUILL_BYTE_ROW(M, F)

#define QUILL_STEP_ADDRESS(op) &&op_##op,
#define QUILL_NEXT()                                                                                         \
    do {                                                                                                     \
        if (g.top >= g.limit) [[unlikely]]                                                                   \
            goto overflowed;                                                                                 \
        g.instruction = g.ip;                                                                                \
        goto* steps[*g.ip++];                                                                                \
    } while (false)
// A step's flow decides what follows: CONTINUE dispatches the next instruction, PLAIN runs the
// same instruction again by its unfused opcode, and anything else becomes the result of loop. The
// load-return step jumps to the return's label without QUILL_NEXT, so there is no stack test
// between the two and g.instruction stays on the fused byte.
#define QUILL_STEP(op)                                                                                       \
    op_##op : {                                                                                              \
        int flow = step<op>(g);                                                                              \
        if (flow != CONTINUE) [[unlikely]] {                                                                 \
            if (flow == PLAIN)                                                                               \
                goto plain;                                                                                  \
            return flow;                                                                                     \
        }                                                                                                    \
        if constexpr (op == FUSED_LOAD_RETURN)                                                               \
            goto op_0x24;                                                                                    \
        QUILL_NEXT();                                                                                        \
    }

namespace Interpreter {

// The jump names its label by the literal byte, since token pasting works on the spelling and not
// on the value of OP_RETURN. Renumbering the return means changing that label as well.
static_assert(OP_RETURN == 0x24, "the load-return step goes on at the return's label");

int Run::start(Fnct* fnct, State* state) {
    // Frames from this count upwards belong to this run. Unwinding in doShift and abandon stops
    // here, so the frames of an outer run on the same area stay untouched.
    _base = _area->frameCount();
    r.fnct = fnct;
    r.state = state;
    r.actor = _area;
    r.script = _area->script();
    // The words just below frameBase are the call's arguments, as super relies on; the locals go
    // from frameBase upwards.
    r.frameBase = _area->savedTop();
    r.top = r.frameBase;
    r.called = false;
    const std::uint8_t* code = fnct->runCode();
    // An offset past the code is cut to its end: with 40 bytes of code, offset 12 starts at byte
    // 12 and offset 50 at byte 40, which is codeEnd.
    r.ip = code + (_startOffset < fnct->codeLength() ? _startOffset : fnct->codeLength());
    // After-bodies run from an offset and end with their own end instruction; the limit
    // stays the end of the code.
    r.codeEnd = code + fnct->codeLength();
    pushLocals();
    return loop();
}

int Run::resume() {
    // With a base of zero, the frames already on the area count as this run's, so a later shift or
    // abandon may unwind down to the first one.
    _base = 0;
    if (_area->frameCount() == 0)
        return RUN_ENDED;
    r = _area->frame(_area->frameCount() - 1);
    // Lowering the count takes the frame off without a release, because r now stands for it.
    _area->setFrameCount(_area->frameCount() - 1);
    return loop();
}

int Run::loop() {
    static const void* const steps[256] = {QUILL_EVERY_BYTE(QUILL_STEP_ADDRESS)};
    Regs g{};
    g.limit = _area->stackStart() + OVERFLOW_WORDS;
    g.stackEnd = _area->stackEnd();
    // QUILL_NEXT reads g.ip and g.top at once, so the registers must be loaded before the first
    // dispatch.
    load(g);
    QUILL_NEXT();

    QUILL_EVERY_BYTE(QUILL_STEP)

plain:
    // The plain first instruction of a fused run, so that the overflow is reported where the
    // plain code reports it.
    g.ip = g.instruction + 1;
    // The run code and the plain code match offset for offset: an instruction at offset 17 of the
    // run code takes its plain opcode from codeStart()[17]. Its operands are still read from the
    // run code through g.ip.
    goto* steps[r.fnct->codeStart()[g.instruction - r.fnct->runCode()]];

overflowed:
    // The trace and the report read r, so the local registers have to be written back first.
    save(g);
    _instruction = g.ip;
    overflow("stack");
}

void Run::unknown(int opcode) {
    eErrorfAt(UNKNOWN_OP, "unknown op 0x%02X", opcode);
}

#undef QUILL_BYTE_ROW
#undef QUILL_EVERY_BYTE
#undef QUILL_STEP_ADDRESS
#undef QUILL_NEXT
#undef QUILL_STEP

namespace {

// Counts the runs on an actor's area; the outermost run to end carries out a reset that a
// shift asked for meanwhile.
struct RunGuard {
    Actor* area;
    explicit RunGuard(Actor* actor) : area(actor) { area->setRunDepth(area->runDepth() + 1); }
    ~RunGuard() {
        area->setRunDepth(area->runDepth() - 1);
        // The depth is lowered before the test, so a nested run, which leaves it at 1 or more,
        // does not reset a stack that an outer run still uses.
        if (area->runDepth() == 0 && area->hasPendingReset())
            area->resetArea();
    }
};

// Marks the outermost run: the step the watch times, nested runs included.
int stepDepth = 0;
// This depth is shared by runs on different actors, unlike RunGuard's. When a run on one actor
// starts a run on another, it goes from 1 to 2 and the watch is not begun again.
struct StepGuard {
    StepGuard() {
        if (stepDepth++ == 0)
            StepWatch::instance().begin();
    }
    ~StepGuard() {
        if (--stepDepth == 0)
            StepWatch::instance().end();
    }
};

class ScriptInterpreter final : public eInterpreterLink {
public:
    int exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume,
             int startOffset) override {
        // These are destroyed in reverse order: the RunGuard may reset the area while keep still
        // holds the actor, and the watch ends after both.
        StepGuard step;
        eRef<Actor> keep(actor);
        RunGuard guard(actor);
        Run run(actor, startOffset);
        int result = resume ? run.resume() : run.start(fnct, state);
        // A result of zero or more is the parameter count of a shift, and run.shift then holds its
        // target. For other results the caller's record is left as it was.
        if (result >= 0)
            shift = run.shift;
        return result;
    }

    // The key holds the state's index in its low 12 bits and the body's code offset above them, as
    // Run::after builds it: state 5 and offset 37 give 5 + 37 * 4096 = 151557. The state is looked
    // up now, not when the body was posted; if the actor, script or state is missing, or the actor
    // is not registered, nothing runs.
    int runAfter(Fnct* fnct, Actor* actor, int key) override {
        Script* script = actor ? actor->script() : nullptr;
        State* state = script ? script->state(key & 0xFFF) : nullptr;
        if (!state || !actor->hasFlags(eNode::REGISTERED_ACTOR))
            return RUN_ENDED;
        ShiftRecord record;
        int result = exec(record, fnct, actor, state, false, key >> 12);
        if (result >= 0)
            eErrorfAt(SHIFT_IN_AFTER, "%s: 'shift' with 'after' is not supported.", actor->getName().c_str());
        if (result == RUN_YIELDED)
            eErrorfAt(YIELD_IN_AFTER, "%s: 'yield' with 'after' is not supported.", actor->getName().c_str());
        return result;
    }
};

ScriptInterpreter theInterpreter;

} // namespace

} // namespace Interpreter

void installInterpreter() {
    setInterpreterLink(&Interpreter::theInterpreter);
}

void setScriptStepBound(double seconds) {
    Interpreter::StepWatch::instance().setBound(seconds);
}
