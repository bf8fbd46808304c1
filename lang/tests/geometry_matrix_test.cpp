/*
 * Checks determinants and inverses of 4×4 and 6×6 matrices, using hand-computed values and
 * products that must give the identity. The 4×4 class offers an in-place inversion that refuses
 * near-singular input and a variant writing to another matrix without that test. The 6×6 routine
 * works on plain row-by-row arrays, so small helpers here multiply and compare those. Outputs of
 * refused inversions are compared with their earlier contents.
 */
#include "lang/math/geometry.h"
#include "lang/math/matrix4.h"
#include "lang/math/srp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fills the matrix row by row. Pass sixteen values: the list length is not checked, and a shorter
// list leaves the remaining elements unset here.
eMatrix4 rows(std::initializer_list<float> values) {
    eMatrix4 m;
    int i = 0;
    for (float v : values) {
        m.m[i++] = v;
    }
    return m;
}

eMatrix4 diagonal(float a, float b, float c, float d) {
    return rows({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

// A general matrix with a non-trivial last column, as projections have.
const eMatrix4 GENERAL = rows({2, 1, 0, 0.5f, -1, 3, 1, 0, 0, 2, 4, 1, 1, -1, 2, 3});

TEST(Determinant, SmallDeterminantsByCofactors) {
    EXPECT_EQ(det2x2(3, 2, 5, 4), 2.0f);
    // Expanding along the first row: 2·(3·2 − 2·1) − 0 + 1·(1·1 − 3·1) = 8 − 2 = 6. In the next
    // case the second row is twice the first, hence 0.
    EXPECT_EQ(det3x3(2, 0, 1, 1, 3, 2, 1, 1, 2), 6.0f);
    EXPECT_EQ(det3x3(1, 2, 3, 2, 4, 6, 7, 8, 9), 0.0f);
}

TEST(Determinant, OfFourByFour) {
    EXPECT_EQ(diagonal(1, 2, 3, 4).determinant(), 24.0f);
    // Swapping two rows flips the sign.
    EXPECT_EQ(rows({0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4}).determinant(), -24.0f);
    // A transform: the translation row does not count, the scale does, cubed.
    eSRP srp(2.0f, eQuat::fromAxisAngle(ePoint3(0, 0.6f, 0.8f), 0.7f), ePoint3(5, -3, 9));
    EXPECT_NEAR(srp.getMatrix4().determinant(), 8.0f, 1e-5f);
    // Along the first row: 2·23 − 1·(−9) + 0 − 0.5·2 = 54. The last term exists because of the
    // nonzero last column, which a shortcut for plain transforms would miss.
    EXPECT_NEAR(GENERAL.determinant(), 54.0f, 1e-4f);
}

TEST(Invert, GivesTheInverseAndReturnsTheDeterminant) {
    eMatrix4 m = GENERAL;
    // The returned value is the determinant before inversion; m itself now holds the inverse.
    float det = m.invert();
    EXPECT_NEAR(det, 54.0f, 1e-4f);
    EXPECT_TRUE((m * GENERAL).equals(eMatrix4::identity(), 1e-5f, 1e-5f));
    EXPECT_TRUE((GENERAL * m).equals(eMatrix4::identity(), 1e-5f, 1e-5f));

    eMatrix4 out;
    GENERAL.inverse(out);
    EXPECT_TRUE(out.equals(m, 1e-6f, 1e-6f));
}

TEST(Invert, ANearSingularMatrixIsLeftAsItWas) {
    const float dets[] = {1e-7f, -5e-7f, 0.0f};
    for (float d : dets) {
        eMatrix4 m = diagonal(d, 1, 1, 1);
        m.m[12] = 4; // a translation that an inverse would change
        const eMatrix4 before = m;
        // The determinant comes back even when the matrix was refused, so a nonzero return does
        // not prove that an inversion took place. The −5e-7 case shows that the size is tested
        // without its sign.
        EXPECT_EQ(m.invert(), d);
        EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0) << d;
    }
    // Just above the threshold the matrix is inverted.
    eMatrix4 m = diagonal(2e-6f, 1, 1, 1);
    // 1 / 2e-6 = 500,000 lands in the first element, so the cut-off lies between 5e-7 and 2e-6 in
    // magnitude.
    EXPECT_FLOAT_EQ(m.invert(), 2e-6f);
    EXPECT_FLOAT_EQ(m.m[0], 5e5f);
}

TEST(Invert, InverseWithoutTheTestGivesNonFiniteElementsWhenSingular) {
    eMatrix4 out;
    // This variant divides by the determinant without looking at it, so a caller that may hold a
    // singular matrix has to test beforehand.
    diagonal(0, 1, 1, 1).inverse(out);
    EXPECT_FALSE(std::isfinite(out.m[0]));
}

// Wraps the array so that a product can be returned by value.
struct Matrix6 {
    float m[36];
};

// Computes a × b in the usual mathematical order, with both arrays stored row by row. The result
// is a separate object, so it cannot overwrite an operand while it is being summed.
Matrix6 multiply6(const float a[36], const float b[36]) {
    Matrix6 r;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            float s = 0;
            for (int k = 0; k < 6; ++k) {
                s += a[6 * i + k] * b[6 * k + j];
            }
            r.m[6 * i + j] = s;
        }
    }
    return r;
}

