#include "engine/scene/core/traverse_action2.h"

#include "engine/scene/core/node.h"

namespace {

constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;

eActorStateLink theNullActorStateLink;
eActorStateLink* theInstalledActorStateLink = nullptr;

} // namespace

bool isActor(const eNode* node) {
    for (const eTypeInfo* type = node->getTypeInfo(); type; type = type->parent())
        if (type->classId() == ACTOR_CLASS_ID)
            return true;
    return false;
}

eActorStateLink::~eActorStateLink() = default;

void eActorStateLink::walkStates(eNode*, eTraverseAction2&) {}

eActorStateLink& actorStateLink() {
    return theInstalledActorStateLink ? *theInstalledActorStateLink : theNullActorStateLink;
}

void setActorStateLink(eActorStateLink* link) {
    theInstalledActorStateLink = link;
}

int eTraverseAction2::visit(eNode* node) {
    // Without the runtime's link there are no states to walk.
    if (!theInstalledActorStateLink || !isActor(node))
        return TRAVERSE_CONTINUE;
    // Gadget-held subtrees may hold actors of their own: the outer one comes back afterwards.
    eNode* outer = currentActor;
    currentActor = node;
    theInstalledActorStateLink->walkStates(node, *this);
    currentActor = outer;
    return TRAVERSE_CONTINUE;
}
