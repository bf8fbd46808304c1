// Determinants and inverses of 4×4 and 6×6 matrices.
#include "lang/math/geometry.h"
#include "lang/math/matrix4.h"

#include <cmath>

float det2x2(float a, float b, float c, float d) {
    return a * d - b * c;
}

// Expands along the first column, hence the plus, minus, plus signs.
float det3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22) {
    return m00 * det2x2(m11, m12, m21, m22) - m10 * det2x2(m01, m02, m21, m22) +
           m20 * det2x2(m01, m02, m11, m12);
}

namespace {

// The determinant of the 3×3 left when row r and column c are struck out.
float minor(const eMatrix4& a, int r, int c) {
    float v[9];
    int n = 0;
    for (int row = 0; row < 4; ++row) {
        if (row == r) {
            continue;
        }
        for (int col = 0; col < 4; ++col) {
            if (col != c) {
                // Kept elements are packed row by row, the argument order det3x3 expects.
                v[n++] = a.m[4 * row + col];
            }
        }
    }
    return det3x3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Writes each signed minor to the transposed place: r = 0, c = 1 goes negated into element 4.
// Because a is read until the last element, out must be a different object.
void scaledAdjugate(const eMatrix4& a, float invDet, eMatrix4& out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float cofactor = ((r + c) & 1) ? -minor(a, r, c) : minor(a, r, c);
            out.m[4 * c + r] = cofactor * invDet;
        }
    }
}

} // namespace

float eMatrix4::determinant() const {
    return m[0] * minor(*this, 0, 0) - m[4] * minor(*this, 1, 0) + m[8] * minor(*this, 2, 0) -
           m[12] * minor(*this, 3, 0);
}

float eMatrix4::invert() {
    float det = determinant();
    // The limit is absolute: a uniform scale of 0.005 has determinant 1.25e-7 and is left alone.
    // Callers learn of this only by testing the returned value against the same limit.
    if (std::fabs(det) < 1e-6f) {
        return det;
    }
    eMatrix4 copy = *this;
    scaledAdjugate(copy, 1.0f / det, *this);
    return det;
}

void eMatrix4::inverse(eMatrix4& out) const {
    // The copy allows out to be this matrix.
    eMatrix4 copy = *this;
    scaledAdjugate(copy, 1.0f / determinant(), out);
}

// Gaussian elimination with scaled row pivoting on copies of m and the identity, then back
// substitution. Returns the determinant, or 0 with out untouched when a row is all zero or no
// pivot remains. Since m is read only at the start, out may be the same array.
float invert6x6(float out[36], const float m[36]) {
    float a[6][6];
    float rhs[6][6];
    float scale[6];
    int perm[6];
    for (int r = 0; r < 6; ++r) {
        scale[r] = 0.0f;
        for (int c = 0; c < 6; ++c) {
            a[r][c] = m[6 * r + c];
            rhs[r][c] = (r == c) ? 1.0f : 0.0f;
            float e = std::fabs(a[r][c]);
            if (e > scale[r]) {
                scale[r] = e;
            }
        }
        if (scale[r] == 0.0f) {
            return 0.0f;
        }
        perm[r] = r;
    }

    float sign = 1.0f;
    for (int col = 0; col < 6; ++col) {
        int best = col;
        // Candidates are judged relative to their row's largest original element: a 1 in a row
        // that reaches 1000 scores 0.001 and loses to a 1 in a row whose largest is 1.
        float bestRatio = std::fabs(a[perm[col]][col]) / scale[perm[col]];
        for (int p = col + 1; p < 6; ++p) {
            float ratio = std::fabs(a[perm[p]][col]) / scale[perm[p]];
            if (ratio > bestRatio) {
                best = p;
                bestRatio = ratio;
            }
        }
        if (best != col) {
            // Rows stay in place and only their order in perm changes; each swap flips the
            // determinant's sign.
            int t = perm[col];
            perm[col] = perm[best];
            perm[best] = t;
            sign = -sign;
        }
        const int pr = perm[col];
        const float pivot = a[pr][col];
        if (pivot == 0.0f) {
            return 0.0f;
        }
        for (int p = col + 1; p < 6; ++p) {
            const int row = perm[p];
            float f = a[row][col] / pivot;
            a[row][col] = 0.0f;
            for (int c = col + 1; c < 6; ++c) {
                a[row][c] -= f * a[pr][c];
            }
            // All six columns are updated, since earlier steps may have filled any of them.
            for (int c = 0; c < 6; ++c) {
                rhs[row][c] -= f * rhs[pr][c];
            }
        }
    }

    // The reduced matrix is triangular in perm order, so its determinant is the product of the
    // pivots times the swap sign.
    float det = sign;
    for (int col = 0; col < 6; ++col) {
        det *= a[perm[col]][col];
    }

    for (int k = 0; k < 6; ++k) {
        float x[6];
        // Runs from the last unknown upwards because each x[p] needs the later ones. Results are
        // stored by unknown p, not by physical row, which undoes the permutation.
        for (int p = 5; p >= 0; --p) {
            const int row = perm[p];
            float s = rhs[row][k];
            for (int c = p + 1; c < 6; ++c) {
                s -= a[row][c] * x[c];
            }
            x[p] = s / a[row][p];
        }
        for (int p = 0; p < 6; ++p) {
            out[6 * p + k] = x[p];
        }
    }
    return det;
}
