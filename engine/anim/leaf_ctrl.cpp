/*
 * Evaluates, compares, archives and prints key-frame curves of floats, points and rotations.
 * Overloads picked by key type hold what differs between the three, so the member templates are
 * written once. Evaluation maps a frame outside the keys back into range, holds an end key or
 * extrapolates; a frame in range goes to a binary search for its segment, whose two keys are then
 * blended. A curve without keys yields its constant. The search depends on ascending key times,
 * which reading an archive checks.
 */
#include "engine/anim/leaf_ctrl.h"

#include "lang/archive.h"
#include "lang/math/rotation.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cmath>

#define LEAF_CTRL_RECORD(Key, Name)                                                                          \
    template <>                                                                                              \
    constinit eTypeInfo eLeafCtrl<Key>::typeInfo{Name,                                                       \
                                                 ClassTable::rowOf(Name).classId,                            \
                                                 &eCtrl<Key::Value>::typeInfo,                               \
                                                 eCreate<eLeafCtrl<Key>>,                                    \
                                                 noMsgHandler,                                               \
                                                 ClassTable::rowOf(Name).flags};                             \
    template <>                                                                                              \
    constinit std::uint32_t eLeafCtrl<Key>::classId = 0

LEAF_CTRL_RECORD(eFloatKey, "eLeafCtrl<eFloatKey>");
LEAF_CTRL_RECORD(ePoint3Key, "eLeafCtrl<ePoint3Key>");
LEAF_CTRL_RECORD(eRotationKey, "eLeafCtrl<eRotationKey>");

