/*
 * Takes an actor from binding a script, through registration, restart and launch, to its removal.
 * The Actor methods prepare the actor's own state (fields, execution, flags) and then call the
 * matching Script hook, which notifies the script's components by a traverse and sets the script
 * as the active state at level 0. REGISTERED_ACTOR pairs the begin hook with the end hook, so
 * neither runs twice in a row for one registration.
 */
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/gadget_actions.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

// The life cycle of an actor and its script (actor.h): binding, registration with the Script's
// begin hook, restart, launch with the Script's start, unregistration with its end hook.

void Actor::setScript(Script* script) {
    // The steps below drop references that may be the last ones to this same script, so it is held
    // until _script has it.
    eRef<Script> keep(script);
    // Needs the old script's field records, so it comes before _script changes.
    dropFields();
    releaseNodeRefs();
    _archivedRefs.clear();
    _archivedScript = nullptr;
    _gadgets.clear();
    _script = script;
    if (!script)
        return;
    // The slots are made first for the creating walk to fill; node references start as null, one
    // for each node name.
    _gadgets.addUninitialised(script->gadgetCount());
    CreateGadgetsAction create(this);
    script->traverse(create);
    _nodeRefs.addCopies(nullptr, script->nodeNameCount());
}

void Actor::registerObject() {
    ePivot::registerObject();
    if (!_script) {
        if (!_defName.isEmpty()) {
            // An actor read from an archive has a def name but no script yet, and gets it here.
            Script* loaded = runtimeLink().obtainScript(_defName.c_str());
            setScript(loaded);
            if (loaded)
                loaded->release();
        }
        // Cleared so that the begin steps below run for the script just bound.
        setFlags(REGISTERED_ACTOR, false);
    }
    if (!_script || hasFlags(REGISTERED_ACTOR))
        return;
    for (float& value : push)
        value = 0.0f;
    setFlags(REGISTERED_ACTOR, true);
    buildCollisionBox();
    theActors.push(this);
    // Starting from zero words leaves resetFields(true) no old value to release. The defaults come
    // next, then the def name's values over them, and the begin hook last, when the fields are
    // complete.
    _fields.clear();
    _fields.addCopies(0, _script->fieldWords());
    resetFields(true);
    parseEditables(true);
    resetExecution(true);
    _script->beginActor(this);
    if (_script->getBoolProperty("light", false))
        adjustLightRigAmbient();
    checkModel();
}

void Actor::unregisterObject() {
    ePivot::unregisterObject();
    if (_script && hasFlags(REGISTERED_ACTOR)) {
        // Leaving the actor list and the end hook may drop other references, so the actor is held
        // until the block ends.
        eRef<Actor> keep(this);
        setFlags(REGISTERED_ACTOR, false);
        // The owned values go before the end hook, but the words stay until dropFields, so code
        // run by the hook still finds its fields.
        releaseFields();
        resetExecution(true);
        _script->endActor(this);
        dropFields();
        _collisionGadgets.clear();
        int index = theActors.find(this);
        if (index >= 0)
            theActors.removeAt(index);
        if (theActors.isEmpty())
            theActors.clear();
    }
    _activeDepth = 0;
    _owner = nullptr;
}

void Actor::restoreInitialState(eAnimate* animation) {
    for (SignalCounter& counter : _signalCounters)
        counter.received = 0;
    // A frozen actor with a script keeps its fields, visibility and execution through a restart.
    // One without a script is restored even when frozen.
    if (!(_script && isFrozen())) {
        for (float& value : push)
            value = 0.0f;
        setVisible(true);
        setFlags(UPDATE, true);
        setDegradationDist(0.0f);
        ePivot::restoreInitialState(animation);
        if (_script) {
            eRef<Actor> keep(this);
            resetFields(false);
            parseEditables(false);
            resetExecution(false);
            _script->restartActor(this);
        }
    }
    _owner = nullptr;
    _itemSlot = -1;
}

void Actor::launch() {
    if (!isFrozen() && _script) {
        eRef<Actor> keep(this);
        _script->startActor(this);
        bool terminal = false;
        for (int level = 0; level < _activeDepth; ++level)
            if (_activeStates[level] && (_activeStates[level]->flags() & MOD_TERMINAL))
                terminal = true;
        // Checked after the start hook, because that is what enters the states. One terminal state
        // at any active level is enough.
        if (_script->isPersistent() || terminal)
            freeze();
    }
    ePivot::launch();
}

// For states that became terminal after launch; a persistent script was already dealt with there.
void Actor::freezeIfStatic() {
    if (!_script || _script->isPersistent() || isFrozen())
        return;
    for (int level = 0; level < _activeDepth; ++level)
        if (_activeStates[level] && (_activeStates[level]->flags() & MOD_TERMINAL)) {
            freeze();
            return;
        }
}

void Script::beginActor(Actor* actor) {
    NotifyComponentsAction begin(actor, NotifyComponentsAction::BEGIN);
    traverse(begin);
    // Sized before linking, since each counter is handed to linkSignal by its index.
    actor->sizeSignals(_signals.count());
    for (int i = 0; i < _signals.count(); ++i)
        linkSignal(actor->signalCounter(i), _signals[i], i, actor);
    actor->setActiveState(0, this);
    actor->setActiveDepth(1);
}

void Script::endActor(Actor* actor) {
    NotifyComponentsAction end(actor, NotifyComponentsAction::END);
    traverse(end);
    actor->freeSignals();
}

// Signals stay linked from beginActor; restoreInitialState has already set their counts to zero.
void Script::restartActor(Actor* actor) {
    NotifyComponentsAction restart(actor, NotifyComponentsAction::RESTART);
    traverse(restart);
    actor->setActiveState(0, this);
    actor->setActiveDepth(1);
}

void Script::startActor(Actor* actor) {
    NotifyComponentsAction session(actor, NotifyComponentsAction::RESTART_SESSION);
    traverse(session);
    actor->setActiveState(0, this);
    actor->setActiveDepth(1);
    // Level 0 must hold the script before the path below it is entered.
    enterPath(this, nullptr, actor);
    if (_config)
        _config->reapplyAll(actor);
}
