// eSRPCombineCtrl: an SRP assembled from three optional controllers, a scale, a rotation and a
// position; a missing one gives 1, the identity rotation or the origin. This is how a bone of an
// animated model carries its key-frame curves. Children are shared by reference; clones share
// them too. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

class eSRPCombineCtrl : public eCtrl<eSRP> {
    E_CLASS(eSRPCombineCtrl)

    eSRPCombineCtrl() noexcept = default;
    eSRPCombineCtrl(eCtrl<float>* scale, eCtrl<eQuat>* rotation, eCtrl<ePoint3>* position)
        : _scale(scale), _rotation(rotation), _position(position) {}
    eSRPCombineCtrl(const eSRPCombineCtrl& source, eCloner& cloner)
        : eCtrl<eSRP>(source, cloner), _scale(source._scale), _rotation(source._rotation),
          _position(source._position) {}

    // The references scale, rotation, position.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eSRPCombineCtrl(*this, cloner); }

    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override;
    bool equal(eCtrlBase* other) override;
    std::uint32_t hash() override;

    eSRP evaluate(const eAnimate& animation) override;
    eSRP evaluate(float frame) override;

    eCtrl<float>* scale() const noexcept { return _scale; }
    eCtrl<eQuat>* rotation() const noexcept { return _rotation; }
    eCtrl<ePoint3>* position() const noexcept { return _position; }

private:
    eRef<eCtrl<float>> _scale;
    eRef<eCtrl<eQuat>> _rotation;
    eRef<eCtrl<ePoint3>> _position;
};
