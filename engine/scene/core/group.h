// eGroup: the node that has children, in draw and update order, holding one reference to each. It
// is the only place where the tree changes: attaching and detaching keep the child's parent link,
// the collision boxes in the current scene's lists, the cached parent transforms, the bounds, the
// draw-pass flags and the no-collide flags consistent. It also carries the recursive parts of the
// update, the draw traversal, the functor traversal and the restart. Attaching a group below itself
// is a fatal error. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "lang/array.h"
#include "lang/ref.h"

class eGroup : public eNode {
    E_CLASS(eGroup)

    // Live groups (a statistic).
    static std::int32_t instanceCount() noexcept;

    eGroup();
    explicit eGroup(const eString& name, eGroup* parent = nullptr);
    // The node's copy, then a clone of every child attached in order.
    eGroup(const eGroup& source, eCloner& cloner);
    // The children lose their parent link (without notice), then the references go.
    ~eGroup() override;

    // The node's form, then the children. Reading makes this group their parent; a child that
    // another group already holds, or one that would close a cycle, is an error naming the archive.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eGroup(*this, cloner); }

    void hook() override;
    // indent spaces, "+ Group", the description; the children at indent + 4.
    void dump(std::ostream& os, int indent) override;
    // The node's own update, then every child that takes part (UPDATE, ENABLED unless the debug key
    // 'v' is toggled, in the drawn layers), with the same arguments. The count is read after every
    // child, so a child that leaves during its update makes the next one miss this frame.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    // Every child with the context's required flags, in the drawn layers (actors only while the draw
    // switch allows), tested against the view unless it is NO_VFC or the group lies wholly inside.
    void draw(eSceneDraw& context) override;
    void debugDraw(eSceneDraw& context) override;
    // The functor at the group; then, unless it answered 1, 2 or 3, every child in order (a child
    // answering 3 is detached, and the next one moves into its place). Answers 0, 2 or 3.
    int traverse(eTraverseAction& action) override;
    int accept(eIsectAction& visitor) override;
    // The sphere enclosing the children's (in the same space).
    void computeBound() override;
    // The node's, then every child's that is not TRANSIENT.
    void saveInitialState() override;
    // The node's, then every child's, each child held while it runs (it may leave the group).
    void registerObject() override;
    void unregisterObject() override;
    void launch() override;
    void restoreInitialState(eAnimate* animation) override;
    bool canHoldMeshes() const override { return true; }

    // index: -1 (or any negative) appends. A child of this group stays where it is; a node with
    // another parent leaves it first.
    virtual void attachChild(eNode* node, int index = -1);
    // A node that is not a child is ignored.
    virtual void detachChild(eNode* node);
    // Pass flags := the OR of the children's.
    virtual void updateDrawPassFlags();
    // The low byte := the AND of the children's; climbs while it changes.
    virtual void updateNoCollideFlags();
    // 255 without children.
    virtual std::uint16_t computeNoCollideFlags();

    int childCount() const noexcept { return _children.count(); }
    eNode* child(int index) const noexcept { return _children[index]; }
    // -1 when absent.
    int indexOfChild(const eNode* node) const;
    // The first direct child of exactly that name.
    eNode* findChild(const eString& name) const;
    // The first node of the subtree of exactly that name, or of that class.
    eNode* findNode(const eString& name);
    eNode* findNodeOfType(const eTypeInfo* type);

    // The script interface: "detachChild", "findAndDetachChild" and the methods "attachChild1",
    // "attachChild", "numChildren", "getIthChild".
    static int meta(eObject* object, eMsg* msg);

private:
    // Whether the group belongs to the current scene's tree.
    bool isInCurrentScene() const;
    void scriptAttachChild1(eNode* node);
    void scriptAttachChild(eNode* node, int index);
    int scriptNumChildren() { return _children.count(); }
    eNode* scriptGetIthChild(int i);

    eArray<eRef<eNode>> _children;
};
