// One run of the interpreter: the registers of the running call, the frames it pushes on the
// actor's execution area and the steps of its instructions. The loop (interpreter.cpp) dispatches
// every opcode to the step of its family (steps.h) through one table; the steps that leave the
// loop's registers (calls into native code, function calls, shifts) go through Run's members
// (run.cpp, run_calls.cpp).
#pragma once

#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/value_words.h"
#include "script/runtime/interpreter/internal/step_watch.h"

#include <climits>
#include <cstdint>

namespace Interpreter {

// The report sites the program's messages fix.
constexpr eErrorSite STACK_OVERFLOW{"Fnct_exec", 1078};
constexpr eErrorSite UNKNOWN_OP{"Fnct_exec", 844};
constexpr eErrorSite UNKNOWN_PARAM_KIND{"Fnct_exec", 776};
constexpr eErrorSite SHIFT_IN_AFTER{"Fnct_exec", 2883};
constexpr eErrorSite YIELD_IN_AFTER{"Fnct_exec", 2885};
constexpr eErrorSite ENDLESS_STEP{"Fnct_exec", 0};

// The overflow report fires when this many words are in use at the start of an instruction.
constexpr int OVERFLOW_WORDS = 63;

// What a step answers besides a run's own results (RunResult, or a shift's parameter count).
// CONTINUE: the next instruction; PLAIN: the stack would reach its limit inside a fused run, so
// the plain first instruction runs instead.
constexpr int CONTINUE = INT_MIN;
constexpr int PLAIN = INT_MIN + 1;

// The registers the loop keeps in machine registers; the call's other registers stay in the
// frame record. The run's stack bounds do not change while it runs.
struct Regs {
    const std::uint8_t* ip;
    ScriptWord* top;
    ScriptWord* fb;
    const std::uint8_t* end;
    // The first byte of the running instruction.
    const std::uint8_t* instruction;
    ScriptWord* limit;
    ScriptWord* stackEnd;
};

// Where a called function's receiver lies.
inline ScriptWord* receiverOf(const ExecFrame& call) {
    return call.frameBase - call.fnct->runForm().paramWords - 1;
}

// Frames are copied field by field: a whole-record copy compiles to a string move, which is
// slow to start for a few words and is paid twice by every call.
[[gnu::always_inline]] inline void copyFrame(ExecFrame& to, const ExecFrame& from) {
    to.fnct = from.fnct;
    to.state = from.state;
    to.frameBase = from.frameBase;
    to.ip = from.ip;
    to.codeEnd = from.codeEnd;
    to.actor = from.actor;
    to.script = from.script;
    to.top = from.top;
    to.called = from.called;
}

inline const RuntimeType* resultTypeOf(const Fnct* fnct) {
    return fnct->resultType ? fnct->resultType : basicRuntimeType(ST_VOID);
}

inline Actor* asActor(ScriptWord word) {
    eRefCounter* object = wordObject(word);
    return object && object->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(object) : nullptr;
}

class Run {
public:
    Run(Actor* area, int startOffset) : _area(area), _startOffset(startOffset) {}

    int start(Fnct* fnct, State* state);
    int resume();

    ShiftRecord shift;

private:
    int loop();
    // The step of an opcode (steps.h), and the families it belongs to.
    template <int OP>
    int step(Regs& g);
    template <int OP>
    int fused(Regs& g);
    template <int OP>
    int control(Regs& g);
    template <int OP>
    [[gnu::always_inline]] int call(Regs& g);
    template <int OP>
    int stack(Regs& g);
    template <int OP>
    int locals(Regs& g);
    template <int OP>
    int fields(Regs& g);
    template <int OP>
    int arrays(Regs& g);
    template <int OP>
    int objects(Regs& g);
    template <int OP>
    int print(Regs& g);
    template <int OP>
    int branch(Regs& g);
    template <int OP>
    int convert(Regs& g);
    template <int OP>
    int floatMath(Regs& g);
    template <int OP>
    int intMath(Regs& g);
    template <int OP>
    int compare(Regs& g);
    template <int OP>
    int vectorMath(Regs& g);
    [[noreturn, gnu::cold]] void unknown(int opcode);

    // The loop's registers to and from the frame record, around anything that reads it.
    void save(const Regs& g) {
        r.ip = g.ip;
        r.top = g.top;
    }
    void load(Regs& g) const {
        g.ip = r.ip;
        g.top = r.top;
        g.fb = r.frameBase;
        g.end = r.codeEnd;
    }
    // The overflow report of the stack test at the start of the instruction at ip.
    [[noreturn, gnu::cold, gnu::noinline]] void overflowAt(const std::uint8_t* ip, ScriptWord* top) {
        r.ip = ip;
        r.top = top;
        _instruction = ip;
        overflow("stack");
    }
    // Stops the run with the overflow report when words more would pass the stack's end.
    void need(Regs& g, int words) {
        if (g.top + words > g.stackEnd) [[unlikely]] {
            save(g);
            _instruction = g.instruction;
            overflow("stack");
        }
    }
    static ScriptWord* local(const Regs& g, int operand) { return g.fb - 16 + operand; }

