// eGroup: a node with children, kept in order; the group holds one reference to each. It draws
// the children that carry the draw context's required flags, testing each against the view
// unless the group lies wholly inside it; its bound encloses the children's.
#pragma once

#include "engine/scene/node.h"
#include "lang/array.h"
#include "lang/ref.h"

class eGroup : public eNode {
    E_CLASS(eGroup)

    eGroup() = default;
    explicit eGroup(const eString& name) : eNode(name) {}
    ~eGroup() override;

    // Attaches the node at index (-1: last); a node that has a parent leaves it first.
    virtual void attachChild(eNode* node, int index = -1);
    // Removes the child; false when it is not one.
    bool detachChild(eNode* node);

    int childCount() const noexcept { return _children.count(); }
    eNode* child(int index) const noexcept { return _children[index]; }

    // Visits only children that receive updates.
    void update(eAnimate* animation) override;
    void registerObject() override;
    void unregisterObject() override;
    void launch() override;
    void draw(eSceneDraw& context) override;
    int traverse(eNodeVisitor& visitor) override;
    void computeBound() override;
    void restoreInitialState(eAnimate* animation) override;
    void dump(std::FILE* stream, int flags) override;

private:
    eArray<eRef<eNode>> _children;
};
