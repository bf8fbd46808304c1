// eTransform: a group placed by a transform: local, world (parent world times local) and
// the previous world. It draws its children with its local transform on the draw context's
// matrix stack, and keeps its bound in its parent's space. Pivots, scenes and observers are
// transforms.
#pragma once

#include "engine/anim/animate.h"
#include "engine/scene/group.h"
#include "lang/math/srp.h"

class eTransform : public eGroup {
    E_CLASS(eTransform)

    eTransform() = default;
    explicit eTransform(const eString& name) : eGroup(name) {}

    const eSRP& local() const noexcept { return _local; }
    eSRP& local() noexcept { return _local; }
    const eSRP& world() const noexcept { return _world; }
    // Recomputes the world transform from the parent chain.
    void updateWorld();

    // Nothing at a local scale of exactly 0; otherwise the children with the local transform
    // multiplied onto the stack, as the context's current transform.
    void drawNode(eSceneDraw& context) override;
    void computeBound() override;

private:
    eSRP _local = eSRP::identity();
    eSRP _world = eSRP::identity();
    eSRP _previousWorld = eSRP::identity();
};

// ePivot: a transform with an animation part. Its per-frame update runs its frame hook with
// the frame step and then updates its children. Its initial transform is the local one it
// had when it was first registered (or the one set with setInitialSRP); a restart puts it
// back unless the pivot is frozen.
class ePivot : public eTransform {
    E_CLASS(ePivot)

    ePivot() = default;
    explicit ePivot(const eString& name) : eTransform(name) {}

    eAnimate* animation() noexcept { return &_animation; }

    void update(eAnimate* animation) override;
    // The per-frame hook, with the step in frames: here the animation part advances.
    virtual void frameHook(float step);
    // Clears the frozen flag, then registers the children.
    void registerObject() override;
    void restoreInitialState(eAnimate* animation) override;
    void setInitialSRP(const eSRP& srp);
    void freeze() noexcept { setFlags(FROZEN, true); }
    bool isFrozen() const noexcept { return hasFlags(FROZEN); }

private:
    eAnimate _animation;
    eSRP _initial = eSRP::identity();
    bool _hasInitial = false;
};
