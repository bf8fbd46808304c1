/*
 * Runs the script side of a pivot in the scene. Each frame lets the script update the actor, then
 * starts or resumes the state code of its innermost active state. Messages enter through meta()
 * and pass the listeners, the script, the built-in messages and the pivot in turn until one
 * answers something other than -1. Suspended code lives in the value stack and the frame records,
 * which resetArea() clears together. Signals go from emitSignal() straight into handleSignal() of
 * the linked actors. Methods that run script code hold a counted reference to the actor meanwhile.
 */
#include "script/runtime/actor/actor.h"

#include "engine/material/shader_factory.h"
#include "engine/scene/core/isect_action.h"
#include "io/path.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor_model_link.h"
#include "script/runtime/actor/dump_switches.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/script_objects.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

eArray<Actor*> theActors;
namespace {

// Raised in both constructors and lowered in the destructor, so clones count as well.
std::int32_t liveActors = 0;
bool noXrefsSwitch = false;

} // namespace

E_TABLE_CLASS_RECORD(Actor, ePivot, eCreate<Actor>, Actor::meta);

const std::int32_t& Actor::liveCount() noexcept {
    return liveActors;
}

bool Actor::noXrefs() noexcept {
    return noXrefsSwitch;
}

void Actor::setNoXrefs(bool on) noexcept {
    noXrefsSwitch = on;
}

// The value stack starts empty: the saved top stands at its base.
Actor::Actor() : _savedTop(_valueStack) {
    ++liveActors;
}

// The pivot's cloning copies the subtree and the animation state: an actor built once for a
// model key is handed out as clones of it.
Actor::Actor(const Actor& source, eCloner& cloner) : ePivot(source, cloner), _savedTop(_valueStack) {
    ++liveActors;
    _modelNames = source._modelNames;
    _script = source._script;
    _defName = source._defName;
    powerScale = source.powerScale;
    // Flags outside COPIED_FLAGS stay behind. Listeners, active states and signal links are not
    // taken over here either.
    _flags = source._flags & COPIED_FLAGS;
    _statSlot = source._statSlot;
    // Pushes one entry per source slot, even a null one, because the script's gadget declarations
    // find their gadgets by slot number.
    for (const eRef<Gadget>& gadget : source._gadgets) {
        eRef<Gadget> copy;
        if (gadget) {
            copy = static_cast<Gadget*>(gadget->clone(cloner));
            // A gadget that cannot be cloned is replaced by a new object of its class that takes
            // over just the name. If the class creates no Gadget, the slot stays null.
            if (!copy) {
                eObject* fresh = gadget->getTypeInfo()->create();
                if (fresh && fresh->isKindOf(&Gadget::typeInfo)) {
                    copy = static_cast<Gadget*>(fresh);
                    copy->setName(gadget->name());
                } else {
                    delete fresh;
                }
            }
        }
        _gadgets.push(copy);
    }
    // The copy gets the same number of node reference slots, all null, and shares none of the
    // source's arrays.
    _nodeRefs.addCopies(nullptr, source._nodeRefs.count());
}

Actor::~Actor() {
    // Unregistering may run script code that holds the actor for a while: a count it gives
    // back must not reach zero again.
    addRef();
    // Comes before the teardown, while script code run by it can still reach fields, gadgets and
    // node references. releaseNodeRefs() further down also depends on _script still being set.
    if (hasFlags(REGISTERED_ACTOR))
        unregisterObject();
    --liveActors;
    dropFields();
    freeSignals();
    releaseNodeRefs();
    _gadgets.clear();
}

eObject* Actor::clone(eCloner& cloner) {
    auto* copy = new Actor(*this, cloner);
    // The destructor unregisters an actor that carries this flag, and the copy has not been
    // registered.
    copy->setFlags(REGISTERED_ACTOR, false);
    return copy;
}

// An actor without a script counts as replicated too; this is the exact opposite of
// hasUnsimulatedScript().
bool Actor::isReplicated() const {
    return !_script || _script->isSimulated();
}

