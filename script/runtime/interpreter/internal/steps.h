// The steps of the instructions, one function per opcode family, each a template on its opcode
// so that the loop's table holds one inlined step per opcode with the opcode's constants
// folded in. A step works on the loop's registers and answers CONTINUE, PLAIN or the run's
// result. Only interpreter.cpp includes this.
#pragma once

#include "engine/scene/core/scene.h"
#include "lang/math/plane.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/fused_code.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/script_objects.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/code/value_words.h"
#include "script/runtime/interpreter/internal/run.h"
#include "script/runtime/interpreter/script_print.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace Interpreter {

// Turns an opcode into inlined code in two stages fixed at compile time: familyOf sorts the opcode
// into a Family, and Run::step hands it to that family's template, which tells its members apart
// with if constexpr. A step starts with g.instruction on the opcode and g.ip just past it, reads
// its operands through g.ip and works on the words below g.top. While the loop runs, g is ahead of
// the frame record r, so a step that hands control to code working on r calls save(g) first and
// load(g) afterwards if the run goes on. Counted words on the stack own a reference, which is why
// object and text opcodes differ from plain ones.
enum class Family : std::uint8_t {
    UNKNOWN,
    FUSED,
    CONTROL,
    CALL,
    STACK,
    LOCALS,
    FIELDS,
    ARRAYS,
    OBJECTS,
    PRINT,
    BRANCH,
    CONVERT,
    FLOAT_MATH,
    INT_MATH,
    COMPARE,
    VECTOR_MATH,
};

// The family of every byte value: the instruction set's opcodes and the fused ones past it.
constexpr Family familyOf(int op) {
    // The first matching test wins, and the ranges lean on the numbering in opcodes.h. An opcode
    // inserted inside a range joins that family without a word here, and the family's step must
    // then know it.
    if (op == OP_NOP || op == OP_END || (op >= OP_SHIFT0 && op <= OP_SHIFT3) || op == OP_RETURN ||
        op == OP_YIELD || op == OP_MDL_SHOW || op == OP_MDL_HIDE || op == FUSED_CODE_END)
        return Family::CONTROL;
    // The last range is open up to OPCODE_COUNT, so an opcode added at the end of the instruction
    // set lands here and, unless Run::call names it, is passed to statusOrSend.
    if ((op >= OP_INVOKE && op <= OP_INVOKE_STACK_MEMBER) || (op >= OP_OWNER && op <= OP_AFTER) ||
        op == OP_SIGNAL || op == OP_NEW || op == OP_NEW_ARRAY || (op >= OP_STATUS && op < OPCODE_COUNT))
        return Family::CALL;
    if (op >= OP_TOP_LOAD && op <= OP_PUSH_T)
        return Family::STACK;
    if (op >= OP_STORE_T0 && op <= OP_STORE4)
        return Family::LOCALS;
    if (op >= OP_GET_FIELD_R && op <= OP_PUT_FIELD4)
        return Family::FIELDS;
    if ((op >= OP_GET_ARRAY_FIELD && op <= OP_PUT_ARRAY4) || op == OP_ARRAY_LENGTH)
        return Family::ARRAYS;
    if (op == OP_PUSH_ME || op == OP_GET_OBJ || (op >= OP_GET_GADGET && op <= OP_GET_SPECIAL) ||
        op == OP_CAST)
        return Family::OBJECTS;
    if (op >= OP_PRINT_I && op <= OP_PRINT_NL)
        return Family::PRINT;
    if (op >= OP_BF && op <= OP_BK)
        return Family::BRANCH;
    if (op >= OP_I2F && op <= OP_T2W)
        return Family::CONVERT;
    if (op >= OP_FDIV && op <= OP_FNEG)
        return Family::FLOAT_MATH;
    if (op >= OP_IDIV && op <= OP_ZNOT)
        return Family::INT_MATH;
    if (op >= OP_FLT && op <= OP_REQ)
        return Family::COMPARE;
    if ((op >= OP_MUL_Q3 && op <= OP_DOT_33) || (op >= OP_VEC_ACCESS2 && op <= OP_VEC_ACCESS4))
        return Family::VECTOR_MATH;
    if (op >= FUSED_LOAD_LOAD && op <= FUSED_BK_LOAD_LOAD_IEQ_BF)
        return Family::FUSED;
    // A byte that no test claims still gets a step, the one that ends in Run::unknown.
    return Family::UNKNOWN;
}

template <int OP>
[[gnu::always_inline]] inline int Run::step(Regs& g) {
    // The family is a constant of the instantiation, so the branches not taken are discarded
    // without being instantiated. That is what lets the family steps end in a static_assert on
    // their remaining opcodes.
    constexpr Family family = familyOf(OP);
    if constexpr (family == Family::FUSED)
        return fused<OP>(g);
    else if constexpr (family == Family::CONTROL)
        return control<OP>(g);
    else if constexpr (family == Family::CALL)
        return call<OP>(g);
    else if constexpr (family == Family::STACK)
        return stack<OP>(g);
    else if constexpr (family == Family::LOCALS)
        return locals<OP>(g);
    else if constexpr (family == Family::FIELDS)
        return fields<OP>(g);
    else if constexpr (family == Family::ARRAYS)
        return arrays<OP>(g);
    else if constexpr (family == Family::OBJECTS)
        return objects<OP>(g);
    else if constexpr (family == Family::PRINT)
        return print<OP>(g);
    else if constexpr (family == Family::BRANCH)
        return branch<OP>(g);
    else if constexpr (family == Family::CONVERT)
        return convert<OP>(g);
    else if constexpr (family == Family::FLOAT_MATH)
        return floatMath<OP>(g);
    else if constexpr (family == Family::INT_MATH)
        return intMath<OP>(g);
    else if constexpr (family == Family::COMPARE)
        return compare<OP>(g);
    else if constexpr (family == Family::VECTOR_MATH)
        return vectorMath<OP>(g);
    else {
        save(g);
        // FUSED_UNKNOWN stands in the run code in place of the real byte. Run code and the
        // function's own code share their offsets, so the byte at the same distance from
        // codeStart() is the one to report.
        unknown(OP == FUSED_UNKNOWN ? r.fnct->codeStart()[g.instruction - r.fnct->runCode()] : OP);
    }
}

// A branch distance from the end of its operand; a target past the code is its end.
[[gnu::always_inline]] inline void jump(Regs& g, int distance) {
    // Comparing the distance with the bytes left avoids forming a pointer beyond the code. With 5
    // bytes left, a distance of 4 lands on the last byte, while 5 and 9 both land on g.end.
    g.ip = distance < g.end - g.ip ? g.ip + distance : g.end;
}

