/*
 * Moves an actor through its tree of states and drives the gadgets, code blocks and message
 * handling of the active ones. The actor keeps the active state of each level and the active
 * depth, which enter and leave change. runCode executes a block and hands a requested shift to
 * shift, which leaves states through leavePath and enters others through enterPath. Those run
 * blocks of their own, so one shift can start another inside it, and the sequence it interrupts
 * must then stop.
 */
#include "lang/ref.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

namespace {

// The gadgets a state declares, along its base chain: the deepest base first.
template <class Visit>
void forEachGadget(State* state, Actor* actor, Visit&& visit) {
    if (!state)
        return;
    forEachGadget(state->baseState(), actor, visit);
    // The actor's table may be empty at a declared slot, and such a gadget is skipped. Each slot
    // is read just before its visit, so changes made by an earlier visit count.
    for (int i = 0; i < state->gadgetDeclCount(); ++i)
        if (Gadget* gadget = actor->gadget(state->gadgetDecl(i).slot))
            visit(gadget);
}

constexpr eErrorSite YIELD_IN_ENTER{"State", 367};
constexpr eErrorSite YIELD_IN_LEAVE{"State", 402};

[[noreturn]] void yieldInBlock(eErrorSite site, const char* block, State* state, Actor* actor) {
    eErrorfAt(site, "Can't yield obj inside <%s> block.\nState: '%s'.", block,
              state->getFullName(actor->script()).c_str());
}

} // namespace

// Walking the base chain lets a base script's state count as active when the actor's entry is the
// derived state that overrides it. Entries at or beyond the active depth are ignored, even if
// still set.
bool State::isActiveAt(const Actor* actor) const {
    if (!actor || _level >= actor->activeDepth())
        return false;
    for (const State* entry = actor->activeState(_level); entry; entry = entry->_baseState)
        if (entry == this)
            return true;
    return false;
}

// With a null actor the first isActiveAt check fails, so the null script is never used to look up
// an enclosing state.
bool State::isOnActiveChain(const Actor* actor) const {
    const Script* script = actor ? actor->script() : nullptr;
    for (const State* state = this; state; state = state->getEnclosingState(script))
        if (!state->isActiveAt(actor))
            return false;
    return true;
}

bool State::update(Actor* actor) {
    forEachGadget(this, actor, [actor](Gadget* gadget) { gadget->update(actor->animation()); });
    // A gadget's update may have shifted the actor; if this level now holds another state, the
    // rest of the pass no longer applies.
    if (actor->activeState(_level) != this)
        return true;
    if (_level + 1 < actor->activeDepth())
        if (State* next = actor->activeState(_level + 1); next && next->update(actor))
            return true;
    // Reached only when no deeper state returned true, so the innermost state with an update block
    // runs it and the blocks of its enclosing states are skipped in that pass.
    if (Fnct* block = codeBlock(BLOCK_UPDATE)) {
        runCode(this, block, actor, false);
        return true;
    }
    return false;
}

bool State::enter(Actor* actor) {
    applyProperties(actor);
    Script* script = actor->script();
    // Enclosing states are written to their levels again and their gadgets are told too, with the
    // entered state as argument, not the enclosing one.
    for (State* state = this; state; state = state->getEnclosingState(script)) {
        forEachGadget(state, actor, [this](Gadget* gadget) { gadget->onStateEnter(this); });
        actor->setActiveState(state->level(), state);
    }
    // The depth only grows here: entering a level 2 state makes it at least 3. It must be set
    // before the enter block runs, so that isActiveAt holds for this state inside the block.
    if (actor->activeDepth() < _level + 1)
        actor->setActiveDepth(_level + 1);
    Fnct* block = codeBlock(BLOCK_ENTER);
    if (!block)
        return false;
    int result = runCode(this, block, actor, false);
    if (result == RUN_YIELDED)
        yieldInBlock(YIELD_IN_ENTER, "enter", this, actor);
    return result >= 0 || result == RUN_ABANDONED;
}

bool State::leave(Actor* actor) {
    if (_level < actor->activeDepth()) {
        if (actor->activeState(_level) != this)
            return false;
        // Lowering the depth first makes this level and all deeper ones inactive while the leave
        // block runs, although the entry itself stays set until the block is done.
        actor->setActiveDepth(_level);
        int result = RUN_ENDED;
        if (Fnct* block = codeBlock(BLOCK_LEAVE)) {
            result = runCode(this, block, actor, false);
            if (result == RUN_YIELDED)
                yieldInBlock(YIELD_IN_LEAVE, "leave", this, actor);
        }
        // A shift made by the leave block may have put another state at this level; that entry
        // must survive, so only this state's own is cleared.
        if (actor->activeState(_level) == this)
            actor->setActiveState(_level, nullptr);
        if (result >= 0 || result == RUN_ABANDONED)
            return true;
    }
    Script* script = actor->script();
    for (State* state = this; state; state = state->getEnclosingState(script))
        forEachGadget(state, actor, [this](Gadget* gadget) { gadget->onStateLeave(this); });
    applyRestores(actor);
    return false;
}