void expectIdentity6(const Matrix6& p, float eps) {
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            EXPECT_NEAR(p.m[6 * i + j], i == j ? 1.0f : 0.0f, eps) << "element " << i << "," << j;
        }
    }
}

TEST(Invert6x6, InvertsWithPivotingAndReturnsTheDeterminant) {
    // The first column's leading zero forces a row exchange; rows differ in scale.
    const float m[36] = {
        0, 2,    1,    0,    3, 1,    //
        4, 1,    0,    2,    0, 1,    //
        1, 0,    5,    1,    2, 0,    //
        0, 1e3f, 2e3f, 4e3f, 0, 1e3f, //
        2, 0,    1,    0,    6, 2,    //
        1, 1,    0,    3,    1, 7,    //
    };
    float inv[36];
    float det = invert6x6(inv, m);
    EXPECT_TRUE(std::isfinite(det));
    EXPECT_NE(det, 0.0f);
    // Multiplying from both sides catches rows or columns left in exchanged order.
    expectIdentity6(multiply6(m, inv), 1e-4f);
    expectIdentity6(multiply6(inv, m), 1e-4f);
}

TEST(Invert6x6, DeterminantCarriesTheSignOfTheRowExchanges) {
    // diag(1..6) with rows 0 and 1 exchanged: determinant −720.
    float m[36] = {};
    for (int i = 0; i < 6; ++i) {
        m[6 * i + i] = static_cast<float>(i + 1);
    }
    float swapped[36];
    std::memcpy(swapped, m, sizeof m);
    for (int c = 0; c < 6; ++c) {
        std::swap(swapped[c], swapped[6 + c]);
    }
    float inv[36];
    // 1·2·3·4·5·6 = 720. One row exchange flips the sign, which the next call must report.
    EXPECT_FLOAT_EQ(invert6x6(inv, m), 720.0f);
    EXPECT_FLOAT_EQ(invert6x6(inv, swapped), -720.0f);
    // inv belongs to the swapped matrix here because the last call overwrote the earlier result.
    expectIdentity6(multiply6(swapped, inv), 1e-6f);
}

TEST(Invert6x6, SingularMatrixReportsZeroAndLeavesTheOutputAlone) {
    float zeroRow[36];
    float dependent[36];
    for (int i = 0; i < 36; ++i) {
        // Gives a fixed pattern of values from 1 to 11 with no zeros; row 0 is 1, 8, 4, 11, 7, 3.
        zeroRow[i] = static_cast<float>((i * 7) % 11 + 1);
        dependent[i] = zeroRow[i];
    }
    for (int c = 0; c < 6; ++c) {
        // Offset 12 is the start of row 2, offset 30 the start of row 5. Doubling is exact in
        // floating point, so row 5 is an exact multiple of row 0.
        zeroRow[12 + c] = 0;
        dependent[30 + c] = 2 * dependent[c]; // row 5 = 2 × row 0
    }
    for (const float* m : {static_cast<const float*>(zeroRow), static_cast<const float*>(dependent)}) {
        float out[36];
        for (float& v : out) {
            v = -3;
        }
        EXPECT_EQ(invert6x6(out, m), 0.0f);
        for (float v : out) {
            ASSERT_EQ(v, -3.0f);
        }
    }
}

} // namespace
