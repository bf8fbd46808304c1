#include "script/runtime/actor/actor_actions.h"

#include "engine/scene/core/traversal.h"
#include "script/runtime/actor/actor.h"

namespace {

class RemoveScriptsNames final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&Actor::typeInfo)) {
            auto* actor = static_cast<Actor*>(node);
            actor->setScript(nullptr);
            actor->setDefName(eString());
        }
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void removeScriptsNames(eNode* root) {
    RemoveScriptsNames action;
    root->traverse(action);
}
