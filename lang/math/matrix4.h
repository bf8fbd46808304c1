// The 4×4 matrix for row vectors: p' = p × M. Elements are stored row by row (element
// 4r + c is row r, column c); the translation is in the last row, elements 12-14, and
// element 15 is 1 for a transform. Single precision throughout, in the order written.
#pragma once

#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

struct eMatrix4 {
    float m[16];

    // Row r: element c of the result is row r, column c.
    float* operator[](int r) { return m + 4 * r; }
    const float* operator[](int r) const { return m + 4 * r; }

    static eMatrix4 identity();
    // Rotation rows from the quaternion; no translation, element 15 = 1.
    static eMatrix4 fromQuat(const eQuat& q);
    // axisAngleMatrix with the sine and cosine of the angle.
    static eMatrix4 fromAxisAngle(const ePoint3& axis, float angle);
    // The rotation of a right-handed look-at (the viewer looking along -z, y up): its columns are
    // the view's x, y and z axes in the world. The translation by -eye goes before it.
    static eMatrix4 lookAtRotation(const ePoint3& eye, const ePoint3& centre, const ePoint3& up);

    // p × M including the translation row.
    ePoint3 transformPoint(const ePoint3& p) const;
    // v × the upper 3×3 (no translation).
    ePoint3 applyRotation(const ePoint3& v) const;
    // The row vector p × M with all four components.
    ePoint4 transform(const ePoint4& p) const;

    // this = b × a: to a row vector b applies first.
    void setProduct(const eMatrix4& a, const eMatrix4& b);
    // Returns o × this: o applies first.
    eMatrix4 operator*(const eMatrix4& o) const;
    // Multiplies all sixteen elements by f.
    void scale(float f);
    // Rows 0-2 within eps, row 3 within epsLastRow, element by element.
    bool equals(const eMatrix4& o, float eps, float epsLastRow) const;
    bool operator==(const eMatrix4& o) const;

    // The axis-aligned box enclosing the box transformed by this matrix.
    eBox3 transformBox(const eBox3& box) const;
    // Centre through the matrix; radius times the largest absolute element of the
    // upper 3×3.
    eSphere transformSphere(const eSphere& sphere) const;

    // Cofactor expansion along column 0.
    float determinant() const;
    // Becomes its inverse and returns the determinant; when the determinant's magnitude
    // is below 1e-6 the matrix is left as it was.
    float invert();
    // out = adjugate / determinant with no singularity test: a singular matrix gives
    // non-finite elements.
    void inverse(eMatrix4& out) const;
};
static_assert(sizeof(eMatrix4) == 64);

// The rotation about the unit axis u with sine s and cosine c, as rows for row vectors;
// translation 0, element 15 = 1. Equal to eMatrix4::fromQuat of the matching quaternion.
eMatrix4 axisAngleMatrix(const ePoint3& u, float s, float c);
// p times the upper 3×3 of eMatrix4::fromAxisAngle(axis, angle).
void rotateAroundAxis(ePoint3& out, const ePoint3& p, const ePoint3& axis, float angle);
