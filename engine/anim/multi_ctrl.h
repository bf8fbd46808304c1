// eMultiCtrl<Child>: one child controller per track of a model; child i belongs to track i of
// the animation state it is evaluated against. Against a state it blends the children of the
// playing records by their weights, oldest first; at a plain frame it is its first child. One
// child may stand at several indices. Children are shared by reference; clones share them too.
// installTrackCtrl puts a track's controller into a node's slot. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/array.h"
#include "lang/ref.h"

#include <cstdint>
#include <ostream>
#include <utility>

template <class Child>
class eMultiCtrl : public Child {
    E_CLASS(eMultiCtrl)
    using Value = decltype(std::declval<Child&>().evaluate(0.0f));

    eMultiCtrl() noexcept = default;
    // count children, every one of them each (null leaves the slots empty).
    eMultiCtrl(int count, Child* each);
    eMultiCtrl(const eMultiCtrl& source, eCloner& cloner) : Child(source, cloner) {
        _children.reserve(source._children.count());
        for (const eRef<Child>& child : source._children)
            _children.pushRef(child);
    }

    // The child count, then one reference per child. Reading drops the old children; an archive
    // whose controller has no child, or a child of another value type, is refused.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eMultiCtrl(*this, cloner); }

    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override;
    bool equal(eCtrlBase* other) override;
    std::uint32_t hash() override;

    Value evaluate(const eAnimate& animation) override;
    Value evaluate(float frame) override;
    Value delta(const ePlayRecord& record) override;
    Value delta(const eAnimate& animation) override;

    int childCount() const noexcept { return _children.count(); }
    Child* child(int index) const noexcept { return _children[index]; }
    void setChild(int index, Child* ctrl) { _children[index] = ctrl; }
    void addChild(Child* ctrl) { _children.pushRef(ctrl); }
    eArray<eRef<Child>>& children() noexcept { return _children; }

private:
    // The child a record's track picks. Data may name a track the controller has no child for, or
    // leave a slot empty: the first child stands in, and without one the value is neutral.
    Child* childFor(int trackIndex) const noexcept;

    eArray<eRef<Child>> _children;
};

using eSRPMultiCtrl = eMultiCtrl<eSRPCtrl>;
using eFloatMultiCtrl = eMultiCtrl<eFloatCtrl>;
using ePoint3MultiCtrl = eMultiCtrl<ePoint3Ctrl>;
using eRotationMultiCtrl = eMultiCtrl<eRotationCtrl>;

// Puts ctrl in as track `track` of `trackCount` for a node's slot that holds `current`: a
// multi-controller there takes it; any other controller first becomes every child of a new
// multi-controller, and an empty slot gets one with empty children. The answer belongs in the
// slot. track must be below trackCount.
template <class Child>
eRef<eMultiCtrl<Child>> installTrackCtrl(Child* current, int track, int trackCount, Child* ctrl);

#define E_MULTI_CTRL_RECORD_DECLARATION(Child)                                                               \
    template <>                                                                                              \
    eTypeInfo eMultiCtrl<Child>::typeInfo;                                                                   \
    template <>                                                                                              \
    std::uint32_t eMultiCtrl<Child>::classId
E_MULTI_CTRL_RECORD_DECLARATION(eSRPCtrl);
E_MULTI_CTRL_RECORD_DECLARATION(eFloatCtrl);
E_MULTI_CTRL_RECORD_DECLARATION(ePoint3Ctrl);
E_MULTI_CTRL_RECORD_DECLARATION(eRotationCtrl);
#undef E_MULTI_CTRL_RECORD_DECLARATION

extern template class eMultiCtrl<eSRPCtrl>;
extern template class eMultiCtrl<eFloatCtrl>;
extern template class eMultiCtrl<ePoint3Ctrl>;
extern template class eMultiCtrl<eRotationCtrl>;