// Here -1 means "not handled, pass it on"; another value ends the search and goes back to the
// sender. An actor without a script skips its listeners too and goes straight to the built-in
// messages.
int Actor::meta(eObject* object, eMsg* msg) {
    // The option sets a switch for the whole class, so it is answered before object is looked at.
    if (msg->name() == "parseOption") {
        eString option;
        if (!optionText(msg, option))
            return -1;
        struct Switches {};
        static constexpr eSwitch<Switches, int> SWITCHES[] = {
            {"-noxrefs", eSwitchMatch::EQUALS,
             [](Switches&, const char*, const char*) {
                 noXrefsSwitch = true;
                 return 1;
             }},
        };
        Switches switches;
        return dispatchSwitch(SWITCHES, switches, option.c_str(), eSwitchCase::EXACT, -1);
    }
    Actor* actor = object && object->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(object) : nullptr;
    if (actor && actor->_script) {
        // A handler may drop the last outside reference to the actor, which is still used below.
        eRef<Actor> keep(actor);
        // The message side of the "-md=" trace, beside the interpreter's "calling fn" lines.
        if ((actor->_flags & FLAG_TRACE) && passesMessageTraceFilter(msg->name().c_str()))
            std::printf("receiving msg \"%s\".%s(...)\n", actor->getName().c_str(), msg->name().c_str());
        bool refMsg = msg->getTypeInfo() == &eRefMsg::typeInfo;
        eRefCounter* parameter = refMsg ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        // The count is read again on each turn and the entry is copied, so a handler may change
        // the listener list while it runs.
        for (int i = 0; i < actor->_listeners.count(); ++i) {
            ListenerEntry entry = actor->_listeners[i];
            // An entry without a name takes every message. A named one must also agree on the
            // parameter: a message with an object needs an entry with an argument class that the
            // object belongs to, or a null object; a message without one needs an entry without a
            // class.
            bool matches = !entry.name;
            if (!matches && msg->name() == entry.name)
                matches =
                    refMsg ? entry.argumentClass && (!parameter || parameter->isKindOf(entry.argumentClass))
                           : !entry.argumentClass;
            if (!matches)
                continue;
            int answer = entry.handler(entry.gadget, msg);
            if (answer != -1)
                return answer;
        }
        // Tested again because a listener may have taken the script away.
        if (actor->_script) {
            int answer = actor->_script->handleMsg(msg, actor);
            if (answer != -1)
                return answer;
        }
    }
    const eString& name = msg->name();
    // Works without an object, since it describes the class. It does not return here, so the
    // pivot's handler receives the same message afterwards.
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumMessage("sleep", nullptr);
        visitor->enumMessage("awake", nullptr);
        visitor->enumMessage("setLocalPos", &eFloatTriple::typeInfo);
        visitor->enumMessage("setSelected", nullptr);
        visitor->enumMessage("setDeselected", nullptr);
        visitor->enumFunction("isSelected", nativeMethod(&Actor::isSelected), &Actor::typeInfo,
                              nativeAdapter<decltype(&Actor::isSelected)>, ST_BOOL, {});
        visitor->enumFunction("getOwner", nativeMethod(&Actor::getOwner), &Actor::typeInfo,
                              nativeAdapter<decltype(&Actor::getOwner)>, scriptTypeWord(&Actor::typeInfo),
                              {});
        visitor->enumFunction("setDegradationDist", nativeMethod(&Actor::setDegradationDist),
                              &Actor::typeInfo, nativeAdapter<decltype(&Actor::setDegradationDist)>, ST_VOID,
                              {ST_FLOAT});
        visitor->enumFunction("getDegradationDist", nativeMethod(&Actor::getDegradationDist),
                              &Actor::typeInfo, nativeAdapter<decltype(&Actor::getDegradationDist)>, ST_FLOAT,
                              {});
        visitor->enumFunction("setNoDegradation", nativeMethod(&Actor::setNoDegradation), &Actor::typeInfo,
                              nativeAdapter<decltype(&Actor::setNoDegradation)>, ST_VOID, {});
        visitor->enumFunction("enableTwoSidedAlphaDrawing", nativeMethod(&Actor::enableTwoSidedAlphaDrawing),
                              &Actor::typeInfo, nativeAdapter<decltype(&Actor::enableTwoSidedAlphaDrawing)>,
                              ST_VOID, {});
    } else if (actor) {
        if (name == "setSelected") {
            actor->_selected = true;
            return 1;
        }
        if (name == "setDeselected") {
            actor->_selected = false;
            return 1;
        }
        // Stops updates by clearing the UPDATE flag; "awake" sets it again.
        if (name == "sleep") {
            actor->setFlags(UPDATE, false);
            return 1;
        }
        // Replaces the position and keeps the rest of the local SRP. With a parameter of another
        // class the message goes on to the pivot.
        if (name == "setLocalPos" && msg->isKindOf(&eRefMsg::typeInfo)) {
            eRefCounter* box = static_cast<eRefMsg*>(msg)->object();
            if (box && box->isKindOf(&eFloatTriple::typeInfo)) {
                eSRP srp = actor->getLocalSRP();
                srp.position = static_cast<eFloatTriple*>(box)->getValue();
                actor->setSRP(srp);
                actor->markBoundDirty();
                return 1;
            }
        }
        if (name == "awake") {
            actor->setFlags(UPDATE, true);
            return 1;
        }
    }
    return ePivot::typeInfo.handler()(object, msg);
}