    // Frames and the run's end (run.cpp).
    [[noreturn]] void overflow(const char* what);
    // At back branches and calls: the step watch's word is read, and only when it is set does
    // the run ask whether its own step is the one past the bound.
    void checkStep(const std::uint8_t* instruction) {
        if (_stop->load(std::memory_order_relaxed) != 0) [[unlikely]]
            stepWatchFired(instruction);
    }
    [[gnu::cold, gnu::noinline]] void stepWatchFired(const std::uint8_t* instruction);
    void need(int words) {
        if (r.top + words > _area->stackEnd())
            overflow("stack");
    }
    void pushFrame() {
        if (_area->frameCount() >= Actor::MAX_FRAMES)
            overflow("frame stack");
        copyFrame(_area->frame(_area->frameCount()), r);
        _area->setFrameCount(_area->frameCount() + 1);
    }
    ExecFrame popFrame() {
        int count = _area->frameCount() - 1;
        _area->setFrameCount(count);
        return _area->frame(count);
    }
    // The caller's frame becomes the registers.
    void returnToCaller() {
        int count = _area->frameCount() - 1;
        _area->setFrameCount(count);
        copyFrame(r, _area->frame(count));
    }
    // Every caller has just taken the function's run code, which made its form.
    void pushLocals() {
        const Fnct::RunForm& form = r.fnct->madeRunForm();
        if (!form.zeroLocals) [[unlikely]] {
            pushTypedLocals();
            return;
        }
        need(form.localWords);
        for (int i = 0; i < form.localWords; ++i)
            *r.top++ = 0;
    }
    // Locals that start as empty texts (run.cpp).
    void pushTypedLocals();
    // The running call (a called function) gives up its words; only its receiver is counted
    // in the common case.
    [[gnu::always_inline]] void releaseCall(const Fnct::RunForm& form, ScriptWord* receiver) {
        if (form.countedLocals || form.countedParams || !r.called) [[unlikely]]
            r.release();
        else
            scriptRelease(wordObject(*receiver));
    }
    // The current call of a called function ends without a result: its words are given up,
    // the caller's frame becomes the registers and the default result takes the receiver's
    // place.
    void returnDefault(const ExecFrame& callee) {
        ScriptWord* receiver = receiverOf(callee);
        returnToCaller();
        int width = writeDefault(receiver, resultTypeOf(callee.fnct));
        r.top = receiver + width;
    }
    // Ends the run: the bottom call gives up its locals, the saved top returns to its base.
    int finish(int result) {
        if (r.fnct->runForm().countedLocals)
            releaseByTypes(r.frameBase, r.fnct->locals);
        _area->setSavedTop(r.frameBase);
        return result;
    }
    // Unwinds every call of this run from the current one down to the first call.
    int unwindAll(int result) {
        while (_area->frameCount() > _base) {
            r.release();
            r = popFrame();
        }
        return finish(result);
    }
    void trace(const char* label);
    const RuntimeType* typeAt(int index) const;

    // Around every call into native code: the saved top follows the stack, and afterwards a
    // run whose state was left (or whose actor was shifted, or whose frames changed) is
    // abandoned: _stopped is set when the run must end with RUN_ABANDONED (frames of other
    // actors' callers may instead go on: see abandon). The native call must be the last thing
    // its instruction does.
    void beforeNative();
    void afterNative();
    void abandon();

    // Calls, shifts and the instructions that reach native code (run_calls.cpp).
    void callFunction(int slot, int words, int resultCode);
    [[gnu::always_inline]] bool enterOwnFunction(Regs& g, int slot, int words);
    [[noreturn, gnu::cold]] void wrongArgumentWords(const Fnct* fnct, int words);
    [[gnu::cold]] void traceCall(const Actor* callee, const Fnct* fnct);
    void skipCall(ScriptWord* receiver, int slot, int words, int resultCode, const Fnct* known);
    void callBlock(Fnct* fnct, State* state);
    void owner();
    void super();
    int doShift(int opcode);
    void after(int length);
    void invoke(int index);
    void invokeMember(int index);
    void statusOrSend(int opcode, int nameIndex);
    void newObject(int typeIndex);
    void newArray(int typeIndex);
    void signal(int output);

    Actor* _area;
    int _startOffset;
    const std::atomic<std::uint32_t>* _stop = StepWatch::instance().stopWord();
    int _base = 0;
    ExecFrame r{};
    int _notedFrames = 0;
    std::uint32_t _notedEpoch = 0;
    const std::uint8_t* _instruction = nullptr;
    bool _stopped = false;
    // The shift applied to the actor of a function called from another actor's code; that
    // code goes on.
    bool _shiftedAnother = false;
};

} // namespace Interpreter
