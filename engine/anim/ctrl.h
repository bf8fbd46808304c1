// Controllers: the animation curves. eCtrlBase is the counted root of every controller; eCtrl<T>
// yields a value of T (float, ePoint3, eQuat or eSRP) for a frame or for the state of an eAnimate
// (its play records). Composite controllers own their children by reference and may share them.
// This file holds the two bases and their default behaviour; concrete controllers derive from
// eCtrl<T>. The four eCtrl<T> classes are abstract: their factories make nothing, so an archive
// naming one yields a null reference. Main thread only.
#pragma once

#include "engine/anim/animate.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/object.h"

#include <cstdint>
#include <ostream>

class eCtrlBase : public eRefCounter {
    E_CLASS(eCtrlBase)

    eCtrlBase() noexcept;
    eCtrlBase(const eCtrlBase& source, eCloner& cloner);
    ~eCtrlBase() override;

    // Controllers alive now (every construction, copies included, minus every destruction).
    static const std::int32_t& liveCount() noexcept;

    // indent spaces, "[", the class name, "] - ??? " and a line end; composites add their children
    // at indent + 2.
    virtual void dump(std::ostream& os, int indent);
    // Whether the value can change with time.
    virtual bool isAnimated();
    // Structural equality of two controller trees: here only the very same object.
    virtual bool equal(eCtrlBase* other);
    // Consistent with equal: the class id here.
    virtual std::uint32_t hash();
};

// The start every equal shares: false for null or another class, true for the very same object;
// otherwise sameFields decides on the other, seen as C.
template <class C, class SameFields>
bool equalOfClass(C* self, eCtrlBase* other, SameFields&& sameFields) {
    if (!other)
        return false;
    if (other == self)
        return true;
    if (!other->isKindOf(&C::typeInfo))
        return false;
    return sameFields(*static_cast<C*>(other));
}

// The difference of two values of a controller, per type: plain for floats and points,
// componentwise for quaternions, the transform carrying the previous value to the current one
// for eSRP.
inline float ctrlDifference(float now, float before) {
    return now - before;
}
inline ePoint3 ctrlDifference(const ePoint3& now, const ePoint3& before) {
    return now - before;
}
inline eQuat ctrlDifference(const eQuat& now, const eQuat& before) {
    return eQuat(now.x - before.x, now.y - before.y, now.z - before.z, now.w - before.w);
}
inline eSRP ctrlDifference(const eSRP& now, const eSRP& before) {
    return now.mulInverse(before);
}

template <class T>
class eCtrl : public eCtrlBase {
    E_CLASS(eCtrl)

    eCtrl() noexcept = default;
    eCtrl(const eCtrl& source, eCloner& cloner) : eCtrlBase(source, cloner) {}

    // The value for an animation state: here the value at the current frame of its newest record.
    virtual T evaluate(const eAnimate& animation) { return evaluate(animation.head().frame); }
    // The value at a frame.
    virtual T evaluate(float frame) = 0;
    // The change over the last update of one play record (its outer frames).
    virtual T delta(const ePlayRecord& record) {
        return ctrlDifference(evaluate(record.outerFrame), evaluate(record.prevOuterFrame));
    }
    // The change over the last update of the whole state: here its newest record's.
    virtual T delta(const eAnimate& animation) { return delta(animation.head()); }
};

// The four controller kinds' class records live in ctrl.cpp.
#define E_CTRL_RECORD_DECLARATION(Value)                                                                     \
    template <>                                                                                              \
    eTypeInfo eCtrl<Value>::typeInfo;                                                                        \
    template <>                                                                                              \
    std::uint32_t eCtrl<Value>::classId
E_CTRL_RECORD_DECLARATION(eSRP);
E_CTRL_RECORD_DECLARATION(ePoint3);
E_CTRL_RECORD_DECLARATION(eQuat);
E_CTRL_RECORD_DECLARATION(float);
#undef E_CTRL_RECORD_DECLARATION

using eFloatCtrl = eCtrl<float>;
using ePoint3Ctrl = eCtrl<ePoint3>;
using eRotationCtrl = eCtrl<eQuat>;
using eSRPCtrl = eCtrl<eSRP>;