// A name that starts with '?' is cut at its first line break, so "?door\nbody" gives "?door".
eString Actor::getDefName(bool stripEditables) const {
    eString name = _defName;
    if (name.startsWith("?")) {
        int lineBreak = name.find('\n');
        if (lineBreak >= 0)
            name = name.left(lineBreak);
    }
    if (stripEditables) {
        // The search starts at 1 so that a leading '?' survives: "A.def?x=1" becomes "A.def",
        // while "?door" stays whole.
        int question = name.find('?', 1);
        if (question >= 0)
            name = name.left(question);
    }
    return name;
}

// The order matters: model and pivot advance first, then the script's update runs, and the state
// code comes last, so it sees the results of both.
void Actor::frameHook(float step) {
    if (_modelCache)
        actorModelLink().frame(_modelCache, step);
    ePivot::frameHook(step);
    if (!_script)
        return;
    eRef<Actor> keep(this);
    // Held separately from the actor, because script code may give the actor another script while
    // this one is still in use.
    eRef<Script> script(_script);
    script->updateActor(this);
    // State code of a script that is not simulated runs just where the runtime link grants the
    // actor a full update.
    if (!(_flags & FLAG_STATECODE) || !(script->isSimulated() || runtimeLink().runsFullUpdate(this)))
        return;
    ShiftRecord record;
    int result;
    // With no saved frames the code starts from the top of the innermost state's block; otherwise
    // a null function tells exec() to resume from the saved frames.
    if (_frameCount == 0) {
        State* state = innermostState();
        Fnct* statecode = state ? state->codeBlock(BLOCK_STATECODE) : nullptr;
        if (!statecode) {
            // A state without state code clears the flag, so later frames skip this part until
            // something sets it again, as resetExecution() does.
            _flags &= ~FLAG_STATECODE;
            return;
        }
        result = Fnct::exec(record, statecode, this, state, false, 0);
    } else {
        result = Fnct::exec(record, nullptr, this, nullptr, true, 0);
    }
    // The flag stays set, so the next frame takes up the state code again: from its saved frames,
    // or from the start if none are left.
    if (result == RUN_YIELDED || result == RUN_ABANDONED)
        return;
    if (result == RUN_ENDED) {
        _flags &= ~FLAG_STATECODE;
        return;
    }
    // What remains is a request to change state, whose target is in record. The innermost state is
    // fetched anew because the code that just ran may have changed it.
    if (State* state = innermostState())
        State::shift(state, record, this);
}

