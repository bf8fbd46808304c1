// The two state visitors that make and notify an actor's gadgets. CreateGadgetsAction creates
// the gadget instances of every state when a script is bound to an actor (a sharable class,
// whose clone answers the gadget itself, is created once per declaration and shared by every
// actor of the script). NotifyComponentsAction walks the whole tree in one order when the
// actor begins, ends, restarts or restarts its session: per state (base script's state
// first) the declared defaults and listeners (begin only), the state's properties, per gadget
// the configuration and the life-cycle call, the node references, the session blocks, the
// sub-states, and the restoring of the properties. The "enum" visitor
// PropBeginCompleteAndInstallListenersEnumMsg writes a gadget's declared defaults into it and
// installs its listeners in the actor.
#pragma once

#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

class CreateGadgetsAction : public StateAction {
public:
    explicit CreateGadgetsAction(Actor* actor) : _actor(actor) {}
    void visit(State* state) override;

private:
    void create(State* state);

    Actor* _actor;
};

class NotifyComponentsAction : public StateAction {
public:
    enum Mode { BEGIN = 0, END = 1, RESTART = 2, RESTART_SESSION = 3 };

    NotifyComponentsAction(Actor* actor, Mode mode) : _actor(actor), _mode(mode) {}
    void preVisit(State* state) override;
    void visit(State* state) override;
    void postVisit(State* state) override;

private:
    void notifyGadgets(State* state);
    void notifyNodeRefs(State* state);
    void installDefaults(State* state);

    Actor* _actor;
    Mode _mode;
};

class PropBeginCompleteAndInstallListenersEnumMsg : public eEnumMsg {
public:
    PropBeginCompleteAndInstallListenersEnumMsg(Gadget* gadget, Actor* actor)
        : _gadget(gadget), _actor(actor) {}

    void enumBoolProp(const char* name, int offset, bool defaultValue) override;
    void enumFloatProp(const char* name, int offset, float defaultValue) override;
    void enumIntProp(const char* name, int offset, int defaultValue) override;
    void enumStringProp(const char* name, int offset, const char* defaultValue) override;
    void enumNodeProp(const char* name, int offset, const eTypeInfo* nodeClass) override;
    void enumGadgetProp(const char* name, int offset, const eTypeInfo* gadgetClass) override;
    void enumListener(const char* messageName, ListenerHandler handler,
                      const eTypeInfo* argumentClass) override;

private:
    // The byte at offset in the gadget; null for offsets of 1 and below (no storage).
    unsigned char* at(int offset) const;

    Gadget* _gadget;
    Actor* _actor;
};
