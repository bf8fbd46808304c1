/*
 * Runs compiled script code on an actor's own word stack. A Run keeps the registers of the current
 * call in r and steps through opcodes in loop(); a script call pushes r onto the actor's frame
 * list and replaces it, and a return pops it and puts the result where the receiver lay.
 * Instructions that may start other scripts are bracketed by beforeNative and afterNative, so that
 * a run whose state was left underneath it is unwound instead of going on. Interpreter::exec wraps
 * a Run for callers behind the interpreter link and hands back the shift that ended it, while
 * runAfter enters a function partway through for a delayed body. installInterpreter puts the one
 * instance behind that link.
 */
#include "script/runtime/interpreter.h"

#include "engine/scene/scene.h"
#include "engine/world/event_sys.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/builtins.h"
#include "script/runtime/bytecode.h"
#include "script/runtime/dump_mgr.h"
#include "script/runtime/fused_code.h"
#include "script/runtime/interpreter_link.h"
#include "script/runtime/native_methods.h"
#include "script/runtime/opcodes.h"
#include "script/runtime/replicator.h"
#include "script/runtime/script.h"
#include "script/runtime/script_objects.h"
#include "script/runtime/script_print.h"
#include "script/runtime/static_pool.h"
#include "script/runtime/string_pool.h"
#include "script/runtime/value_words.h"
#include "script/vocabulary/boxes.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

namespace {

// The origin label given to eErrorfAt with the errors raised here. The number beside it is a
// literal and does not move when this code does.
constexpr const char* SOURCE = "Fnct_exec";
// The overflow report fires when this many words are in use at the start of an instruction.
constexpr int OVERFLOW_WORDS = 63;

// Where a called function's receiver lies.
ScriptWord* receiverOf(const ExecFrame& call) {
    // A called frame lies as receiver, parameter words, then locals from frameBase. With two
    // parameter words and frameBase at word 10, the parameters are words 8 and 9 and the receiver
    // is word 7. The result is later written from the receiver's word upwards.
    return call.frameBase - call.fnct->runForm().paramWords - 1;
}

// Null for a null word and for an object that is not an Actor, so callers need one test for both.
// The pointer is borrowed: no reference is taken.
Actor* asActor(ScriptWord word) {
    eRefCounter* object = wordObject(word);
    return object && object->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(object) : nullptr;
}

// A function without a declared result counts as void, so the callers that ask for a width or a
// word kind have a type to work with.
const RuntimeType* resultTypeOf(const Fnct* fnct) {
    return fnct->resultType ? fnct->resultType : basicRuntimeType(ST_VOID);
}

// Counts the runs on an actor's area; the outermost run to end carries out a reset that a
// shift asked for meanwhile.
struct RunGuard {
    Actor* area;
    explicit RunGuard(Actor* actor) : area(actor) { area->setRunDepth(area->runDepth() + 1); }
    ~RunGuard() {
        // The actor must still be alive here. exec declares its holding reference before the
        // guard, so the guard is destroyed first.
        area->setRunDepth(area->runDepth() - 1);
        if (area->runDepth() == 0 && area->hasPendingReset())
            area->resetArea();
    }
};

// The code a state has for a kind: its block, or the function its slot map gives (a derived
// script's function table begins with its base's, so every state of the chain indexes the
// running script's table).
Fnct* codeFor(const State* state, int kind, const Script* script) {
    // Kinds below BLOCK_KIND_COUNT index the state's blocks directly; the others go through the
    // slot map below and need a script to resolve the function index.
    if (kind < BLOCK_KIND_COUNT)
        return state->codeBlock(kind);
    if (kind >= Fnct::KIND_OTHER || !script)
        return nullptr;
    // The slot is the kind's distance from FIRST_SLOT_KIND. The state's map turns it into an index
    // into the script's function table, or NO_FUNCTION if the state has nothing for that slot.
    int index = state->functionSlot(kind - Fnct::FIRST_SLOT_KIND);
    return index == State::NO_FUNCTION ? nullptr : script->function(index);
}

// The script whose state table holds the state (the running script or one it extends).
const Script* scriptOwning(const State* state, const Script* script) {
    // The state is compared by identity at its own index, since another script of the chain can
    // hold a different state under the same number.
    for (; script; script = script->baseScript())
        if (script->state(state->stateIndex()) == state)
            return script;
    // Null ends the outward search in Run::super.
    return nullptr;
}

// One execution on an actor's stack. exec builds it, calls start or resume once and then reads
// shift if the result is 0 or more. A script started from a native call gets a Run of its own on
// top of this one's words and frames.
class Run {
public:
    // A start offset other than 0 marks the body of an after instruction. Such a run skips the
    // checks of afterNative and goes on even when its state has been left.
    Run(Actor* area, int startOffset) : _area(area), _startOffset(startOffset) {}

    // Enters a function as the bottom call of this run. Neither a receiver nor arguments are
    // pushed for it, which is why finish has just the locals to give up.
    int start(Fnct* fnct, State* state) {
        // Frames already on the area belong to runs further out. Unwinding stops at this count and
        // leaves them alone.
        _base = _area->frameCount();
        r.fnct = fnct;
        r.state = state;
        r.actor = _area;
        r.script = _area->script();
        // The saved top is where the outer run's beforeNative left its stack, so the new locals
        // lie above words still in use.
        r.frameBase = _area->savedTop();
        r.top = r.frameBase;
        // The calls made by callFunction, callBlock and super set this to true, because they do
        // have a receiver word under their parameters.
        r.called = false;
        const std::uint8_t* code = fnct->runCode();
        // An offset past the end is cut to the code length, so the run starts at the end of the
        // code and not beyond it.
        r.ip = code + (_startOffset < fnct->codeLength() ? _startOffset : fnct->codeLength());
        // After-bodies run from an offset and end with their own end instruction; the limit
        // stays the end of the code.
        r.codeEnd = code + fnct->codeLength();
        pushLocals();
        return loop();
    }

    // Continues a run that ended with RUN_YIELDED. The yield pushed the current registers as the
    // last frame, so taking that frame back restores the instruction pointer just after the yield.
    int resume() {
        // A resumed run owns the frames from the very first one, since the yielded call and its
        // callers were left on the area together.
        _base = 0;
        if (_area->frameCount() == 0)
            return RUN_ENDED;
        r = _area->frame(_area->frameCount() - 1);
        _area->setFrameCount(_area->frameCount() - 1);
        return loop();
    }

    // Filled by doShift. exec copies it out when the run's result is 0 or more, the result then
    // being the number of shift parameters.
    ShiftRecord shift;

private:
    int loop();

    // Depends on eErrorfAt not returning, so callers may go on as if the space were there.
    [[noreturn]] void overflow(const char* what);
    void need(int words) {
        // The top may come to rest exactly on the stack end: with two words left, need(2) passes
        // and need(3) reports the overflow.
        if (r.top + words > _area->stackEnd())
            overflow("stack");
    }
    // Copies the registers as they stand. The instruction pointer must already be past the calling
    // instruction's operands, since the return goes on from the saved value.
    void pushFrame() {
        if (_area->frameCount() >= Actor::MAX_FRAMES)
            overflow("frame stack");
        _area->frame(_area->frameCount()) = r;
        _area->setFrameCount(_area->frameCount() + 1);
    }
    // Gives back a copy and drops the frame from the count. Callers first make sure that a frame
    // is there, mostly by comparing the count with _base.
    ExecFrame popFrame() {
        int count = _area->frameCount() - 1;
        _area->setFrameCount(count);
        return _area->frame(count);
    }
    // Lays the locals out from the current top. Where zeroLocals is set, one space test and a
    // plain fill do; otherwise the types are walked, because a text local has to start as a real
    // empty text word of its own width rather than as 0.
    void pushLocals() {
        const Fnct::RunForm& form = r.fnct->runForm();
        if (form.zeroLocals) {
            need(form.localWords);
            for (int i = 0; i < form.localWords; ++i)
                *r.top++ = 0;
            return;
        }
        for (const RuntimeType* type : r.fnct->locals) {
            int width = typeWidth(type);
            need(width);
            int code = type->code;
            if (code == ST_STR || code == ST_WSTR) {
                *r.top++ = emptyTextWord(code == ST_WSTR);
            } else {
                for (int i = 0; i < width; ++i)
                    *r.top++ = 0;
            }
        }
    }
    ScriptWord* local(int operand) { return r.frameBase - 16 + operand; }
    // The current call of a called function ends without a result: its words are given up,
    // the caller's frame becomes the registers and the default result takes the receiver's
    // place.
    void returnDefault(const ExecFrame& callee) {
        // Taken before the registers change, from the callee's frame. The callee's counted words
        // must have been released by now, as the default result is about to overwrite the
        // receiver.
        ScriptWord* receiver = receiverOf(callee);
        r = popFrame();
        int width = writeDefault(receiver, resultTypeOf(callee.fnct));
        r.top = receiver + width;
    }
    // Ends the run: the bottom call gives up its locals, the saved top returns to its base.
    int finish(int result) {
        // The bottom call has no receiver or parameters on the stack, so its counted locals are
        // what is left to release.
        if (r.fnct->runForm().countedLocals)
            releaseByTypes(r.frameBase, r.fnct->locals);
        _area->setSavedTop(r.frameBase);
        return result;
    }
    // Unwinds every call of this run from the current one down to the first call.
    int unwindAll(int result) {
        // Called frames are released whole and popped one by one. The bottom one is left in r for
        // finish, which treats it differently.
        while (_area->frameCount() > _base) {
            r.release();
            r = popFrame();
        }
        return finish(result);
    }

    void callFunction(int slot, int words, int resultCode);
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
    void trace(const char* label);