// Gives back the counted references a frame holds. The words lie in the order called object,
// parameters, locals, with frameBase at the first local.
void ExecFrame::release() const {
    if (!fnct)
        return;
    const Fnct::RunForm& form = fnct->runForm();
    if (form.countedLocals)
        releaseByTypes(frameBase, fnct->locals);
    // With frameBase at word 10 and 3 parameter words, the parameters start at word 7 and the
    // called object is word 6.
    ScriptWord* params = frameBase - form.paramWords;
    if (form.countedParams)
        releaseByTypes(params, fnct->params);
    if (called)
        scriptRelease(wordObject(params[-1]));
}

void Actor::unwindFrames(int count) {
    while (_frameCount > count) {
        // The frame is taken off the count and copied before its release, so code triggered by the
        // release does not find it on the stack again.
        --_frameCount;
        ExecFrame frame = _frames[_frameCount];
        frame.release();
    }
}

// Drops suspended code: releases the frames and then empties the value stack. The frames go first
// because their counted words lie on that stack.
void Actor::resetArea() {
    // Code is running on these frames, so they cannot be unwound now. The request is left in
    // _pendingReset instead.
    if (_runDepth > 0) {
        _pendingReset = true;
        countShift();
        return;
    }
    _pendingReset = false;
    unwindFrames(0);
    _savedTop = _valueStack;
}

// Leaves the actor in no state at all, with the flag set so that state code can start once a state
// is active. The argument is not used.
void Actor::resetExecution(bool) {
    resetArea();
    for (State*& state : _activeStates)
        state = nullptr;
    _activeDepth = 0;
    _flags |= FLAG_STATECODE;
}

// Searches in the order the script declares its gadgets and not in slot order, unlike
// findGadgetOfType(). Null when there is no script or no match.
Gadget* Actor::findGadget(const eTypeInfo* gadgetClass) const {
    if (!_script)
        return nullptr;
    struct Finder : StateAction {
        const Actor* actor;
        const eTypeInfo* gadgetClass;
        Gadget* found = nullptr;
        // Goes through a state's own declarations before those of its base states. Once found is
        // set, the remaining visits of the traversal do nothing, so the first match wins.
        void search(State* state) {
            for (; state && !found; state = state->baseState())
                for (int i = 0; i < state->gadgetDeclCount() && !found; ++i) {
                    Gadget* gadget = actor->gadget(state->gadgetDecl(i).slot);
                    if (gadget && gadget->isKindOf(gadgetClass))
                        found = gadget;
                }
        }
        void visit(State* state) override { search(state); }
    } finder;
    finder.actor = this;
    finder.gadgetClass = gadgetClass;
    _script->traverse(finder);
    return finder.found;
}

// Returns the lowest slot whose gadget is of the class or derived from it; empty slots are passed
// over. -1 for a null actor or no match.
int Actor::findGadgetOfType(const Actor* actor, const eTypeInfo* gadgetClass) {
    if (!actor)
        return -1;
    for (int i = 0; i < actor->_gadgets.count(); ++i)
        if (actor->_gadgets[i] && actor->_gadgets[i]->isKindOf(gadgetClass))
            return i;
    return -1;
}

// Compares by identity. A null gadget therefore finds the first empty slot.
int Actor::indexOfGadget(const Actor* actor, const Gadget* gadget) {
    if (!actor)
        return -1;
    for (int i = 0; i < actor->_gadgets.count(); ++i)
        if (actor->_gadgets[i] == gadget)
            return i;
    return -1;
}

// Listeners are asked in the order they were added, and the first that does not answer -1 ends the
// message. A null messageName listens to all messages, whatever argumentClass says.
void Actor::addListener(Gadget* gadget, ListenerHandler handler, const char* messageName,
                        const eTypeInfo* argumentClass) {
    _listeners.push(ListenerEntry{messageName, gadget, handler, argumentClass});
}

