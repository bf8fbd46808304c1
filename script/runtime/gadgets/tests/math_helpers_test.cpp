/*
 * Checks the script math library through its one static instance, mostly with tables of inputs and
 * expected results. The transform test builds a small scene graph and compares world transforms,
 * and the projection test installs a fake link in place of the renderer's. That link is global
 * state shared with whatever else runs in the process, so the test has to take it out again.
 * Quaternions and positions are compared within a tolerance, plain number results exactly.
 */
#include "engine/scene/core/transform.h"
#include "lang/ref.h"
#include "script/runtime/gadgets/math_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

eMathHelpers& math() {
    return mathHelpers();
}

TEST(MathHelpers, IsOneNamedInstance) {
    // Scripts find the gadget by this name, so changing it would break them.
    EXPECT_EQ(math().name(), "math");
    EXPECT_EQ(math().getTypeInfo(), &eMathHelpers::typeInfo);
    // Pins the class id, so that a change to it does not go unnoticed.
    EXPECT_EQ(eMathHelpers::typeInfo.classId(), 0x465721u);
}

TEST(MathHelpers, StringComparisonAndSearch) {
    // The function is given by name so that one table can cover four helpers and a failure can
    // print which one was called.
    struct Case {
        const char* function;
        const char* a;
        const char* b;
        bool result;
    };
    // The empty second text is a boundary case: every text starts with it and contains it.
    const Case cases[] = {
        {"cmpStr", "abc", "abc", true},        {"cmpStr", "abc", "abd", false},
        {"cmpStr", "abc", "ABC", false},       {"istartsStr", "Level01", "level", true},
        {"istartsStr", "lev", "level", false}, {"istartsStr", "anything", "", true},
        {"strContains", "anything", "", true}, {"strContains", "a_menu_b", "menu", true},
        {"strContains", "abc", "cb", false},   {"cmpWstr", "abc", "abc", true},
        {"cmpWstr", "abc", "ab", false},       {"cmpWstr", "", "", true},
    };
    for (const Case& c : cases) {
        std::string function = c.function;
        eString a(c.a);
        eString b(c.b);
        // The last branch takes any name not listed before it, so a misspelled name in the table
        // would quietly test cmpWstr.
        bool result = function == "cmpStr"        ? math().cmpStr(a, b)
                      : function == "istartsStr"  ? math().istartsStr(a, b)
                      : function == "strContains" ? math().strContains(a, b)
                                                  : math().cmpWstr(eWString(a), eWString(b));
        EXPECT_EQ(result, c.result) << c.function << "('" << c.a << "', '" << c.b << "')";
    }
    // 16-bit texts compare up to the first terminator only.
    const char16_t first[] = {u'a', 0, u'x'};
    // The arrays differ only at index 2, behind the zero at index 1, where the comparison must
    // already have stopped.
    const char16_t second[] = {u'a', 0, u'y'};
    EXPECT_TRUE(math().cmpWstr(eWString(first, 3), eWString(second, 3)));

    EXPECT_EQ(math().addStr(eString("level"), eString("01")), "level01");
    EXPECT_EQ(math().strLen(eString("level01")), 7);
    EXPECT_EQ(math().strLen(eString()), 0);
}