    // Around every call into native code: the saved top follows the stack, and afterwards a
    // run whose state was left (or whose actor was shifted, or whose frames changed) is
    // abandoned. Answers true when the run must stop with RUN_ABANDONED (frames of other
    // actors' callers may instead go on: see abandon).
    void beforeNative();
    // Sets _stopped when the run must end with RUN_ABANDONED; the native call must be the
    // last thing its instruction does.
    void afterNative();
    void abandon();

    const RuntimeType* typeAt(int index) const;

    // The actor whose stack and frame list are used. It differs from r.actor while a function of
    // another actor, called from this one's code, is running.
    Actor* _area;
    int _startOffset;
    // Number of frames that were on the area before this run; a current frame count equal to it
    // means that the bottom call is running.
    int _base = 0;
    // Registers of the current call. Inside loop() the instruction pointer and the top live in
    // locals, so these copies are stale until SAVE.
    ExecFrame r{};
    // Frame count and shift epoch as beforeNative saw them. A nested run is another Run object and
    // cannot overwrite them.
    int _notedFrames = 0;
    std::uint32_t _notedEpoch = 0;
    // Start of the instruction being run, from which overflow computes the offset it reports. It
    // is set before helpers that may run out of stack.
    const std::uint8_t* _instruction = nullptr;
    // Set by abandon when nothing of this run is left to go on with. The loop must test it after a
    // helper that ends in afterNative and return at once.
    bool _stopped = false;
    // The shift applied to the actor of a function called from another actor's code; that
    // code goes on.
    bool _shiftedAnother = false;
};

// Prints the area's whole stack on one line, from its first word to the current top, with a bar in
// front of the current call's locals. It reads r.top, so the loop's registers have to be saved
// first.
void Run::trace(const char* label) {
    std::string line(30, ' ');
    std::string words;
    for (ScriptWord* w = _area->stackStart(); w < r.top; ++w) {
        char text[48];
        if (w == r.frameBase)
            words += "| ";
        eRefCounter* object = wordObject(*w);
        // Words carry no type, so the kind is guessed. A word with a clear upper half that reads
        // as a whole nonzero float below 1e9 prints as a float: 0x40000000 appears as "2. ", while
        // integer 5 reads as a tiny fraction and prints as "5 ". Large integers can therefore
        // appear as floats.
        if (*w && object == r.actor)
            std::snprintf(text, sizeof text, "me(rc=%i) ", r.actor->refCount());
        else if (float f = wordFloat(*w);
                 (*w >> 32) == 0 && f != 0.0f && std::floor(f) == f && std::fabs(f) < 1e9f)
            std::snprintf(text, sizeof text, "%i. ", int(f));
        else
            std::snprintf(text, sizeof text, "%i ", wordInt(*w));
        words += text;
    }
    // The text is brought to a fixed width of 165: a longer one keeps its first 80 and last 82
    // characters around three dots, a shorter one is padded.
    if (words.size() > 165)
        words = words.substr(0, 80) + "..." + words.substr(words.size() - 82);
    else
        words.resize(165, ' ');
    // Checks that the description table still lines up with the opcode numbers; a mismatch is
    // printed so that the opcode names are not taken at face value.
    if (std::strcmp(_OpcodeDescription[CODE_BLOCK_KINDS + E_OP_STATUS], "status-v") != 0)
        std::cout << "_OpcodeDescription[E_OP_STATUS+0] = "
                  << _OpcodeDescription[CODE_BLOCK_KINDS + E_OP_STATUS] << std::endl;
    std::cout << (label ? label : "") << line << words << std::endl;
}

void Run::overflow(const char* what) {
    // The stack is printed before the error is raised, because control does not come back from
    // eErrorfAt.
    trace(nullptr);
    int offset = int(_instruction - r.fnct->runCode());
    eErrorfAt(SOURCE, 1078, "%s overflow in '%s'/%i at %i.\nin actor %s\nin state %s\nin script %s\n", what,
              r.fnct->displayName().c_str(), int(r.fnct->kind), offset, r.actor->getName().c_str(),
              r.state ? r.state->getFullName(r.script).c_str() : "",
              r.script ? r.script->name().c_str() : "");
}

const RuntimeType* Run::typeAt(int index) const {
    // Type numbers come straight from the bytecode, so both a number outside the table and an
    // empty entry end in an error instead of a null type.
    if (index < 0 || index >= theRuntimeTypes.count() || !theRuntimeTypes[index])
        eErrorfAt(SOURCE, 0, "no type %i in the type table (%i types).", index, theRuntimeTypes.count());
    return theRuntimeTypes[index];
}

void Run::beforeNative() {
    // A script started by the native call places its locals at the saved top. Without this line it
    // would overwrite the words this run still uses.
    _area->setSavedTop(r.top);
    _notedFrames = _area->frameCount();
    _notedEpoch = _area->shiftEpoch();
    // This prints a notice and nothing more: the native call still goes ahead. Bodies of after are
    // exempt, since they may well run once their state is gone.
    if (_startOffset == 0 && r.state && !r.state->isActiveAt(r.actor)) {
        State* innermost = r.actor->innermostState();
        std::printf(
            "<shift> inside <%s>\n   script: %s\n    actor: %s\n   invkSt: %s\n    newSt: %s\n     fnct: "
            "'%s'\n\n",
            "<BEGIN_CHECK_EXT_SHIFT>", r.script ? r.script->name().c_str() : "", r.actor->getName().c_str(),
            r.state->getFullName(r.script).c_str(),
            innermost ? innermost->getFullName(r.actor->script()).c_str() : "",
            r.fnct->displayName().c_str());
    }
}

// Abandons the run if the native call pulled the ground from under it. As abandon may replace r
// with a caller's registers, results must be pushed and references released before this is called.
void Run::afterNative() {
    if (_startOffset != 0)
        return;
    // The state test looks at the actor whose code is running, the other two at the area. The
    // epoch can show a shift that came back to the same state, which the activity test alone would
    // pass.
    bool left = r.state && !r.state->isActiveAt(r.actor);
    if (!left && _area->frameCount() == _notedFrames && _area->shiftEpoch() == _notedEpoch)
        return;
    abandon();
}

// Releases the running call and then its callers for as long as they belong to the same actor. If
// actor A called a function of B and B's state was left, B's frame goes, A's call receives the
// default result and A's code carries on; if no such caller is found, the whole run stops.
void Run::abandon() {
    // Frames a nested run left (a yield in a message handler) are not this run's.
    while (_area->frameCount() > _notedFrames)
        popFrame().release();
    Actor* running = r.actor;
    r.release();
    while (_area->frameCount() > _base) {
        // Looks at the caller without popping it. If it is another actor's, r is put back, because
        // returnDefault pops the frame itself.
        ExecFrame callee = r;
        r = _area->frame(_area->frameCount() - 1);
        if (r.actor != running) {
            r = callee;
            returnDefault(callee);
            return;
        }
        popFrame();
        r.release();
    }
    // The saved top is lowered but not raised, since it may already have been brought below this
    // frame.
    if (_area->savedTop() > r.frameBase)
        _area->setSavedTop(r.frameBase);
    _stopped = true;
}

// Completes a call that has no function to run, leaving the stack as if it had returned its
// default. With the receiver at word 5, arguments in 6 and 7 and a one-word result, the result
// lands in word 5 and the top becomes 6.
void Run::skipCall(ScriptWord* receiver, int slot, int words, int resultCode, const Fnct* known) {
    ScriptWord* args = receiver + 1;
    // The arguments were pushed with their references and nobody will take them over. Their kinds
    // come from the known function if its word count fits, otherwise from what is recorded for the
    // slot and that word count; without either, the words are dropped as plain.
    if (known && known->paramWords() == words) {
        releaseByTypes(args, known->params);
    } else if (const eArray<std::uint8_t>* kinds = functionSlotParamKinds(slot, words)) {
        for (int i = 0; i < words; ++i)
            releaseWord(WordKind((*kinds)[i]), args[i]);
    }
    // Must come before the default is written, which reuses this word.
    scriptRelease(wordObject(*receiver));
    int width = writeDefault(receiver, basicRuntimeType(resultCode));
    r.top = receiver + width;
}

// Starts a script function, or skips the call if the receiver is null, is not an actor, has no
// script or has no function in that slot. On success the loop simply goes on in the callee's code;
// there is no recursion into loop().
void Run::callFunction(int slot, int words, int resultCode) {
    ScriptWord* receiver = r.top - words - 1;
    Actor* callee = asActor(*receiver);
    Script* script = callee ? callee->script() : nullptr;
    if (!script) {
        skipCall(receiver, slot, words, resultCode, nullptr);
        return;
    }
    // The callee's innermost active state decides which function the slot means. An actor without
    // one is looked up through the script's own slot map.
    State* state = callee->innermostState();
    if (!state)
        state = script;
    int index = state->functionSlot(slot);
    Fnct* fnct = index == State::NO_FUNCTION ? nullptr : script->function(index);
    if (fnct && callee == r.actor) {
        bool implemented = false;
        for (int level = 0; level < callee->activeDepth() && !implemented; ++level)
            implemented =
                callee->activeState(level) && callee->activeState(level)->functionSlot(slot) == index;
        if (!implemented) {
            skipCall(receiver, slot, words, resultCode, fnct);
            return;
        }
    }
    if (!fnct) {
        skipCall(receiver, slot, words, resultCode, nullptr);
        return;
    }
    // receiverOf counts back by the function's own parameter width, so a differing argument count
    // would make the return write its result to the wrong word.
    if (fnct->runForm().paramWords != words)
        eErrorfAt(SOURCE, 0, "fn_invoke: %s takes %i argument words, %i given.", fnct->displayName().c_str(),
                  fnct->paramWords(), words);
    if ((callee->runFlags() & Actor::FLAG_TRACE) &&
        theDumpMgr.passesTraceFilter(fnct->displayName().c_str())) {
        if (callee == r.actor)
            std::printf("calling fn \"%s\".%s(...) (from .%s(...)\n", callee->getName().c_str(),
                        fnct->displayName().c_str(), r.fnct->displayName().c_str());
        else
            std::printf("calling fn \"%s\".%s(...) (from \"%s\".%s(...)\n", callee->getName().c_str(),
                        fnct->displayName().c_str(), r.actor->getName().c_str(),
                        r.fnct->displayName().c_str());
    }
    // The caller is saved before the registers change. The receiver and argument words stay where
    // they were pushed and become the lower part of the callee's frame.
    pushFrame();
    r.fnct = fnct;
    // A call on the same actor keeps the caller's state, so that shift, owner and super inside it
    // are resolved from where the calling code runs. Another actor's function runs in that actor's
    // innermost state.
    if (callee != r.actor)
        r.state = state;
    r.actor = callee;
    r.script = script;
    r.ip = fnct->runCode();
    r.codeEnd = r.ip + fnct->codeLength();
    r.frameBase = r.top;
    r.called = true;
    pushLocals();
}

// owner and super: the running actor as receiver, a frame, and the block as a call.
void Run::callBlock(Fnct* fnct, State* state) {
    // The block gets a counted receiver so that its frame has the same shape as a function call's.
    // When a block without a result returns, the top goes back to this word, and the stack is as
    // it was before.
    need(1);
    scriptAddRef(r.actor);
    *r.top++ = objectWord(r.actor);
    pushFrame();
    r.fnct = fnct;
    r.state = state;
    r.ip = fnct->runCode();
    r.codeEnd = r.ip + fnct->codeLength();
    r.frameBase = r.top;
    r.called = true;
    pushLocals();
}

// Walks outward and runs the update block of the nearest enclosing state that has one, whatever
// kind of code is running now. States without such a block are passed over; if none has one,
// nothing happens.
void Run::owner() {
    for (State* state = r.state ? r.state->getEnclosingState(r.script) : nullptr; state;
         state = state->getEnclosingState(r.script))
        if (Fnct* block = state->codeBlock(BLOCK_UPDATE)) {
            callBlock(block, state);
            return;
        }
}

// Runs the inherited version of the running code with the same arguments, or does nothing if there
// is none.
void Run::super() {
    if (!r.state)
        return;
    int kind = r.fnct->kind;
    State* s = r.state;
    // The last match wins, so s becomes the most basic state that still gives the running code. If
    // C extends B, B extends A and C merely inherits B's version, a run in C ends with s at B and
    // the search starts at A; starting at C would find the same code again.
    for (State* state = r.state; state; state = state->baseState())
        if (codeFor(state, kind, r.script) == r.fnct)
            s = state;
    Fnct* found = nullptr;
    // Enter and leave code is looked for along the base states alone, without turning to enclosing
    // states as the branch below does.
    if (kind == BLOCK_ENTER || kind == BLOCK_LEAVE) {
        for (State* base = s->baseState(); base && !found; base = base->baseState())
            found = base->codeBlock(kind);
    } else {
        // Tries a base state and its own bases first, then moves to the state enclosing it and
        // repeats. Code identical to the running function is passed over, as it would call itself
        // without end.
        for (const State* outer = s->baseState(); outer && !found;) {
            for (const State* base = outer; base && !found; base = base->baseState()) {
                Fnct* code = codeFor(base, kind, r.script);
                if (code != r.fnct)
                    found = code;
            }
            // Enclosing states are resolved through a script's state table, so the script that
            // really holds this state has to be asked, not just the running one.
            const Script* owner = scriptOwning(outer, r.script);
            outer = owner ? outer->getEnclosingState(owner) : nullptr;
        }
    }
    if (!found)
        return;
    // The inherited version takes the running call's arguments again.
    int words = r.fnct->paramWords();
    // The words are copied one for one below, so the two versions must agree on how many there
    // are.
    if (found->paramWords() != words)
        eErrorfAt(SOURCE, 0, "super: %s takes %i argument words, %s has %i.", found->displayName().c_str(),
                  found->paramWords(), r.fnct->displayName().c_str(), words);
    ScriptWord* params = r.frameBase - words;
    need(1 + words);
    scriptAddRef(r.actor);
    *r.top++ = objectWord(r.actor);
    int offset = 0;
    // Copies the parameter words as they stand now, including what the running code stored into
    // them. Counted values take a further reference, since the inherited call gives up its own
    // copy when it ends.
    for (const RuntimeType* type : r.fnct->params) {
        int width = typeWidth(type);
        WordKind wordKind = wordKindOf(type);
        for (int i = 0; i < width; ++i) {
            ScriptWord word = params[offset + i];
            if (i == 0 && wordKind == WordKind::OBJECT)
                scriptAddRef(wordObject(word));
            else if (i == 0 && wordKind == WordKind::TEXT)
                textAddRef(word);
            *r.top++ = word;
        }
        offset += width;
    }
    pushFrame();
    // The state in r stays as it is. A further super in the inherited version starts from the same
    // state and finds its place through the new function.
    r.fnct = found;
    r.ip = found->runCode();
    r.codeEnd = r.ip + found->codeLength();
    r.frameBase = r.top;
    r.called = true;
    pushLocals();
}

// Reads the shift and gives up the running call. If the callers are all of the same actor the run
// ends, and the parameter count, 0 to 3, is its result; otherwise the shift is applied here and
// the other actor's code goes on.
int Run::doShift(int opcode) {
    const std::uint8_t*& ip = r.ip;
    int index = Bytecode::readIndex(ip);
    ShiftRecord record;
    // The opcode itself says how many parameters follow the target index: OP_SHIFT2 is followed by
    // the shift number and one byte, OP_SHIFT3 by the number and two bytes.
    record.paramCount = std::uint8_t(opcode - OP_SHIFT0);
    if (opcode >= OP_SHIFT1)
        record.param = Bytecode::readShiftNumber(ip);
    if (opcode >= OP_SHIFT2)
        record.param2 = std::uint8_t(Bytecode::readByte(ip));
    if (opcode >= OP_SHIFT3)
        record.param3 = std::uint8_t(Bytecode::readByte(ip));
    // The function's defining state.
    State* defining = r.state;
    // Inner states can share a function of an enclosing one. Moving outward while the slot gives
    // the same entry finds the outermost state that has it: if T lies in S and both map the slot
    // to function 9, the shift is resolved from S.
    if (r.fnct->isFunction() && r.state) {
        int slot = r.fnct->slot();
        int entry = r.state->functionSlot(slot);
        for (State* state = r.state->getEnclosingState(r.script); state && state->functionSlot(slot) == entry;
             state = state->getEnclosingState(r.script))
            defining = state;
    }
    // A state's table starts with what its inherited code indexes (copied, or renumbered for a
    // state extending another of its script); a state built without them falls back to the table
    // of the state that compiled the code.
    const State* targets = defining;
    // The last match is kept here too, which gives the most basic state whose code this is.
    if (targets && index >= targets->shiftTargetCount())
        for (const State* chain = defining; chain; chain = chain->baseState())
            if (codeFor(chain, r.fnct->kind, r.script) == r.fnct)
                targets = chain;
    if (!targets || index >= targets->shiftTargetCount())
        eErrorfAt(SOURCE, 0, "shift: no target %i in state %s.", index,
                  defining ? defining->getFullName(r.script).c_str() : "<none>");
    record.target = targets->shiftTarget(index).target;
    record.upTo = targets->shiftTarget(index).upTo;
    shift = record;
    // Remembered because r is about to be released and replaced by the callers' frames.
    Actor* shifting = r.actor;
    r.release();
    while (_area->frameCount() > _base) {
        ExecFrame callee = r;
        r = _area->frame(_area->frameCount() - 1);
        if (r.actor != shifting) {
            // A function of the shifting actor, called from another actor's code: the caller
            // gets the default result and goes on; the shift applies now.
            r = callee;
            returnDefault(callee);
            // The caller's words stay in use, so whatever the shift runs has to start above them.
            _area->setSavedTop(r.top);
            // The frame that held the actor as its receiver has been given up, so a reference is
            // held while the shift works on it.
            eRef<Actor> keep(shifting);
            State::shift(defining, record, shifting);
            _shiftedAnother = true;
            return 0;
        }
        popFrame();
        r.release();
    }
    // The whole run is over: its stack space goes back, and the shift is left to exec's caller.
    _area->setSavedTop(r.frameBase);
    return record.paramCount;
}

// Pops the delay, schedules the body that follows this instruction and jumps over it. The body is
// not copied: the event enters the same function again at the body's offset.
void Run::after(int length) {
    float delay = wordFloat(*--r.top);
    // The instruction pointer is just past the length operand, which is the first byte of the
    // body. An instruction lies before it, so the offset is not 0, and that marks the later run as
    // an after body.
    int offset = int(r.ip - r.fnct->runCode());
    // State index in the low 12 bits, offset above them, as runAfter takes them apart. State 3 and
    // offset 100 give 3 + 100 * 4096 = 409603. State indexes have to stay below 4096.
    int key = (r.state ? r.state->stateIndex() : 0) | (offset << 12);
    r.ip = length < r.codeEnd - r.ip ? r.ip + length : r.codeEnd;
    // Holds the function and the actor by reference until the event has run, since the calling
    // frame is long gone by then.
    struct AfterCall : eRefCounter, eExecable {
        eRef<Fnct> fnct;
        eRef<Actor> actor;
        int key = 0;
        int execute(eObject*, eObject*) override { return fnct->runAfter(actor, key); }
    };
    eRef<AfterCall> call(new AfterCall);
    call->fnct = r.fnct;
    call->actor = r.actor;
    call->key = key;
    beforeNative();
    // Without a scene there is no event queue, so the body runs right here and the delay is
    // ignored.
    if (eScene* scene = eScene::current())
        scene->eventSys().post(call.get(), r.actor, r.actor, delay, call.get());
    else
        call->execute(r.actor, r.actor);
    afterNative();
}

// Calls a built-in with at most one argument value and pushes its result. A list argument counts
// as no words, so it is neither popped nor released.
void Run::invoke(int index) {
    if (index < 0 || index >= BUILTIN_COUNT)
        eErrorfAt(SOURCE, 0, "invoke: no built-in function %i.", index);
    const BuiltinFunction& builtin = theBuiltinFunctions[index];
    int argumentWords = builtin.argumentCode == ST_LIST ? 0 : codeWidth(builtin.argumentCode);
    ScriptWord argument = argumentWords ? r.top[-1] : 0;
    r.top -= argumentWords;
    ScriptWord result = 0;
    beforeNative();
    callBuiltin(index, argument, &result);
    // The argument was popped but its reference is still held here. It is given up after the call,
    // when the built-in has finished with it.
    WordKind kind = wordKindOf(builtin.argumentCode);
    if (argumentWords && kind != WordKind::PLAIN)
        releaseWord(kind, argument);
    int resultWidth = codeWidth(builtin.resultCode);
    if (resultWidth) {
        need(1);
        *r.top++ = result;
    }
    afterNative();
}

// Calls a native method whose object lies on top of its arguments. The adapter gets the top after
// the object has been popped and returns the new top, with the result in place of the arguments.
void Run::invokeMember(int index) {
    if (index < 0 || index >= theNativeMethods.count())
        eErrorfAt(SOURCE, 0, "invoke_stack_member: no native method %i.", index);
    const NativeMethodRecord& method = theNativeMethods[index];
    eRefCounter* object = wordObject(*--r.top);
    int argumentWords = 0;
    for (int i = 0; i < method.argumentCount; ++i)
        argumentWords += typeWordWidth(method.argumentTypes[i]);
    ScriptWord* first = r.top - argumentWords;
    const RuntimeType* resultType = isClassTypeWord(method.resultType)
                                        ? basicRuntimeType(ST_REF)
                                        : basicRuntimeType(int(method.resultType));
    int resultWidth = typeWidth(resultType);
    if (first + resultWidth > _area->stackEnd())
        overflow("stack");
    // A call on a null object is skipped: the arguments are released by their declared types and
    // the default result takes their place.
    if (!object) {
        ScriptWord* word = first;
        for (int i = 0; i < method.argumentCount; ++i) {
            ScriptTypeWord type = method.argumentTypes[i];
            releaseWord(isClassTypeWord(type) ? WordKind::OBJECT : wordKindOf(int(type)), *word);
            word += typeWordWidth(type);
        }
        r.top = first + writeDefault(first, resultType);
        return;
    }
    beforeNative();
    r.top = method.adapter(object, method.method, r.top);
    // Held through the call, since the popped word may have been the last reference. It has to go
    // before afterNative, which must come last.
    scriptRelease(object);
    afterNative();
}

// Serves both a status question to a gadget and a message to an object. The low three bits of the
// opcode give the kind of parameter, which is popped first and boxed; the receiver lies beneath
// it.
void Run::statusOrSend(int opcode, int nameIndex) {
    int kind = opcode & 7;
    eRef<eRefCounter> box;
    eRefCounter* objectParameter = nullptr;
    bool voidParameter = false;
    switch (kind) {
    case PARAM_NONE:
        break;
    case PARAM_OBJECT:
        objectParameter = wordObject(*--r.top);
        // A null object as parameter suppresses the action: a status answers false and a message
        // is not sent. This differs from having no parameter, where the box is null too.
        voidParameter = !objectParameter;
        box = objectParameter;
        break;
    case PARAM_TEXT: {
        ScriptWord text = *--r.top;
        // The box shares the text block before the word's own reference is dropped, so the text
        // survives the release.
        box = new eString2(eString::shareBlock(wordText(text)));
        textRelease(text);
        break;
    }
    case PARAM_FLOAT:
        box = new eFloat(wordFloat(*--r.top));
        break;
    case PARAM_FLOAT2:
        r.top -= 2;
        box = new eFloatPair(wordFloat(r.top[0]), wordFloat(r.top[1]));
        break;
    case PARAM_FLOAT3:
        r.top -= 3;
        box = new eFloatTriple(ePoint3(wordFloat(r.top[0]), wordFloat(r.top[1]), wordFloat(r.top[2])));
        break;
    default:
        eErrorfAt(SOURCE, 776, "Unknown param type (%i).", kind);
    }
    eRefCounter* receiver = wordObject(*--r.top);
    const eString& name = StringPool::at(nameIndex);
    beforeNative();
    // An answer is pushed in either case: a null receiver, or one that is not a gadget, counts as
    // false. A send leaves nothing on the stack.
    if (opcode < OP_SEND) {
        bool answer = false;
        if (receiver && !voidParameter && receiver->isKindOf(&Gadget::typeInfo))
            answer = static_cast<Gadget*>(receiver)->status(name, box.get());
        *r.top++ = answer ? 1 : 0;
    } else if (receiver && !voidParameter) {
        // Handlers may shift or drop the sending actor, and it is still needed below for the
        // recording.
        eRef<Actor> sender(r.actor);
        if (box) {
            eRefMsg msg(name, box);
            // The message lives on the C++ stack. This reference keeps its count above zero when a
            // handler takes and releases it.
            msg.addRef();
            sender->send(receiver, &msg);
        } else {
            eMsg msg(name);
            msg.addRef();
            sender->send(receiver, &msg);
        }
        // Recorded after sending, and just for scripts that are not simulated and receivers that
        // are replicated. Node receivers are left out for the first three names of the string
        // pool.
        Script* script = sender->script();
        if (theReplicator.isRecording() && script && !script->isSimulated() && receiver->isReplicated() &&
            !(receiver->isKindOf(&eNode::typeInfo) && nameIndex < 3))
            theReplicator.recordSend(sender, receiver, nameIndex, box.get(), false);
    }
    // The box may hold a reference of its own to the parameter. The stack's references to the
    // parameter and the receiver are given up separately after it.
    box = nullptr;
    scriptRelease(objectParameter);
    scriptRelease(receiver);
    afterNative();
}

// Creates an object and pushes it with one reference, which belongs to the stack word. For a
// script type the new actor is also given its script, registered, put into its initial state and
// launched, in that order.
void Run::newObject(int typeIndex) {
    const RuntimeType* type = typeAt(typeIndex);
    need(1);
    eObject* made = type->typeInfo ? type->typeInfo->create() : nullptr;
    // A type without a class to create, or one whose objects are not reference counted, cannot
    // live in a stack word.
    if (!made || !made->isKindOf(&eRefCounter::typeInfo)) {
        delete made;
        eErrorfAt(SOURCE, 0, "new: %s cannot be instantiated.", type->description.c_str());
    }
    auto* object = static_cast<eRefCounter*>(made);
    object->setScriptOwned();
    object->addRef();
    *r.top++ = objectWord(object);
    if (type->script && object->isKindOf(&Actor::typeInfo)) {
        auto* actor = static_cast<Actor*>(object);
        // Starting the new actor may run scripts, so the creating run is checked afterwards like
        // after any native call. The new word is already on the stack and lies below the saved
        // top.
        beforeNative();
        actor->setDefName(type->script->path());
        actor->setScript(type->script);
        actor->registerObject();
        actor->restoreInitialState(actor->animation());
        actor->launch();
        afterNative();
    }
}

// Replaces the element count on top of the stack with the new array. The element type picks the
// storage: counted objects, text of either width, or plain words with the element's width as
// stride, so ten three-word vectors become TArray(10, 3).
void Run::newArray(int typeIndex) {
    const RuntimeType* element = typeAt(typeIndex);
    int count = wordInt(r.top[-1]);
    TArray* array;
    if (element->code == ST_REF || element->code == ST_ARRAY || wordKindOf(element) == WordKind::OBJECT)
        array = new TRefArray(count);
    else if (element->code == ST_STR || element->code == ST_WSTR)
        array = new TStrArray(count, element->code == ST_WSTR);
    else
        array = new TArray(count, typeWidth(element));
    array->setType(element->arrayType);
    array->setScriptOwned();
    array->addRef();
    r.top[-1] = objectWord(array);
}

// The registers the loop touches most live in locals: SAVE writes them back into r before
// anything that reads r (helpers, native calls), LOAD takes them again afterwards.
#define SAVE() (r.ip = ip, r.top = top)
// A helper may have entered or left a call, so the frame base and code end are taken again as
// well, not just the two registers that SAVE writes.
#define LOAD() (ip = r.ip, top = r.top, fb = r.frameBase, end = r.codeEnd)
// Operand 16 is the first local word and lower operands reach the parameters. With two parameter
// words these are operands 14 and 15.
#define LOCAL(operand) (fb - 16 + (operand))
// For steps that push several words. It tests against the real stack end, unlike the test at the
// start of an instruction, which uses the lower reporting limit.
#define NEED(words)                                                                                          \
    do {                                                                                                     \
        if (top + (words) > stackEnd) {                                                                      \
            SAVE();                                                                                          \
            _instruction = instruction;                                                                      \
            overflow("stack");                                                                               \
        }                                                                                                    \
    } while (false)

// The busiest steps dispatch the next instruction themselves, each through an indirect jump of
// its own that the processor predicts for that step; every other opcode goes through the switch.
// The stack test at the start of an instruction stays: on the limit the step leaves the switch.
#define NEXT_HOT()                                                                                           \
    {                                                                                                        \
        if (top >= limit)                                                                                    \
            break;                                                                                           \
        instruction = ip;                                                                                    \
        opcode = *ip++;                                                                                      \
        goto* hot[opcode];                                                                                   \
    }

// Runs instructions until the run ends, yields, shifts or is abandoned, and returns which. Script
// calls stay inside this one loop, since they just exchange the registers.
int Run::loop() {
    ScriptWord* const limit = _area->stackStart() + OVERFLOW_WORDS;
    ScriptWord* const stackEnd = _area->stackEnd();
    const std::uint8_t* ip;
    const std::uint8_t* end;
    ScriptWord* top;
    ScriptWord* fb;
    // One entry per opcode byte, shared by all runs and filled on the first one, because label
    // addresses exist just inside this function. Entries without a direct step lead to the switch.
    static const void* hot[256];
    if (!hot[0]) {
        for (const void*& step : hot)
            step = &&dispatch;
        hot[OP_LOAD] = &&load;
        hot[OP_STORE] = &&store;
        hot[OP_PUSH_0] = &&push0;
        hot[OP_PUSH_I1] = &&push1;
        hot[OP_BK] = &&back;
        hot[FUSED_LOAD_LOAD] = &&loadLoad;
        for (int op : {FUSED_LOAD_LOAD_IADD_STORE, FUSED_LOAD_LOAD_ISUB_STORE, FUSED_LOAD_I1_IADD_STORE,
                       FUSED_LOAD_I_IADD_STORE})
            hot[op] = &&arithmetic;
        for (int op = FUSED_LOAD_LOAD_ILT_BF; op <= FUSED_IEQ_BF; ++op)
            hot[op] = &&compare;
    }
    LOAD();
    for (;;) {
        if (top >= limit) {
            SAVE();
            // The instruction has not been fetched yet, so its start is the current pointer.
            _instruction = ip;
            overflow("stack");
        }
        const std::uint8_t* instruction = ip;
        std::uint8_t opcode = *ip++;
    dispatch:
        switch (opcode) {
        case OP_NOP:
            break;
        case FUSED_CODE_END:
            // Running off the end: a called function returns without a result.
            ip = instruction;
            SAVE();
            if (_area->frameCount() > _base) {
                ExecFrame callee = r;
                // The callee's words are released while they are intact; returnDefault then
                // overwrites the receiver's place.
                callee.release();
                returnDefault(callee);
                LOAD();
                break;
            }
            return finish(RUN_ENDED);
        case FUSED_UNKNOWN:
            // The code being run and the code as loaded have the same offsets, so the original
            // byte can be looked up for the error message.
            opcode = r.fnct->codeStart()[instruction - r.fnct->runCode()];
            goto unknown;
        case FUSED_LOAD_LOAD:
        loadLoad:
            // Two plain loads would test the limit again with one word more on the stack. If that
            // test would fail, the plain instructions have to run so that the report names the
            // right one.
            if (top + 1 >= limit)
                goto plain;
            top[0] = *LOCAL(Bytecode::readIndex(ip));
            // Just the first opcode of a fused run is replaced. The later opcode bytes are still
            // in the code and are stepped over, which is also what lets the plain fallback read
            // the same operands.
            ++ip;
            top[1] = *LOCAL(Bytecode::readIndex(ip));
            top += 2;
            NEXT_HOT();
        case FUSED_LOAD_STORE: {
            if (top + 1 >= limit)
                goto plain;
            ScriptWord word = *LOCAL(Bytecode::readIndex(ip));
            ++ip;
            *LOCAL(Bytecode::readIndex(ip)) = word;
            break;
        }
        arithmetic:
        case FUSED_LOAD_LOAD_IADD_STORE:
        case FUSED_LOAD_LOAD_ISUB_STORE:
        case FUSED_LOAD_I1_IADD_STORE:
        case FUSED_LOAD_I_IADD_STORE: {
            // The plain form holds both operands on the stack before it adds, hence two words.
            if (top + 2 >= limit)
                goto plain;
            // The sum is formed unsigned, so an overflow wraps around instead of being undefined:
            // 2147483647 + 1 gives -2147483648.
            auto a = std::uint32_t(*LOCAL(Bytecode::readIndex(ip)));
            ++ip;
            // The form that adds 1 has no second operand. The skip above has already passed its
            // push opcode.
            std::uint32_t b = 1;
            if (opcode == FUSED_LOAD_I_IADD_STORE)
                b = Bytecode::readWord(ip);
            else if (opcode != FUSED_LOAD_I1_IADD_STORE)
                b = std::uint32_t(*LOCAL(Bytecode::readIndex(ip)));
            ip += 2; // the arithmetic and store opcodes
            *LOCAL(Bytecode::readIndex(ip)) =
                intWord(std::int32_t(opcode == FUSED_LOAD_LOAD_ISUB_STORE ? a - b : a + b));
            NEXT_HOT();
        }
        // Compares two integers and branches in one step. The opcodes must stay in the order less,
        // less or equal, greater, greater or equal, not equal, equal, in both groups, as the
        // comparison is the distance from the group's first one.
        compare:
        case FUSED_LOAD_LOAD_ILT_BF ... FUSED_LOAD_LOAD_IEQ_BF:
        case FUSED_ILT_BF ... FUSED_IEQ_BF: {
            ScriptWord left;
            ScriptWord right;
            int comparison;
            if (opcode <= FUSED_LOAD_LOAD_IEQ_BF) {
                if (top + 2 >= limit)
                    goto plain;
                left = *LOCAL(Bytecode::readIndex(ip));
                ++ip;
                right = *LOCAL(Bytecode::readIndex(ip));
                ip += 2; // the comparison and branch opcodes
                comparison = opcode - FUSED_LOAD_LOAD_ILT_BF;
            } else {
                // The operands are already on the stack here, so the step cannot grow it and no
                // limit test is needed.
                top -= 2;
                left = top[0];
                right = top[1];
                ++ip; // the branch opcode
                comparison = opcode - FUSED_ILT_BF;
            }
            int distance = Bytecode::readIndex(ip);
            std::int32_t a = wordInt(left);
            std::int32_t b = wordInt(right);
            // Equality compares the whole words, like the plain OP_IEQ and OP_INE; the orderings
            // use the integer part.
            bool holds = comparison == 0   ? a < b
                         : comparison == 1 ? a <= b
                         : comparison == 2 ? a > b
                         : comparison == 3 ? a >= b
                         : comparison == 4 ? left != right
                                           : left == right;
            // The branch is taken when the condition fails. A distance reaching past the code is
            // cut to its end, where the call returns without a result.
            if (!holds)
                ip = distance < end - ip ? ip + distance : end;
            NEXT_HOT();
        }
        plain:
            // The stack would reach its limit inside the run: the plain first instruction, so
            // that the overflow is reported where the plain code reports it.
            opcode = r.fnct->codeStart()[instruction - r.fnct->runCode()];
            // Goes back to just after the first opcode, undoing operands read so far.
            ip = instruction + 1;
            goto dispatch;
        // Steps over a one-byte operand and has no other effect.
        case OP_MDL_SHOW:
        case OP_MDL_HIDE:
            ++ip;
            break;
        // Ends the run from whatever depth it is at, not just the current call: the callers are
        // released too and do not go on.
        case OP_END:
            SAVE();
            return unwindAll(RUN_ENDED);
        case OP_SHIFT0:
        case OP_SHIFT1:
        case OP_SHIFT2:
        case OP_SHIFT3: {
            SAVE();
            int result = doShift(opcode);
            // The shift belonged to a function called from another actor's code. That caller's
            // registers are in r now, with the default result pushed.
            if (_shiftedAnother) {
                _shiftedAnother = false;
                LOAD();
                break;
            }
            return result;
        }
        case OP_I2F:
            top[-1] = floatWord(float(wordInt(top[-1])));
            break;
        // Keeps the low 16 bits with their sign: 70000 becomes 4464. OP_I2B does the same with 8
        // bits, so 200 becomes -56.
        case OP_I2S:
            top[-1] = intWord(std::int16_t(wordInt(top[-1])));
            break;
        case OP_I2B:
            top[-1] = intWord(std::int8_t(wordInt(top[-1])));
            break;
        case OP_F2I: {
            float f = wordFloat(top[-1]);
            // Converting a float that does not fit is undefined in C++, so NaN gives 0 and values
            // out of range stop at the nearest integer limit.
            std::int32_t i = std::isnan(f)         ? 0
                             : f >= 2147483648.0f  ? INT_MAX
                             : f <= -2147483648.0f ? INT_MIN
                                                   : std::int32_t(f);
            top[-1] = intWord(i);
            break;
        }
        case OP_T2W: {
            ScriptWord narrow = top[-1];
            // The narrow text is released after the conversion, which still reads it.
            top[-1] = textWordOf(eWString(eString::shareBlock(wordText(narrow))));
            textRelease(narrow);
            break;
        }
        case OP_INVOKE: {
            int index = Bytecode::readIndex(ip);
            SAVE();
            _instruction = instruction;
            invoke(index);
            LOAD();
        }
            // By now abandon has released the frames and restored the saved top, so there is
            // nothing to clean up.
            if (_stopped)
                return RUN_ABANDONED;
            break;
        case OP_FN_INVOKE: {
            int slot = Bytecode::readIndex(ip);
            int words = Bytecode::readIndex(ip);
            // The result code is in the instruction because a skipped call has no function to ask,
            // yet must leave the default of the expected type.
            int resultCode = Bytecode::readByte(ip);
            SAVE();
            _instruction = instruction;
            callFunction(slot, words, resultCode);
            LOAD();
            break;
        }
        case OP_INVOKE_STACK_MEMBER: {
            int index = Bytecode::readIndex(ip);
            SAVE();
            _instruction = instruction;
            invokeMember(index);
            LOAD();
        }
            if (_stopped)
                return RUN_ABANDONED;
            break;
        case OP_PUSH_ME:
        case OP_GET_OBJ:
            scriptAddRef(r.actor);
            *top++ = objectWord(r.actor);
            break;
        // Copies the word k places down, 1 being the top, and counts it as an object. The _R form
        // counts it as text and the _T form counts nothing.
        case OP_TOP_LOAD: {
            ScriptWord word = top[-Bytecode::readIndex(ip)];
            scriptAddRef(wordObject(word));
            *top++ = word;
            break;
        }
        case OP_TOP_LOAD_R: {
            ScriptWord word = top[-Bytecode::readIndex(ip)];
            textAddRef(word);
            *top++ = word;
            break;
        }
        case OP_TOP_LOAD_T: {
            ScriptWord word = top[-Bytecode::readIndex(ip)];
            *top++ = word;
            break;
        }
        // Here k is counted after the value has been popped, so 1 means the word that lay just
        // beneath it. The value's reference moves along with it.
        case OP_TOP_STORE_R: {
            int k = Bytecode::readIndex(ip);
            ScriptWord word = *--top;
            ScriptWord old = top[-k];
            top[-k] = word;
            // Released after the new word is in place, since the release may destroy the object
            // and the slot must not refer to it by then.
            scriptRelease(wordObject(old));
            break;
        }
        case OP_TOP_STORE_T: {
            int k = Bytecode::readIndex(ip);
            ScriptWord word = *--top;
            ScriptWord old = top[-k];
            top[-k] = word;
            textRelease(old);
            break;
        }
        case OP_TOP_STORE: {
            int k = Bytecode::readIndex(ip);
            ScriptWord word = *--top;
            top[-k] = word;
            break;
        }
        case OP_SWAP:
            std::swap(top[-1], top[-2]);
            break;
        case OP_DUP_R:
            scriptAddRef(wordObject(top[-1]));
            top[0] = top[-1];
            ++top;
            break;
        case OP_DUP:
            top[0] = top[-1];
            ++top;
            break;
        case OP_POP_R:
            scriptRelease(wordObject(*--top));
            break;
        case OP_POP_T:
            textRelease(*--top);
            break;
        case OP_POP:
        case OP_POP2:
        case OP_POP3:
        case OP_POP4:
            // The four opcodes are consecutive, so the distance from OP_POP gives the number of
            // words: OP_POP3 drops three.
            top -= opcode - OP_POP + 1;
            break;
        case OP_PUSH_F:
        case OP_PUSH_I:
            *top++ = Bytecode::readWord(ip);
            break;
        case OP_PUSH_0:
        push0:
            *top++ = 0;
            NEXT_HOT();
        case OP_PUSH_I1:
        push1:
            *top++ = 1;
            NEXT_HOT();
        case OP_PUSH_T:
            *top++ = textWordOf(StringPool::at(Bytecode::readIndex(ip)));
            break;
        case OP_RETURN: {
            int width = r.fnct->runForm().resultWidth;
            SAVE();
            // The run's first call returns to native code, which has no use for the value; a
            // counted result would otherwise keep its reference for good.
            if (_area->frameCount() == _base) {
                // Nobody takes the result of a run's first call.
                if (width > 0)
                    releaseWord(wordKindOf(resultTypeOf(r.fnct)), top[-width]);
                return finish(RUN_ENDED);
            }
            ExecFrame callee = r;
            // Copied aside because source and destination can overlap: the result goes to the
            // receiver's word and up, over the parameters and even the locals of a short frame.
            // Results are at most four words wide.
            ScriptWord result[4];
            for (int i = 0; i < width; ++i)
                result[i] = top[i - width];
            // Must happen before the result is written, since the receiver and parameters still
            // lie where it goes. The result's own reference passes to the caller.
            callee.release();
            ScriptWord* receiver = receiverOf(callee);
            for (int i = 0; i < width; ++i)
                receiver[i] = result[i];
            r = popFrame();
            r.top = receiver + width;
            LOAD();
            break;
        }
        // Sets a text variable to the empty text. The instruction does not say whether the text is
        // wide, so the declared locals are walked to the operand's offset: with an integer and
        // then a wide text, operand 17 is offset 1 and finds the wide one. Parameters match no
        // local and get narrow text.
        case OP_STORE_T0: {
            int operand = Bytecode::readIndex(ip);
            ScriptWord* word = LOCAL(operand);
            bool wide = false;
            int offset = 0;
            for (const RuntimeType* type : r.fnct->locals) {
                if (offset == operand - 16) {
                    wide = type->code == ST_WSTR;
                    break;
                }
                offset += typeWidth(type);
            }
            ScriptWord old = *word;
            *word = emptyTextWord(wide);
            textRelease(old);
            break;
        }
        case OP_LOAD_R: {
            ScriptWord word = *LOCAL(Bytecode::readIndex(ip));
            scriptAddRef(wordObject(word));
            *top++ = word;
            break;
        }
        case OP_LOAD_T: {
            ScriptWord word = *LOCAL(Bytecode::readIndex(ip));
            textAddRef(word);
            *top++ = word;
            break;
        }
        load:
        case OP_LOAD:
        case OP_LOAD2:
        case OP_LOAD3:
        case OP_LOAD4: {
            // The opcode's distance from the first of its group gives the number of words.
            int n = opcode - OP_LOAD + 1;
            NEED(n);
            ScriptWord* word = LOCAL(Bytecode::readIndex(ip));
            for (int i = 0; i < n; ++i)
                *top++ = word[i];
            NEXT_HOT();
        }
        // The stack's reference moves into the variable, so nothing is added; just the replaced
        // object is released, after the store.
        case OP_STORE_R: {
            ScriptWord* word = LOCAL(Bytecode::readIndex(ip));
            ScriptWord old = *word;
            *word = *--top;
            scriptRelease(wordObject(old));
            break;
        }
        case OP_STORE_T: {
            ScriptWord* word = LOCAL(Bytecode::readIndex(ip));
            ScriptWord old = *word;
            *word = *--top;
            textRelease(old);
            break;
        }
        store:
        case OP_STORE:
        case OP_STORE2:
        case OP_STORE3:
        case OP_STORE4: {
            int n = opcode - OP_STORE + 1;
            ScriptWord* word = LOCAL(Bytecode::readIndex(ip));
            top -= n;
            for (int i = 0; i < n; ++i)
                word[i] = top[i];
            NEXT_HOT();
        }
        // Pops an actor and pushes one of its fields. If the object is not an actor or the field
        // lies outside its words, the value is 0, or the empty text for a text field.
        case OP_GET_FIELD_R:
        case OP_GET_FIELD_T:
        case OP_GET_FIELD:
        case OP_GET_FIELD2:
        case OP_GET_FIELD3:
        case OP_GET_FIELD4: {
            int offset = Bytecode::readIndex(ip);
            // The _R and _T opcodes come before the plain one and are one word wide; the numbers
            // after it give two, three and four words.
            int n = opcode <= OP_GET_FIELD ? 1 : opcode - OP_GET_FIELD + 1;
            ScriptWord actorWord = *--top;
            eRefCounter* object = wordObject(actorWord);
            Actor* actor = asActor(actorWord);
            bool inside = actor && offset + n <= actor->fieldWordCount();
            NEED(n);
            if (opcode == OP_GET_FIELD_T && !inside) {
                *top++ = emptyTextWord(false);
            } else {
                for (int i = 0; i < n; ++i)
                    top[i] = inside ? actor->fieldWords()[offset + i] : 0;
                if (opcode == OP_GET_FIELD_R)
                    scriptAddRef(wordObject(top[0]));
                else if (opcode == OP_GET_FIELD_T)
                    textAddRef(top[0]);
                top += n;
            }
            // The popped actor may have held the last reference to itself, so it is released after
            // the field has been copied and counted.
            scriptRelease(object);
            break;
        }
        // Pops the actor from the top and the value from beneath it. Nothing is stored if the
        // object is not an actor or the field lies outside its words.
        case OP_PUT_FIELD_R:
        case OP_PUT_FIELD_T:
        case OP_PUT_FIELD:
        case OP_PUT_FIELD2:
        case OP_PUT_FIELD3:
        case OP_PUT_FIELD4: {
            int offset = Bytecode::readIndex(ip);
            int n = opcode <= OP_PUT_FIELD ? 1 : opcode - OP_PUT_FIELD + 1;
            ScriptWord actorWord = *--top;
            eRefCounter* object = wordObject(actorWord);
            top -= n;
            Actor* actor = asActor(actorWord);
            bool inside = actor && offset + n <= actor->fieldWordCount();
            if (opcode == OP_PUT_FIELD_R) {
                // Without a field to take it, the new value itself becomes the one to release, so
                // its reference is not lost.
                ScriptWord old = inside ? actor->fieldWords()[offset] : top[0];
                if (inside)
                    actor->fieldWords()[offset] = top[0];
                scriptRelease(wordObject(old));
            } else if (opcode == OP_PUT_FIELD_T) {
                ScriptWord old = inside ? actor->fieldWords()[offset] : top[0];
                if (inside)
                    actor->fieldWords()[offset] = top[0];
                if (old)
                    textRelease(old);
            } else if (inside) {
                for (int i = 0; i < n; ++i)
                    actor->fieldWords()[offset + i] = top[i];
            }
            scriptRelease(object);
            break;
        }
        // Reads one component of a multi-word element. The array is on top and the index beneath
        // it, whose place the result takes; the index is passed on unchecked to ScriptArray.
        case OP_GET_ARRAY_FIELD: {
            int stride = Bytecode::readIndex(ip);
            int component = Bytecode::readIndex(ip);
            eRefCounter* array = wordObject(*--top);
            int index = wordInt(top[-1]);
            top[-1] = ScriptArray::readField(array, index, stride, component);
            scriptRelease(array);
            break;
        }
        // Pops in the order array, index, value, so the script pushes the value first.
        case OP_PUT_ARRAY_FIELD: {
            int stride = Bytecode::readIndex(ip);
            int component = Bytecode::readIndex(ip);
            eRefCounter* array = wordObject(*--top);
            int index = wordInt(*--top);
            ScriptWord value = *--top;
            ScriptArray::writeField(array, index, stride, component, value);
            scriptRelease(array);
            break;
        }
        // Pops the array and then the index. Wider elements are read straight into the stack,
        // which is why space is tested before the read and the top moved after it.
        case OP_GET_ARRAY_R:
        case OP_GET_ARRAY_T:
        case OP_GET_ARRAY:
        case OP_GET_ARRAY2:
        case OP_GET_ARRAY3:
        case OP_GET_ARRAY4: {
            eRefCounter* array = wordObject(*--top);
            int index = wordInt(*--top);
            if (opcode == OP_GET_ARRAY_R) {
                *top++ = ScriptArray::readObject(array, index);
            } else if (opcode == OP_GET_ARRAY_T) {
                *top++ = ScriptArray::readText(array, index);
            } else {
                int n = opcode - OP_GET_ARRAY + 1;
                NEED(n);
                ScriptArray::read(array, index, n, top);
                top += n;
            }
            scriptRelease(array);
            break;
        }
        // The same order from the top as the reads, array then index, with the value beneath.
        case OP_PUT_ARRAY_R:
        case OP_PUT_ARRAY_T:
        case OP_PUT_ARRAY:
        case OP_PUT_ARRAY2:
        case OP_PUT_ARRAY3:
        case OP_PUT_ARRAY4: {
            eRefCounter* array = wordObject(*--top);
            int index = wordInt(*--top);
            if (opcode == OP_PUT_ARRAY_R) {
                ScriptArray::writeObject(array, index, *--top);
            } else if (opcode == OP_PUT_ARRAY_T) {
                ScriptArray::writeText(array, index, *--top);
            } else {
                int n = opcode - OP_PUT_ARRAY + 1;
                top -= n;
                ScriptArray::write(array, index, n, top);
            }
            scriptRelease(array);
            break;
        }
        case OP_ARRAY_LENGTH: {
            eRefCounter* object = wordObject(top[-1]);
            top[-1] = intWord(ScriptArray::length(object));
            scriptRelease(object);
            break;
        }
        case OP_YIELD:
            SAVE();
            _instruction = instruction;
            // The registers are saved as an extra frame, pointing past the yield, for resume to
            // take back. Raising the saved top keeps the live words out of reach of scripts run on
            // this actor meanwhile.
            pushFrame();
            _area->setSavedTop(top);
            return RUN_YIELDED;
        case OP_OWNER:
            SAVE();
            _instruction = instruction;
            owner();
            LOAD();
            break;
        case OP_SUPER:
            SAVE();
            _instruction = instruction;
            super();
            LOAD();
            break;
        case OP_AFTER: {
            int length = Bytecode::readIndex(ip);
            SAVE();
            after(length);
            LOAD();
        }
            if (_stopped)
                return RUN_ABANDONED;
            break;
        case OP_GET_GADGET:
            *top++ = objectWord(r.actor->gadget(Bytecode::readIndex(ip)));
            break;
        case OP_GET_GLOBAL_GADGET: {
            int index = Bytecode::readIndex(ip);
            *top++ = objectWord(index < theStaticPool.gadgetCount() ? theStaticPool.gadget(index) : nullptr);
            break;
        }
        case OP_GET_NODE: {
            eRefCounter* node = r.actor->nodeRef(Bytecode::readIndex(ip));
            scriptAddRef(node);
            *top++ = objectWord(node);
            break;
        }
        case OP_GET_GLOBAL_NODE: {
            int index = Bytecode::readIndex(ip);
            *top++ = objectWord(index < theStaticPool.nodeCount() ? theStaticPool.node(index) : nullptr);
            break;
        }
        // The operand is read to step over it and is otherwise ignored. The value is the scene's
        // frame step, or 1 if there is no scene.
        case OP_GET_SPECIAL: {
            Bytecode::readIndex(ip);
            eScene* scene = eScene::current();
            *top++ = floatWord(scene ? scene->animation()->frameStep() : 1.0f);
            break;
        }
        case OP_PRINT_I:
            ScriptPrint::printInt(wordInt(*--top));
            break;
        case OP_PRINT_T: {
            ScriptWord text = *--top;
            // The text is shared before the word's reference goes, since it is still printed and
            // compared afterwards.
            eString value = eString::shareBlock(wordText(text));
            textRelease(text);
            ScriptPrint::printText(value);
            // Printing this exact text also dumps the stack and raises a warning, which gives
            // scripts a way to look at their own stack.
            if (value == "<debugBreak>") {
                SAVE();
                trace(nullptr);
                eWarningf("<debugBreak>");
            }
            break;
        }
        case OP_PRINT_W: {
            ScriptWord text = *--top;
            eWString value = eWString::shareBlock(wordWideText(text));
            textRelease(text);
            ScriptPrint::printWideText(value);
            break;
        }
        case OP_PRINT_F:
            ScriptPrint::printFloat(wordFloat(*--top));
            break;
        case OP_PRINT_Z:
            ScriptPrint::printBool(*--top != 0);
            break;
        case OP_PRINT_V2:
        case OP_PRINT_P2:
            top -= 2;
            ScriptPrint::printPoint2(ePoint2(wordFloat(top[0]), wordFloat(top[1])));
            break;
        case OP_PRINT_V3:
        case OP_PRINT_P3:
            top -= 3;
            ScriptPrint::printPoint3(ePoint3(wordFloat(top[0]), wordFloat(top[1]), wordFloat(top[2])));
            break;
        case OP_PRINT_V4:
            top -= 4;
            ScriptPrint::printPoint4(
                ePoint4(wordFloat(top[0]), wordFloat(top[1]), wordFloat(top[2]), wordFloat(top[3])));
            break;
        case OP_PRINT_PL:
            top -= 4;
            ScriptPrint::printPlane(
                ePlane(ePoint3(wordFloat(top[0]), wordFloat(top[1]), wordFloat(top[2])), wordFloat(top[3])));
            break;
        case OP_PRINT_LN: {
            top -= 3;
            float line[3] = {wordFloat(top[0]), wordFloat(top[1]), wordFloat(top[2])};
            ScriptPrint::printLine(line);
            break;
        }
        case OP_PRINT_Q:
            top -= 4;
            ScriptPrint::printQuat(
                eQuat(wordFloat(top[0]), wordFloat(top[1]), wordFloat(top[2]), wordFloat(top[3])));
            break;
        case OP_PRINT_R:
            ScriptPrint::printObject(wordObject(*--top));
            break;
        case OP_PRINT_NL:
            ScriptPrint::printNewline();
            break;
        case OP_SIGNAL: {
            int output = Bytecode::readIndex(ip);
            // Listeners may cause the actor to be dropped, so it is held while the signal goes
            // out.
            eRef<Actor> actor(r.actor);
            SAVE();
            beforeNative();
            actor->emitSignal(output);
            afterNative();
            LOAD();
            if (_stopped)
                return RUN_ABANDONED;
            break;
        }
        // The distance counts from the end of the operand and is cut to the end of the code if it
        // reaches past it.
        case OP_BF: {
            int distance = Bytecode::readIndex(ip);
            if (*--top == 0)
                ip = distance < end - ip ? ip + distance : end;
            break;
        }
        case OP_BT: {
            int distance = Bytecode::readIndex(ip);
            if (*--top != 0)
                ip = distance < end - ip ? ip + distance : end;
            break;
        }
        case OP_B: {
            int distance = Bytecode::readIndex(ip);
            ip = distance < end - ip ? ip + distance : end;
            break;
        }
        back:
        case OP_BK: {
            int distance = Bytecode::readIndex(ip);
            // Backwards from the end of the operand: with the operand ending at offset 40, a
            // distance of 30 goes to offset 10.
            ip -= distance;
            NEXT_HOT();
        }
        // In the two-operand steps the right operand is on top, and the result takes the place of
        // the left one.
        case OP_FDIV:
            top[-2] = floatWord(wordFloat(top[-2]) / wordFloat(top[-1]));
            --top;
            break;
        case OP_FMUL:
            top[-2] = floatWord(wordFloat(top[-2]) * wordFloat(top[-1]));
            --top;
            break;
        case OP_FREM:
            // The remainder takes the sign of the left operand, as fmod does: -7 by 3 gives -1.
            top[-2] = floatWord(std::fmod(wordFloat(top[-2]), wordFloat(top[-1])));
            --top;
            break;
        case OP_FADD:
            top[-2] = floatWord(wordFloat(top[-2]) + wordFloat(top[-1]));
            --top;
            break;
        case OP_FSUB:
            top[-2] = floatWord(wordFloat(top[-2]) - wordFloat(top[-1]));
            --top;
            break;
        case OP_FNEG:
            top[-1] = floatWord(-wordFloat(top[-1]));
            break;
        case OP_IDIV: {
            std::int32_t a = wordInt(top[-2]), b = wordInt(top[-1]);
            // The two integer divisions that would trap or be undefined have fixed answers: by
            // zero gives 0, and the smallest integer by -1 gives itself.
            top[-2] = intWord(b == 0 ? 0 : (a == INT_MIN && b == -1) ? INT_MIN : a / b);
            --top;
            break;
        }
        case OP_IMUL:
            // Multiplied unsigned, so that an overflow wraps to the low 32 bits.
            top[-2] = intWord(std::int32_t(std::uint32_t(top[-2]) * std::uint32_t(top[-1])));
            --top;
            break;
        case OP_IREM: {
            std::int32_t a = wordInt(top[-2]), b = wordInt(top[-1]);
            // A divisor of -1 has remainder 0 anyway; answering directly avoids the overflow with
            // the smallest integer.
            top[-2] = intWord(b == 0 || b == -1 ? 0 : a % b);
            --top;
            break;
        }
        case OP_IADD:
            top[-2] = intWord(std::int32_t(std::uint32_t(top[-2]) + std::uint32_t(top[-1])));
            --top;
            break;
        case OP_ISUB:
            top[-2] = intWord(std::int32_t(std::uint32_t(top[-2]) - std::uint32_t(top[-1])));
            --top;
            break;
        case OP_IAND:
            top[-2] = intWord(wordInt(top[-2]) & wordInt(top[-1]));
            --top;
            break;
        case OP_IOR:
            top[-2] = intWord(wordInt(top[-2]) | wordInt(top[-1]));
            --top;
            break;
        case OP_IXOR:
            top[-2] = intWord(wordInt(top[-2]) ^ wordInt(top[-1]));
            --top;
            break;
        // Both opcodes shift the signed value, so the sign is kept: -8 by 1 gives -4. Just the low
        // five bits of the count are used, so 33 shifts by 1.
        case OP_ISHR:
        case OP_ISAR:
            top[-2] = intWord(wordInt(top[-2]) >> (wordInt(top[-1]) & 31));
            --top;
            break;
        case OP_ISAL:
            top[-2] = intWord(std::int32_t(std::uint32_t(top[-2]) << (wordInt(top[-1]) & 31)));
            --top;
            break;
        case OP_INEG:
            // Negated unsigned, so the smallest integer stays as it is instead of overflowing.
            top[-1] = intWord(std::int32_t(0u - std::uint32_t(top[-1])));
            break;
        case OP_INOT:
            top[-1] = intWord(~wordInt(top[-1]));
            break;
        case OP_ZNOT:
            top[-1] = top[-1] == 0 ? 1 : 0;
            break;
        case OP_FLT:
            top[-2] = wordFloat(top[-2]) < wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_FLE:
            top[-2] = wordFloat(top[-2]) <= wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_FGT:
            top[-2] = wordFloat(top[-2]) > wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_FGE:
            top[-2] = wordFloat(top[-2]) >= wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_FNE:
            top[-2] = wordFloat(top[-2]) != wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_FEQ:
            top[-2] = wordFloat(top[-2]) == wordFloat(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_ILT:
            top[-2] = wordInt(top[-2]) < wordInt(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_ILE:
            top[-2] = wordInt(top[-2]) <= wordInt(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_IGT:
            top[-2] = wordInt(top[-2]) > wordInt(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_IGE:
            top[-2] = wordInt(top[-2]) >= wordInt(top[-1]) ? 1 : 0;
            --top;
            break;
        case OP_INE:
            top[-2] = top[-2] != top[-1] ? 1 : 0;
            --top;
            break;
        case OP_IEQ:
            top[-2] = top[-2] == top[-1] ? 1 : 0;
            --top;
            break;
        // Compares object identity, not content. The references of both operands are given up
        // after the comparison, as the result is a plain 0 or 1.
        case OP_RNE:
        case OP_REQ: {
            eRefCounter* a = wordObject(top[-2]);
            eRefCounter* b = wordObject(top[-1]);
            top[-2] = (a == b) == (opcode == OP_REQ) ? 1 : 0;
            --top;
            scriptRelease(a);
            scriptRelease(b);
            break;
        }
        // Seven words go in, the quaternion beneath the vector, and three come out. After four
        // words are dropped, the result lies where the quaternion began.
        case OP_MUL_Q3: {
            eQuat q(wordFloat(top[-7]), wordFloat(top[-6]), wordFloat(top[-5]), wordFloat(top[-4]));
            ePoint3 v = q.rotate(ePoint3(wordFloat(top[-3]), wordFloat(top[-2]), wordFloat(top[-1])));
            top -= 4;
            top[-3] = floatWord(v.x);
            top[-2] = floatWord(v.y);
            top[-1] = floatWord(v.z);
            break;
        }
        case OP_ADD_33:
        case OP_SUB_33: {
            float sign = opcode == OP_ADD_33 ? 1.0f : -1.0f;
            // Works in place on the lower vector, and the upper one is then dropped.
            for (int i = 0; i < 3; ++i)
                top[i - 6] = floatWord(sign > 0 ? wordFloat(top[i - 6]) + wordFloat(top[i - 3])
                                                : wordFloat(top[i - 6]) - wordFloat(top[i - 3]));
            top -= 3;
            break;
        }
        case OP_MUL_3F: {
            float f = wordFloat(top[-1]);
            for (int i = 0; i < 3; ++i)
                top[i - 4] = floatWord(wordFloat(top[i - 4]) * f);
            --top;
            break;
        }
        // The number lies beneath the vector here, so the products move down by one word. Going
        // upwards, a write hits just the saved number or a component already read.
        case OP_MUL_F3: {
            float f = wordFloat(top[-4]);
            for (int i = 0; i < 3; ++i)
                top[i - 4] = floatWord(f * wordFloat(top[i - 3]));
            --top;
            break;
        }
        case OP_DOT_33: {
            float dot = wordFloat(top[-6]) * wordFloat(top[-3]) + wordFloat(top[-5]) * wordFloat(top[-2]) +
                        wordFloat(top[-4]) * wordFloat(top[-1]);
            // Six words become one, in the place of the first component.
            top -= 5;
            top[-1] = floatWord(dot);
            break;
        }
        // Checks the object on top without moving it. Null passes; a script type asks whether the
        // actor's script derives from it, a native type asks the class. A failed cast leaves null
        // and gives up the reference.
        case OP_CAST: {
            const RuntimeType* type = typeAt(Bytecode::readIndex(ip));
            eRefCounter* object = wordObject(top[-1]);
            bool keep;
            if (!object)
                keep = true;
            else if (type->script)
                keep = asActor(top[-1]) && asActor(top[-1])->scriptDerivesFrom(type->script);
            else
                keep = type->typeInfo && object->isKindOf(type->typeInfo);
            if (!keep) {
                top[-1] = 0;
                scriptRelease(object);
            }
            break;
        }
        case OP_NEW: {
            int typeIndex = Bytecode::readIndex(ip);
            SAVE();
            _instruction = instruction;
            newObject(typeIndex);
            LOAD();
            if (_stopped)
                return RUN_ABANDONED;
            break;
        }
        case OP_NEW_ARRAY: {
            int typeIndex = Bytecode::readIndex(ip);
            SAVE();
            newArray(typeIndex);
            LOAD();
        } break;
        // Keeps one component of the vector on top, in the place of its first word. For three
        // words and component 1 the value is top[-2]; a component outside the vector gives 0.
        case OP_VEC_ACCESS2:
        case OP_VEC_ACCESS3:
        case OP_VEC_ACCESS4: {
            int n = opcode - OP_VEC_ACCESS2 + 2;
            int component = Bytecode::readByte(ip);
            ScriptWord value = component < n ? top[component - n] : 0;
            top -= n - 1;
            top[-1] = value;
            break;
        }
        case OP_STATUS ... OP_SEND + 7: {
            int name = Bytecode::readIndex(ip);
            SAVE();
            statusOrSend(opcode, name);
            LOAD();
            if (_stopped)
                return RUN_ABANDONED;
            break;
        }
        // Every byte value has its case, so the dispatch needs no range test.
        case OP_BAD:
        case OP_GET_CLASS_FIELD ... OP_PUT_CLASS_FIELD4:
        case OP_PAD4 ... OP_PAD7:
        case FUSED_OPCODE_END ... 255:
        unknown:
            SAVE();
            eErrorfAt(SOURCE, 844, "unknown op 0x%02X", opcode);
        }
    }
}

#undef SAVE
#undef LOAD
#undef LOCAL
#undef NEED
#undef NEXT_HOT

} // namespace

namespace {

// Holds no data of its own. What belongs to a run is in the Run that exec creates, so a script may
// start others while it is running.
class Interpreter final : public eInterpreterLink {
public:
    int exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume,
             int startOffset) override;
    int runAfter(Fnct* fnct, Actor* actor, int key) override;
};

Interpreter theInterpreter;

int Interpreter::exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume,
                      int startOffset) {
    // Keeps the actor alive to the end of the call, for the guard below as well as for the run, in
    // case a script drops the last other reference.
    eRef<Actor> keep(actor);
    RunGuard guard(actor);
    Run run(actor, startOffset);
    int result = resume ? run.resume() : run.start(fnct, state);
    // The caller's record is written when a shift ended the run and is left untouched otherwise.
    if (result >= 0)
        shift = run.shift;
    return result;
}

// Called when an after delay has passed. The key is split into the state index and the body's
// offset, and the body runs as a run of its own.
int Interpreter::runAfter(Fnct* fnct, Actor* actor, int key) {
    Script* script = actor ? actor->script() : nullptr;
    // Looked up when the delay is over, in the script the actor has by then. The state need not be
    // active any more.
    State* state = script ? script->state(key & 0xFFF) : nullptr;
    // The body is dropped without a message if the actor has no such state or is no longer
    // registered.
    if (!state || !actor->hasFlags(eNode::REGISTERED_ACTOR))
        return RUN_ENDED;
    ShiftRecord record;
    int result = exec(record, fnct, actor, state, false, key >> 12);
    // Nobody waits for the result of a delayed body, so there is no caller to carry out its shift
    // or to resume it after a yield; both are reported as errors.
    if (result >= 0)
        eErrorfAt(SOURCE, 2883, "%s: 'shift' with 'after' is not supported.", actor->getName().c_str());
    if (result == RUN_YIELDED)
        eErrorfAt(SOURCE, 2885, "%s: 'yield' with 'after' is not supported.", actor->getName().c_str());
    return result;
}

} // namespace

// Until this has been called, the link does not lead to this interpreter. The instance has static
// lifetime, so the pointer handed over stays valid while the program runs.
void installInterpreter() {
    setInterpreterLink(&theInterpreter);
}