// Runs of common instructions done in one step (fused_code.h).
template <int OP>
[[gnu::always_inline]] inline int Run::fused(Regs& g) {
    // The loads and stores of these runs have one-byte operands (fused_code.h): each lies at a
    // fixed place after the first opcode, the opcodes of the later instructions between them.
    [[maybe_unused]] const std::uint8_t* at = g.ip;
    if constexpr (OP == FUSED_LOAD_LOAD) {
        // The plain second load would start with one word more and meet the stack test there. If
        // that test would fail, the fused step must answer PLAIN before it changes a register, so
        // that the plain instructions run and the report names the right one.
        if (g.top + 1 >= g.limit)
            return PLAIN;
        g.top[0] = *local(g, at[0]);
        g.top[1] = *local(g, at[2]);
        g.top += 2;
        // The bytes from at are operand, opcode, operand, so the next instruction starts at at +
        // 3.
        g.ip = at + 3;
    } else if constexpr (OP == FUSED_LOAD_STORE) {
        // The pair leaves the stack height as it was, but the plain store would start with the
        // loaded word on the stack, so the limit is tested as if it had been pushed.
        if (g.top + 1 >= g.limit)
            return PLAIN;
        *local(g, at[2]) = *local(g, at[0]);
        g.ip = at + 3;
    } else if constexpr (OP >= FUSED_LOAD_LOAD_IADD_STORE && OP <= FUSED_LOAD_I_IADD_STORE) {
        // The addition or subtraction would start with two words pushed, the highest point of this
        // run.
        if (g.top + 2 >= g.limit)
            return PLAIN;
        // Unsigned arithmetic makes overflow wrap as in the plain step: 2147483647 + 1 stores
        // -2147483648.
        auto a = std::uint32_t(*local(g, at[0]));
        // One is the operand of the form with OP_PUSH_I1, which has no operand byte. The other
        // forms replace it below.
        std::uint32_t b = 1;
        // Where the store's operand lies: after the second instruction and two opcodes.
        constexpr int store = OP == FUSED_LOAD_I_IADD_STORE ? 8 : OP == FUSED_LOAD_I1_IADD_STORE ? 4 : 5;
        if constexpr (OP == FUSED_LOAD_I_IADD_STORE) {
            // readWord moves the pointer it is given, so it gets a copy. The word fills at[2] to
            // at[5], the two opcodes at[6] and at[7], and the store's operand is at[8].
            const std::uint8_t* word = at + 2;
            b = Bytecode::readWord(word);
        } else if constexpr (OP != FUSED_LOAD_I1_IADD_STORE) {
            b = std::uint32_t(*local(g, at[2]));
        }
        *local(g, at[store]) = intWord(std::int32_t(OP == FUSED_LOAD_LOAD_ISUB_STORE ? a - b : a + b));
        // The store's operand is one byte, so the byte after it begins the next instruction.
        g.ip = at + store + 1;
    } else if constexpr (OP == FUSED_GET_OBJ_LOAD_INVOKE || OP == FUSED_GET_OBJ_INVOKE) {
        // The plain steps one after another, each with its own instruction start.
        constexpr int pushes = OP == FUSED_GET_OBJ_INVOKE ? 1 : 2;
        // The test covers the height at which the call starts: one word for the actor, and a
        // second one when a local is loaded as well.
        if (g.top + pushes >= g.limit)
            return PLAIN;
        // From here on the parts run one by one, so PLAIN is no longer possible and a failing part
        // reports under its own instruction.
        objects<OP_GET_OBJ>(g);
        if constexpr (OP == FUSED_GET_OBJ_LOAD_INVOKE) {
            // The loop is not there to fetch the next opcode, so its work is done here: remember
            // where the instruction starts, then move past the opcode to the operands.
            g.instruction = g.ip++;
            locals<OP_LOAD>(g);
        }
        // The call copies g.instruction to _instruction for its reports and its step check, so it
        // must point at the invoke opcode and not at the start of the fused run.
        g.instruction = g.ip++;
        return call<OP_FN_INVOKE>(g);
    } else if constexpr (OP == FUSED_LOAD_RETURN) {
        if (g.top + 1 >= g.limit)
            return PLAIN;
        // The loop goes on to the return's own step (one copy of it keeps the loop's registers).
        *g.top++ = *local(g, at[0]);
        // These two leave the registers as the return's step expects them: the instruction on its
        // opcode, which follows the load's operand, and ip just past it.
        g.instruction = at + 1;
        g.ip = at + 2;
    } else if constexpr (OP >= FUSED_BK_LOAD_LOAD_ILT_BF && OP <= FUSED_BK_LOAD_LOAD_IEQ_BF) {
        // The branch, then the run at its target as its own instruction.
        branch<OP_BK>(g);
        // The loop's stack test for the instruction at the branch target is skipped by going
        // straight on, so it is made here.
        if (g.top >= g.limit) [[unlikely]]
            overflowAt(g.ip, g.top);
        // This must be set before the nested step: if that answers PLAIN, the instruction to run
        // plainly is the first load at the target, as the branch has already been taken.
        g.instruction = g.ip++;
        // Both groups list the six comparisons in the same order, so the distance from the first
        // member carries over. The equality form is 5 past the start of its group and picks the
        // one 5 past FUSED_LOAD_LOAD_ILT_BF.
        return fused<FUSED_LOAD_LOAD_ILT_BF + (OP - FUSED_BK_LOAD_LOAD_ILT_BF)>(g);
    } else {
        // A comparison (ilt, ile, igt, ige, ine, ieq) and bf, of two locals or of the stack.
        ScriptWord left;
        ScriptWord right;
        constexpr bool loads = OP <= FUSED_LOAD_LOAD_IEQ_BF;
        // Gives 0 to 5 in the order ilt, ile, igt, ige, ine, ieq. It holds as long as the group
        // with loads is numbered before the one that takes its operands from the stack.
        constexpr int comparison = loads ? OP - FUSED_LOAD_LOAD_ILT_BF : OP - FUSED_ILT_BF;
        if constexpr (loads) {
            // The two words are not really pushed, but the plain comparison would have started
            // above them, so the limit is tested for that height.
            if (g.top + 2 >= g.limit)
                return PLAIN;
            left = *local(g, at[0]);
            right = *local(g, at[2]);
            g.ip = at + 5; // past the comparison and branch opcodes
        } else {
            // This form just pops, so it needs no test of the limit.
            g.top -= 2;
            left = g.top[0];
            right = g.top[1];
            ++g.ip; // the branch opcode
        }
        // Reading the operand moves ip past it, and the distance counts from there. It must be
        // read even when the branch is not taken.
        int distance = Bytecode::readIndex(g.ip);
        std::int32_t a = wordInt(left);
        std::int32_t b = wordInt(right);
        // The first four compare signed integers; the last two compare the whole words, as the
        // plain ine and ieq do.
        bool holds = comparison == 0   ? a < b
                     : comparison == 1 ? a <= b
                     : comparison == 2 ? a > b
                     : comparison == 3 ? a >= b
                     : comparison == 4 ? left != right
                                       : left == right;
        // bf leaves when the condition is false, so a comparison that holds falls through to the
        // next instruction.
        if (!holds)
            jump(g, distance);
    }
    return CONTINUE;
}

