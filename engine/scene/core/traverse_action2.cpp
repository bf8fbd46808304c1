#include "engine/scene/core/traverse_action2.h"

#include "engine/scene/core/node.h"

namespace {

constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;

eActorStateWalk actorStateWalk = nullptr;

} // namespace

bool isActor(const eNode* node) {
    for (const eTypeInfo* type = node->getTypeInfo(); type; type = type->parent())
        if (type->classId() == ACTOR_CLASS_ID)
            return true;
    return false;
}

void setActorStateWalk(eActorStateWalk walk) {
    actorStateWalk = walk;
}

int eTraverseAction2::visit(eNode* node) {
    if (!actorStateWalk || !isActor(node))
        return TRAVERSE_CONTINUE;
    // Gadget-held subtrees may hold actors of their own: the outer one comes back afterwards.
    eNode* outer = currentActor;
    currentActor = node;
    actorStateWalk(node, *this);
    currentActor = outer;
    return TRAVERSE_CONTINUE;
}
