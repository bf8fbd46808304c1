/*
 * Holds matrixInverse against generalMatrixInverse, first on random affine matrices and then on
 * chosen ones. expectSameInverse runs both on one matrix and compares what they return as well as
 * what they write. The second test also pins down the singular result and multiplies a projection
 * by its inverse.
 */
#include "engine/render/effects/matrix_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// The affine inverse must give the general inverse's results to the bit: the effects send it to
// shaders, and pictures must not move by a rounding.
namespace {

void expectSameInverse(const eMatrix4& m, const char* what) {
    eMatrix4 general;
    eMatrix4 fast;
    bool generalOk = generalMatrixInverse(general, m);
    EXPECT_EQ(matrixInverse(fast, m), generalOk) << what;
    // No tolerance: a difference in the last place fails.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fast.m[i], general.m[i]) << what << ", element " << i;
}

} // namespace

TEST(MatrixOps, AffineInverseIsTheGeneralInverseToTheBit) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    std::uniform_real_distribution<float> amount(-500.0f, 500.0f);
    // Kept away from zero, so that no random matrix is singular.
    std::uniform_real_distribution<float> factor(0.01f, 40.0f);
    for (int i = 0; i < 2000; ++i) {
        eMatrix4 m = product(scaling(factor(random), factor(random), factor(random)),
                             rotationAxis(amount(random), amount(random), amount(random), angle(random)));
        m = product(m, translation(amount(random), amount(random), amount(random)));
        // Every third matrix is turned once more after the translation, which mixes its last row
        // too.
        if (i % 3 == 0)
            m = product(m, rotationAxis(0.0f, 0.0f, 1.0f, angle(random)));
        expectSameInverse(m, "random affine");
        // Stops at the first bad matrix instead of reporting up to 2000.
        if (HasFailure())
            return;
    }
}

TEST(MatrixOps, InverseOfSpecialMatrices) {
    // The last column is still 0, 0, 0, 1, so this takes the short way and fails on its zero
    // determinant.
    eMatrix4 singular = scaling(1.0f, 0.0f, 1.0f);
    eMatrix4 out;
    EXPECT_FALSE(matrixInverse(out, singular));
    EXPECT_EQ(std::memcmp(out.m, eMatrix4::identity().m, sizeof out.m), 0);
    expectSameInverse(singular, "singular");
    expectSameInverse(eMatrix4::identity(), "identity");
    expectSameInverse(translation(3.0f, -4.0f, 5.0f), "translation");
    // Not affine: the general way.
    eMatrix4 projection = perspectiveFovRH(1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    expectSameInverse(projection, "projection");
    ASSERT_TRUE(matrixInverse(out, projection));
    eMatrix4 back = product(projection, out);
    // Elements 0, 5, 10 and 15 are the diagonal; rounding in the inverse and the product calls for
    // a tolerance.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
}
