/*
 * Creates an actor's gadgets and takes them through begin, end and restart, state by state.
 * CreateGadgetsAction fills the actor's slot table, and NotifyComponentsAction reads the same
 * slots, so creation has to come first. For each state preVisit marks it active and prepares its
 * properties, visit notifies gadgets, node references and session code blocks, and postVisit
 * undoes the marking. Within a state the recursion handles base states before those that extend
 * them.
 */
#include "script/runtime/actor/gadget_actions.h"

#include "engine/scene/core/scene.h"
#include "lang/cloner.h"
#include "lang/object_table.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <cstring>

void CreateGadgetsAction::visit(State* state) {
    create(state);
}

void CreateGadgetsAction::create(State* state) {
    if (!state)
        return;
    create(state->baseState());
    for (int i = 0; i < state->gadgetDeclCount(); ++i) {
        GadgetDecl& decl = state->gadgetDecl(i);
        // An instance stored on the declaration by an earlier creation is reused, so several
        // actors may hold the same gadget.
        eRef<Gadget> gadget = decl.shared;
        if (!gadget) {
            eObject* made = decl.gadgetClass ? decl.gadgetClass->create() : nullptr;
            if (!made || !made->isKindOf(&Gadget::typeInfo)) {
                delete made;
                eErrorf("Class %s cannot be instantiated.",
                        decl.gadgetClass ? decl.gadgetClass->name() : "<none>");
            }
            gadget = static_cast<Gadget*>(made);
            gadget->setName(decl.name);
            // Only a class whose clone answers the object itself is kept on the declaration; the
            // base class answers null and stays per actor.
            eCloner probe;
            if (gadget->clone(probe) == gadget.get())
                decl.shared = gadget;
        }
        // With a slot outside the table the reference is simply dropped at the end of the pass,
        // which destroys the gadget unless something else holds it.
        if (decl.slot >= 0 && decl.slot < _actor->gadgetCount())
            _actor->setGadget(decl.slot, gadget);
    }
}

void NotifyComponentsAction::preVisit(State* state) {
    // The depth counts active levels while the state is stored by index: at level 2 the depth
    // becomes 3 and entry 2 holds the state.
    _actor->setActiveDepth(state->level() + 1);
    _actor->setActiveState(state->level(), state);
    // Defaults go in before applyProperties; in the other order they would overwrite what it
    // stored in the same fields.
    if (_mode == BEGIN)
        installDefaults(state);
    state->applyProperties(_actor);
}

void NotifyComponentsAction::installDefaults(State* state) {
    if (!state)
        return;
    installDefaults(state->baseState());
    for (int i = 0; i < state->gadgetDeclCount(); ++i) {
        eRef<Gadget> gadget = _actor->gadget(state->gadgetDecl(i).slot);
        if (!gadget)
            continue;
        PropBeginCompleteAndInstallListenersEnumMsg visitor(gadget, _actor);
        visitor.addRef(); // a stack object: no release may delete it
        gadget->send(gadget, &visitor);
    }
}

namespace {

// One memory scope around the outermost gadget begin only.
int beginNesting = 0;

} // namespace

void NotifyComponentsAction::notifyGadgets(State* state) {
    if (!state)
        return;
    notifyGadgets(state->baseState());
    for (int i = 0; i < state->gadgetDeclCount(); ++i) {
        // The local reference keeps the gadget alive through the call, even if that call empties
        // the slot.
        eRef<Gadget> gadget = _actor->gadget(state->gadgetDecl(i).slot);
        if (!gadget)
            continue;
        // Applied before the call in each mode, so begin already sees the configured state.
        if (ScriptConfig* config = _actor->script() ? _actor->script()->config() : nullptr)
            config->apply(state->gadgetDecl(i).slot, _actor);
        switch (_mode) {
        case BEGIN: {
            registerObjectInTheObjects(gadget);
            // When one begin leads to another, the outer finds 0 and pushes a scope, and the inner
            // finds 1 and pushes none. On the way out the count falls from 2 to 1 to 0, and only
            // the outer pops.
            bool outermost = beginNesting++ == 0;
            if (outermost) {
                eString scope = eString(gadget->getTypeInfo()->name()) + ".begin";
                MemoryTrackerTag* tag = nullptr;
                eMemoryTracker::push(scope.c_str(), &tag);
            }
            // A destructor does the unwinding so that the count and the scope are restored however
            // begin is left, an exception included.
            struct Unnest {
                bool outermost;
                ~Unnest() {
                    --beginNesting;
                    if (outermost)
                        eMemoryTracker::pop();
                }
            } unnest{outermost};
            gadget->begin(_actor, state);
            break;
        }
        case END:
            unregisterObjectInTheObjects(gadget);
            gadget->end(_actor, state);
            break;
        case RESTART:
            gadget->restart();
            break;
        case RESTART_SESSION:
            gadget->restartSession();
            break;
        }
    }
}

