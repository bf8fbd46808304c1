// The wrapper controllers that add motion on top of a node's animation without touching its
// data. eExtraRotMultiCtrl turns the wrapped SRP by a rotation that follows its target smoothly;
// eExtraPosMultiCtrl scales the wrapped position or adds a world offset to it, and scales the
// SRP. Each holds a counted reference to the controller it wraps (null: the base SRP, or the
// identity, stands in for it) and a plain pointer to the parent transform whose world frame it
// uses, which outlives its child's controller. Whoever installs a wrapper on a node puts the
// previous controller back when it is done. The archive form is the inner
// reference alone; an inner chain that leads back to the wrapper is a damaged archive.
// Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

class eTransform;

class eExtraRotMultiCtrl : public eCtrl<eSRP> {
    E_CLASS(eExtraRotMultiCtrl)

    eExtraRotMultiCtrl() noexcept : eExtraRotMultiCtrl(eSRP::identity()) {}
    explicit eExtraRotMultiCtrl(eCtrl<eSRP>* inner);
    explicit eExtraRotMultiCtrl(const eSRP& base) noexcept : _base(base) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eExtraRotMultiCtrl(*this, cloner); }

    bool isAnimated() override { return true; }
    // The wrapped SRP turned by the smoothed rotation; each call takes one smoothing step.
    eSRP evaluate(const eAnimate& animation) override;
    // The wrapped value alone.
    eSRP evaluate(float frame) override;
    eSRP delta(const eAnimate& animation) override;
    using eCtrl<eSRP>::delta;

    void setTarget(const eQuat& target) noexcept { _target = target; }
    void setFactor(float factor) noexcept { _factor = factor; }
    void resetRotation() noexcept { _target = _current = eQuat::identity(); }
    void preMultiplyTarget(const eQuat& q) noexcept { _target = q * _target; }
    void postMultiplyTarget(const eQuat& q) noexcept { _target = _target * q; }
    void setPostRotated(bool on) noexcept { _postRotated = on; }
    void setFixedStepMode(bool on) noexcept { _fixedStepMode = on; }
    void setApplyInWorld(bool on) noexcept { _applyInWorld = on; }
    void setWorldNode(eTransform* node) noexcept { _worldNode = node; }
    void setCancelWorld(bool on) noexcept { _cancelWorld = on; }

    eCtrl<eSRP>* inner() const noexcept { return _inner; }
    void setInner(eCtrl<eSRP>* inner);
    const eSRP& base() const noexcept { return _base; }
    const eQuat& target() const noexcept { return _target; }
    const eQuat& current() const noexcept { return _current; }
    float factor() const noexcept { return _factor; }
    bool postRotated() const noexcept { return _postRotated; }
    bool applyInWorld() const noexcept { return _applyInWorld; }
    bool cancelWorld() const noexcept { return _cancelWorld; }
    eTransform* worldNode() const noexcept { return _worldNode; }

private:
    eExtraRotMultiCtrl(const eExtraRotMultiCtrl& source, eCloner& cloner);

    eRef<eCtrl<eSRP>> _inner;
    eSRP _base = eSRP::identity();
    eQuat _target = eQuat::identity();
    eQuat _current = eQuat::identity();
    bool _postRotated = false;
    float _factor = 0.2f;
    bool _applyInWorld = false;
    eTransform* _worldNode = nullptr;
    bool _fixedStepMode = false;
    float _fixedStepTime = 0.0f;
    bool _cancelWorld = false;
};

class eExtraPosMultiCtrl : public eCtrl<eSRP> {
    E_CLASS(eExtraPosMultiCtrl)

    eExtraPosMultiCtrl() noexcept = default;
    explicit eExtraPosMultiCtrl(eCtrl<eSRP>* inner);

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eExtraPosMultiCtrl(*this, cloner); }

    bool isAnimated() override { return true; }
    eSRP evaluate(const eAnimate& animation) override;
    eSRP evaluate(float frame) override;
    eSRP delta(const eAnimate& animation) override;
    using eCtrl<eSRP>::delta;

    eCtrl<eSRP>* inner() const noexcept { return _inner; }
    void setInner(eCtrl<eSRP>* inner);

    bool scaleMode = true;
    ePoint3 positionScale{1.0f, 1.0f, 1.0f};
    ePoint3 worldOffset{0.0f, 0.0f, 0.0f};
    eTransform* parentNode = nullptr;
    float scaleFactor = 1.0f;

private:
    eExtraPosMultiCtrl(const eExtraPosMultiCtrl& source, eCloner& cloner);

    eRef<eCtrl<eSRP>> _inner;
};

// The eExtraPosMultiCtrl that moves node, made and installed when the node has none (in scale
// mode, wrapping the node's controller if any); its parentNode is the node's parent transform.
// Null for a null node.
eExtraPosMultiCtrl* ensureExtraPosCtrl(eTransform* node);
