// eLeafCtrl<K>: the key-frame controller, the leaf of every controller tree. It holds keys sorted
// by time and interpolates between them (cubic Hermite for floats and points, a cubic Bezier of
// the four components then normalised for rotations); before the first key and after the last
// an out-of-range mode applies. Without keys it yields its constant, which is how code builds a
// controller for a fixed value. Three kinds: float, point and rotation keys. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/anim/keys.h"
#include "lang/array.h"

#include <cstdint>
#include <ostream>

// What a key controller does outside its keyed range.
enum eOutOfRange : std::int32_t {
    OUT_OF_RANGE_HOLD = 0,
    OUT_OF_RANGE_LOOP = 1,
    OUT_OF_RANGE_CYCLE = 2, // loops as mode 1 does
    OUT_OF_RANGE_PING_PONG = 3,
    OUT_OF_RANGE_LINEAR = 4,
    // Each repetition adds the difference between the last and the first key's value.
    OUT_OF_RANGE_RELATIVE_REPEAT = 5,
};

template <class K>
class eLeafCtrl : public eCtrl<typename K::Value> {
    E_CLASS(eLeafCtrl)
    using Value = typename K::Value;

    eLeafCtrl() noexcept : _constant(zero()) {}
    explicit eLeafCtrl(const Value& constant) noexcept : _constant(constant) {}
    eLeafCtrl(const eLeafCtrl& source, eCloner& cloner)
        : eCtrl<Value>(source, cloner), _outOfRangeBefore(source._outOfRangeBefore),
          _outOfRangeAfter(source._outOfRangeAfter), _constant(source._constant) {
        _keys.reserve(source._keys.count());
        for (int i = 0; i < source._keys.count(); ++i)
            _keys.push(source._keys[i]);
    }

    // Modes before and after, the key count and keys, the constant. Reading drops the old keys;
    // keys whose times do not ascend or a mode outside 0-5 make the archive fail.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eLeafCtrl(*this, cloner); }

    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return _keys.count() > 0; }
    bool equal(eCtrlBase* other) override;
    std::uint32_t hash() override;

    using eCtrl<Value>::evaluate;
    Value evaluate(float frame) override;

    std::int32_t outOfRangeBefore() const noexcept { return _outOfRangeBefore; }
    std::int32_t outOfRangeAfter() const noexcept { return _outOfRangeAfter; }
    void setOutOfRange(std::int32_t before, std::int32_t after) noexcept {
        _outOfRangeBefore = before;
        _outOfRangeAfter = after;
    }
    const eArray<K>& keys() const noexcept { return _keys; }
    // Keys come from archives and the scene tool; they must be in ascending time order.
    void addKey(const K& key) { _keys.push(key); }
    const Value& constant() const noexcept { return _constant; }

private:
    static Value zero();
    Value interpolate(float frame) const;

    std::int32_t _outOfRangeBefore = OUT_OF_RANGE_HOLD;
    std::int32_t _outOfRangeAfter = OUT_OF_RANGE_HOLD;
    eArray<K> _keys;
    Value _constant;
};

using eFloatLeafCtrl = eLeafCtrl<eFloatKey>;
using ePoint3LeafCtrl = eLeafCtrl<ePoint3Key>;
using eRotationLeafCtrl = eLeafCtrl<eRotationKey>;

#define E_LEAF_CTRL_RECORD_DECLARATION(Key)                                                                  \
    template <>                                                                                              \
    eTypeInfo eLeafCtrl<Key>::typeInfo;                                                                      \
    template <>                                                                                              \
    std::uint32_t eLeafCtrl<Key>::classId
E_LEAF_CTRL_RECORD_DECLARATION(eFloatKey);
E_LEAF_CTRL_RECORD_DECLARATION(ePoint3Key);
E_LEAF_CTRL_RECORD_DECLARATION(eRotationKey);
#undef E_LEAF_CTRL_RECORD_DECLARATION

extern template class eLeafCtrl<eFloatKey>;
extern template class eLeafCtrl<ePoint3Key>;
extern template class eLeafCtrl<eRotationKey>;