// Compares path with the names of the active states from level 1 on; level 0 is not part of it.
// With "Idle" and "Walk" active below it, "Idle" and "Idle::Walk" are true, while "Walk" and
// "Idle::" are false.
bool Actor::isInState(const char* path) const {
    if (!_script || _activeDepth < 2 || !path)
        return false;
    for (int level = 1;; ++level) {
        if (level >= _activeDepth || !_activeStates[level])
            return false;
        const eString& name = _activeStates[level]->name();
        if (std::strncmp(path, name.c_str(), std::size_t(name.length())) != 0)
            return false;
        path += name.length();
        if (*path == 0)
            return true;
        // Also rejects a state name that is merely the beginning of the path's part: "Idle"
        // against "Idle2" leaves "2" here.
        if (path[0] != ':' || path[1] != ':')
            return false;
        path += 2;
    }
}

bool Actor::isScriptKindOf(const char* name) const {
    return _script && _script->inheritsName(name);
}

bool Actor::scriptDerivesFrom(const Script* script) const {
    return _script && _script->derivesFrom(script);
}

// A missing script or function gives RUN_ENDED, the same as code that ran to its end.
int Actor::callFunctionSlot(int slot) {
    Fnct* fnct = _script ? _script->functionForSlot(slot) : nullptr;
    if (!fnct)
        return RUN_ENDED;
    eRef<Actor> keep(this);
    return State::runCode(_script, fnct, this, false);
}

// Passes value by putting one word on the actor's value stack before the call. With no room for it
// the function is not called and the result is RUN_ENDED.
int Actor::callFunctionSlotInt(int slot, int value) {
    Fnct* fnct = _script ? _script->functionForSlot(slot) : nullptr;
    if (!fnct || _savedTop >= stackEnd())
        return RUN_ENDED;
    eRef<Actor> keep(this);
    ScriptWord* saved = _savedTop;
    *_savedTop++ = intWord(value);
    int result = State::runCode(_script, fnct, this, false);
    // Takes the argument off again by returning to the old top, however the run ended.
    _savedTop = saved;
    return result;
}

// Counts arrivals and runs the declared code when enough are in. With needed at 3, the first two
// just count; the third sets the counter back to 0 and runs it.
void Actor::handleSignal(int index) {
    if (index < 0 || index >= _signalCounters.count() || !_script)
        return;
    SignalCounter& counter = _signalCounters[index];
    ++counter.received;
    const SignalDecl& declaration = _script->signal(index);
    if (runtimeLink().isLogOn())
        std::cout << "handleSignal '" << declaration.signalName << "': " << getFullName() << "/" << index
                  << ": " << counter.received << " of " << counter.needed << std::endl;
    // A signal that needs 0 arrivals is counted but does not fire.
    if (counter.needed == 0 || counter.received < counter.needed)
        return;
    // Reset before the code runs, so a signal it sends back here counts towards the next round.
    counter.received = 0;
    State* state = _script->state(declaration.stateIndex);
    // The round is used up even if the declaring state is not active; the code is then skipped,
    // not postponed.
    if (state && declaration.code && state->isOnActiveChain(this)) {
        eRef<Actor> keep(this);
        State::runCode(state, declaration.code, this, false);
    }
}

void Actor::emitSignal(int output) {
    if (output < 0 || output >= _signalLinks.count())
        return;
    // Walks a copy, because the code run by a handler may add or remove links of this output.
    eArray<SignalLink> links = _signalLinks[output];
    for (const SignalLink& link : links) {
        eRef<Actor> keep(link.actor);
        link.actor->handleSignal(link.index);
    }
}

// Starts over with count counters that need 0 arrivals, so none can fire until its needed value is
// set.
void Actor::sizeSignals(int count) {
    _signalCounters.clear();
    _signalCounters.addCopies(SignalCounter{0, 0}, count);
}

