/*
 * Plugs an actor's script into the scene's traverse actions. Installing hands a static walker to
 * setActorStateLink; each walk then traverses the script's states with a visitor that sends the
 * action's own message object to the actor's gadgets. An actor without a script is passed over.
 */
#include "script/runtime/actor/actor_state_walk.h"

#include "engine/scene/core/traverse_action2.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"

namespace {

class SendTraverse final : public StateAction {
public:
    SendTraverse(Actor* actor, eTraverseAction2& action) : _actor(actor), _action(action) {}

    void visit(State* state) override {
        // A declaration gives only a slot; the instance comes from this actor's table, and an
        // empty slot is skipped.
        for (State* declaring = state; declaring; declaring = declaring->baseState())
            for (int i = 0; i < declaring->gadgetDeclCount(); ++i)
                if (Gadget* gadget = _actor->gadget(declaring->gadgetDecl(i).slot))
                    _actor->send(gadget, &_action.message);
    }

private:
    Actor* _actor;
    eTraverseAction2& _action;
};

class ActorStateWalk final : public eActorStateLink {
public:
    void walkStates(eNode* node, eTraverseAction2& action) override {
        auto* actor = static_cast<Actor*>(node);
        if (Script* root = actor->script()) {
            SendTraverse send(actor, action);
            root->traverse(send);
        }
    }
};

ActorStateWalk theActorStateWalk;

} // namespace

void installActorStateWalk() {
    setActorStateLink(&theActorStateWalk);
}
