// eTraverseAction2: the base of the actions that must also reach what actors' gadgets hold
// outside the tree. Visiting an actor walks its script states (through the hook the script
// runtime installs; without it, or for an actor without states, nothing is walked) and hands
// each of the actor's gadgets the action's "traverse" message, which carries the action, so a
// gadget can run it over the nodes it holds. The actor's children are visited as usual. Actions
// live on the caller's stack for one run. Main thread only.
#pragma once

#include "engine/scene/core/traversal.h"

class eTraverseAction2 : public eTraverseAction {
public:
    eTraverseAction2() : message(this) {}
    eTraverseAction2(const eTraverseAction2&) = delete;
    eTraverseAction2& operator=(const eTraverseAction2&) = delete;

    // Subclasses call it first.
    int visit(eNode* node) override;

    // The actor whose states are being walked; null outside that walk.
    eNode* currentActor = nullptr;
    eTraverseMsg message;

protected:
    ~eTraverseAction2() = default;
};

// Whether the node is an Actor (the class lives above this library).
bool isActor(const eNode* node);

// What the actions ask of the script runtime, which installs its link at start-up
// (setActorStateLink); until then no actor's states are walked.
class eActorStateLink {
public:
    virtual ~eActorStateLink();

    // Walks an actor's root state and its sub-states, sending the action's message to the gadgets
    // each state declares; nothing here.
    virtual void walkStates(eNode* actor, eTraverseAction2& action);
};

// The installed link, or the one that walks nothing.
eActorStateLink& actorStateLink();
// Not owned; null goes back to the link that walks nothing.
void setActorStateLink(eActorStateLink* link);