namespace {

// Remainder shifted to be non-negative for a positive b: fmod keeps the sign of a, so wrap(-3, 10)
// turns -3 into 7. A tiny negative remainder can round up to b itself, so callers still have to
// test for the end of the range.
float wrap(float a, float b) {
    float r = std::fmod(a, b);
    return r < 0.0f ? r + b : r;
}

// Rotation q raised to the power k: its angle, in 1/65536 turns, scaled and truncated.
eQuat quatPow(eQuat q, float k) {
    q.normalize();
    eRotation rotation = eRotation::fromQuat(q);
    // A quarter turn is 16384, so k = 0.5 gives 8192; fractions of a unit are dropped toward zero.
    rotation.angle = std::int32_t(float(rotation.angle) * k);
    rotation.axis.normalize();
    return eQuat::fromAxisAngle16(rotation).normalize();
}

// Plain addition of components, not a composition of rotations; the result generally is not of
// unit length.
eQuat componentSum(const eQuat& a, const eQuat& b) {
    return eQuat(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

eQuat scaledQuat(const eQuat& q, float s) {
    return eQuat(q.x * s, q.y * s, q.z * s, q.w * s);
}

// Per key kind: the key's value, the segment blend, the extrapolations and the repeat offset.
float valueOf(const eFloatKey& key) {
    return key.value;
}
ePoint3 valueOf(const ePoint3Key& key) {
    return key.value;
}
eQuat valueOf(const eRotationKey& key) {
    return key.value.unpack();
}

template <class V, class K>
V hermite(const K& a, const K& b, float u) {
    const float u2 = u * u, u3 = u2 * u;
    return a.value * (2.0f * u3 - 3.0f * u2 + 1.0f) + b.value * (3.0f * u2 - 2.0f * u3) +
           a.outTangent * (u3 - 2.0f * u2 + u) + b.inTangent * (u3 - u2);
}

float blendSegment(const eFloatKey& a, const eFloatKey& b, float u) {
    return hermite<float>(a, b, u);
}
ePoint3 blendSegment(const ePoint3Key& a, const ePoint3Key& b, float u) {
    return hermite<ePoint3>(a, b, u);
}
// Cubic Bezier over the components, with a's outgoing and b's incoming control as the inner
// points; at u = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
eQuat blendSegment(const eRotationKey& a, const eRotationKey& b, float u) {
    const float v = 1.0f - u;
    eQuat q = componentSum(componentSum(scaledQuat(a.value.unpack(), v * v * v),
                                        scaledQuat(a.outControl.unpack(), 3.0f * u * v * v)),
                           componentSum(scaledQuat(b.inControl.unpack(), 3.0f * u * u * v),
                                        scaledQuat(b.value.unpack(), u * u * u)));
    // The weighted sum leaves the unit sphere, so it has to be brought back to unit length to be a
    // rotation.
    return q.normalize();
}

float extrapolateBefore(const eFloatKey& first, float frames) {
    return first.value + first.inTangent * frames;
}
ePoint3 extrapolateBefore(const ePoint3Key& first, float frames) {
    return first.value + first.inTangent * frames;
}
eQuat extrapolateBefore(const eRotationKey& first, float frames) {
    return componentSum(first.value.unpack(), quatPow(first.inControl.unpack(), frames));
}
float extrapolateAfter(const eFloatKey& last, float frames) {
    return last.value + last.outTangent * frames;
}
ePoint3 extrapolateAfter(const ePoint3Key& last, float frames) {
    return last.value + last.outTangent * frames;
}
eQuat extrapolateAfter(const eRotationKey& last, float frames) {
    return componentSum(last.value.unpack(), quatPow(last.outControl.unpack(), frames));
}

// Adds the curve's net change once per completed pass: with keys running from 0 to 10, value 3 and
// times 2 give 23. Before the first key times is negative and the offset is subtracted.
float repeated(float value, const eFloatKey& first, const eFloatKey& last, float times) {
    return value + (last.value - first.value) * times;
}
ePoint3 repeated(const ePoint3& value, const ePoint3Key& first, const ePoint3Key& last, float times) {
    return value + (last.value - first.value) * times;
}
// Rotations accumulate by multiplication: the turn between first and last key is raised to the
// number of passes and applied on the right.
eQuat repeated(const eQuat& value, const eRotationKey& first, const eRotationKey& last, float times) {
    return value * quatPow(eQuat::mulConjugate(last.value.unpack(), first.value.unpack()), times);
}

// Key times must match exactly, while values and tangents may differ by a small tolerance that
// depends on the key kind.
bool keysEqual(const eFloatKey& a, const eFloatKey& b) {
    return a.time == b.time && std::fabs(a.value - b.value) < 0.001f &&
           std::fabs(a.inTangent - b.inTangent) < 0.001f && std::fabs(a.outTangent - b.outTangent) < 0.001f;
}
bool keysEqual(const ePoint3Key& a, const ePoint3Key& b) {
    return a.time == b.time && a.value.equals(b.value, 0.01f) && a.inTangent.equals(b.inTangent, 0.01f) &&
           a.outTangent.equals(b.outTangent, 0.01f);
}
bool keysEqual(const eRotationKey& a, const eRotationKey& b) {
    return a.time == b.time && a.value.unpack().equals(b.value.unpack(), 0.0001f) &&
           a.inControl.unpack().equals(b.inControl.unpack(), 0.0001f) &&
           a.outControl.unpack().equals(b.outControl.unpack(), 0.0001f);
}
bool constantsEqual(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}
bool constantsEqual(const ePoint3& a, const ePoint3& b) {
    return a.equals(b, 0.01f);
}
bool constantsEqual(const eQuat& a, const eQuat& b) {
    return a.equals(b, 0.0001f);
}

// The pointer only selects the overload by key kind; callers pass null and it is not read.
constexpr std::uint32_t hashConstant(const eFloatKey*) {
    return 0x2f185bcu;
}
constexpr std::uint32_t hashConstant(const ePoint3Key*) {
    return 0x8d49134u;
}
constexpr std::uint32_t hashConstant(const eRotationKey*) {
    return 0xbc616f0u;
}

void serializeValue(Archive& archive, float& value) {
    archive.serialize(value);
}
void serializeValue(Archive& archive, ePoint3& value) {
    archive.serializePoint3(value);
}
void serializeValue(Archive& archive, eQuat& value) {
    archive.serializeQuat(value);
}
// Rotations travel unpacked.
void serializeValue(Archive& archive, ePackedQuat& value) {
    eQuat q = value.unpack();
    archive.serializeQuat(q);
    // When writing, only the temporary q is used and the packed value stays as it was.
    if (archive.isReading())
        value = ePackedQuat::pack(q);
}
// Bytes a key takes in an archive: its time and three values.
constexpr int archivedKeySize(const eFloatKey*) {
    return 16;
}
constexpr int archivedKeySize(const ePoint3Key*) {
    return 40;
}
// Larger than the 28 bytes in memory, because three rotations travel as four floats each: 4 + 3 *
// 16 = 52. These sizes must stay in step with what serializeKey transfers.
constexpr int archivedKeySize(const eRotationKey*) {
    return 52;
}
template <class K>
void serializeKey(Archive& archive, K& key) {
    archive.serialize(key.time);
    serializeValue(archive, key.value);
    // Decided at compile time by whether the key type has an inTangent member; rotation keys have
    // control rotations instead. Either way the archive order is time, value, incoming, outgoing.
    if constexpr (requires { key.inTangent; }) {
        serializeValue(archive, key.inTangent);
        serializeValue(archive, key.outTangent);
    } else {
        serializeValue(archive, key.inControl);
        serializeValue(archive, key.outControl);
    }
}

void writeValue(std::ostream& os, float value) {
    os << value;
}
void writeValue(std::ostream& os, const ePoint3& value) {
    os << "(" << value.x << ", " << value.y << ", " << value.z << ")";
}
void writeValue(std::ostream& os, const eQuat& value) {
    os << "(" << value.x << ", " << value.y << ", " << value.z << ", " << value.w << ")";
}
void writeValue(std::ostream& os, const ePackedQuat& value) {
    writeValue(os, value.unpack());
}
template <class K>
void writeKeyTangents(std::ostream& os, const K& key) {
    if constexpr (requires { key.inTangent; }) {
        os << ", inT: ";
        writeValue(os, key.inTangent);
        os << ", outT: ";
        writeValue(os, key.outTangent);
    } else {
        os << ", inT: ";
        writeValue(os, key.inControl);
        os << ", outT: ";
        writeValue(os, key.outControl);
    }
}

} // namespace

// For rotations this is four zero components, not the identity rotation.
template <class K>
typename K::Value eLeafCtrl<K>::zero() {
    if constexpr (std::is_same_v<Value, float>)
        return 0.0f;
    else if constexpr (std::is_same_v<Value, ePoint3>)
        return ePoint3(0.0f, 0.0f, 0.0f);
    else
        return eQuat(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

// The largest index whose key time is at most frame (0 below the first key). Of file scope, so
// that its one caller per key kind takes it inline: evaluation spends much of its time here.
template <class K>
int keyAtOrBefore(const eArray<K>& keys, float frame) {
    // An empty array gives high = -1 and the result 0, which is no valid index, so callers need at
    // least one key.
    int low = 0, high = keys.count() - 1;
    while (low < high) {
        // Rounding up is what ends the loop: with low 3 and high 4 the probe is 4, whereas
        // rounding down would probe 3 and could set low to 3 again forever.
        int probe = (low + high + 1) / 2;
        float time = keys[probe].time;
        if (time == frame)
            return probe;
        if (frame > time)
            low = probe;
        else
            high = probe - 1;
    }
    return low;
}

} // namespace

template <class K>
typename K::Value eLeafCtrl<K>::interpolate(float frame) const {
    // Needs at least one key and a frame not before the first; an earlier frame would pick segment
    // 0 with a negative blend position. evaluate brings the frame into range before calling.
    int i = keyAtOrBefore(_keys, frame);
    // At or past the last key there is no segment to blend.
    if (i >= _keys.count() - 1)
        return valueOf(_keys[_keys.count() - 1]);
    const K& a = _keys[i];
    const K& b = _keys[i + 1];
    // Keys at 10 and 20 with frame 15 give u = 0.5.
    return blendSegment(a, b, (frame - a.time) / (b.time - a.time));
}

template <class K>
typename K::Value eLeafCtrl<K>::evaluate(float t) {
    const int n = _keys.count();
    if (n == 0)
        return _constant;
    const K& first = _keys[0];
    const K& last = _keys[n - 1];
    if (n == 1)
        return valueOf(first);
    const float t0 = first.time, tN = last.time, length = tN - t0;
    // A frame at or before the first key takes the before mode; any other, including one between
    // the keys, takes the after mode. Each case must therefore leave a frame inside the range
    // unchanged.
    switch (t0 >= t ? _outOfRangeBefore : _outOfRangeAfter) {
    case OUT_OF_RANGE_LOOP:
    case OUT_OF_RANGE_CYCLE:
        // With keys from 10 to 30, frame 35 becomes 15 and frame 5 becomes 25. Frame 30 itself
        // wraps to 10, so the last key's time shows the first key's value.
        t = t0 + wrap(t - t0, length);
        // Rounding in the wrap or the sum can still land on the end.
        if (t >= tN)
            return valueOf(last);
        break;
    case OUT_OF_RANGE_PING_PONG: {
        // One period is a forward and a backward pass. With keys from 10 to 30, frame 35 gives g =
        // 25, which is past the length of 20, and is mirrored to 10 + 40 - 25 = 25.
        float g = wrap(t - t0, 2.0f * length);
        if (g == length)
            return valueOf(last);
        t = t0 + (g > length ? 2.0f * length - g : g);
        if (t >= tN)
            return valueOf(last);
        break;
    }
    case OUT_OF_RANGE_LINEAR:
        if (t <= t0)
            return extrapolateBefore(first, t0 - t);
        if (t >= tN)
            return extrapolateAfter(last, t - tN);
        break;
    case OUT_OF_RANGE_RELATIVE_REPEAT: {
        // With keys from 10 to 30, frame 55 gives g = 45, two full passes and frame 15 in the
        // third. Frame 5 gives times = -1 and frame 25.
        float g = t - t0;
        float times = std::floor(g / length);
        t = t0 + wrap(g, length);
        // The end of one pass is the start of the next, so stepping to the first key and counting
        // one more pass keeps floats and points continuous.
        if (t >= tN) {
            t = t0;
            times += 1.0f;
        }
        return repeated(interpolate(t), first, last, times);
    }
    default: // hold; reading refuses other modes
        if (t <= t0)
            return valueOf(first);
        if (t >= tN)
            return valueOf(last);
        break;
    }
    return interpolate(t);
}

template <class K>
bool eLeafCtrl<K>::equal(eCtrlBase* other) {
    // The lambda runs only once the other is known to be a different object of this same leaf
    // kind.
    return equalOfClass(this, other, [this](const eLeafCtrl& leaf) {
        if (leaf._outOfRangeBefore != _outOfRangeBefore || leaf._outOfRangeAfter != _outOfRangeAfter ||
            leaf._keys.count() != _keys.count())
            return false;
        // The constant matters only without keys, just as in evaluate; keyed curves with different
        // constants can be equal.
        if (_keys.count() == 0)
            return constantsEqual(_constant, leaf._constant);
        for (int i = 0; i < _keys.count(); ++i)
            if (!keysEqual(_keys[i], leaf._keys[i]))
                return false;
        return true;
    });
}

// Built from key count, key kind and the before mode. Key values stay out because equal compares
// them with a tolerance: two equal curves could otherwise hash differently. Curves that differ
// only in values or in the after mode share a hash and are told apart by equal.
template <class K>
std::uint32_t eLeafCtrl<K>::hash() {
    const auto before = std::uint32_t(_outOfRangeBefore);
    return ((std::uint32_t(_keys.count()) << 16) + hashConstant(static_cast<K*>(nullptr))) |
           (before + 0xa001u) | (before << 5);
}

template <class K>
void eLeafCtrl<K>::serialize(Archive& archive) {
    eCtrl<Value>::serialize(archive);
    // The order of these fields is the archive format; the constant is transferred even when there
    // are keys.
    archive.serialize(_outOfRangeBefore);
    archive.serialize(_outOfRangeAfter);
    archive.serializeArray(_keys, archivedKeySize(static_cast<K*>(nullptr)),
                           [&](K& key) { serializeKey(archive, key); });
    serializeValue(archive, _constant);
    if (!archive.isReading())
        return;
    // evaluate would quietly treat an unknown mode as hold, so a bad value is reported here.
    for (std::int32_t mode : {_outOfRangeBefore, _outOfRangeAfter})
        if (mode < OUT_OF_RANGE_HOLD || mode > OUT_OF_RANGE_RELATIVE_REPEAT)
            eErrorf("%s: %s has out-of-range mode %i (0 to 5 are known).", archive.name(), typeInfo.name(),
                    mode);
    // The binary search needs finite times that do not decrease; equal neighbours are accepted,
    // and the first key has no predecessor to compare with.
    for (int i = 0; i < _keys.count(); ++i)
        if (!(std::isfinite(_keys[i].time) && (i == 0 || _keys[i].time >= _keys[i - 1].time)))
            eErrorf("%s: %s key %i at time %g does not follow the one before.", archive.name(),
                    typeInfo.name(), i, double(_keys[i].time));
}

template <class K>
void eLeafCtrl<K>::dump(std::ostream& os, int indent) {
    // The indent applies to this heading only; the key lines below start at column 0.
    os << eString(' ', indent) << "[" << typeInfo.name() << "]";
    if (_keys.count() == 0) {
        os << "const value: ";
        writeValue(os, _constant);
        os << "\n";
        return;
    }
    os << _keys.count() << " items\n";
    for (int i = 0; i < _keys.count(); ++i) {
        const K& key = _keys[i];
        os << "#" << i << ": " << key.time << " -- val: ";
        writeValue(os, key.value);
        writeKeyTangents(os, key);
        os << "\n";
    }
}

// The member templates are defined in this source file, so other files link against these three
// instantiations. A further key kind needs a line here, a class record and its own set of the
// overloads above.
template class eLeafCtrl<eFloatKey>;
template class eLeafCtrl<ePoint3Key>;
template class eLeafCtrl<eRotationKey>;
