/*
 * Evaluates evenly spaced samples and serializes and prints them. Both evaluate methods deal with
 * an empty array first, then ask locate for a sample index and a blend factor. The two classes
 * share range, step and sample handling through their base; they add the sample format, the kind
 * of blend and the threshold for counting as animated. The range end is stored and printed but
 * takes no part in evaluation.
 */
#include "engine/anim/simple_ctrl.h"

#include "lang/archive.h"
#include "lang/math/geometry.h"
#include "lang/math/print.h"
#include "lang/math/rotation.h"
#include "lang/registration.h"
#include "lang/string.h"

#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eSimpleRotationCtrl, eCtrl<eQuat>, eCreate<eSimpleRotationCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eSimplePoint3Ctrl, eCtrl<ePoint3>, eCreate<eSimplePoint3Ctrl>, noMsgHandler);

namespace {

float squared(const ePoint3& d) {
    return d.dot(d);
}

} // namespace

// With a start of 10, a step of 5 and four samples, frame 18 gives 8 / 5 = 1.6, so first is 1 and
// blend 0.6; frame 25 gives 3, the last sample. With a positive step, true means that first + 1 is
// a valid index too. An empty array yields index 0, so callers must rule it out beforehand.
template <class Sample, class Value>
bool eSimpleCtrl<Sample, Value>::locate(float frame, int& first, float& blend) const {
    const int count = _samples.count();
    float a = frame - _rangeStart;
    first = 0;
    blend = 0.0f;
    if (a <= 0.0f || count < 2)
        return false;
    a /= float(_step);
    // Written as a negated test so that a NaN or a zero step lands on the last sample instead of an
    // undefined float-to-int conversion.
    if (!(a < float(count - 1))) {
        first = count - 1;
        return false;
    }
    first = int(a);
    blend = a - float(first);
    return true;
}

template <class Sample, class Value>
void eSimpleCtrl<Sample, Value>::serializeRangeAndStep(Archive& archive, bool rangePart) {
    // Called twice around the sample array, because the step stands after the samples in the
    // archive while the base data and the range stand before them.
    if (rangePart) {
        eCtrl<Value>::serialize(archive);
        archive.serialize(_rangeStart);
        archive.serialize(_rangeEnd);
    } else {
        archive.serialize(_step);
    }
}

template <class Sample, class Value>
void eSimpleCtrl<Sample, Value>::dumpHeader(std::ostream& os, int indent, const char* name, int sampleSize) {
    os << eString(' ', indent) << "[" << name << "]  " << _samples.count() << " keys, step: " << _step
       << ", range: ";
    printPoint2(os, ePoint2(_rangeStart, _rangeEnd));
    os << ", memory usage: ~" << float(_samples.capacity() * sampleSize + 32) / 1024.0f << " kB\n";
}

template class eSimpleCtrl<ePackedQuat, eQuat>;
template class eSimpleCtrl<ePoint3, ePoint3>;

void eSimpleRotationCtrl::serialize(Archive& archive) {
    serializeRangeAndStep(archive, true);
    archive.serializeArray(_samples, 8, [&archive](ePackedQuat& q) {
        archive.serialize(q.x);
        archive.serialize(q.y);
        archive.serialize(q.z);
        archive.serialize(q.w);
    });
    serializeRangeAndStep(archive, false);
}

void eSimpleRotationCtrl::dump(std::ostream& os, int indent) {
    dumpHeader(os, indent, typeInfo.name(), 8);
    const eString pad(' ', indent + 4);
    for (int i = 0; i < _samples.count(); ++i) {
        // A whole turn is 65536 angle units; the unsigned cast keeps the printed angle from 0 to
        // just under 360 degrees, with 16384 shown as 90.
        const eRotation r = eRotation::fromQuat(_samples[i].unpack());
        os << pad << "#" << i << ": ((" << r.axis.x << ", " << r.axis.y << ", " << r.axis.z << "), "
           << float(std::uint16_t(r.angle)) * 0.0054931640625f << ")\n";
    }
}

bool eSimpleRotationCtrl::isAnimated() {
    if (_samples.count() < 2)
        return false;
    constexpr float UNIT_RADIANS = 9.58738e-05f;
    // Comparing with the first sample rather than the previous one lets slow drift add up. A
    // difference of 18 angle units is about 0.099 degree and passes as still, 19 is about 0.104
    // and counts as motion; the axis may move by about 0.001.
    const eRotation first = eRotation::fromQuat(_samples[0].unpack());
    for (int i = 1; i < _samples.count(); ++i) {
        const eRotation r = eRotation::fromQuat(_samples[i].unpack());
        const float difference =
            float(int(std::uint16_t(r.angle)) - int(std::uint16_t(first.angle))) * UNIT_RADIANS;
        if (std::fabs(wrapAngle(difference) * 57.2957763671875f) > 0.1f)
            return true;
        if (squared(r.axis - first.axis) > 1.0000001e-06f)
            return true;
    }
    return false;
}

eQuat eSimpleRotationCtrl::evaluate(float frame) {
    if (_samples.count() == 0)
        return eQuat(0.0f, 0.0f, 0.0f, 1.0f);
    int i;
    float t;
    if (!locate(frame, i, t))
        return _samples[i].unpack();
    return quatSlerp(_samples[i].unpack(), _samples[i + 1].unpack(), t);
}

void eSimplePoint3Ctrl::serialize(Archive& archive) {
    serializeRangeAndStep(archive, true);
    archive.serializePoint3Array(_samples);
    serializeRangeAndStep(archive, false);
}

void eSimplePoint3Ctrl::dump(std::ostream& os, int indent) {
    dumpHeader(os, indent, typeInfo.name(), 12);
    const eString pad(' ', indent + 4);
    for (int i = 0; i < _samples.count(); ++i) {
        os << pad << "#" << i << ": ";
        printPoint3(os, _samples[i]);
        os << "\n";
    }
}

bool eSimplePoint3Ctrl::isAnimated() {
    // Starting at 1 makes zero or one sample count as still. The limit is on the squared distance,
    // so an offset of (0.1, 0.1, 0) gives 0.02 and counts as motion.
    for (int i = 1; i < _samples.count(); ++i)
        if (squared(_samples[i] - _samples[0]) > 0.010000001f)
            return true;
    return false;
}

ePoint3 eSimplePoint3Ctrl::evaluate(float frame) {
    if (_samples.count() == 0)
        return ePoint3(0.0f, 0.0f, 0.0f);
    int i;
    float t;
    if (!locate(frame, i, t))
        return _samples[i];
    return lerp(_samples[i], _samples[i + 1], t);
}
