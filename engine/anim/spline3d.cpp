/*
 * Evaluates a curve of cubic Bezier segments, each running from one knot to the next, with t from
 * 0 to 1 spanning the whole chain. getPoint and getTangent both use segmentOf to turn t into a
 * segment and a position u inside it. The length is a stored value: adding a knot leaves it as it
 * was until computeLength runs, and reading an archive takes the saved one.
 */
#include "engine/anim/spline3d.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eSpline3D, eRefCounter, eCreate<eSpline3D>, eSpline3D::meta);

int eSpline3D::meta(eObject*, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        using T = eSpline3D;
        enumNativeMethod<T>(e, "addKnot", &T::scriptAddKnot, ST_VOID, {ST_PT3F, ST_PT3F, ST_PT3F, ST_STR});
    }
    return -1;
}

void eSpline3D::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeArray(_knots, 40, [&archive](eSplineKnot& knot) {
        archive.serializePoint3(knot.position);
        archive.serializePoint3(knot.inHandle);
        archive.serializePoint3(knot.outHandle);
        archive.serializeString(knot.name);
    });
    archive.serialize(_length);
}

// Each segment gets an equal share of t, whatever its length. With four knots, t = 0.6 is 1.8 of
// three segments: segment 1, u = 0.8. At t = 1 the product would name a segment starting at the
// last knot, so the end maps to u = 1 of the segment before. Callers make sure there are two
// knots.
void eSpline3D::segmentOf(float t, int& segment, float& u) const {
    const int n = _knots.count() - 1;
    if (t >= 1.0f) {
        segment = n - 1;
        u = 1.0f;
        return;
    }
    segment = int(t * float(n));
    u = (t - float(segment) / float(n)) * float(n);
}

ePoint3 eSpline3D::getPoint(float t) const {
    if (_knots.count() < 2)
        return _knots.isEmpty() ? ePoint3(0.0f, 0.0f, 0.0f) : _knots[0].position;
    if (t <= 0.0f)
        return _knots[0].position + getTangent(0.0f) * t;
    if (t >= 1.0f)
        return _knots[_knots.count() - 1].position + getTangent(1.0f) * (t - 1.0f);
    int s;
    float u;
    segmentOf(t, s, u);
    const float v = 1.0f - u;
    return _knots[s].position * (v * v * v) + _knots[s].outHandle * (3.0f * u * v * v) +
           _knots[s + 1].inHandle * (3.0f * u * u * v) + _knots[s + 1].position * (u * u * u);
}

ePoint3 eSpline3D::getTangent(float t) const {
    if (_knots.count() < 2)
        return ePoint3(0.0f, 0.0f, 0.0f);
    int s;
    float u;
    // NaN falls to the start rather than to a segment index of no knot.
    segmentOf(t > 0.0f ? std::fmin(t, 1.0f) : 0.0f, s, u);
    // The weights are the derivative by u and sum to 0: at u = 0.5 they are -0.75, -0.75, 0.75 and
    // 0.75. The result is not normalised.
    const float v = 1.0f - u;
    return _knots[s].position * (-3.0f * v * v) + _knots[s].outHandle * (3.0f * v * (1.0f - 3.0f * u)) +
           _knots[s + 1].inHandle * (6.0f * u - 9.0f * u * u) + _knots[s + 1].position * (3.0f * u * u);
}

void eSpline3D::computeLength() {
    _length = 0.0f;
    ePoint3 previous = getPoint(0.0f);
    // Sums straight chords between points 0.0001 of t apart, at a cost of about ten thousand
    // getPoint calls.
    for (int i = 1; i < 10000; ++i) {
        const ePoint3 p = getPoint(float(i) / 10000.0f);
        _length += (p - previous).length();
        previous = p;
    }
}

bool eSpline3D::isClosed() const {
    // A single knot is compared with itself and so counts as closed; handles are not looked at.
    return !_knots.isEmpty() && _knots[0].position.equals(_knots[_knots.count() - 1].position, 1e-6f);
}

eBox3 eSpline3D::getBounds() const {
    eBox3 box(ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    for (const eSplineKnot& knot : _knots)
        box.merge(eBox3(knot.position, knot.position));
    return box;
}

void eSpline3D::addKnot(const ePoint3& position, const ePoint3& inHandle, const ePoint3& outHandle,
                        const eString& name) {
    _knots.push(eSplineKnot{position, outHandle, inHandle, name});
}

void eSpline3D::scriptAddKnot(ePoint3 position, ePoint3 inHandle, ePoint3 outHandle, eString name) {
    addKnot(position, inHandle, outHandle, name);
}