// What ends or suspends a call or the run, and the instructions that do nothing.
template <int OP>
[[gnu::always_inline]] inline int Run::control(Regs& g) {
    if constexpr (OP == OP_NOP) {
        return CONTINUE;
    } else if constexpr (OP == OP_MDL_SHOW || OP == OP_MDL_HIDE) {
        // Both opcodes carry one operand byte, which has to be skipped or it would be run as an
        // opcode.
        ++g.ip;
        return CONTINUE;
    } else if constexpr (OP == FUSED_CODE_END) {
        // Running off the end: a called function returns without a result.
        g.ip = g.instruction;
        // ip was put back on the end marker first, so the frame record names the end of the code
        // and not a byte beyond it.
        save(g);
        // _base is the frame count at the bottom of this run. A larger count means that a caller's
        // frame of the same run waits on the area.
        if (_area->frameCount() > _base) {
            // A copy is needed because returnDefault overwrites r with the caller's frame and then
            // still reads the callee's function for its result type.
            ExecFrame callee = r;
            callee.release();
            returnDefault(callee);
            load(g);
            return CONTINUE;
        }
        return finish(RUN_ENDED);
    } else if constexpr (OP == OP_END) {
        // Unlike running off the end, this ends the whole run from any call depth: unwindAll
        // releases the calls one after another down to the first.
        save(g);
        return unwindAll(RUN_ENDED);
    } else if constexpr (OP >= OP_SHIFT0 && OP <= OP_SHIFT3) {
        save(g);
        // The result counts if the shift concerned the running actor. If _shiftedAnother is set,
        // it is ignored and this code goes on after the shift instruction.
        int result = doShift(OP);
        if (!_shiftedAnother)
            return result;
        // Cleared at once, so that a later shift of the running actor is not taken for one of
        // another actor.
        _shiftedAnother = false;
        load(g);
        return CONTINUE;
    } else if constexpr (OP == OP_RETURN) {
        const Fnct::RunForm& form = r.fnct->madeRunForm();
        int width = form.resultWidth;
        save(g);
        // Without a caller's frame there is no receiver slot to fill. A counted result would keep
        // its reference for good, so it is released before the run finishes.
        if (_area->frameCount() == _base) {
            // Nobody takes the result of a run's first call.
            if (width > 0)
                releaseWord(wordKindOf(resultTypeOf(r.fnct)), g.top[-width]);
            return finish(RUN_ENDED);
        }
        // The parameters lie directly below the frame base and the receiver below them. With the
        // base at word 10 and 2 parameter words, the receiver is word 7; a one-word result goes
        // there and the caller's top becomes 8.
        ScriptWord* receiver = r.frameBase - form.paramWords - 1;
        if (width == 1) [[likely]] {
            // The result is taken off first and stored last: releaseCall still needs the
            // receiver's word, which the result then overwrites. The result's reference moves
            // along uncounted.
            ScriptWord result = g.top[-1];
            releaseCall(form, receiver);
            receiver[0] = result;
        } else {
            // The same order for other widths, through a buffer that holds at most four words. A
            // width of 0 copies nothing and leaves top on the receiver's place, so the call
            // vanishes from the stack.
            ScriptWord result[4];
            for (int i = 0; i < width; ++i)
                result[i] = g.top[i - width];
            releaseCall(form, receiver);
            for (int i = 0; i < width; ++i)
                receiver[i] = result[i];
        }
        returnToCaller();
        // The caller's frame was saved with the receiver and arguments still on the stack, so its
        // top has to be set anew.
        r.top = receiver + width;
        load(g);
        return CONTINUE;
    } else {
        static_assert(OP == OP_YIELD);
        // The order matters: the registers go to r, r is pushed as a frame, and the saved top is
        // set above the live words, so that they stay in use while the run is suspended.
        // _instruction is set before pushFrame because that may report an overflow.
        save(g);
        _instruction = g.instruction;
        pushFrame();
        _area->setSavedTop(g.top);
        return RUN_YIELDED;
    }
}

