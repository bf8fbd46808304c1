// eSRP: a uniform scale, a rotation and a position, mapping p to
// rotate(p) × scale + position. The product a · b means "first a, then b". The archive
// form is scale, rotation x, y, z, w, then position x, y, z, four bytes each.
#pragma once

#include "lang/math/box.h"
#include "lang/math/matrix4.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

class Archive;

struct eSRP {
    eQuat rotation;
    ePoint3 position;
    float scale;

    eSRP() = default;
    constexpr eSRP(float scale_, const eQuat& rotation_, const ePoint3& position_)
        : rotation(rotation_), position(position_), scale(scale_) {}
    static constexpr eSRP identity() { return eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 0.0f)); }

    ePoint3 transformPoint(const ePoint3& p) const;
    // First a, then b.
    friend eSRP operator*(const eSRP& a, const eSRP& b);
    eSRP inverse() const;
    // this · inverse(b)
    eSRP mulInverse(const eSRP& b) const;

    // The inverse of getMatrix4: position from the last row, scale from the first row's length
    // (negative when the 3x3 part mirrors), rotation from the rows divided by it. A first row shorter
    // than 1e-6 gives the identity rotation with that scale.
    static eSRP fromMatrix4(const eMatrix4& m);
    // Rotation rows times scale, then position and 1.
    eMatrix4 getMatrix4() const;
    eMatrix4 toMatrix4() const { return getMatrix4(); }
    // The matrix of the inverse transform built from the conjugate rotation. A scale
    // whose magnitude is below 1e-6 prints a warning and gives the identity.
    eMatrix4 toInverseMatrix4() const;
    eMatrix4 inverseMatrix4() const { return toInverseMatrix4(); }

    // Scale exactly 1, position and rotation within 1e-6 of the identity's.
    bool isIdentity() const;
    bool operator==(const eSRP& o) const;
    bool operator!=(const eSRP& o) const { return !(*this == o); }

    eBox3 transformBox(const eBox3& box) const;
    // Centre through the matrix; radius × abs(scale).
    eSphere transformSphere(const eSphere& sphere) const;
    // n' = rotate(n); d' = scale × d − position · n'.
    ePlane transformPlane(const ePlane& plane) const;

    // Rotation by the shorter-arc slerp, position and scale linearly; t is not clamped.
    static eSRP interpolate(const eSRP& a, const eSRP& b, float t);
    // interpolate with the eased weight easeInOut(elapsed / duration, accel, decel) while elapsed is
    // below duration, else exactly b.
    static eSRP interpolateEased(float elapsed, float duration, const eSRP& a, const eSRP& b, float accel,
                                 float decel);

    // Defined with the archive.
    void serialize(Archive& ar);
};
static_assert(sizeof(eSRP) == 32);

// dst = b · a (b first).
void composeSRP(eSRP& dst, const eSRP& a, const eSRP& b);
