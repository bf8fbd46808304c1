/*
 * Holds the parts of a run that report errors and that surround calls into native code. Before
 * such a call beforeNative publishes the stack top and notes the frame count and shift epoch;
 * afterwards afterNative compares them and, if the actor has moved on, has abandon unwind the run.
 * The overflow and step-watch reports name the place from the registers in r, so these must be up
 * to date when a report is made.
 */
#include "script/runtime/interpreter/internal/run.h"

#include "script/runtime/actor/script.h"
#include "script/runtime/code/opcodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace Interpreter {

void Run::trace(const char* label) {
    std::string line(30, ' ');
    std::string words;
    for (ScriptWord* w = _area->stackStart(); w < r.top; ++w) {
        char text[48];
        if (w == r.frameBase)
            words += "| ";
        eRefCounter* object = wordObject(*w);
        // Words carry no type, so the format is a guess. 0x40400000 reads as the float 3 and
        // prints as "3. ", while the integer 3 reads as a tiny fraction, fails the whole-number
        // test and prints as "3 ".
        if (*w && object == r.actor)
            std::snprintf(text, sizeof text, "me(rc=%i) ", r.actor->refCount());
        else if (float f = wordFloat(*w);
                 (*w >> 32) == 0 && f != 0.0f && std::floor(f) == f && std::fabs(f) < 1e9f)
            std::snprintf(text, sizeof text, "%i. ", int(f));
        else
            std::snprintf(text, sizeof text, "%i ", wordInt(*w));
        words += text;
    }
    // Long traces keep both ends: 80 characters, three dots and the last 82 make the same 165 to
    // which short ones are padded.
    if (words.size() > 165)
        words = words.substr(0, 80) + "..." + words.substr(words.size() - 82);
    else
        words.resize(165, ' ');
    // Checks that the description table still lines up with the opcode numbers, by one entry whose
    // text is known.
    if (std::strcmp(_OpcodeDescription[CODE_BLOCK_KINDS + E_OP_STATUS], "status-v") != 0)
        std::cout << "_OpcodeDescription[E_OP_STATUS+0] = "
                  << _OpcodeDescription[CODE_BLOCK_KINDS + E_OP_STATUS] << std::endl;
    std::cout << (label ? label : "") << line << words << std::endl;
}

void Run::overflow(const char* what) {
    trace(nullptr);
    int offset = int(_instruction - r.fnct->runCode());
    eErrorfAt(STACK_OVERFLOW, "%s overflow in '%s'/%i at %i.\nin actor %s\nin state %s\nin script %s\n", what,
              r.fnct->displayName().c_str(), int(r.fnct->kind), offset, r.actor->getName().c_str(),
              r.state ? r.state->getFullName(r.script).c_str() : "",
              r.script ? r.script->name().c_str() : "");
}

void Run::stepWatchFired(const std::uint8_t* instruction) {
    if (!StepWatch::instance().stopsRunningStep())
        return;
    int offset = int(instruction - r.fnct->runCode());
    eErrorfAt(ENDLESS_STEP,
              "script step of actor %s ran %g s without yielding (a loop without 'yield'?) in '%s'/%i at "
              "%i.\nin state %s\nin script %s\n",
              _area->getName().c_str(), StepWatch::instance().bound(), r.fnct->displayName().c_str(),
              int(r.fnct->kind), offset, r.state ? r.state->getFullName(r.script).c_str() : "",
              r.script ? r.script->name().c_str() : "");
}

void Run::pushTypedLocals() {
    // Room is tested for each local before its words are written. Text locals start as an empty
    // text word, others as zero in each of their words.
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

const RuntimeType* Run::typeAt(int index) const {
    const eArray<const RuntimeType*>& types = runtimeTypes();
    if (index < 0 || index >= types.count() || !types[index])
        eErrorf("no type %i in the type table (%i types).", index, types.count());
    return types[index];
}

void Run::beforeNative() {
    // A nested run on this area takes its frameBase from the saved top. Without this line it would
    // write over the live words of the running function.
    _area->setSavedTop(r.top);
    _notedFrames = _area->frameCount();
    _notedEpoch = _area->shiftEpoch();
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

void Run::afterNative() {
    // Bodies started at an offset by 'after' are not abandoned, whatever the call did to the
    // actor's state.
    if (_startOffset != 0)
        return;
    bool left = r.state && !r.state->isActiveAt(r.actor);
    // An active state alone is not enough to go on: a different frame count or shift epoch also
    // ends the run.
    if (!left && _area->frameCount() == _notedFrames && _area->shiftEpoch() == _notedEpoch)
        return;
    abandon();
}

void Run::abandon() {
    // Frames a nested run left (a yield in a message handler) are not this run's.
    while (_area->frameCount() > _notedFrames)
        popFrame().release();
    // Kept aside because r is released and then overwritten while unwinding.
    Actor* running = r.actor;
    r.release();
    while (_area->frameCount() > _base) {
        ExecFrame callee = r;
        r = _area->frame(_area->frameCount() - 1);
        // The unwinding stops at a caller that is another actor. If A's code called a function of
        // B and B shifted meanwhile, B's frames go, and A continues with the default result of its
        // call.
        if (r.actor != running) {
            r = callee;
            returnDefault(callee);
            return;
        }
        popFrame();
        r.release();
    }
    // The saved top is only ever lowered here, never raised over words that are already gone.
    if (_area->savedTop() > r.frameBase)
        _area->setSavedTop(r.frameBase);
    _stopped = true;
}

} // namespace Interpreter