// Cuts the links in both directions. Where a link is removed the index stays put, since the next
// link moves into its place.
void Actor::freeSignals() {
    _signalCounters.clear();
    // Actors that emit to this one forget it: their links are plain pointers.
    for (Actor* source : theActors)
        for (eArray<SignalLink>& links : source->_signalLinks)
            for (int i = 0; i < links.count();)
                if (links[i].actor == this)
                    links.removeAt(i);
                else
                    ++i;
    _signalLinks.clear();
}

void Actor::addSignalLink(int output, Actor* listener, int index) {
    if (_signalLinks.isEmpty() && _script)
        _signalLinks.addUninitialised(_script->stringCount());
    if (output >= 0 && output < _signalLinks.count())
        _signalLinks[output].push(SignalLink{listener, index});
}

bool Actor::hasUnsimulatedScript() const {
    return _script && !_script->isSimulated();
}

// Takes the directory from the first script in the chain that has a file, as paths starting with
// '?' name none. From "scripts/A.def", "b.def" gives "scripts/b.def"; without such a script,
// relative stands alone.
eString Actor::resolveScriptPath(const char* relative) const {
    const Script* script = _script;
    while (script && script->path().startsWith("?"))
        script = script->baseScript();
    eString base = script ? script->path() : eString();
    // Either slash may separate directories, so the later of the two counts.
    int slash = base.findLast('\\') > base.findLast('/') ? base.findLast('\\') : base.findLast('/');
    return normalizePath(base.left(slash + 1) + relative, PATH_KEEP);
}

// Null also when the owner exists but is not an Actor.
Actor* Actor::getOwner() const {
    return _owner && _owner->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(_owner) : nullptr;
}

// The draw passes depend on the distance, so they are worked out again with each change.
void Actor::setDegradationDist(float distance) {
    _degradation = distance;
    updateDrawPassFlags();
}

// Gathers the passes the children need. A nonzero distance, including the -1 for two-sided alpha,
// adds both passes, because the actor may then be drawn either opaque or blended.
void Actor::updateDrawPassFlags() {
    std::uint32_t passes = 0;
    for (int i = 0; i < childCount(); ++i)
        passes |= child(i)->getFlags() & DRAW_PASSES;
    if (_degradation != 0.0f)
        passes |= DRAW_PASS_1 | DRAW_PASS_2;
    setDrawPassFlags(passes);
}

namespace {

// Selected actors drawn inside one another: the switch goes off when the outermost is done.
int theSelectedDrawDepth = 0;

} // namespace

// The selected look is a switch on the shared shader factory, turned on around the pivot's
// drawing. Without a factory a selected actor is drawn like the others.
void Actor::draw(eSceneDraw& context) {
    eShaderFactory* shaders = _selected ? eShaderFactory::instance.get() : nullptr;
    if (!shaders) {
        ePivot::draw(context);
        return;
    }
    if (theSelectedDrawDepth++ == 0)
        shaders->setSelected(true);
    ePivot::draw(context);
    if (--theSelectedDrawDepth == 0)
        shaders->setSelected(false);
}

void Actor::setNoDegradation() {
    setDegradationDist(0.0f);
}

// -1 is a marker and not a distance; degradationDecision() compares with exactly this value.
void Actor::enableTwoSidedAlphaDrawing() {
    setDegradationDist(-1.0f);
}

// Answers whether to draw, with what alpha, and whether that alpha is below 1. With a distance of
// 1000, the actor is opaque up to 1000, has alpha (1000 + 512 - 1256) / 512 = 0.5 at 1256, and is
// gone from 1512 on.
Actor::DrawDecision Actor::degradationDecision(float distance, std::uint32_t requiredPasses) const {
    constexpr float FADE_RANGE = 512.0f;
    float d = _degradation;
    // Has to come before the next test, which would treat -1 like the other values up to 0 and
    // draw opaque.
    if (d == -1.0f)
        return {true, getAlpha(), getAlpha() < 1.0f};
    if (d <= 0.0f || runtimeLink().isDebugKeyToggled('c') || distance <= d)
        return {true, 1.0f, false};
    // Fading needs the second pass; if it is not among requiredPasses, the actor disappears right
    // beyond its distance.
    if ((requiredPasses & DRAW_PASS_2) && distance < d + FADE_RANGE)
        return {true, (d + FADE_RANGE - distance) / FADE_RANGE, true};
    return {false, 0.0f, false};
}

