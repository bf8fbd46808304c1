/*
 * Lets a row of per-track controllers answer as one controller. Evaluation and deltas pick a child
 * through childFor, take its value at the record's frames and fold the playing records together
 * with blend; equal, hash, serialize and dump work on the slots directly and so meet empty ones as
 * they are. The small overloads of neutral, blend and hashSeed hold what differs between value
 * types, so one template body serves float, point, rotation and SRP children.
 */
#include "engine/anim/multi_ctrl.h"

#include "engine/anim/blend_srp.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <bit>

#define MULTI_CTRL_RECORD(Child, Name)                                                                       \
    template <>                                                                                              \
    constinit eTypeInfo eMultiCtrl<Child>::typeInfo{                                                         \
        Name,         ClassTable::rowOf(Name).classId, &Child::typeInfo, eCreate<eMultiCtrl<Child>>,         \
        noMsgHandler, ClassTable::rowOf(Name).flags};                                                        \
    template <>                                                                                              \
    constinit std::uint32_t eMultiCtrl<Child>::classId = 0

MULTI_CTRL_RECORD(eSRPCtrl, "eMultiCtrl<eSRPCtrl>");
MULTI_CTRL_RECORD(eFloatCtrl, "eMultiCtrl<eFloatCtrl>");
MULTI_CTRL_RECORD(ePoint3Ctrl, "eMultiCtrl<ePoint3Ctrl>");
MULTI_CTRL_RECORD(eRotationCtrl, "eMultiCtrl<eRotationCtrl>");

namespace {

// The pointer is only a tag: callers pass a null Value* to choose the overload. These helpers must
// stay above the templates, because lookup for a float argument finds only what is declared before
// the template.
float neutral(float*) {
    return 0.0f;
}
ePoint3 neutral(ePoint3*) {
    return ePoint3(0.0f, 0.0f, 0.0f);
}
eQuat neutral(eQuat*) {
    return eQuat::identity();
}
eSRP neutral(eSRP*) {
    return eSRP::identity();
}

float blend(float a, float b, float w) {
    return (1.0f - w) * a + w * b;
}
ePoint3 blend(const ePoint3& a, const ePoint3& b, float w) {
    return a * (1.0f - w) + b * w;
}
eQuat blend(const eQuat& a, const eQuat& b, float w) {
    return quatSlerp(a, b, w);
}
eSRP blend(const eSRP& a, const eSRP& b, float w) {
    return blendSRP(a, b, w);
}

// Added to the child count to seed the hash, per value type (32-bit, wrapping).
constexpr std::uint32_t hashSeed(float*) {
    return 0x1df8dcd4u;
}
constexpr std::uint32_t hashSeed(ePoint3*) {
    return 0x59ea967cu;
}
constexpr std::uint32_t hashSeed(eQuat*) {
    return 0x77e37350u;
}
constexpr std::uint32_t hashSeed(eSRP*) {
    return 0xefc6e6a0u;
}

} // namespace

template <class Child>
eMultiCtrl<Child>::eMultiCtrl(int count, Child* each) {
    _children.reserve(count);
    for (int i = 0; i < count; ++i)
        _children.pushRef(each);
}

template <class Child>
Child* eMultiCtrl<Child>::childFor(int trackIndex) const noexcept {
    // The empty-slot test matters as much as the range tests: with children {A, null}, tracks 1
    // and 5 both give A. Slot 0 may itself be empty, so callers still have to test the answer.
    if (trackIndex >= 0 && trackIndex < _children.count() && _children[trackIndex])
        return _children[trackIndex];
    return _children.isEmpty() ? nullptr : _children[0].get();
}

template <class Child>
void eMultiCtrl<Child>::serialize(Archive& archive) {
    Child::serialize(archive);
    archive.serializeArray(_children);
    if (archive.isReading() && _children.isEmpty())
        eErrorf("%s: %s has no child controller.", archive.name(), typeInfo.name());
}

template <class Child>
void eMultiCtrl<Child>::dump(std::ostream& os, int indent) {
    const eString pad(' ', indent + 2);
    os << eString(' ', indent) << "[" << typeInfo.name() << "]" << _children.count() << " keys\n";
    // Only the slot just before is compared, so a run of one shared child is written out once,
    // while A, B, A writes A in full twice.
    for (int i = 0; i < _children.count(); ++i) {
        Child* child = _children[i];
        if (!child)
            os << pad << "no ctrl\n";
        else if (i > 0 && child == _children[i - 1])
            os << pad << "[" << child->getTypeInfo()->name() << "] " << static_cast<const void*>(child)
               << " <instance>\n";
        else
            child->dump(os, indent + 2);
    }
}