// A script function call: the receiver below the arguments; a call the receiver cannot take
// (no script, no function for the slot, or a function its active states do not implement)
// gives the default result.
inline void Run::callFunction(int slot, int words, int resultCode) {
    ScriptWord* receiver = r.top - words - 1;
    eRefCounter* object = wordObject(*receiver);
    // Comparing with the running actor first saves the type check for calls on itself. Anything
    // that is not an actor becomes null and is skipped below.
    Actor* callee = object && object == static_cast<eRefCounter*>(r.actor) ? r.actor : asActor(*receiver);
    Script* script = callee ? callee->script() : nullptr;
    if (!script) {
        skipCall(receiver, slot, words, resultCode, nullptr);
        return;
    }
    State* innermost = callee->innermostState();
    // Without an active inner state the script itself serves as the state whose map is asked.
    State* state = innermost ? innermost : script;
    // The slot in the bytecode is translated twice: the state's map gives an index, and the index
    // selects the function in the script's table.
    int index = state->functionSlot(slot);
    Fnct* fnct = index == State::NO_FUNCTION ? nullptr : script->function(index);
    // The innermost active state implements what its own map gives; only an actor without one
    // needs the search.
    if (fnct && callee == r.actor && !innermost) {
        // The script's map may give a function that no active state has. One active level whose
        // map gives the same index is enough, and levels without a state are passed over.
        bool implemented = false;
        for (int level = 0; level < callee->activeDepth() && !implemented; ++level)
            implemented =
                callee->activeState(level) && callee->activeState(level)->functionSlot(slot) == index;
        if (!implemented) {
            // The function is known here although it may not run, so it is passed on, unlike in
            // the other two skipped cases.
            skipCall(receiver, slot, words, resultCode, fnct);
            return;
        }
    }
    if (!fnct) {
        skipCall(receiver, slot, words, resultCode, nullptr);
        return;
    }
    const Fnct::RunForm& form = fnct->runForm();
    // The callee finds its receiver by counting its own parameter words down from the base, so a
    // different number of pushed words would make it take the wrong word.
    if (form.paramWords != words)
        wrongArgumentWords(fnct, words);
    if (callee->runFlags() & Actor::FLAG_TRACE)
        traceCall(callee, fnct);
    // Uses _instruction, so whoever calls this function must have set it to the calling
    // instruction.
    checkStep(_instruction);
    // The frame pushed is r as it stands, the caller's. It must be pushed after the last check
    // that can skip the call and before r takes on the callee.
    pushFrame();
    r.fnct = fnct;
    // A call within the same actor keeps the state the caller runs in.
    if (callee != r.actor)
        r.state = state;
    r.actor = callee;
    r.script = script;
    // Execution uses the run form's code, while the length comes from the function, since both
    // have the same layout.
    r.ip = form.code.items();
    r.codeEnd = r.ip + fnct->codeLength();
    // The arguments stay where the caller pushed them, just below the base; the locals are pushed
    // from the base upwards.
    r.frameBase = r.top;
    // Marks the frame as one that owns a receiver, which has to be released when the call ends.
    r.called = true;
    pushLocals();
}

// The common call, a function of the running actor's innermost state with zeroed locals, taken
// without leaving the loop's registers; anything else (and anything that would report) answers
// false before changing a thing, for callFunction.
[[gnu::always_inline]] inline bool Run::enterOwnFunction(Regs& g, int slot, int words) {
    ScriptWord* receiver = g.top - words - 1;
    Actor* callee = r.actor;
    if (wordObject(*receiver) != static_cast<eRefCounter*>(callee))
        return false;
    Script* script = callee->script();
    State* state = callee->innermostState();
    // With an innermost state the function its map gives is implemented by definition, so the
    // search in callFunction is not needed on this path.
    if (!script || !state)
        return false;
    int index = state->functionSlot(slot);
    if (index == State::NO_FUNCTION)
        return false;
    Fnct* fnct = script->function(index);
    if (!fnct)
        return false;
    const Fnct::RunForm& form = fnct->runForm();
    int frames = _area->frameCount();
    // These are the conditions under which callFunction would report, trace or clear typed locals.
    // They are tested before the first write, so on false callFunction can start from unchanged
    // registers and raise the report itself.
    if (form.paramWords != words || !form.zeroLocals || g.top + form.localWords > g.stackEnd ||
        frames >= Actor::MAX_FRAMES || (callee->runFlags() & Actor::FLAG_TRACE) ||
        _stop->load(std::memory_order_relaxed) != 0)
        return false;
    // The caller's ip, already past the call's operands, and its top must be in r before r is
    // copied to the area, as the return resumes from that copy.
    save(g);
    copyFrame(_area->frame(frames), r);
    _area->setFrameCount(frames + 1);
    // The actor and the state stay as they are, since the receiver is the running actor.
    r.fnct = fnct;
    r.script = script;
    r.ip = form.code.items();
    r.codeEnd = r.ip + fnct->codeLength();
    r.frameBase = g.top;
    r.called = true;
    // Most small functions have no locals: no call to clear none.
    if (form.localWords > 0)
        std::memset(g.top, 0, sizeof(ScriptWord) * std::size_t(form.localWords));
    // r.top still holds the caller's value here. From now on g is the valid copy, until the next
    // save.
    g.top += form.localWords;
    g.ip = r.ip;
    g.fb = r.frameBase;
    g.end = r.codeEnd;
    return true;
}

// The instructions that call functions, built-ins and native code, make objects and send:
// they hand the loop's registers to the frame record and take them back, and those that reach
// native code may abandon the run.
template <int OP>
[[gnu::always_inline]] inline int Run::call(Regs& g) {
    if constexpr (OP == OP_FN_INVOKE) {
        // The three operands are read before the fast path is tried, although it has no use for
        // the result code: ip must be past them when the caller is saved.
        int slot = Bytecode::readIndex(g.ip);
        int words = Bytecode::readIndex(g.ip);
        int resultCode = Bytecode::readByte(g.ip);
        if (enterOwnFunction(g, slot, words)) [[likely]]
            return CONTINUE;
        save(g);
        _instruction = g.instruction;
        callFunction(slot, words, resultCode);
        load(g);
        return CONTINUE;
    } else if constexpr (OP == OP_OWNER || OP == OP_SUPER) {
        save(g);
        _instruction = g.instruction;
        if constexpr (OP == OP_OWNER)
            owner();
        else
            super();
        load(g);
        return CONTINUE;
    } else if constexpr (OP == OP_NEW_ARRAY) {
        int typeIndex = Bytecode::readIndex(g.ip);
        save(g);
        newArray(typeIndex);
        load(g);
        return CONTINUE;
    } else {
        int operand = Bytecode::readIndex(g.ip);
        save(g);
        // Set for the instructions that may report or call on from here, so that they name this
        // instruction and not an earlier one.
        if constexpr (OP == OP_INVOKE || OP == OP_INVOKE_STACK_MEMBER || OP == OP_NEW)
            _instruction = g.instruction;
        if constexpr (OP == OP_INVOKE)
            invoke(operand);
        else if constexpr (OP == OP_INVOKE_STACK_MEMBER)
            invokeMember(operand);
        else if constexpr (OP == OP_NEW)
            newObject(operand);
        else if constexpr (OP == OP_AFTER)
            after(operand);
        else if constexpr (OP == OP_SIGNAL)
            signal(operand);
        else
            statusOrSend(OP, operand);
        // Taken back even when the run has been stopped; the answer below then ends the loop.
        load(g);
        return _stopped ? RUN_ABANDONED : CONTINUE;
    }
}

