// eNode: the scene-graph node base, with the least the application shell and the script
// runtime use: a name, the parent group, the flags word, the fade factor, traversal by a
// visitor, the per-frame update that animating a scene runs over the tree, registration
// and launch passes over a subtree, restoring the initial state, a debug dump and
// detaching. eGroup holds children; transforms, pivots, scenes and observers build on it.
// Nodes are counted objects; a group holds a reference to each child. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>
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

    // Flags of the flags word used so far.
    static constexpr std::uint32_t NF_VISIBLE = 0x1;
    static constexpr std::uint32_t NF_BOUND_DIRTY = 0x10;
    // An actor whose script was bound and started at registration.
    static constexpr std::uint32_t NF_REGISTERED_ACTOR = 0x200;
    // A group's per-frame update visits only children that carry it.
    static constexpr std::uint32_t NF_RECEIVES_UPDATES = 0x400;
    static constexpr std::uint32_t NF_FROZEN = 0x80000;
    static constexpr std::uint32_t NF_REMOTE = 0x8000000;
    static constexpr std::uint32_t NF_DRAW_PASS_1 = 0x10000000;
    static constexpr std::uint32_t NF_DRAW_PASS_2 = 0x20000000;

    eNode() = default;
    explicit eNode(const eString& name) : _name(name) {}

    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    eGroup* getParent() const noexcept { return _parent; }
    // The names from the root down, joined with '/'.
    eString getFullName() const;

    std::uint32_t flags() const noexcept { return _flags; }
    bool hasFlags(std::uint32_t mask) const noexcept { return (_flags & mask) != 0; }
    void setFlags(std::uint32_t mask) noexcept { _flags |= mask; }
    void clearFlags(std::uint32_t mask) noexcept { _flags &= ~mask; }
    void setVisible(bool visible) noexcept { visible ? setFlags(NF_VISIBLE) : clearFlags(NF_VISIBLE); }
    // The node and its ancestors need their bounds recomputed.
    void markBoundDirty() noexcept;
    float getAlpha() const noexcept { return _alpha; }
    void setAlpha(float alpha) noexcept { _alpha = alpha; }

    // Entering and leaving the scene: a group passes them on to its children first.
    virtual void registerObject();
    virtual void unregisterObject();
    // The level's start: actors not started yet start; a group passes it on.
    virtual void launch();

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
    std::uint32_t _flags = NF_VISIBLE | NF_RECEIVES_UPDATES;
    float _alpha = 1.0f;
};

// The registration and unregistration passes over a subtree.
void beginScene(eNode* root);
void endScene(eNode* root);

// The first node of the subtree (the node itself included) whose name starts with text,
// compared without regard to case, and which is of nodeClass when that is not null.
eNode* findNodeByNameStartsWith(eNode* node, const char* text, const eTypeInfo* nodeClass);
