// eSpline3D: a cubic Bezier path through knots, each with a handle before and after it. The
// parameter t runs over [0, 1] in equal intervals, one per segment, whatever the segments'
// lengths; beyond the ends the path continues straight along the end tangents. The length is
// cached (computeLength) and stored in archives. Scripts append knots with "addKnot". A spline
// with fewer than two knots answers its single knot (or the origin) and no tangent. Main thread
// only.
#pragma once

#include "lang/array.h"
#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/string.h"

struct eSplineKnot {
    ePoint3 position;
    // The Bezier control points after and before the knot.
    ePoint3 outHandle;
    ePoint3 inHandle;
    // The knot's navigation name; may be empty.
    eString name;
};
// The name's string is a pointer to a counted block: moving the bytes moves it whole.
template <>
struct eRelocatable<eSplineKnot> : std::true_type {};

class eSpline3D : public eRefCounter {
    E_CLASS(eSpline3D)

    eSpline3D() = default;

    // The knot count, per knot position, inHandle, outHandle and name, then the cached length.
    void serialize(Archive& archive) override;

    ePoint3 getPoint(float t) const;
    // The derivative by the segment's own parameter (not scaled by the segment count).
    ePoint3 getTangent(float t) const;
    // The sum of the chords between the points at 0, 0.0001, ..., 0.9999.
    void computeLength();
    float length() const noexcept { return _length; }
    // The first and last knots coincide within 1e-6 per component.
    bool isClosed() const;
    // The knot positions' box (the handles left out); empty without knots.
    eBox3 getBounds() const;

    void addKnot(const ePoint3& position, const ePoint3& inHandle, const ePoint3& outHandle,
                 const eString& name);
    int knotCount() const noexcept { return _knots.count(); }
    const eSplineKnot& knot(int index) const noexcept { return _knots[index]; }

    static int meta(eObject* object, eMsg* msg);

private:
    // The segment of t in [0, 1] and the parameter within it.
    void segmentOf(float t, int& segment, float& u) const;
    void scriptAddKnot(ePoint3 position, ePoint3 inHandle, ePoint3 outHandle, eString name);

    eArray<eSplineKnot> _knots;
    float _length = 0.0f;
};