// The value stack itself: words from the top, shuffles, pops and constants.
template <int OP>
[[gnu::always_inline]] inline int Run::stack(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP >= OP_TOP_LOAD && OP <= OP_TOP_LOAD_T) {
        // The operand counts from the top, so 1 names the topmost word.
        ScriptWord word = top[-Bytecode::readIndex(g.ip)];
        if constexpr (OP == OP_TOP_LOAD)
            scriptAddRef(wordObject(word));
        else if constexpr (OP == OP_TOP_LOAD_R)
            textAddRef(word);
        *top++ = word;
    } else if constexpr (OP >= OP_TOP_STORE_R && OP <= OP_TOP_STORE) {
        // The operand counts after the value is popped. With a, b, c on the stack and an operand
        // of 1, c is popped and replaces b.
        int k = Bytecode::readIndex(g.ip);
        ScriptWord word = *--top;
        ScriptWord old = top[-k];
        top[-k] = word;
        if constexpr (OP == OP_TOP_STORE_R)
            scriptRelease(wordObject(old));
        else if constexpr (OP == OP_TOP_STORE_T)
            textRelease(old);
    } else if constexpr (OP == OP_SWAP) {
        // Moves the references along with the words, so nothing is counted.
        std::swap(top[-1], top[-2]);
    } else if constexpr (OP == OP_DUP_R || OP == OP_DUP) {
        if constexpr (OP == OP_DUP_R)
            scriptAddRef(wordObject(top[-1]));
        top[0] = top[-1];
        ++top;
    } else if constexpr (OP == OP_POP_R) {
        scriptRelease(wordObject(*--top));
    } else if constexpr (OP == OP_POP_T) {
        textRelease(*--top);
    } else if constexpr (OP >= OP_POP && OP <= OP_POP4) {
        // The opcode's distance from OP_POP plus one is the number of words: a distance of 2 drops
        // 3. These words are not released, so they must not be counted ones.
        top -= OP - OP_POP + 1;
    } else if constexpr (OP == OP_PUSH_F || OP == OP_PUSH_I) {
        *top++ = Bytecode::readWord(g.ip);
    } else if constexpr (OP == OP_PUSH_0 || OP == OP_PUSH_I1) {
        *top++ = OP == OP_PUSH_I1 ? 1 : 0;
    } else {
        static_assert(OP == OP_PUSH_T);
        *top++ = textWordOf(StringPool::at(Bytecode::readIndex(g.ip)));
    }
    return CONTINUE;
}

// The running call's locals.
template <int OP>
[[gnu::always_inline]] inline int Run::locals(Regs& g) {
    if constexpr (OP == OP_STORE_T0) {
        int operand = Bytecode::readIndex(g.ip);
        ScriptWord* word = local(g, operand);
        bool wide = false;
        int offset = 0;
        // The empty text has a narrow and a wide form, so the local's type is looked up by adding
        // widths. With operand 19 and locals of widths 1, 2 and 1, the offsets are 0, 1 and 3, and
        // the third local matches. An offset that matches no local, such as a parameter's, takes
        // the narrow form.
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
    } else if constexpr (OP == OP_LOAD_R || OP == OP_LOAD_T) {
        // Operand 16 is the word at the frame base, the first local; 15 is the word below it, the
        // last parameter word. One operand range thus reaches both.
        ScriptWord word = *local(g, Bytecode::readIndex(g.ip));
        if constexpr (OP == OP_LOAD_R)
            scriptAddRef(wordObject(word));
        else
            textAddRef(word);
        *g.top++ = word;
    } else if constexpr (OP >= OP_LOAD && OP <= OP_LOAD4) {
        constexpr int n = OP - OP_LOAD + 1;
        // The loop's test at the start of an instruction does not look at how much is pushed, so
        // loads of several words check the stack's real end themselves.
        need(g, n);
        ScriptWord* word = local(g, Bytecode::readIndex(g.ip));
        for (int i = 0; i < n; ++i)
            *g.top++ = word[i];
    } else if constexpr (OP == OP_STORE_R || OP == OP_STORE_T) {
        ScriptWord* word = local(g, Bytecode::readIndex(g.ip));
        // The old word is kept aside and released after the new one is in place, so the local does
        // not name an object that has been given up. The popped word's reference moves into the
        // local.
        ScriptWord old = *word;
        *word = *--g.top;
        if constexpr (OP == OP_STORE_R)
            scriptRelease(wordObject(old));
        else
            textRelease(old);
    } else {
        static_assert(OP >= OP_STORE && OP <= OP_STORE4);
        constexpr int n = OP - OP_STORE + 1;
        ScriptWord* word = local(g, Bytecode::readIndex(g.ip));
        // Lowering top by the whole value first lets the words be copied in the order in which
        // they were pushed.
        g.top -= n;
        for (int i = 0; i < n; ++i)
            word[i] = g.top[i];
    }
    return CONTINUE;
}

// An actor's fields, the actor below the value: reads outside its fields give zeros (the empty
// text), writes there are dropped.
template <int OP>
[[gnu::always_inline]] inline int Run::fields(Regs& g) {
    constexpr bool get = OP <= OP_GET_FIELD4;
    constexpr int first = get ? OP_GET_FIELD : OP_PUT_FIELD;
    // The object and text opcodes are numbered before the plain one-word opcode and take one word.
    // After it the distance counts: two past OP_GET_FIELD means three words.
    constexpr int n = OP <= first ? 1 : OP - first + 1;
    constexpr bool object = OP == OP_GET_FIELD_R || OP == OP_PUT_FIELD_R;
    constexpr bool text = OP == OP_GET_FIELD_T || OP == OP_PUT_FIELD_T;
    int offset = Bytecode::readIndex(g.ip);
    ScriptWord actorWord = *--g.top;
    eRefCounter* owner = wordObject(actorWord);
    if constexpr (get) {
        Actor* actor = asActor(actorWord);
        // The value has to fit as a whole. With 10 field words, offset 8 and 3 words, the end
        // would be 11, so the read gives three zeros and not two real words and a zero.
        bool inside = actor && offset + n <= actor->fieldWordCount();
        need(g, n);
        if (text && !inside) {
            *g.top++ = emptyTextWord(false);
        } else {
            for (int i = 0; i < n; ++i)
                g.top[i] = inside ? actor->fieldWords()[offset + i] : 0;
            // The field keeps its own reference, so the copy on the stack needs another.
            if constexpr (object)
                scriptAddRef(wordObject(g.top[0]));
            else if constexpr (text)
                textAddRef(g.top[0]);
            g.top += n;
        }
    } else {
        // For a write the value lies below the actor, so it is reached after the actor's word has
        // been popped.
        g.top -= n;
        Actor* actor = asActor(actorWord);
        bool inside = actor && offset + n <= actor->fieldWordCount();
        if constexpr (object || text) {
            // One release serves both cases. Inside, the value's reference moves to the field and
            // the old content is given up; outside, the value itself is what must be given up.
            ScriptWord old = inside ? actor->fieldWords()[offset] : g.top[0];
            if (inside)
                actor->fieldWords()[offset] = g.top[0];
            if constexpr (object)
                scriptRelease(wordObject(old));
            else if (old)
                textRelease(old);
        } else if (inside) {
            for (int i = 0; i < n; ++i)
                actor->fieldWords()[offset + i] = g.top[i];
        }
    }
    // The stack's reference to the actor is dropped last, because it may be the one that keeps the
    // actor and its fields alive during the access.
    scriptRelease(owner);
    return CONTINUE;
}

