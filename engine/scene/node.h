// eNode: the scene-graph node base, with the least the application shell uses: a name, the
// parent group, traversal by a visitor, the per-frame update that animating a scene runs
// over the tree, restoring the initial state, a debug dump and detaching. eGroup holds
// children; transforms, pivots, scenes and observers build on it. Nodes are counted
// objects; a group holds a reference to each child. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdio>

class eAnimate;
class eGroup;
class eNode;

// What a visitor answers for a node.
enum eVisitResult {
    VISIT_CONTINUE = 0,
    VISIT_SKIP_CHILDREN = 1,
    VISIT_STOP = 2,
    VISIT_DETACH = 3,
};

class eNodeVisitor {
public:
    virtual int visit(eNode* node) = 0;

protected:
    ~eNodeVisitor() = default;
};

// Debug-dump switches: visibility-controller lines of nodes, controller and matrix lines of
// transforms.
extern bool dumpNodeVisibility;
extern bool dumpTransformControllers;
extern bool dumpTransformMatrices;

class eNode : public eRefCounter {
    E_CLASS(eNode)

    eNode() = default;
    explicit eNode(const eString& name) : _name(name) {}

    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    eGroup* getParent() const noexcept { return _parent; }

    // Writes the node's debug dump.
    virtual void dump(std::FILE* stream, int flags);
    // The per-frame update of an animation sub-step.
    virtual void update(eAnimate* animation);
    // Runs the visitor over the subtree; answers what stopped it (VISIT_STOP) or VISIT_CONTINUE.
    virtual int traverse(eNodeVisitor& visitor);
    // Restores the subtree's initial state.
    virtual void restoreInitialState(eAnimate* animation);

    // Leaves the parent group; false when there is none.
    bool detach();

private:
    friend class eGroup;

    eString _name;
    eGroup* _parent = nullptr;
};

// The first node of the subtree (the node itself included) whose name starts with text,
// compared without regard to case, and which is of nodeClass when that is not null.
eNode* findNodeByNameStartsWith(eNode* node, const char* text, const eTypeInfo* nodeClass);