// Covers where the scan starts, what it skips and what it returns without a number. From index 4,
// "a1b23" gives 3 and not 23, because the digit before the start is not looked at.
TEST(MathHelpers, NumberParsingReadsTheFirstDigitsFromTheStart) {
    struct Case {
        int start;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {0, "lvl12b", 12},
        {2, "a1b23", 23},
        {4, "a1b23", 3},
        // A sign is skipped with everything else before the digits.
        {0, "x-7", 7},
        {0, "+15", 15},
        // No number: the start comes back.
        {3, "abc", 3},
        {0, "abc", 0},
        {0, "", 0},
        {5, "a1b23", 5},
        // A start outside the text reads nothing.
        {-1, "12", -1},
        {3, "12", 3},
        {0, "99999999999", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(math().scanIntFrom(c.start, eString(c.text)), c.result) << c.start << " '" << c.text << "'";
    // scanInt is the same scan from index 0.
    EXPECT_EQ(math().scanInt(eString("menu_item_4")), 4);

    EXPECT_EQ(math().intToString(-42), "-42");
    // INT_MIN has no positive counterpart in an int, so a conversion that negated first would fail
    // here.
    EXPECT_EQ(math().intToString(INT_MIN), "-2147483648");
}

TEST(MathHelpers, NumberHelpers) {
    struct Case {
        const char* what;
        float result;
        float expected;
    };
    // The helpers run while the table is being built; the loop below only compares. Exact
    // comparison works because the expected values have exact float forms, such as 0.75 from 1 -
    // 0.5 * 0.5.
    const Case cases[] = {
        {"clamp above", math().clamp(5.0f, 0.0f, 1.0f), 1.0f},
        {"clamp inside", math().clamp(0.5f, 0.0f, 1.0f), 0.5f},
        {"clamp below", math().clamp(-3.0f, 0.0f, 1.0f), 0.0f},
        // With min above max, values below min give min and all others give max.
        {"clamp inverted, below min", math().clamp(1.0f, 2.0f, 0.0f), 2.0f},
        {"clamp inverted, between", math().clamp(1.0f, 0.5f, 0.0f), 0.0f},
        {"clamp inverted, above", math().clamp(5.0f, 2.0f, 0.0f), 0.0f},
        {"ease at 1", math().computePIFactor(1.0f, 3.0f), 1.0f},
        {"ease beyond 1", math().computePIFactor(2.0f, 0.5f), 1.0f},
        {"ease half, square", math().computePIFactor(0.5f, 2.0f), 0.75f},
        {"floor of a negative", math().floor(-1.5f), -2.0f},
        {"floor of a whole number", math().floor(3.0f), 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // Random values can only be sampled: the loop checks the range of 100 draws, not their
    // distribution. ASSERT ends the test at the first value outside it.
    for (int i = 0; i < 100; ++i) {
        float value = math().rand();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

// Compares component by component, so q and -q count as different here although they are the same
// rotation.
void expectQuat(const eQuat& actual, const eQuat& expected, const char* what) {
    EXPECT_TRUE(actual.equals(expected, 1e-5f))
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

TEST(MathHelpers, QuaternionHelpers) {
    // The sine and cosine of 45 degrees, about 0.7071. A quarter turn about z has half that angle
    // in its quaternion, hence (0, 0, h, h).
    const float h = std::sqrt(0.5f);
    // The first input has length 2, so this also shows that the result is brought to unit length.
    expectQuat(math().slerp(eQuat(0, 0, 0, 2), eQuat(0, 0, 1, 0), 0.0f), eQuat(0, 0, 0, 1),
               "slerp at 0: the first, normalised");
    // The second input is a half turn about z, so half way to it is a quarter turn.
    expectQuat(math().slerp(eQuat(0, 0, 0, 1), eQuat(0, 0, 1, 0), 0.5f), eQuat(0, 0, h, h), "slerp half way");
    expectQuat(math().invertQuat(eQuat(0, 0, 0.6f, 0.8f)), eQuat(0, 0, -0.6f, 0.8f),
               "inverse of a unit quaternion");
    // The squared norm is 4, and 2 / 4 gives 0.5; merely flipping the signs of x, y and z would
    // leave 2.
    expectQuat(math().invertQuat(eQuat(0, 0, 0, 2)), eQuat(0, 0, 0, 0.5f),
               "inverse divides by the squared norm");
    // Both orders are tested because the product depends on them: swapping the factors flips the
    // sign.
    expectQuat(math().mulQuat(eQuat(1, 0, 0, 0), eQuat(0, 1, 0, 0)), eQuat(0, 0, 1, 0), "i times j is k");
    expectQuat(math().mulQuat(eQuat(0, 1, 0, 0), eQuat(1, 0, 0, 0)), eQuat(0, 0, -1, 0), "j times i is -k");
    expectQuat(math().buildQuat(0, 0, 1, float(M_PI) / 2), eQuat(0, 0, h, h), "a quarter turn about z");
    EXPECT_NEAR(math().computeYaw(eQuat::identity()), 0.0f, 1e-6f);

    // The yaw rotation turns the local forward axis -Y towards the heading, whatever its length.
    struct Heading {
        ePoint3 v;
        ePoint3 forward;
    };
    // The headings have lengths 2, 1 and about 4.24, while the expected directions all have length
    // 1.
    const Heading headings[] = {
        {ePoint3(2, 0, 0), ePoint3(1, 0, 0)},
        {ePoint3(0, -1, 0), ePoint3(0, -1, 0)},
        {ePoint3(-3, 3, 0), ePoint3(-h, h, 0)},
    };
    for (const Heading& heading : headings) {
        eQuat q = math().buildYawQuatFromHeadingVec(heading.v);
        // Rotating the forward axis checks the effect of the quaternion, so the test does not
        // depend on its sign.
        ePoint3 turned = q.rotate(ePoint3(0, -1, 0));
        EXPECT_NEAR(turned.x, heading.forward.x, 1e-5f) << heading.v.x << ", " << heading.v.y;
        EXPECT_NEAR(turned.y, heading.forward.y, 1e-5f) << heading.v.x << ", " << heading.v.y;
        // With x and y at zero the rotation is purely about z and cannot tilt the object.
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    }
}

void expectSameTransform(const eSRP& actual, const eSRP& expected) {
    EXPECT_NEAR(actual.scale, expected.scale, 1e-5f);
    // A quaternion and its negation describe the same rotation, and composing transforms may yield
    // either, so both are accepted.
    EXPECT_TRUE(actual.rotation.equals(expected.rotation, 1e-5f) ||
                actual.rotation.equals(eQuat(-expected.rotation.x, -expected.rotation.y, -expected.rotation.z,
                                             -expected.rotation.w),
                                       1e-5f));
    // Positions get a wider tolerance than scale and rotation.
    EXPECT_NEAR(actual.position.x, expected.position.x, 1e-4f);
    EXPECT_NEAR(actual.position.y, expected.position.y, 1e-4f);
    EXPECT_NEAR(actual.position.z, expected.position.z, 1e-4f);
}

TEST(MathHelpers, ConvertToParentGivesTheTargetTheSourcesWorldTransform) {
    const float h = std::sqrt(0.5f);
    eRef<eTransform> source = new eTransform;
    source->setSRP(eSRP(1.5f, eQuat(0, 0, h, h), ePoint3(4, -2, 7)));
    // The source's world transform is what gets copied, so it is brought up to date before the
    // call.
    source->updateWorldSRP();

    // The nearest transform above the target counts, through plain groups.
    eRef<eTransform> top = new eTransform;
    // Scale, rotation and offset all differ from the identity, so leaving any of them out of the
    // conversion would show.
    top->setSRP(eSRP(2.0f, eQuat(h, 0, 0, h), ePoint3(1, 2, 3)));
    top->updateWorldSRP();
    eRef<eGroup> group = new eGroup;
    top->attachChild(group);
    eRef<eTransform> target = new eTransform;
    group->attachChild(target);
    // Asking for the bound clears the dirty flag. The assertion below makes sure of that, since
    // otherwise the later check for the flag would prove nothing.
    target->getBound();
    ASSERT_FALSE(target->hasFlags(eNode::BOUND_DIRTY));

    math().convertToParent(source, target);
    // Rebuilds the world transform from the new local one and the parent's, which is the round
    // trip under test.
    target->updateWorldSRP();
    expectSameTransform(target->getWorldSRP(), source->getWorldSRP());
    EXPECT_TRUE(target->hasFlags(eNode::BOUND_DIRTY));

    // Without a transform above it, the target's local transform becomes the source's world.
    eRef<eTransform> lonely = new eTransform;
    math().convertToParent(source, lonely);
    expectSameTransform(lonely->getLocalSRP(), source->getWorldSRP());
}

// Stands in for the renderer: it records the limit it was asked with, overwrites the point and
// gives the answer set by the test.
struct FakeProjection final : eScreenProjectionLink {
    bool answer = false;
    float limit = 0.0f;
    bool project(ePoint3& point, float asked) override {
        limit = asked;
        point = ePoint3(1, 2, 0);
        return answer;
    }
};

TEST(MathHelpers, ScreenProjectionAnswersThroughTheInstalledProjection) {
    // No link is installed yet, so this goes to the base, which answers false.
    EXPECT_FALSE(math().convert3DPointInto2DScreenSpace(ePoint3(0, 0, 5)));
    FakeProjection projection;
    setScreenProjectionLink(&projection);
    projection.answer = true;
    ePoint3 point(0, 0, 5);
    EXPECT_TRUE(math().convert3DPointInto2DScreenSpace(point));
    EXPECT_EQ(projection.limit, 1.0f);
    // The fake wrote z = 0 into its point; the caller's still holds 5 because the helper takes its
    // point by value.
    EXPECT_EQ(point.z, 5.0f);
    projection.answer = false;
    EXPECT_FALSE(math().convert3DPointInto2DScreenSpace(point));
    // The fake is a local object, so the global pointer to it must be cleared before it goes out
    // of scope.
    setScreenProjectionLink(nullptr);
}

} // namespace