// Elements of script arrays (script_objects.h), the array on top with the index below it.
template <int OP>
[[gnu::always_inline]] inline int Run::arrays(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_ARRAY_LENGTH) {
        eRefCounter* object = wordObject(top[-1]);
        // The length is read before the array is released, and it takes the array's place on the
        // stack.
        top[-1] = intWord(ScriptArray::length(object));
        scriptRelease(object);
        return CONTINUE;
    } else if constexpr (OP == OP_GET_ARRAY_FIELD || OP == OP_PUT_ARRAY_FIELD) {
        int stride = Bytecode::readIndex(g.ip);
        int component = Bytecode::readIndex(g.ip);
        eRefCounter* array = wordObject(*--top);
        if constexpr (OP == OP_GET_ARRAY_FIELD) {
            int index = wordInt(top[-1]);
            // The index word is overwritten by the component, so two words go in and one comes
            // out.
            top[-1] = ScriptArray::readField(array, index, stride, component);
        } else {
            // The writing form has the value under the index, and it leaves nothing on the stack.
            int index = wordInt(*--top);
            ScriptWord value = *--top;
            ScriptArray::writeField(array, index, stride, component, value);
        }
        scriptRelease(array);
        return CONTINUE;
    } else {
        eRefCounter* array = wordObject(*--top);
        int index = wordInt(*--top);
        if constexpr (OP == OP_GET_ARRAY_R) {
            *top++ = ScriptArray::readObject(array, index);
        } else if constexpr (OP == OP_GET_ARRAY_T) {
            *top++ = ScriptArray::readText(array, index);
        } else if constexpr (OP >= OP_GET_ARRAY && OP <= OP_GET_ARRAY4) {
            constexpr int n = OP - OP_GET_ARRAY + 1;
            // The array and the index have been popped, so results of three or four words reach
            // higher than the instruction started.
            need(g, n);
            ScriptArray::read(array, index, n, top);
            top += n;
        } else if constexpr (OP == OP_PUT_ARRAY_R) {
            ScriptArray::writeObject(array, index, *--top);
        } else if constexpr (OP == OP_PUT_ARRAY_T) {
            ScriptArray::writeText(array, index, *--top);
        } else {
            static_assert(OP >= OP_PUT_ARRAY && OP <= OP_PUT_ARRAY4);
            constexpr int n = OP - OP_PUT_ARRAY + 1;
            top -= n;
            ScriptArray::write(array, index, n, top);
        }
        // The reference popped from the stack keeps the array alive until the element has been
        // copied.
        scriptRelease(array);
        return CONTINUE;
    }
}

// The objects a script names: its actor, gadgets and nodes, the frame step, and the cast.
template <int OP>
[[gnu::always_inline]] inline int Run::objects(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_PUSH_ME || OP == OP_GET_OBJ) {
        // The new stack word owns a reference of its own, which whoever pops it gives up.
        scriptAddRef(r.actor);
        *top++ = objectWord(r.actor);
    } else if constexpr (OP == OP_GET_GADGET) {
        *top++ = objectWord(r.actor->gadget(Bytecode::readIndex(g.ip)));
    } else if constexpr (OP == OP_GET_GLOBAL_GADGET) {
        int index = Bytecode::readIndex(g.ip);
        *top++ = objectWord(index < theStaticPool.gadgetCount() ? theStaticPool.gadget(index) : nullptr);
    } else if constexpr (OP == OP_GET_NODE) {
        eRefCounter* node = r.actor->nodeRef(Bytecode::readIndex(g.ip));
        scriptAddRef(node);
        *top++ = objectWord(node);
    } else if constexpr (OP == OP_GET_GLOBAL_NODE) {
        int index = Bytecode::readIndex(g.ip);
        *top++ = objectWord(index < theStaticPool.nodeCount() ? theStaticPool.node(index) : nullptr);
    } else if constexpr (OP == OP_GET_SPECIAL) {
        // The operand is read just to move ip past it; its value does not matter here.
        Bytecode::readIndex(g.ip);
        // Without a current scene the script gets a step of 1.0.
        eScene* scene = eScene::current();
        *top++ = floatWord(scene ? scene->animation()->frameStep() : 1.0f);
    } else {
        static_assert(OP == OP_CAST);
        const RuntimeType* type = typeAt(Bytecode::readIndex(g.ip));
        eRefCounter* object = wordObject(top[-1]);
        bool keep;
        // Null passes a cast to whatever type. A script type asks the actor's script for its
        // ancestry; other types go by type info, and a type without it rejects the object.
        if (!object)
            keep = true;
        else if (type->script)
            keep = asActor(top[-1]) && asActor(top[-1])->scriptDerivesFrom(type->script);
        else
            keep = type->typeInfo && object->isKindOf(type->typeInfo);
        // An object that passes keeps its word and its reference. A failed cast leaves null, so
        // the reference the word held is given up here.
        if (!keep) {
            top[-1] = 0;
            scriptRelease(object);
        }
    }
    return CONTINUE;
}

// The index may be negative: arithmetic steps pass the stack's top and count down from it, so -1
// is the topmost word.
[[gnu::always_inline]] inline float floatAt(const ScriptWord* words, int i) {
    return wordFloat(words[i]);
}