// Only slots declared as arrays hold a counted object to give back, and the script's states know
// which those are. So this has to run while _script is still set.
void Actor::releaseNodeRefs() {
    if (_script) {
        struct Release : StateAction {
            Actor* actor;
            void visit(State* state) override {
                for (int i = 0; i < state->nodeRefCount(); ++i) {
                    NodeDesc* desc = state->nodeRef(i);
                    if (desc->isArray() && desc->slot() < actor->_nodeRefs.count())
                        if (eRefCounter* array = actor->_nodeRefs[desc->slot()]) {
                            // Emptied before the release, so the slot no longer points at an
                            // object that may be going away, and a second state naming it does not
                            // release twice.
                            actor->_nodeRefs[desc->slot()] = nullptr;
                            array->release();
                        }
                }
            }
        } release;
        release.actor = this;
        _script->traverse(release);
    }
    _nodeRefs.clear();
}

int Actor::accept(eIsectAction& visitor) {
    return visitor.visitActor(this);
}

// -1 means there are no collision gadgets at all, 0 that none of them settled the matter. An
// answer of 1 or 2 ends the round at once.
int Actor::offerCollisionGadgets(eIsectAction& visitor) {
    if (_collisionGadgets.isEmpty())
        return -1;
    for (int i = 0; i < _collisionGadgets.count(); ++i) {
        if (!visitor.includeAllGadgets && !_collisionGadgets[i]->respondsToHero())
            continue;
        int answer = _collisionGadgets[i]->acceptIsect(visitor);
        if (answer == 1 || answer == 2)
            return answer;
    }
    return 0;
}

// Expects a script to be set. Finds the model it names in the list, ignoring case; with no name or
// no match, _modelIndex keeps its value.
void Actor::checkModel() {
    eString model = _script->getModelName();
    if (model.isEmpty())
        return;
    for (int i = 0; i < _modelNames.count(); ++i)
        if (strEqualNoCase(_modelNames[i].c_str(), model.c_str())) {
            _modelIndex = i;
            return;
        }
    // Lists the known names in the warning, so a misspelt one is easy to spot.
    eString names;
    for (int i = 0; i < _modelNames.count(); ++i)
        names += (i ? ", " : "") + _modelNames[i];
    eWarningf("%s / %s: model '%s' not found\n(defined by .pva: 'models = %s').", _defName.c_str(),
              _script->getMeshPath().c_str(), model.c_str(), names.c_str());
}

void Actor::dump(std::ostream& stream, int indent) {
    dumpActor(stream, indent);
}

// The dump switches turn the subtree and the states off separately, and a notice takes the place
// of what is left out.
void Actor::dumpActor(std::ostream& stream, int indent) {
    eString pad(' ', indent);
    stream << pad << "& Actor[" << getTypeInfo()->name() << "]: " << getName() << ", script: " << _defName
           << std::endl;
    if (dumpActorSubtree()) {
        ePivot::dump(stream, indent);
    } else {
        stream << pad << "   ---- dump subtree is disabled ----  " << std::endl;
    }
    if (!_script) {
        stream << pad << eString(' ', 10) << "empty actor, no namespace, no states." << std::endl;
        return;
    }
    if (!dumpActorStates()) {
        stream << pad << "   ---- dump script is disabled ----  " << std::endl;
        return;
    }
    stream << pad << "  ";
    if (_activeDepth > 0) {
        stream << "activePath( " << _activeDepth << " item(s) ): ";
        for (int level = 0; level < _activeDepth; ++level)
            stream << (level ? "::" : "")
                   << (_activeStates[level] ? _activeStates[level]->name() : eString("?"));
        stream << std::endl << std::endl;
    } else {
        stream << "activePath is empty." << std::endl;
    }
}
