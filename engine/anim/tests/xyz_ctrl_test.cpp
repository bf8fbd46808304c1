/*
 * Pins the three-axis controllers and eulerToQuat to quaternions, hashes and dump texts worked out
 * by hand, then sends the controllers through an archive and the cloner. The small helpers build
 * constant or ramped leaf curves, which the controllers hold by counted reference, so one curve
 * can serve several axes. The last test covers blendSRP and shares only the quaternion comparison
 * with the others.
 */
#include "engine/anim/blend_srp.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "engine/anim/xyz_ctrl.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>
#include <string>

namespace {

constexpr float PI = 3.14159265f;
// A quaternion holds the sine and cosine of half its angle, so a quarter turn gives sin 45° = cos
// 45°, about 0.7071, for both.
const float S = std::sin(PI / 4), C = std::cos(PI / 4);

class XYZCtrl : public AnimClassesTest {};

// Hands back a raw pointer: the caller has to give it to an eRef or to a controller that stores it
// in one.
eFloatLeafCtrl* constant(float value) {
    return new eFloatLeafCtrl(value);
}

// Keys (0, 0) and (10, 10).
eFloatLeafCtrl* ramp() {
    auto* ctrl = new eFloatLeafCtrl;
    ctrl->addKey(eFloatKey{0.0f, 0.0f, 0.0f, 0.0f});
    ctrl->addKey(eFloatKey{10.0f, 10.0f, 0.0f, 0.0f});
    return ctrl;
}

// Compares component by component, so q and -q count as different although they turn a point
// alike. This is what lets the tables pin the sign of w.
void expectQuat(const eQuat& q, const eQuat& expected, const char* what) {
    EXPECT_NEAR(q.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(q.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(q.z, expected.z, 1e-6f) << what;
    EXPECT_NEAR(q.w, expected.w, 1e-6f) << what;
}

// Each expected w is minus the cosine of the half angle because evaluate flips w after
// eulerToQuat. In the odd parity row the middle angle becomes -PI / 2, the middle component comes
// out as -S, and the closing negation makes it S again.
TEST_F(XYZCtrl, EulerAnglesGiveTheOrdersQuaternionWithWInverted) {
    struct Case {
        const char* what;
        float x, y, z;
        // The usual value 36 is 0x24: first axis 0, second 1, third 2. The last row packs 2, 1, 0
        // instead, so its first angle turns about z.
        std::int32_t order;
        eQuat expected;
    } cases[] = {
        {"no turn", 0, 0, 0, 36, eQuat(0, 0, 0, -1)},
        {"a quarter about x", PI / 2, 0, 0, 36, eQuat(S, 0, 0, -C)},
        {"a quarter about y", 0, PI / 2, 0, 36, eQuat(0, S, 0, -C)},
        {"a quarter about z", 0, 0, PI / 2, 36, eQuat(0, 0, S, -C)},
        // Odd parity negates the middle angle and then the middle component: they cancel here.
        {"odd parity", 0, PI / 2, 0, 36 | EULER_ODD_PARITY, eQuat(0, S, 0, -C)},
        {"odd parity, first angle", PI / 2, 0, 0, 36 | EULER_ODD_PARITY, eQuat(S, 0, 0, -C)},
        {"a rotating frame swaps the first and third angles", PI / 2, 0, 0, 36 | EULER_ROTATING_FRAME,
         eQuat(0, 0, S, -C)},
        // x, y, x (the third axis bits still name z): two turns about the repeated axis add up.
        {"repeated first axis", PI / 4, 0, PI / 4, 0x24 | EULER_REPEATED_AXIS, eQuat(S, 0, 0, -C)},
        {"z first", PI / 2, 0, 0, 0x02 | (1 << 2) | (0 << 4), eQuat(0, 0, S, -C)},
    };
    for (const Case& c : cases) {
        eXYZEulerRotation euler(constant(c.x), constant(c.y), constant(c.z), c.order);
        expectQuat(euler.evaluate(0.0f), c.expected, c.what);
    }
}

// Cross-checked against single-axis turns: the static x, y, z quaternion turns a point as the
// three axis turns do one after the other (rotate works on row vectors, so z's turn acts first).
TEST_F(XYZCtrl, TheStaticXYZOrderComposesThreeAxisTurns) {
    // Three different angles, none of them zero, so that a swapped axis or a lost sign would move
    // the turned point.
    const float a = 0.3f, b = -1.1f, c = 2.5f;
    // Calls the function directly, so w keeps its sign. With the flip that evaluate adds, this
    // would be the inverse turn and would not match fromAxisAngle.
    const eQuat q = eulerToQuat(a, b, c, EULER_XYZ_STATIC);
    const ePoint3 v(0.2f, -0.7f, 1.3f);
    const ePoint3 turned = eQuat::fromAxisAngle(ePoint3(1, 0, 0), a)
                               .rotate(eQuat::fromAxisAngle(ePoint3(0, 1, 0), b)
                                           .rotate(eQuat::fromAxisAngle(ePoint3(0, 0, 1), c).rotate(v)));
    const ePoint3 got = q.rotate(v);
    EXPECT_NEAR(got.x, turned.x, 1e-5f);
    EXPECT_NEAR(got.y, turned.y, 1e-5f);
    EXPECT_NEAR(got.z, turned.z, 1e-5f);
}

TEST_F(XYZCtrl, APointTakesEachAxisFromItsChild) {
    eXYZPoint3Ctrl point(ramp(), constant(2.0f), constant(-3.0f));
    const ePoint3 at = point.evaluate(5.0f);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(at.z, -3.0f);
    EXPECT_TRUE(point.isAnimated());
    // The missing y is skipped, not called, so two constants beside it still count as not
    // animated.
    EXPECT_FALSE(eXYZPoint3Ctrl(constant(1), nullptr, constant(2)).isAnimated());
}

// The hash starts from x (or the class id without it) and folds in y and z when present; the
// dump names each missing axis at the controller's own indent.
TEST_F(XYZCtrl, HashAndDumpWithMissingChildren) {
    // The table below keeps raw pointers and each point drops its own references at the end of a
    // pass, so these references must hold the leaves until the loop is over.
    eRef<eFloatLeafCtrl> x(constant(1.0f)), y(constant(2.0f)), z(constant(3.0f));
    const std::uint32_t hx = x->hash(), hy = y->hash(), hz = z->hash();
    struct Case {
        const char* what;
        eFloatCtrl *x, *y, *z;
        // The class id 0x9030 enters as 0x90300000 when x supplies the seed, and unshifted when x
        // is missing.
        std::uint32_t hash;
        // At indent 1 the class line and the missing axes start after one space, the children
        // after 1 + 2 = 3.
        const char* dump;
    } cases[] = {
        {"all three", x, y, z, std::rotl(std::rotl(hx ^ 0x90300000u, 16) ^ hy, 16) ^ hz,
         " [eXYZPoint3Ctrl]\n   [eLeafCtrl<eFloatKey>]const value: 1\n   [eLeafCtrl<eFloatKey>]const value: "
         "2\n"
         "   [eLeafCtrl<eFloatKey>]const value: 3\n"},
        {"no x", nullptr, y, z, std::rotl(std::rotl(0x9030u, 16) ^ hy, 16) ^ hz,
         " [eXYZPoint3Ctrl]\n no X ctrl\n   [eLeafCtrl<eFloatKey>]const value: 2\n"
         "   [eLeafCtrl<eFloatKey>]const value: 3\n"},
        {"only x", x, nullptr, nullptr, hx ^ 0x90300000u,
         " [eXYZPoint3Ctrl]\n   [eLeafCtrl<eFloatKey>]const value: 1\n no Y ctrl\n no Z ctrl\n"},
        {"none", nullptr, nullptr, nullptr, 0x9030u,
         " [eXYZPoint3Ctrl]\n no X ctrl\n no Y ctrl\n no Z ctrl\n"},
    };
    for (const Case& c : cases) {
        eXYZPoint3Ctrl point(c.x, c.y, c.z);
        EXPECT_EQ(point.hash(), c.hash) << c.what;
        std::ostringstream dump;
        point.dump(dump, 1);
        EXPECT_EQ(dump.str(), c.dump) << c.what;
        EXPECT_EQ(point.evaluate(0.0f).x, c.x ? 1.0f : 0.0f) << c.what << ": a missing axis reads as 0";
    }
    // The folding is the same under the class id 0x9040, and the order 0x40 takes no part in the
    // expected value.
    eXYZEulerRotation euler(x, y, z, 0x40);
    EXPECT_EQ(euler.hash(), std::rotl(std::rotl(hx ^ 0x90400000u, 16) ^ hy, 16) ^ hz);
}

TEST_F(XYZCtrl, EqualityComparesTheAxesButNotTheOrder) {
    eRef<eFloatLeafCtrl> one(constant(1.0f));
    // The two hold separate leaves with equal values, and orders 36 and 0x40, so a match shows
    // that children are compared by content.
    eXYZEulerRotation a(one, constant(2), constant(3), 36), b(constant(1), constant(2), constant(3), 0x40);
    EXPECT_TRUE(a.equal(&b));
    EXPECT_FALSE(a.equal(nullptr));
    EXPECT_FALSE(a.equal(eRef<eXYZEulerRotation>(new eXYZEulerRotation(one, constant(2), constant(4)))));
    // Its three axes match those of a, so only the class can tell the two apart.
    eXYZPoint3Ctrl point(constant(1), constant(2), constant(3));
    EXPECT_FALSE(a.equal(&point)) << "another class";
    EXPECT_FALSE(point.equal(eRef<eXYZPoint3Ctrl>(new eXYZPoint3Ctrl(constant(1), nullptr, constant(3)))))
        << "null matches only null";
}

// A multi-controller whose tracks share one axis curve: the archive stores it once.
TEST_F(XYZCtrl, ArchivesKeepSharedAxesAndTheOrder) {
    eRef<eFloatCtrl> shared(ramp());
    eRef<ePoint3MultiCtrl> points(new ePoint3MultiCtrl);
    points->addChild(new eXYZPoint3Ctrl(shared, shared, constant(4.0f)));
    // Adds the same controller a second time, so the archive has to restore a shared track as well
    // as shared curves inside the tracks.
    points->addChild(points->child(0));
    points->addChild(new eXYZPoint3Ctrl(shared, nullptr, shared));
    eRef<ePoint3MultiCtrl> pointsBack = roundTrip(points.get(), 177);
    ASSERT_TRUE(pointsBack);
    EXPECT_TRUE(pointsBack->equal(points));
    auto* first = static_cast<eXYZPoint3Ctrl*>(pointsBack->child(0));
    auto* third = static_cast<eXYZPoint3Ctrl*>(pointsBack->child(2));
    // Addresses are compared here because equal would also accept separate copies with the same
    // content.
    EXPECT_EQ(pointsBack->child(1), first);
    EXPECT_EQ(first->x(), first->y());
    EXPECT_EQ(first->x(), third->z());
    EXPECT_EQ(third->y(), nullptr);
    std::ostringstream dump;
    pointsBack->dump(dump, 0);
    // The second track is the first one again, so the dump should name it by address with an
    // instance mark.
    EXPECT_NE(dump.str().find("[eXYZPoint3Ctrl] " +
                              [&] {
                                  // The text form of a pointer depends on the platform, so the
                                  // expected address is printed through a stream as well.
                                  std::ostringstream address;
                                  address << static_cast<const void*>(first);
                                  return address.str();
                              }() +
                              " <instance>\n"),
              std::string::npos)
        << dump.str();

    // The order 0x48 differs from the default 0x24, so an order that was not stored would show
    // after reading.
    eRef<eXYZEulerRotation> euler(new eXYZEulerRotation(shared, constant(0.5f), shared, 0x48));
    eRef<eXYZEulerRotation> eulerBack = roundTrip(euler.get(), 177);
    ASSERT_TRUE(eulerBack);
    EXPECT_EQ(eulerBack->order(), 0x48);
    EXPECT_EQ(eulerBack->x(), eulerBack->z());
    expectQuat(eulerBack->evaluate(3.0f), euler->evaluate(3.0f), "read back");

    eRef<eCtrlBase> clone(static_cast<eCtrlBase*>(eCloner().clone(euler)));
    auto* cloned = static_cast<eXYZEulerRotation*>(clone.get());
    EXPECT_EQ(cloned->x(), shared.get()) << "clones share the children";
    EXPECT_EQ(cloned->order(), 0x48);
}

// The weight is 0.25: the scale gives 1 + 0.25 * (3 - 1) = 1.5, the position a quarter of (4, -8,
// 2), and the rotation a quarter of PI / 2, which is PI / 8.
TEST(BlendSRP, BlendsEachPartOnItsOwnLaw) {
    const eSRP a(1.0f, eQuat::identity(), ePoint3(0, 0, 0));
    const eSRP b(3.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2), ePoint3(4, -8, 2));
    const eSRP half = blendSRP(a, b, 0.25f);
    EXPECT_FLOAT_EQ(half.scale, 1.5f);
    EXPECT_FLOAT_EQ(half.position.x, 1.0f);
    EXPECT_FLOAT_EQ(half.position.y, -2.0f);
    expectQuat(half.rotation, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 8), "a quarter of the turn");
    // The shorter arc: the same turn given with all four components negated.
    const eSRP negated(1.0f, eQuat(-b.rotation.x, -b.rotation.y, -b.rotation.z, -b.rotation.w), b.position);
    const eQuat q = blendSRP(a, negated, 0.25f).rotation;
    // A turn of PI / 8 has w = cos(PI / 16), while the long way round would give cos(3 * PI / 16).
    // The absolute value accepts either sign, as q and -q are the same turn.
    EXPECT_NEAR(std::abs(q.w), std::cos(PI / 16), 1e-6f);
}

} // namespace
