/*
 * Builds, multiplies and inverts 4x4 matrices stored row by row, with the translation in elements
 * 12 to 14. matrixInverse looks at the last column and either works out shortened cofactors itself
 * or hands over to generalMatrixInverse. Both ways end in scaledByDeterminant, which alone decides
 * whether a matrix counts as singular. The two lists of cofactors belong together: a change to the
 * terms or their order in one has to be made in the other, or the results drift apart by a
 * rounding.
 */
#include "engine/render/effects/matrix_ops.h"

#include <cmath>

eMatrix4 product(const eMatrix4& a, const eMatrix4& b) {
    // Built in a local, so that the result may be assigned to one of the operands, as in m =
    // product(m, t).
    eMatrix4 out;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            out.m[4 * row + c] = a.m[4 * row] * b.m[c] + a.m[4 * row + 1] * b.m[4 + c] +
                                 a.m[4 * row + 2] * b.m[8 + c] + a.m[4 * row + 3] * b.m[12 + c];
    return out;
}

namespace {

// The inverse from the cofactors: each divided by the determinant.
bool scaledByDeterminant(eMatrix4& out, const float* a, const float* inv) {
    // The first row of the matrix times the first column of the cofactors. All reading of a ends
    // here, before out is written, so out may be the very matrix being inverted.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero, an infinity or a NaN is refused. A small determinant passes: scaling by
    // 0.01 on all three axes gives about 1e-6 and is inverted.
    if (det == 0.0f || !std::isfinite(det)) {
        out = eMatrix4::identity();
        return false;
    }
    float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * scale;
    return true;
}

} // namespace

bool generalMatrixInverse(eMatrix4& out, const eMatrix4& m) {
    const float* a = m.m;
    // Holds the cofactors already transposed: inv[4 * r + c] leaves out row c and column r of the
    // matrix. So inv[4] has no factor from row 0 or column 1.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    return scaledByDeterminant(out, a, inv);
}

bool matrixInverse(eMatrix4& out, const eMatrix4& m) {
    const float* a = m.m;
    // Compared exactly, because the short way drops these four elements from its products. A
    // perspective matrix, with -1 in a[11], goes the general way.
    if (a[3] != 0.0f || a[7] != 0.0f || a[11] != 0.0f || a[15] != 1.0f)
        return generalMatrixInverse(out, m);
    // The general cofactors with the terms of the zero column left out: the products that remain
    // are taken in the same order, so every result is the general one to the bit.
    float inv[16];
    // The general form has a[5] * a[10] * a[15] - a[9] * a[6] * a[15] plus four terms with a[7] or
    // a[11]. With a[15] at 1 and the others at 0, two products remain.
    inv[0] = a[5] * a[10] - a[9] * a[6];
    inv[4] = -a[4] * a[10] + a[8] * a[6];
    inv[8] = a[4] * a[9] - a[8] * a[5];
    // The cofactors of the last row use no element of the last column, so nothing drops out and
    // all six terms stay.
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] + a[9] * a[2];
    inv[5] = a[0] * a[10] - a[8] * a[2];
    inv[9] = -a[0] * a[9] + a[8] * a[1];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] - a[5] * a[2];
    inv[6] = -a[0] * a[6] + a[4] * a[2];
    inv[10] = a[0] * a[5] - a[4] * a[1];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    // Each term of the general cofactor has a factor a[3], a[7] or a[11], all zero here.
    inv[3] = 0.0f;
    inv[7] = 0.0f;
    inv[11] = 0.0f;
    // The determinant of the upper 3x3. It is worked out and scaled like the rest instead of being
    // set to 1, since the rounded quotient can miss 1 slightly and has to match the general
    // result.
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    return scaledByDeterminant(out, a, inv);
}

eMatrix4 rotationAxis(float x, float y, float z, float radians) {
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis skips the division, which would turn every element built from it into NaN.
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    float s = std::sin(radians);
    float c = std::cos(radians);
    float t = 1.0f - c;
    eMatrix4 r = eMatrix4::identity();
    // Rows for row vectors: the transpose of the column-vector rotation.
    r.m[0] = t * x * x + c;
    // A quarter turn about z has s = 1, c = 0, t = 1: m[1] becomes 1 and m[4] becomes -1, so the
    // row vector (1, 0, 0) turns into (0, 1, 0).
    r.m[1] = t * x * y + s * z;
    r.m[2] = t * x * z - s * y;
    r.m[4] = t * x * y - s * z;
    r.m[5] = t * y * y + c;
    r.m[6] = t * y * z + s * x;
    r.m[8] = t * x * z + s * y;
    r.m[9] = t * y * z - s * x;
    r.m[10] = t * z * z + c;
    return r;
}

eMatrix4 translation(float x, float y, float z) {
    eMatrix4 r = eMatrix4::identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

eMatrix4 scaling(float x, float y, float z) {
    eMatrix4 r = eMatrix4::identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

eMatrix4 orthoOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar) {
    eMatrix4 r = eMatrix4::identity();
    // Each pair of limits must differ, or a division by zero follows. With left 0 and right 800, x
    // = 0 lands on -1 and x = 800 on 2 - 1 = 1.
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 1.0f / (zNear - zFar);
    r.m[12] = (left + right) / (left - right);
    r.m[13] = (top + bottom) / (bottom - top);
    r.m[14] = zNear / (zNear - zFar);
    return r;
}

eMatrix4 perspectiveFovRH(float fovY, float aspect, float zNear, float zFar) {
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float xScale = yScale / aspect;
    // Cleared instead of starting from the identity: m[15] has to be 0 so that w comes out as -z
    // alone.
    eMatrix4 r{};
    for (float& e : r.m)
        e = 0.0f;
    r.m[0] = xScale;
    r.m[5] = yScale;
    // With near 1 and far 100, m[10] and m[14] are both about -1.0101. At z = -1 depth is 0; at z
    // = -100 it is 100 before and 1 after the division by w = 100.
    r.m[10] = zFar / (zNear - zFar);
    r.m[11] = -1.0f;
    r.m[14] = zNear * zFar / (zNear - zFar);
    return r;
}
