/*
 * Changes or counts whole subtrees of scene nodes: an operation builds a functor on the stack,
 * hands it to root->traverse and is finished when that call returns. Stateless steps go through
 * forEveryNode as lambdas, while counting and box removal have functors of their own because they
 * carry state from node to node. These functors answer TRAVERSE_CONTINUE at each node, so none of
 * them prunes or stops a walk.
 */
#include "engine/scene/core/traversal.h"

#include "engine/scene/core/group.h"
#include "lang/registration.h"

constinit eTypeInfo eTraverseMsg::typeInfo{"eTraverseMsg",  ClassTable::rowOf("eTraverseMsg").classId,
                                           &eMsg::typeInfo, eCreate<eTraverseMsg>,
                                           noMsgHandler,    ClassTable::rowOf("eTraverseMsg").flags};
constinit std::uint32_t eTraverseMsg::classId = 0;

namespace {

// A functor that does the same to every node and always goes on.
template <class Step>
class EveryNode final : public eTraverseAction {
public:
    explicit EveryNode(Step step) : _step(step) {}
    int visit(eNode* node) override {
        _step(node);
        return TRAVERSE_CONTINUE;
    }

private:
    Step _step;
};

template <class Step>
void forEveryNode(eNode* root, Step step) {
    EveryNode<Step> action(step);
    root->traverse(action);
}

class CountNodes final : public eTraverseAction {
public:
    int visit(eNode*) override {
        ++counter;
        return TRAVERSE_CONTINUE;
    }
    int counter = 0;
};

class RemoveALBoxes final : public eTraverseAction {
public:
    explicit RemoveALBoxes(bool skipFirst) : _skipFirst(skipFirst) {}
    int visit(eNode* node) override {
        // Parents come before children, so the first node visited is the root. The flag clears
        // itself there, which makes one action good for one traversal only.
        if (_skipFirst) {
            _skipFirst = false;
            return TRAVERSE_CONTINUE;
        }
        if (!node->isKindOf(ClassTable::recordOf("eZone")))
            node->setALBox(nullptr);
        return TRAVERSE_CONTINUE;
    }

private:
    bool _skipFirst;
};

} // namespace

int countNodes(eGroup* root) {
    CountNodes action;
    root->traverse(action);
    return action.counter;
}

void unhideNodes(eNode* root) {
    forEveryNode(root, [](eNode* node) { node->setVisible(true); });
}

void hideNodes(eNode* root) {
    forEveryNode(root, [](eNode* node) { node->setVisible(false); });
}

void showAll(eGroup* root) {
    unhideNodes(root);
}

void hideAll(eGroup* root) {
    hideNodes(root);
}

void hierarchicalSetEnable(eNode* root, bool enable) {
    forEveryNode(root, [enable](eNode* node) { node->setEnabled(enable); });
}

void hierarchicalSetVisible(eNode* root, bool visible) {
    forEveryNode(root, [visible](eNode* node) { node->setVisible(visible); });
}

// Clears the whole flag word, so bits added by propagateNoCollideFlags go too.
void turnCollisionOn(eGroup* root) {
    forEveryNode(root, [](eNode* node) { node->setNoCollideFlags(0); });
}

void removeALBoxes(eGroup* root, bool skipFirst) {
    RemoveALBoxes action(skipFirst);
    root->traverse(action);
}

void propagateNoCollideFlags(eGroup* root, unsigned bits) {
    forEveryNode(root, [bits](eNode* node) {
        // The bits join the node's own flags, not its parent's, and the cast keeps the low 16:
        // flags 0x0001 with bits 0x10004 give 0x0005.
        node->setNoCollideFlags(std::uint16_t(node->getNoCollideFlags() | bits));
    });
}

void setWSCDirty(eGroup* root) {
    forEveryNode(root, [](eNode* node) { node->setFlags(eNode::WORLD_MOVED, true); });
}

void validateTriMeshes(eNode* root) {
    forEveryNode(root, [](eNode* node) { node->refreshParentTransform(); });
}

void releaseSkinBones(eNode* root) {
    // forEveryNode calls through root at once, so null has to be caught here; the other operations
    // need a real root.
    if (root)
        forEveryNode(root, [](eNode* node) { node->releaseSkinBones(); });
}

void detachNode(eGroup* root, const eString& name) {
    // Capturing name by reference is enough, as the walk ends before this function returns. At
    // most one child is detached per group visited, and the root is only searched, not matched
    // itself.
    forEveryNode(root, [&name](eNode* node) {
        if (node->isKindOf(&eGroup::typeInfo))
            if (eNode* child = static_cast<eGroup*>(node)->findChild(name))
                child->detach();
    });
}
