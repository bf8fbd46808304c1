// The two ways of walking the scene graph. The functor traversal (eNode::traverse) walks a subtree
// depth first, parents before children, and lets a small functor decide at every node whether to go
// on (0), skip the node's children (1), stop the whole walk (2) or detach the node from its parent
// (3); nearly every whole-tree operation is one functor and one call, and the small ones below live
// here. The visitor dispatch (eNode::accept) hands a node to the operation of an eIsectAction that
// matches its kind; intersection queries are such visitors and descend as they choose. Main thread
// only; functors live on their caller's stack.
#pragma once

#include "engine/scene/core/isect_action.h"
#include "lang/msg.h"
#include "lang/string.h"

#include <cstdint>

class eGroup;
class eNode;
class eTraverseAction2;

// The answers of a functor.
enum eTraverseAnswer : int {
    TRAVERSE_CONTINUE = 0,
    TRAVERSE_SKIP_CHILDREN = 1,
    TRAVERSE_STOP = 2,
    TRAVERSE_DETACH = 3,
};

class eTraverseAction {
public:
    virtual int visit(eNode* node) = 0;

protected:
    ~eTraverseAction() = default;
};

// The "traverse" message, by which script-aware actions reach the nodes gadgets hold outside the
// tree. The action is not stored in archives.
class eTraverseMsg : public eMsg {
    E_CLASS(eTraverseMsg)

    eTraverseMsg() : eMsg("traverse") {}
    explicit eTraverseMsg(eTraverseAction2* action) : eMsg("traverse"), action(action) {}

    eTraverseAction2* action = nullptr;
};

// Whole-tree operations, each one functor and one traversal.
// Nodes of the subtree, the root included.
int countNodes(eGroup* root);
void unhideNodes(eNode* root);
void hideNodes(eNode* root);
void showAll(eGroup* root);
void hideAll(eGroup* root);
void hierarchicalSetEnable(eNode* root, bool enable);
void hierarchicalSetVisible(eNode* root, bool visible);
// Every node collides with every query kind.
void turnCollisionOn(eGroup* root);
// Every node but zones loses its collision box; with skipFirst the root keeps its own.
void removeALBoxes(eGroup* root, bool skipFirst);
// Adds bits to every node's no-collide flags.
void propagateNoCollideFlags(eGroup* root, unsigned bits);
// Every node reports that its world transform moved.
void setWSCDirty(eGroup* root);
// Every node finds its nearest transform above again.
void validateTriMeshes(eNode* root);
// Every skinned mesh of the subtree lets go of its bone nodes (nothing for a null root).
void releaseSkinBones(eNode* root);
// Every group of the subtree detaches its direct child of exactly that name.
void detachNode(eGroup* root, const eString& name);