// Leaves the innermost level first: with depth 4 and this state at level 1, levels 3 and 2 go,
// then this state and its enclosing states up to but excluding upTo. With a null upTo only the
// deeper levels are left.
bool State::leavePath(State* upTo, Actor* actor) {
    for (int level = actor->activeDepth() - 1; level > _level; --level)
        if (State* deeper = actor->activeState(level); deeper && deeper->leave(actor))
            return true;
    if (!upTo)
        return false;
    Script* script = actor->script();
    for (State* state = this; state && state != upTo; state = state->getEnclosingState(script))
        if (state->leave(actor))
            return true;
    return false;
}

bool State::enterPath(State* target, State* from, Actor* actor) {
    if (from) {
        Script* script = actor->script();
        State* path[MAX_STATE_LEVELS];
        int count = 0;
        // Collected from the inside out, then entered in reverse. For a target at level 3 and
        // `from` at level 0, path holds levels 2 and 1, and level 1 is entered first.
        for (State* state = target->getEnclosingState(script);
             state && state != from && count < MAX_STATE_LEVELS; state = state->getEnclosingState(script))
            path[count++] = state;
        while (count > 0)
            if (path[--count]->enter(actor))
                return true;
    }
    // After the target, descends through default sub-states until a state has none, so a shift to
    // a composite state ends in a leaf or in a state without a default.
    for (State* state = target;;) {
        if (state->enter(actor))
            return true;
        int initial = state->initialSubState();
        if (initial < 0)
            return false;
        state = state->subState(initial);
    }
}

bool State::shift(State* shifting, const ShiftRecord& record, Actor* actor) {
    Script* script = actor->script();
    State* target = script ? script->state(record.target) : nullptr;
    State* upTo = script ? script->state(record.upTo) : nullptr;
    if (!target || !upTo)
        eErrorf("shift: no state %i or %i in script %s.", int(record.target), int(record.upTo),
                script ? script->name().c_str() : "<none>");
    // Shifting to a deeper state that is already active changes nothing, and runCode reports it as
    // an ended run. A state shifting to itself fails the level test and goes through the full
    // sequence.
    if (shifting->level() < target->level() && actor->activeState(shifting->level()) == shifting &&
        actor->activeState(target->level()) == target)
        return false;
    // Holds the actor for the whole sequence, since the leave and enter blocks run script code
    // that might drop other references.
    eRef<Actor> keep(actor);
    actor->countShift();
    actor->resetArea();
    actor->setRunFlags(actor->runFlags() | Actor::FLAG_STATECODE);
    if (record.paramCount > 0)
        if (Gadget* first = actor->gadget(0))
            first->setShiftParams(shifting, record);
    // If a leave block shifted or was abandoned, entering this target would overwrite what took
    // over. The result is true either way.
    if (!shifting->leavePath(upTo, actor))
        enterPath(target, upTo, actor);
    return true;
}

// A negative result means that the run ended without asking for a shift; otherwise exec has filled
// the record that shift reads.
int State::runCode(State* state, Fnct* fnct, Actor* actor, bool resume) {
    ShiftRecord record;
    int result = Fnct::exec(record, fnct, actor, state, resume, 0);
    if (result < 0)
        return result;
    return shift(state, record, actor) ? result : RUN_ENDED;
}

int State::handleMsg(eMsg* msg, Actor* actor) {
    if (_level + 1 < actor->activeDepth())
        if (State* next = actor->activeState(_level + 1)) {
            int answer = next->handleMsg(msg, actor);
            if (answer != -1)
                return answer;
        }
    for (int i = 0; i < _whens.count(); ++i) {
        // The copied reference keeps the When alive through its run, even if the run changes the
        // list. The first match decides this state's answer, and if that is -1 the enclosing state
        // tries its own clauses.
        eRef<When> when = _whens[i];
        if (when->matches(msg, actor))
            return when->run(msg, this, actor);
    }
    return -1;
}

void Script::updateActor(Actor* actor) {
    if (isSimulated() || runtimeLink().runsFullUpdate(actor)) {
        update(actor);
        return;
    }
    // Without a full update no code block runs and no sub-state is visited; only gadgets declared
    // by the script and its bases that ask for it are updated.
    forEachGadget(this, actor, [actor](Gadget* gadget) {
        if (gadget->wantsScriptUpdate())
            gadget->update(actor->animation());
    });
}
