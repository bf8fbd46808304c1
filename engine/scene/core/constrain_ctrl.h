// eConstrainCtrl: wraps a pivot's SRP controller and locks chosen parts of the pivot's world
// transform. The locked parts of the wrapped value are replaced by those of `offset` carried into
// the parent transform's space, so the pivot keeps them in the world however its parent moves;
// `post` is composed onto the result. It exists only at run time: archives store none of its
// fields. install puts one on a pivot. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

class eTransform;

class eConstrainCtrl : public eCtrl<eSRP> {
    E_CLASS(eConstrainCtrl)

    eConstrainCtrl() noexcept = default;
    explicit eConstrainCtrl(eCtrl<eSRP>* inner) : _inner(inner) {}

    // The pivot's constraint controller, made when it has none (wrapping the controller it has, or
    // one holding its local transform) and aimed at its parent transform; the locks are set in
    // every case. Null for a null pivot.
    static eConstrainCtrl* install(eTransform* pivot, bool lockScale, bool lockRotation, bool lockPosition);

    // With a lock set, the locked parts come from offset · inverse(the target's world transform);
    // then post comes first.
    eSRP evaluate(const eAnimate& animation) override;
    // The wrapped controller's value, unconstrained.
    eSRP evaluate(float frame) override;
    eSRP delta(const eAnimate& animation) override;
    using eCtrl<eSRP>::delta;
    bool isAnimated() override { return true; }

    eCtrl<eSRP>* inner() const noexcept { return _inner; }
    eTransform* target() const noexcept { return _target; }
    void setTarget(eTransform* target) noexcept { _target = target; }

    bool lockScale = false;
    bool lockRotation = false;
    bool lockPosition = false;
    eSRP offset = eSRP::identity();
    eSRP post = eSRP::identity();

private:
    eRef<eCtrl<eSRP>> _inner;
    // Not counted: the parent outlives the controller of its child.
    eTransform* _target = nullptr;
};
