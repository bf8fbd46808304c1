/*
 * Checks two controllers that wrap a node's animation: one scales or shifts its position, the
 * other adds a rotation that is smoothed towards a target. Most tests wrap a constant transform,
 * evaluate the wrapper and compare with a value worked out by hand or with the quaternion library.
 * The rotation wrapper carries its current turn from one evaluation to the next, so the number and
 * order of evaluate calls matter in its tests. The last tests cover installation on nodes,
 * archives, and the refusal of wrappers that end up wrapping themselves.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/tests/srp_checks.h"
#include "engine/scene/core/transform.h"
#include "testing/archive_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace srp_checks;

// The angle between two rotations, degrees.
float degreesBetween(const eQuat& a, const eQuat& b) {
    // The absolute value treats q and -q as the same turn, and the cap at 1 keeps rounding from
    // giving acos an argument that yields NaN. For turns 40 degrees apart the dot product is cos
    // 20, about 0.94; acos gives 20 degrees and doubling gives 40.
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(dot(a, b)))) * 180.0f / PI;
}

class ExtraCtrls : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        parent = new eTransform(eString("parent"));
        node = new eTransform(eString("node"), parent);
        parent->setWorldSRP(parentWorld);
    }

    // Scale 2 and a quarter turn make an offset that was not converted into the parent's frame
    // show up as a wrong length or a wrong axis.
    const eSRP parentWorld{2.0f, about(0, 0, 1, 90), ePoint3(10, 0, 0)};
    const eSRP animated{3.0f, about(1, 0, 0, 30), ePoint3(1, 2, 3)};
    eRef<eTransform> parent;
    eTransform* node = nullptr;
    eAnimate animation;
};

TEST_F(ExtraCtrls, PositionWrapperScalesOrOffsetsThePosition) {
    eRef<eExtraPosMultiCtrl> wrapper(new eExtraPosMultiCtrl(constantSRP(animated)));
    EXPECT_EQ(wrapper->evaluate(animation), animated) << "neutral scale mode";

    wrapper->positionScale = ePoint3(2, 1, 0.5f);
    wrapper->scaleFactor = 3.0f;
    // Position goes per axis, (1, 2, 3) times (2, 1, 0.5) giving (2, 2, 1.5), while the factor 3
    // acts on the scale alone, 3 times 3 giving 9.
    eSRP scaled = wrapper->evaluate(animation);
    expectPoint(scaled.position, ePoint3(2, 2, 1.5f), "scaled position");
    EXPECT_FLOAT_EQ(scaled.scale, 9.0f);
    expectSameTurn(scaled.rotation, animated.rotation, "rotation kept");

    // The world offset is carried into the parent's frame (its position ignored), so that the
    // node's world position moves by exactly the offset.
    wrapper->scaleMode = false;
    wrapper->scaleFactor = 1.0f;
    wrapper->parentNode = parent;
    // Under a parent of scale 2 the world offset 8 becomes 4 locally. The local z goes from 3 to 7
    // and the world z from 6 to 14.
    wrapper->worldOffset = ePoint3(0, 0, 8);
    const eSRP offset = wrapper->evaluate(animation);
    const ePoint3 before = (animated * parentWorld).position;
    const ePoint3 after = (offset * parentWorld).position;
    expectPoint(after - before, ePoint3(0, 0, 8), "world offset");
    // This offset lies across the parent's quarter turn, so locally it must run along y with
    // length 3. The earlier one along z could not reveal a missing rotation.
    wrapper->worldOffset = ePoint3(6, 0, 0);
    expectPoint((wrapper->evaluate(animation) * parentWorld).position - before, ePoint3(6, 0, 0),
                "offset across the parent's turn");
}

TEST_F(ExtraCtrls, WithoutAnInnerControllerTheBaseOrTheIdentityStandsIn) {
    eRef<eExtraRotMultiCtrl> rotation(new eExtraRotMultiCtrl(animated));
    // The target is still the identity, so even at full factor no turn is added and the base must
    // come back exactly.
    rotation->setFactor(1.0f);
    EXPECT_EQ(rotation->evaluate(4.0f), animated);
    EXPECT_EQ(rotation->evaluate(animation), animated);
    EXPECT_EQ(rotation->delta(animation), eSRP::identity());

    eRef<eExtraRotMultiCtrl> fromFactory(
        static_cast<eExtraRotMultiCtrl*>(eExtraRotMultiCtrl::typeInfo.create()));
    ASSERT_TRUE(fromFactory);
    EXPECT_EQ(fromFactory->evaluate(animation), eSRP::identity());

    eExtraPosMultiCtrl position;
    position.positionScale = ePoint3(3, 3, 3);
    EXPECT_EQ(position.evaluate(animation), eSRP::identity());
    EXPECT_EQ(position.evaluate(2.0f), eSRP::identity());
}

// nlerp steps per evaluation, not per unit of time: 1 - 0.8^10 of the way after ten.
TEST_F(ExtraCtrls, RotationFollowsItsTargetByTheFactorPerEvaluation) {
    eRef<eExtraRotMultiCtrl> wrapper(new eExtraRotMultiCtrl(constantSRP(eSRP::identity())));
    const eQuat target = about(0, 0, 1, 40);
    wrapper->setTarget(target);
    for (int i = 0; i < 10; ++i)
        wrapper->evaluate(animation);
    // 0.8^10 is about 0.107, so roughly 0.893 of the 40 degrees, or 35.7, should be covered. The
    // tolerance allows for nlerp not moving at an exactly even angle.
    EXPECT_NEAR(degreesBetween(wrapper->current(), eQuat::identity()) / 40.0f, 1.0f - std::pow(0.8f, 10.0f),
                0.01f);

    // Fixed steps: the same time in halves reaches the same rotation.
    eRef<eExtraRotMultiCtrl> whole(new eExtraRotMultiCtrl(eSRP::identity()));
    eRef<eExtraRotMultiCtrl> halves(new eExtraRotMultiCtrl(eSRP::identity()));
    for (eExtraRotMultiCtrl* c : {whole.get(), halves.get()}) {
        c->setFixedStepMode(true);
        c->setTarget(target);
    }
    animation.setFrameStep(1.0f);
    for (int i = 0; i < 3; ++i)
        whole->evaluate(animation);
    // Six steps of half a frame cover the same three frames as above. The minus sign shows that
    // the length of the step counts and not its direction.
    animation.setFrameStep(-0.5f);
    for (int i = 0; i < 6; ++i)
        halves->evaluate(animation);
    EXPECT_LT(degreesBetween(whole->current(), halves->current()), 1.0f);
    // Guards the comparison above, which two wrappers that never moved would also pass.
    EXPECT_GT(degreesBetween(whole->current(), eQuat::identity()), 1.0f);
    // Time beyond four frames in one evaluation is dropped.
    eRef<eExtraRotMultiCtrl> capped(new eExtraRotMultiCtrl(eSRP::identity()));
    eRef<eExtraRotMultiCtrl> four(new eExtraRotMultiCtrl(eSRP::identity()));
    for (eExtraRotMultiCtrl* c : {capped.get(), four.get()}) {
        c->setFixedStepMode(true);
        c->setTarget(target);
    }
    // A step of 100 frames must end where a step of 4 does.
    animation.setFrameStep(100.0f);
    capped->evaluate(animation);
    animation.setFrameStep(4.0f);
    four->evaluate(animation);
    EXPECT_LT(degreesBetween(capped->current(), four->current()), 1e-3f);

    // Both values are cleared. Were the old target kept, the next evaluation would start turning
    // towards it again.
    wrapper->resetRotation();
    EXPECT_EQ(wrapper->current(), eQuat::identity());
    EXPECT_EQ(wrapper->target(), eQuat::identity());
}

// The smoothing step is quatNlerp and the turn the quaternion product, to the bit, on both sides of
// the animated rotation, through targets on the far hemisphere (where the blend flips its sign)
// and a zero target (which has nothing to normalise).
TEST_F(ExtraCtrls, TheSmoothingStepIsTheLibraryBlendToTheBit) {
    const eQuat animatedTurn = about(0.3f, -0.5f, 0.8f, 71);
    const eQuat targets[] = {about(0, 0, 1, 40),   about(1, 2, -1, 170),
                             about(0, 1, 0, -179), eQuat(-0.5f, 0.5f, -0.5f, -0.5f),
                             eQuat(0, 0, 0, 0),    eQuat::identity()};
    for (bool post : {false, true}) {
        for (float factor : {0.2f, 0.0f, 1.0f, 0.37f}) {
            // A new wrapper for each pair of settings starts its smoothing at the identity, in
            // step with the reference value below.
            eRef<eExtraRotMultiCtrl> wrapper(
                new eExtraRotMultiCtrl(eSRP(1.0f, animatedTurn, ePoint3(0, 0, 0))));
            wrapper->setPostRotated(post);
            wrapper->setFactor(factor);
            // This reference value is not reset between targets: each blend starts where the
            // previous target left off, as it does inside the wrapper.
            eQuat current = eQuat::identity();
            for (const eQuat& target : targets) {
                wrapper->setTarget(target);
                for (int step = 0; step < 3; ++step) {
                    current = quatNlerp(current, target, factor);
                    // The order of the product is the whole difference between the modes: the
                    // extra turn stands right of the animated one when post-rotated, left of it
                    // otherwise.
                    const eQuat expected = post ? animatedTurn * current : current * animatedTurn;
                    const eQuat got = wrapper->evaluate(animation).rotation;
                    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0 and
                    // could never match a NaN.
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                        << "post " << post << " factor " << factor << " step " << step;
                    ASSERT_EQ(std::memcmp(&wrapper->current(), &current, sizeof current), 0);
                }
            }
        }
    }
}

TEST_F(ExtraCtrls, TheExtraRotationComesBeforeOrAfterTheAnimatedOne) {
    const eQuat extra = about(0, 1, 0, 50);
    struct Case {
        const char* what;
        bool postRotated;
        eQuat expected;
    } cases[] = {
        {"parent axes", false, extra * animated.rotation},
        {"own axes", true, animated.rotation * extra},
    };
    for (const Case& c : cases) {
        eRef<eExtraRotMultiCtrl> wrapper(new eExtraRotMultiCtrl(constantSRP(animated)));
        // At factor 1 the first evaluation lands on the target, so smoothing plays no part in the
        // comparison.
        wrapper->setFactor(1.0f);
        wrapper->setTarget(extra);
        wrapper->setPostRotated(c.postRotated);
        const eSRP s = wrapper->evaluate(animation);
        expectSameTurn(s.rotation, c.expected, c.what);
        expectPoint(s.position, animated.position, c.what);
        EXPECT_FLOAT_EQ(s.scale, animated.scale) << c.what;
    }
    // Makes sure the two orders really give different turns; otherwise the cases above could not
    // tell the modes apart.
    EXPECT_GT(degreesBetween(extra * animated.rotation, animated.rotation * extra), 1.0f);

    // A world rotation replaces the animated one: the node's world rotation is the target.
    eRef<eExtraRotMultiCtrl> world(new eExtraRotMultiCtrl(constantSRP(animated)));
    world->setFactor(1.0f);
    world->setTarget(extra);
    world->setApplyInWorld(true);
    // The wrapper needs the parent to find its local turn: for local * parent to equal the target,
    // local must be the target times the inverse of the parent's turn.
    world->setWorldNode(parent);
    expectSameTurn((world->evaluate(animation) * parentWorld).rotation, extra, "in world");
    // The cancelling variant turns the animated SRP by the target in the parent's frame.
    world->setCancelWorld(true);
    const eSRP cancelled = world->evaluate(animation);
    // The left factor has no position, so the product keeps the animated position (1, 2, 3) and
    // only the turn changes. The parent's own quarter turn does not enter the expected value.
    const eSRP expected = eSRP(1.0f, extra, ePoint3(0, 0, 0)) * animated;
    expectSameTurn(cancelled.rotation, expected.rotation, "cancel world");
    expectPoint(cancelled.position, expected.position, "cancel world");
}

TEST_F(ExtraCtrls, EnsureExtraPosCtrlInstallsOneWrapperPerNode) {
    EXPECT_EQ(ensureExtraPosCtrl(nullptr), nullptr);

    // The node has no controller yet, so the wrapper is installed with nothing inside it and in
    // scale mode.
    eExtraPosMultiCtrl* bare = ensureExtraPosCtrl(node);
    ASSERT_TRUE(bare);
    EXPECT_EQ(node->getSRPCtrl(), bare);
    EXPECT_EQ(bare->inner(), nullptr);
    EXPECT_TRUE(bare->scaleMode);
    EXPECT_EQ(bare->parentNode, parent.get());
    // A second call must find the wrapper already installed instead of wrapping it once more.
    EXPECT_EQ(ensureExtraPosCtrl(node), bare);

    // This local hides the fixture's eAnimate of the same name for the rest of the test.
    eRef<eCtrl<eSRP>> animation(constantSRP(animated));
    eRef<eTransform> other(new eTransform(eString("other")));
    other->setSRPCtrl(animation);
    eExtraPosMultiCtrl* wrapping = ensureExtraPosCtrl(other);
    EXPECT_EQ(wrapping->inner(), animation.get());
    // This node was made without a parent, so there is no frame to record.
    EXPECT_EQ(wrapping->parentNode, nullptr);
    EXPECT_EQ(other->getSRPCtrl(), wrapping);
}

TEST_F(ExtraCtrls, ArchivesKeepTheInnerAndRefuseAWrapperOfItself) {
    eRef<eExtraRotMultiCtrl> rotation(new eExtraRotMultiCtrl(constantSRP(animated)));
    eRef<eExtraRotMultiCtrl> loaded = roundTrip(rotation.get(), 177);
    ASSERT_TRUE(loaded && loaded->inner());
    EXPECT_EQ(loaded->inner()->evaluate(0.0f), animated);

    // A wrapper without an inner controller must load as one too, with null kept as null.
    eRef<eExtraPosMultiCtrl> empty(new eExtraPosMultiCtrl);
    eRef<eExtraPosMultiCtrl> emptyLoaded = roundTrip(empty.get(), 177);
    ASSERT_TRUE(emptyLoaded);
    EXPECT_EQ(emptyLoaded->inner(), nullptr);

    // The inner reference turned into a back-reference to the wrapper itself (entry 0, tag 2).
    for (eCtrl<eSRP>* wrapper : {static_cast<eCtrl<eSRP>*>(new eExtraRotMultiCtrl),
                                 static_cast<eCtrl<eSRP>*>(new eExtraPosMultiCtrl)}) {
        eRef<eCtrl<eSRP>> held(wrapper);
        std::vector<std::uint8_t> bytes = archiveBytes(held, 177);
        const std::int32_t nullTag = 1, selfTag = 2;
        ASSERT_GE(bytes.size(), 4u);
        // Confirms that the archive ends in the null inner reference. If the layout changed, the
        // patch below would overwrite something else and the test would prove nothing.
        ASSERT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, &nullTag, 4), 0);
        std::memcpy(bytes.data() + bytes.size() - 4, &selfTag, 4);
        EXPECT_NE(fatalMessage([&] { readArchive(bytes); }).find("wraps itself"), std::string::npos)
            << wrapper->getTypeInfo()->name();
    }
    // A ring through two wrappers: the rotation wrapper's inner is a position wrapper whose inner
    // refers back to the first (entry 0).
    const std::uint32_t ring[] = {0x6B6C6576,
                                  177,
                                  2,
                                  0,
                                  eExtraRotMultiCtrl::typeInfo.classId(),
                                  0,
                                  eExtraPosMultiCtrl::typeInfo.classId(),
                                  2};
    std::vector<std::uint8_t> ringBytes(sizeof ring);
    std::memcpy(ringBytes.data(), ring, sizeof ring);
    // Neither wrapper refers directly to itself here, so the check must follow the inner
    // controllers along the chain; a look at the nearest one alone would miss the ring.
    EXPECT_NE(fatalMessage([&] { readArchive(ringBytes); }).find("wraps itself"), std::string::npos);

    // b already wraps a, so putting b inside a would close a ring, and evaluating either would go
    // round without end. Setting the inner by hand is refused with its own message, distinct from
    // the one for archives.
    eRef<eExtraPosMultiCtrl> a(new eExtraPosMultiCtrl), b(new eExtraPosMultiCtrl(a));
    EXPECT_NE(fatalMessage([&] { a->setInner(b); }).find("cannot wrap itself"), std::string::npos);
}

} // namespace