void NotifyComponentsAction::visit(State* state) {
    // The end block runs before the gadgets end and the node references are cleared, so its code
    // can still use both. The begin and restart blocks run after the notifications for the
    // matching reason.
    if (_mode == END)
        if (Fnct* block = state->codeBlock(BLOCK_END_SESSION))
            State::runCode(state, block, _actor, false);
    notifyGadgets(state);
    notifyNodeRefs(state);
    if (_mode == BEGIN) {
        if (Fnct* block = state->codeBlock(BLOCK_BEGIN_SESSION))
            State::runCode(state, block, _actor, false);
    } else if (_mode == RESTART_SESSION) {
        if (Fnct* block = state->codeBlock(BLOCK_RESTART_SESSION))
            State::runCode(state, block, _actor, false);
    }
}

void NotifyComponentsAction::notifyNodeRefs(State* state) {
    if (!state)
        return;
    notifyNodeRefs(state->baseState());
    Script* script = _actor->script();
    for (int i = 0; i < state->nodeRefCount(); ++i) {
        NodeDesc* desc = state->nodeRef(i);
        int slot = desc->slot();
        if (slot < 0 || slot >= _actor->nodeRefCount())
            continue;
        // Only an empty slot is resolved, so a reference set earlier survives begin. The slot must
        // also have an entry in the script's name table.
        if (_mode == BEGIN && !_actor->nodeRef(slot) && script && slot < script->nodeNameCount())
            _actor->setNodeRef(slot, desc->resolve(eScene::current(), _actor, script->nodeName(slot)));
        else if (_mode == END) {
            // An array's counted reference is released while the slot still holds the pointer,
            // since clearing comes next.
            if (desc->isArray())
                if (eRefCounter* array = _actor->nodeRef(slot))
                    array->release();
            _actor->setNodeRef(slot, nullptr);
        }
    }
}

// Reverses preVisit: leaving level 2 empties entry 2 and sets the depth back to 2.
void NotifyComponentsAction::postVisit(State* state) {
    state->applyRestores(_actor);
    _actor->setActiveState(state->level(), nullptr);
    _actor->setActiveDepth(state->level());
}

// Offsets of 1 or less name no field, and the callers then write nothing. Others count bytes from
// the gadget's eObject part, so a property's offset must be measured from that same base.
unsigned char* PropBeginCompleteAndInstallListenersEnumMsg::at(int offset) const {
    if (offset <= 1)
        return nullptr;
    return reinterpret_cast<unsigned char*>(static_cast<eObject*>(_gadget)) + offset;
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumBoolProp(const char*, int offset, bool defaultValue) {
    if (unsigned char* field = at(offset))
        *field = defaultValue ? 1 : 0;
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumFloatProp(const char*, int offset, float defaultValue) {
    // Copying bytes avoids accessing the raw address as a float, which would require alignment and
    // the right object type.
    if (unsigned char* field = at(offset))
        std::memcpy(field, &defaultValue, sizeof defaultValue);
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumIntProp(const char*, int offset, int defaultValue) {
    if (unsigned char* field = at(offset))
        std::memcpy(field, &defaultValue, sizeof defaultValue);
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumStringProp(const char*, int offset,
                                                                 const char* defaultValue) {
    // Assignment, unlike a byte copy, needs an already constructed eString at the offset and lets
    // it give up its old text. A null default becomes an empty string.
    if (unsigned char* field = at(offset))
        *reinterpret_cast<eString*>(field) = defaultValue ? defaultValue : "";
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumNodeProp(const char*, int offset, const eTypeInfo*) {
    if (unsigned char* field = at(offset)) {
        // The field is treated as a plain pointer: its bytes are overwritten and no reference is
        // released.
        void* none = nullptr;
        std::memcpy(field, &none, sizeof none);
    }
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumGadgetProp(const char*, int offset, const eTypeInfo*) {
    if (unsigned char* field = at(offset)) {
        void* none = nullptr;
        std::memcpy(field, &none, sizeof none);
    }
}

void PropBeginCompleteAndInstallListenersEnumMsg::enumListener(const char* messageName,
                                                               ListenerHandler handler,
                                                               const eTypeInfo* argumentClass) {
    // Listeners are registered in the same pass as the defaults, so they are in place before the
    // gadget's begin runs.
    _actor->addListener(_gadget, handler, messageName, argumentClass);
}
