// eNode: the scene-graph node base, with the least the application shell, the draw pass and
// the script runtime use: a name, the parent group, the flag word, a bounding sphere recomputed
// when it is next read, a fade factor, traversal by a visitor, the per-frame update that
// animating a scene runs over the tree, registration and launch passes over a subtree, drawing
// into a draw context (eSceneDraw), restoring the initial state, a debug dump and detaching.
// eGroup holds children; transforms, pivots, scenes and observers build on it.
// Nodes are counted objects; a group holds a reference to each child. Main thread only.
#pragma once

#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>
#include <cstdio>

class eAnimate;
class eGroup;
class eNode;
class eSceneDraw;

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

    // Flag word bits.
    static constexpr std::uint32_t VISIBLE = 0x1;
    static constexpr std::uint32_t ENABLED = 0x8;
    // Never tested against the view: groups draw it without the sphere test.
    static constexpr std::uint32_t NO_VFC = 0x40;
    static constexpr std::uint32_t BOUND_DIRTY = 0x80;
    // The bound is fixed: never marked dirty, and dirt does not pass through it.
    static constexpr std::uint32_t STATIC_BOUND = 0x100;
    // An actor whose script was bound and started at registration.
    static constexpr std::uint32_t REGISTERED_ACTOR = 0x200;
    // A group's per-frame update visits only children that carry it.
    static constexpr std::uint32_t UPDATE = 0x400;
    // Pivots: a restart leaves the pivot and its subtree as they are.
    static constexpr std::uint32_t FROZEN = 0x80000;
    static constexpr std::uint32_t DRAW_PASS_ANY = 0x800000;
    static constexpr std::uint32_t REMOTE = 0x8000000;
    static constexpr std::uint32_t DRAW_PASS_1 = 0x10000000;
    static constexpr std::uint32_t DRAW_PASS_2 = 0x20000000;
    static constexpr std::uint32_t DRAW_PASS_3 = 0x40000000;
    static constexpr std::uint32_t INITIAL_FLAGS = 0x249D;

    eNode() = default;
    explicit eNode(const eString& name) : _name(name) {}

    const eString& getName() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    eGroup* getParent() const noexcept { return _parent; }
    // The names from the root down, joined with '/'.
    eString getFullName() const;

    // Entering and leaving the scene: a group passes them on to its children first.
    virtual void registerObject();
    virtual void unregisterObject();
    // The level's start: actors not started yet start; a group passes it on.
    virtual void launch();

    // Writes the node's debug dump.
    virtual void dump(std::FILE* stream, int flags);
    // The per-frame update of an animation sub-step.
    virtual void update(eAnimate* animation);
    // What the node itself draws; nothing here.
    virtual void draw(eSceneDraw& context);
    // draw with the fade: unchanged at an alpha of 0.999999 or more, nothing at 0 or less, in
    // between with the context's opacity multiplied by the alpha for the length of the draw.
    virtual void drawNode(eSceneDraw& context);
    // Runs the visitor over the subtree; answers what stopped it (VISIT_STOP) or VISIT_CONTINUE.
    virtual int traverse(eNodeVisitor& visitor);
    // The bounding sphere (recomputed first when dirty) classified by the context's sphere test.
    virtual int cull(eSceneDraw& context);
    // Recomputes the bounding sphere; empty (radius -1) here.
    virtual void computeBound();
    // Restores the subtree's initial state.
    virtual void restoreInitialState(eAnimate* animation);

    // Leaves the parent group; false when there is none.
    bool detach();

    std::uint32_t getFlags() const noexcept { return _flags; }
    bool hasFlags(std::uint32_t bits) const noexcept { return (_flags & bits) == bits; }
    void setFlags(std::uint32_t bits, bool on) noexcept { _flags = on ? _flags | bits : _flags & ~bits; }
    void setVisible(bool on) noexcept { setFlags(VISIBLE, on); }
    void setEnabled(bool on) noexcept { setFlags(ENABLED, on); }
    float getAlpha() const noexcept { return _alpha; }
    void setAlpha(float alpha) noexcept { _alpha = alpha; }

    // The sphere in the space of the nearest transform above, recomputed first when dirty.
    const eSphere& getBound();
    // Stores the sphere and marks the parent's bound dirty.
    void setBoundSphere(const ePoint3& centre, float radius);
    // Marks the node and its ancestors dirty, up to the first static or already dirty one.
    void markBoundDirty();

protected:
    eSphere _bound = eSphere(ePoint3(0.0f, 0.0f, 0.0f), -1.0f);

private:
    friend class eGroup;

    eString _name;
    eGroup* _parent = nullptr;
    std::uint32_t _flags = INITIAL_FLAGS;
    float _alpha = 1.0f;
};

// The registration and unregistration passes over a subtree.
void beginScene(eNode* root);
void endScene(eNode* root);

// The first node of the subtree (the node itself included) whose name starts with text,
// compared without regard to case, and which is of nodeClass when that is not null.
eNode* findNodeByNameStartsWith(eNode* node, const char* text, const eTypeInfo* nodeClass);