template <class Child>
bool eMultiCtrl<Child>::isAnimated() {
    Child* first = childFor(0);
    if (!first)
        return false;
    if (first->isAnimated())
        return true;
    // Tracks that hold still but differ from one another count as animated, since the value then
    // depends on the track played: constants 1 and 2 give true, 1 and 1 give false.
    const Value atStart = first->evaluate(0.0f);
    for (const eRef<Child>& child : _children)
        if (child && (child->isAnimated() || child->evaluate(0.0f) != atStart))
            return true;
    return false;
}

template <class Child>
bool eMultiCtrl<Child>::equal(eCtrlBase* other) {
    return equalOfClass(this, other, [this](const eMultiCtrl& multi) {
        if (multi._children.count() != _children.count())
            return false;
        for (int i = 0; i < _children.count(); ++i) {
            Child* mine = _children[i];
            if (mine ? !mine->equal(multi._children[i]) : multi._children[i] != nullptr)
                return false;
        }
        return true;
    });
}

template <class Child>
std::uint32_t eMultiCtrl<Child>::hash() {
    std::uint32_t h = (std::uint32_t(_children.count()) + hashSeed(static_cast<Value*>(nullptr))) ^ 0x9010u;
    // An empty slot adds 0 but still rotates the hash, so it is not the same as a missing slot.
    // Two turns by 16 bits cancel out, so swapping children 0 and 2 leaves the hash unchanged;
    // equal has to tell such cases apart.
    for (const eRef<Child>& child : _children)
        h = std::rotl(h, 16) ^ (child ? child->hash() : 0u);
    return h;
}

template <class Child>
typename eMultiCtrl<Child>::Value eMultiCtrl<Child>::evaluate(float frame) {
    Child* first = childFor(0);
    return first ? first->evaluate(frame) : neutral(static_cast<Value*>(nullptr));
}

// The oldest record's weight is not used: the records above it blend onto it.
template <class Child>
typename eMultiCtrl<Child>::Value eMultiCtrl<Child>::evaluate(const eAnimate& animation) {
    auto valueOf = [this](const ePlayRecord& record) {
        Child* child = childFor(record.trackIndex);
        return child ? child->evaluate(record.frame) : neutral(static_cast<Value*>(nullptr));
    };
    // Each newer record takes its weight from the whole blend so far, so order matters. For
    // floats, A, then B at 0.5, then C at 0.25 gives 0.375 A + 0.375 B + 0.25 C.
    Value result = valueOf(animation.active(0));
    for (int i = 1; i < animation.activeCount(); ++i) {
        const ePlayRecord& record = animation.active(i);
        result = blend(result, valueOf(record), record.weight);
    }
    return result;
}

template <class Child>
typename eMultiCtrl<Child>::Value eMultiCtrl<Child>::delta(const ePlayRecord& record) {
    Child* child = childFor(record.trackIndex);
    if (!child)
        return ctrlDifference(neutral(static_cast<Value*>(nullptr)), neutral(static_cast<Value*>(nullptr)));
    return ctrlDifference(child->evaluate(record.outerFrame), child->evaluate(record.prevOuterFrame));
}

template <class Child>
typename eMultiCtrl<Child>::Value eMultiCtrl<Child>::delta(const eAnimate& animation) {
    // Each record's own movement is taken first and only then blended, so a change of track does
    // not add the distance between two children's values to the delta.
    Value result = delta(animation.active(0));
    for (int i = 1; i < animation.activeCount(); ++i) {
        const ePlayRecord& record = animation.active(i);
        result = blend(result, delta(record), record.weight);
    }
    return result;
}

template <class Child>
eRef<eMultiCtrl<Child>> installTrackCtrl(Child* current, int track, int trackCount, Child* ctrl) {
    eRef<eMultiCtrl<Child>> multi;
    // An existing multi-controller is changed in place, so other holders of it see the new track.
    // A plain controller with three tracks and track 1 set becomes {current, ctrl, current}.
    if (current && current->isKindOf(&eMultiCtrl<Child>::typeInfo))
        multi = static_cast<eMultiCtrl<Child>*>(current);
    else
        multi = new eMultiCtrl<Child>(trackCount, current);
    // Matters for an existing multi-controller with fewer slots than trackCount: setChild assigns
    // to a slot by index and does not add one.
    while (multi->childCount() < trackCount)
        multi->addChild(nullptr);
    multi->setChild(track, ctrl);
    return multi;
}

template class eMultiCtrl<eSRPCtrl>;
template class eMultiCtrl<eFloatCtrl>;
template class eMultiCtrl<ePoint3Ctrl>;
template class eMultiCtrl<eRotationCtrl>;

template eRef<eSRPMultiCtrl> installTrackCtrl(eSRPCtrl*, int, int, eSRPCtrl*);
template eRef<eFloatMultiCtrl> installTrackCtrl(eFloatCtrl*, int, int, eFloatCtrl*);
template eRef<ePoint3MultiCtrl> installTrackCtrl(ePoint3Ctrl*, int, int, ePoint3Ctrl*);
template eRef<eRotationMultiCtrl> installTrackCtrl(eRotationCtrl*, int, int, eRotationCtrl*);
