// Values assembled from three float controllers, one per axis: eXYZPoint3Ctrl gives a point,
// eXYZEulerRotation a rotation from three Euler angles in radians under a packed axis order.
// Evaluation needs all three children; data always supplies them. Children are shared by
// reference; clones share them too. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

#include <cstdint>
#include <ostream>

// The packed Euler order: bits 0-1 the first axis, 2-3 the second, 4-5 the third (0 x, 1 y, 2 z);
// then odd parity, a rotating frame and a repeated first axis.
enum eEulerOrder : std::int32_t {
    EULER_ODD_PARITY = 0x40,
    EULER_ROTATING_FRAME = 0x80,
    EULER_REPEATED_AXIS = 0x100,
    EULER_XYZ_STATIC = 0x24,
};

// The quaternion of the angles (a1, a2, a3) under the packed order, before any sign change.
eQuat eulerToQuat(float a1, float a2, float a3, std::int32_t order);

// What both three-axis controllers share: the children and their structural operations.
template <class T>
class eXYZCtrl : public eCtrl<T> {
public:
    eCtrl<float>* x() const noexcept { return _x; }
    eCtrl<float>* y() const noexcept { return _y; }
    eCtrl<float>* z() const noexcept { return _z; }

protected:
    eXYZCtrl() noexcept = default;
    eXYZCtrl(eCtrl<float>* x, eCtrl<float>* y, eCtrl<float>* z) : _x(x), _y(y), _z(z) {}
    eXYZCtrl(const eXYZCtrl& source, eCloner& cloner)
        : eCtrl<T>(source, cloner), _x(source._x), _y(source._y), _z(source._z) {}

    void serializeAxes(Archive& archive);
    void dumpAxes(std::ostream& os, int indent, const char* name);
    bool anyAnimated();
    bool sameAxes(const eXYZCtrl& other);
    // The seed from x (or the class id without it), y and z folded in when present.
    std::uint32_t hashAxes(std::uint32_t classId);

    eRef<eCtrl<float>> _x;
    eRef<eCtrl<float>> _y;
    eRef<eCtrl<float>> _z;
};

class eXYZPoint3Ctrl : public eXYZCtrl<ePoint3> {
    E_CLASS(eXYZPoint3Ctrl)

    eXYZPoint3Ctrl() noexcept = default;
    eXYZPoint3Ctrl(eCtrl<float>* x, eCtrl<float>* y, eCtrl<float>* z) : eXYZCtrl(x, y, z) {}
    eXYZPoint3Ctrl(const eXYZPoint3Ctrl& source, eCloner& cloner) : eXYZCtrl(source, cloner) {}

    // The references x, y, z.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eXYZPoint3Ctrl(*this, cloner); }

    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return anyAnimated(); }
    bool equal(eCtrlBase* other) override;
    std::uint32_t hash() override { return hashAxes(0x9030u); }

    ePoint3 evaluate(float frame) override;
    using eCtrl<ePoint3>::evaluate;
};

class eXYZEulerRotation : public eXYZCtrl<eQuat> {
    E_CLASS(eXYZEulerRotation)

    eXYZEulerRotation() noexcept = default;
    eXYZEulerRotation(eCtrl<float>* x, eCtrl<float>* y, eCtrl<float>* z,
                      std::int32_t order = EULER_XYZ_STATIC)
        : eXYZCtrl(x, y, z), _order(order) {}
    eXYZEulerRotation(const eXYZEulerRotation& source, eCloner& cloner)
        : eXYZCtrl(source, cloner), _order(source._order) {}

    // The references x, y, z, then the order.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eXYZEulerRotation(*this, cloner); }

    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return anyAnimated(); }
    // The order is neither compared nor hashed.
    bool equal(eCtrlBase* other) override;
    std::uint32_t hash() override { return hashAxes(0x9040u); }

    // The angles' quaternion with the sign of w inverted.
    eQuat evaluate(float frame) override;
    using eCtrl<eQuat>::evaluate;

    std::int32_t order() const noexcept { return _order; }

private:
    std::int32_t _order = EULER_XYZ_STATIC;
};

extern template class eXYZCtrl<ePoint3>;
extern template class eXYZCtrl<eQuat>;
