// eExtraRotCtrl: a rotation controller that multiplies a fixed extra rotation after the rotation
// of an optional inner controller (inner · extra). Without an inner controller the extra rotation
// alone is the value; by default the extra rotation is the identity. The archive form is the
// extra rotation then the inner reference; an inner chain that leads back to the controller is a
// damaged archive. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

class eExtraRotCtrl : public eCtrl<eQuat> {
    E_CLASS(eExtraRotCtrl)

    eExtraRotCtrl() noexcept = default;
    eExtraRotCtrl(eCtrl<eQuat>* inner, const eQuat& extra) : _extraRotation(extra), _inner(inner) {}
    eExtraRotCtrl(const eExtraRotCtrl& source, eCloner& cloner)
        : eCtrl<eQuat>(source, cloner), _extraRotation(source._extraRotation), _inner(source._inner) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eExtraRotCtrl(*this, cloner); }

    bool isAnimated() override { return true; }
    using eCtrl<eQuat>::evaluate;
    eQuat evaluate(float frame) override;

    const eQuat& extraRotation() const noexcept { return _extraRotation; }
    void setExtraRotation(const eQuat& extra) noexcept { _extraRotation = extra; }
    eCtrl<eQuat>* inner() const noexcept { return _inner; }
    void setInner(eCtrl<eQuat>* inner);

private:
    eQuat _extraRotation = eQuat::identity();
    eRef<eCtrl<eQuat>> _inner;
};