// Script print output (script_print.h).
template <int OP>
[[gnu::always_inline]] inline int Run::print(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_PRINT_I) {
        ScriptPrint::printInt(wordInt(*--top));
    } else if constexpr (OP == OP_PRINT_T) {
        ScriptWord text = *--top;
        // The string takes its share of the block before the stack's reference is dropped, so the
        // text can still be printed and compared below.
        eString value = eString::shareBlock(wordText(text));
        textRelease(text);
        ScriptPrint::printText(value);
        // This text is printed like others and then also writes a trace. The trace works on the
        // frame record, so the registers are saved first.
        if (value == "<debugBreak>") {
            save(g);
            trace(nullptr);
            eWarningf("<debugBreak>");
        }
    } else if constexpr (OP == OP_PRINT_W) {
        ScriptWord text = *--top;
        eWString value = eWString::shareBlock(wordWideText(text));
        textRelease(text);
        ScriptPrint::printWideText(value);
    } else if constexpr (OP == OP_PRINT_F) {
        ScriptPrint::printFloat(wordFloat(*--top));
    } else if constexpr (OP == OP_PRINT_Z) {
        // A whole word is tested, so values other than 1 count as true too.
        ScriptPrint::printBool(*--top != 0);
    } else if constexpr (OP == OP_PRINT_V2 || OP == OP_PRINT_P2) {
        top -= 2;
        ScriptPrint::printPoint2(ePoint2(floatAt(top, 0), floatAt(top, 1)));
    } else if constexpr (OP == OP_PRINT_V3 || OP == OP_PRINT_P3) {
        // Once top is lowered, index 0 is the component pushed first. The words above top remain
        // readable because nothing is pushed in between.
        top -= 3;
        ScriptPrint::printPoint3(ePoint3(floatAt(top, 0), floatAt(top, 1), floatAt(top, 2)));
    } else if constexpr (OP == OP_PRINT_V4) {
        top -= 4;
        ScriptPrint::printPoint4(ePoint4(floatAt(top, 0), floatAt(top, 1), floatAt(top, 2), floatAt(top, 3)));
    } else if constexpr (OP == OP_PRINT_PL) {
        // The first three words form the plane's vector and the fourth is its separate number.
        top -= 4;
        ScriptPrint::printPlane(
            ePlane(ePoint3(floatAt(top, 0), floatAt(top, 1), floatAt(top, 2)), floatAt(top, 3)));
    } else if constexpr (OP == OP_PRINT_LN) {
        top -= 3;
        float line[3] = {floatAt(top, 0), floatAt(top, 1), floatAt(top, 2)};
        ScriptPrint::printLine(line);
    } else if constexpr (OP == OP_PRINT_Q) {
        top -= 4;
        ScriptPrint::printQuat(eQuat(floatAt(top, 0), floatAt(top, 1), floatAt(top, 2), floatAt(top, 3)));
    } else if constexpr (OP == OP_PRINT_R) {
        ScriptPrint::printObject(wordObject(*--top));
    } else {
        static_assert(OP == OP_PRINT_NL);
        ScriptPrint::printNewline();
    }
    return CONTINUE;
}

// Distances count from the byte after the operand. Forward branches stop at the code's end, while
// a backward one subtracts: with ip at offset 22 after the operand, a distance of 12 leads to
// offset 10.
template <int OP>
[[gnu::always_inline]] inline int Run::branch(Regs& g) {
    int distance = Bytecode::readIndex(g.ip);
    if constexpr (OP == OP_BF) {
        if (*--g.top == 0)
            jump(g, distance);
    } else if constexpr (OP == OP_BT) {
        if (*--g.top != 0)
            jump(g, distance);
    } else if constexpr (OP == OP_B) {
        jump(g, distance);
    } else {
        static_assert(OP == OP_BK);
        g.ip -= distance;
        // Going backwards is what makes a loop, so this branch asks the step watch and the forward
        // ones do not. The check gets the branch's own address, as ip already points at the
        // target.
        checkStep(g.instruction);
    }
    return CONTINUE;
}

// Conversions replace the top word in place, so the stack's height stays the same.
template <int OP>
[[gnu::always_inline]] inline int Run::convert(Regs& g) {
    ScriptWord& word = g.top[-1];
    if constexpr (OP == OP_I2F) {
        word = floatWord(float(wordInt(word)));
    } else if constexpr (OP == OP_I2S) {
        // Keeps the low 16 bits and extends their sign: 40000 becomes -25536.
        word = intWord(std::int16_t(wordInt(word)));
    } else if constexpr (OP == OP_I2B) {
        // The same with 8 bits: 200 becomes -56.
        word = intWord(std::int8_t(wordInt(word)));
    } else if constexpr (OP == OP_F2I) {
        // Converting a float outside the integer range is undefined in C++, so the limits are
        // tested first. The upper bound is 2 to the 31st because INT_MAX has no exact float. NaN
        // gives 0, 3e9 gives INT_MAX, and -2.7 is cut to -2.
        float f = wordFloat(word);
        std::int32_t i = std::isnan(f)         ? 0
                         : f >= 2147483648.0f  ? INT_MAX
                         : f <= -2147483648.0f ? INT_MIN
                                               : std::int32_t(f);
        word = intWord(i);
    } else {
        static_assert(OP == OP_T2W);
        // The narrow text is released after the wide one has been built from its block.
        ScriptWord narrow = word;
        word = textWordOf(eWString(eString::shareBlock(wordText(narrow))));
        textRelease(narrow);
    }
    return CONTINUE;
}

// The left operand lies below the right one, and the result replaces it. Division by zero is left
// to float arithmetic, so it gives an infinity or NaN where the integer step gives 0. The
// remainder takes the sign of the left operand: -5.5 and 2 give -1.5.
template <int OP>
[[gnu::always_inline]] inline int Run::floatMath(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_FNEG) {
        top[-1] = floatWord(-wordFloat(top[-1]));
        return CONTINUE;
    } else {
        float a = wordFloat(top[-2]);
        float b = wordFloat(top[-1]);
        float result;
        if constexpr (OP == OP_FDIV)
            result = a / b;
        else if constexpr (OP == OP_FMUL)
            result = a * b;
        else if constexpr (OP == OP_FREM)
            result = std::fmod(a, b);
        else if constexpr (OP == OP_FADD)
            result = a + b;
        else
            result = a - b;
        top[-2] = floatWord(result);
        --top;
        return CONTINUE;
    }
}

