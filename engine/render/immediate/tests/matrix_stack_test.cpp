/*
 * Checks the matrix stack by sending points through its top matrix and comparing them with
 * positions worked out by hand. The cases cover the accumulated scale, the order of
 * multiplication, the projection, camera and mirror matrices, the check in end() and the
 * independence of copies. Each test builds its own stack, so none depends on another's state.
 */
#include "engine/render/immediate/matrix_stack.h"
#include "lang/exception.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"

#include <gtest/gtest.h>

namespace {

ePoint3 apply(const eMatrixStack& stack, const ePoint3& p) {
    return stack.getTopMatrix().transformPoint(p);
}

void expectNear(const ePoint3& actual, const ePoint3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Has no rotation or translation, so a test using it sees nothing but the effect of the scale.
eSRP scaled(float s) {
    return eSRP(s, eQuat::identity(), ePoint3(0.0f, 0.0f, 0.0f));
}

} // namespace

TEST(MatrixStack, StartsAtTheBottomWithIdentityAndUnitScale) {
    eMatrixStack stack;
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_EQ(stack.getScale(), 1.0f);
    EXPECT_TRUE(stack.getTopMatrix() == eMatrix4::identity());
    stack.end();
}

TEST(MatrixStack, ScalesAccumulateThroughPushesAndComeBackOnPop) {
    eMatrixStack stack;
    stack.push();
    stack.multSRP(scaled(2.0f));
    stack.push();
    stack.multSRP(scaled(3.0f));
    EXPECT_EQ(stack.getScale(), 6.0f);
    expectNear(apply(stack, ePoint3(1.0f, 0.0f, 0.0f)), ePoint3(6.0f, 0.0f, 0.0f));
    stack.pop();
    EXPECT_EQ(stack.getScale(), 2.0f);
    stack.pop();
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_EQ(stack.getScale(), 1.0f);
}

// Both calls move the point to the same place, so only getScale() can tell them apart: scale()
// leaves it at 1 even with three equal factors.
TEST(MatrixStack, OnlyUniformScalingCountsInTheScale) {
    eMatrixStack stack;
    stack.scale(2.0f, 2.0f, 2.0f);
    EXPECT_EQ(stack.getScale(), 1.0f);
    expectNear(apply(stack, ePoint3(1.0f, 1.0f, 1.0f)), ePoint3(2.0f, 2.0f, 2.0f));
    stack.identity();
    stack.scaleUniform(2.0f);
    EXPECT_EQ(stack.getScale(), 2.0f);
    expectNear(apply(stack, ePoint3(1.0f, 1.0f, 1.0f)), ePoint3(2.0f, 2.0f, 2.0f));
}

// The later call applies to a point first: translate, then rotate, rotates first.
TEST(MatrixStack, LaterMultiplicationsApplyFirst) {
    eMatrixStack stack;
    stack.translate(ePoint3(10.0f, 0.0f, 0.0f));
    stack.multQuat(eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), 0x4000));
    // In the opposite order the point would first move to x = 11 and then turn to x = 0, y = 11 or
    // -11, so the two checks below tell the orders apart.
    ePoint3 p = apply(stack, ePoint3(1.0f, 0.0f, 0.0f));
    // A quarter turn about z takes x to +y or -y; either way before the move along x.
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-5f);
}

TEST(MatrixStack, Ortho2DMapsTheScreenCornerAndMidDepth) {
    eMatrixStack stack;
    // Bottom is 480 and top is 0, so y runs down the screen: y = 0 gives 0 + 1 = 1, and y = 480
    // gives 480 * (-2 / 480) + 1 = -1.
    stack.ortho2D(0.0f, 640.0f, 480.0f, 0.0f);
    ePoint4 clip = stack.getTopMatrix().transform(ePoint4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(clip.x, -1.0f, 1e-6f);
    EXPECT_NEAR(clip.y, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.z, 0.5f, 1e-6f);
    ePoint4 corner = stack.getTopMatrix().transform(ePoint4(640.0f, 480.0f, 0.0f, 1.0f));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
}

TEST(MatrixStack, LookAtPutsTheCentreOnTheNegativeZAxis) {
    eMatrixStack stack;
    stack.lookAt(ePoint3(0.0f, -10.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 1.0f));
    // The centre lies 10 units from the eye along the line of sight, and what is in front of the
    // camera has negative z.
    expectNear(apply(stack, ePoint3(0.0f, 0.0f, 0.0f)), ePoint3(0.0f, 0.0f, -10.0f));
    // World up stays up, world +x is to the right.
    expectNear(apply(stack, ePoint3(0.0f, 0.0f, 1.0f)), ePoint3(0.0f, 1.0f, -10.0f));
    expectNear(apply(stack, ePoint3(1.0f, 0.0f, 0.0f)), ePoint3(1.0f, 0.0f, -10.0f));
}

TEST(MatrixStack, ReflectMirrorsInThePlane) {
    eMatrixStack stack;
    stack.reflect(0.0f, 0.0f, 1.0f, -2.0f); // the plane z = 2
    // The z row becomes 1 - 2 = -1 and the z translation -2 * 1 * -2 = 4, so z = 0 goes to 4, as
    // far behind the plane as it was in front; x and y stay.
    expectNear(apply(stack, ePoint3(1.0f, 1.0f, 0.0f)), ePoint3(1.0f, 1.0f, 4.0f));
}

TEST(MatrixStack, EndWithAPushOutstandingIsFatal) {
    // Turns the fatal error into an exception that the test can catch, so its message can be
    // compared.
    installErrorfThrower();
    eMatrixStack stack;
    stack.push();
    try {
        stack.end();
        FAIL() << "end() passed with a push outstanding";
    } catch (const eErrorfException& e) {
        EXPECT_STREQ(e.getMessage().c_str(), "eMatrixStack::end(): stack is not empty.");
    }
}

TEST(MatrixStack, ACopyKeepsItsOwnTop) {
    eMatrixStack stack;
    stack.push();
    stack.scaleUniform(2.0f);
    eMatrixStack copy = stack;
    stack.pop();
    EXPECT_EQ(copy.depth(), 1);
    EXPECT_EQ(copy.getScale(), 2.0f);
    copy.pop();
    EXPECT_EQ(copy.getScale(), 1.0f);
    // The temporary is gone after this statement, so the push below works only if assignment
    // pointed the top into the stack's own entries.
    stack = eMatrixStack();
    EXPECT_EQ(stack.depth(), 0);
    stack.push();
    EXPECT_EQ(stack.depth(), 1);
}