// Integer arithmetic wraps; division and remainder by zero give 0.
template <int OP>
[[gnu::always_inline]] inline int Run::intMath(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_INEG || OP == OP_INOT || OP == OP_ZNOT) {
        // Negating through unsigned avoids signed overflow: the smallest integer stays itself.
        if constexpr (OP == OP_INEG)
            top[-1] = intWord(std::int32_t(0u - std::uint32_t(top[-1])));
        else if constexpr (OP == OP_INOT)
            top[-1] = intWord(~wordInt(top[-1]));
        else
            top[-1] = top[-1] == 0 ? 1 : 0;
        return CONTINUE;
    } else {
        std::int32_t a = wordInt(top[-2]);
        std::int32_t b = wordInt(top[-1]);
        // Addition, subtraction, multiplication and the left shift use these unsigned copies,
        // because overflow of signed integers is undefined in C++.
        auto ua = std::uint32_t(top[-2]);
        auto ub = std::uint32_t(top[-1]);
        std::int32_t result;
        // The smallest integer divided by -1 does not fit and can trap in hardware, so it is
        // answered here with INT_MIN, and the remainder by -1 with 0. Otherwise division cuts
        // towards zero: -7 and 2 give -3, remainder -1. Shift counts use their low five bits, so
        // 33 shifts by 1.
        if constexpr (OP == OP_IDIV)
            result = b == 0 ? 0 : (a == INT_MIN && b == -1) ? INT_MIN : a / b;
        else if constexpr (OP == OP_IMUL)
            result = std::int32_t(ua * ub);
        else if constexpr (OP == OP_IREM)
            result = b == 0 || b == -1 ? 0 : a % b;
        else if constexpr (OP == OP_IADD)
            result = std::int32_t(ua + ub);
        else if constexpr (OP == OP_ISUB)
            result = std::int32_t(ua - ub);
        else if constexpr (OP == OP_IAND)
            result = a & b;
        else if constexpr (OP == OP_IOR)
            result = a | b;
        else if constexpr (OP == OP_IXOR)
            result = a ^ b;
        else if constexpr (OP == OP_ISHR || OP == OP_ISAR)
            result = a >> (b & 31);
        else
            result = std::int32_t(ua << (b & 31));
        top[-2] = intWord(result);
        --top;
        return CONTINUE;
    }
}

// Comparisons push 1 or 0; ine and ieq compare whole words, rne and req objects (both released).
template <int OP>
[[gnu::always_inline]] inline int Run::compare(Regs& g) {
    ScriptWord*& top = g.top;
    bool holds;
    if constexpr (OP >= OP_FLT && OP <= OP_FEQ) {
        float a = wordFloat(top[-2]);
        float b = wordFloat(top[-1]);
        // With NaN on either side the comparisons fail, except fne, which holds.
        holds = OP == OP_FLT   ? a < b
                : OP == OP_FLE ? a <= b
                : OP == OP_FGT ? a > b
                : OP == OP_FGE ? a >= b
                : OP == OP_FNE ? a != b
                               : a == b;
    } else if constexpr (OP >= OP_ILT && OP <= OP_IGE) {
        std::int32_t a = wordInt(top[-2]);
        std::int32_t b = wordInt(top[-1]);
        holds = OP == OP_ILT ? a < b : OP == OP_ILE ? a <= b : OP == OP_IGT ? a > b : a >= b;
    } else if constexpr (OP == OP_INE || OP == OP_IEQ) {
        // Equality is compared with whether the opcode asks for it: two equal words give true for
        // ieq and false for ine.
        holds = (top[-2] == top[-1]) == (OP == OP_IEQ);
    } else {
        static_assert(OP == OP_RNE || OP == OP_REQ);
        // Both pointers are taken out before the result overwrites one of their words, and
        // released once the stack is in its final state.
        eRefCounter* a = wordObject(top[-2]);
        eRefCounter* b = wordObject(top[-1]);
        top[-2] = (a == b) == (OP == OP_REQ) ? 1 : 0;
        --top;
        scriptRelease(a);
        scriptRelease(b);
        return CONTINUE;
    }
    top[-2] = holds ? 1 : 0;
    --top;
    return CONTINUE;
}

// Vectors of three floats, quaternions of four, and components of vectors of two to four.
template <int OP>
[[gnu::always_inline]] inline int Run::vectorMath(Regs& g) {
    ScriptWord*& top = g.top;
    if constexpr (OP == OP_MUL_Q3) {
        eQuat q(floatAt(top, -7), floatAt(top, -6), floatAt(top, -5), floatAt(top, -4));
        // The rotation is finished before a word is written, since the result goes over the
        // quaternion's first three words. Seven words go in and three come out.
        ePoint3 v = q.rotate(ePoint3(floatAt(top, -3), floatAt(top, -2), floatAt(top, -1)));
        top -= 4;
        top[-3] = floatWord(v.x);
        top[-2] = floatWord(v.y);
        top[-1] = floatWord(v.z);
    } else if constexpr (OP == OP_ADD_33 || OP == OP_SUB_33) {
        // The left vector starts at -6 and the right one at -3. The sum or difference is written
        // over the left one, and the right one is dropped.
        for (int i = 0; i < 3; ++i)
            top[i - 6] = floatWord(OP == OP_ADD_33 ? floatAt(top, i - 6) + floatAt(top, i - 3)
                                                   : floatAt(top, i - 6) - floatAt(top, i - 3));
        top -= 3;
    } else if constexpr (OP == OP_MUL_3F) {
        float f = floatAt(top, -1);
        for (int i = 0; i < 3; ++i)
            top[i - 4] = floatWord(floatAt(top, i - 4) * f);
        --top;
    } else if constexpr (OP == OP_MUL_F3) {
        // The factor lies under the vector here and is read first, as the first result overwrites
        // it. The results land one word lower than their components, and going upwards reads a
        // component before its word is written.
        float f = floatAt(top, -4);
        for (int i = 0; i < 3; ++i)
            top[i - 4] = floatWord(f * floatAt(top, i - 3));
        --top;
    } else if constexpr (OP == OP_DOT_33) {
        float dot = floatAt(top, -6) * floatAt(top, -3) + floatAt(top, -5) * floatAt(top, -2) +
                    floatAt(top, -4) * floatAt(top, -1);
        // Six words become one: after lowering top by 5, the word at -1 is where the left vector
        // began.
        top -= 5;
        top[-1] = floatWord(dot);
    } else {
        static_assert(OP >= OP_VEC_ACCESS2 && OP <= OP_VEC_ACCESS4);
        constexpr int n = OP - OP_VEC_ACCESS2 + 2;
        int component = Bytecode::readByte(g.ip);
        // Components count from the lowest word: with three words, component 1 is at -2, the
        // middle one. A component past the vector gives 0.
        ScriptWord value = component < n ? top[component - n] : 0;
        // The vector's words shrink to one, and the value, read beforehand, takes the lowest
        // place.
        top -= n - 1;
        top[-1] = value;
    }
    return CONTINUE;
}

} // namespace Interpreter
