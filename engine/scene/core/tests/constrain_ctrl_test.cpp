/*
 * Checks a controller that pins parts of a pivot's transform in the world while its parent moves.
 * The fixture supplies a parent that is scaled, turned and shifted, so local and world values
 * cannot be mistaken for each other. The tests evaluate a controller and multiply the local result
 * by the parent's world transform to see what was held. The later ones cover how install chooses
 * what to wrap and what a constraint without wiring answers.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/constrain_ctrl.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/tests/srp_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace srp_checks;

class ConstrainCtrl : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        parent = new eTransform(eString("parent"));
        pivot = new ePivot(eString("pivot"), parent);
        parent->setWorldSRP(parentWorld);
    }

    // With these values each space gives its own numbers: the animated scale 3 is 6 in the world,
    // and a world scale locked at 0.5 needs a local scale of 0.25.
    const eSRP parentWorld{2.0f, about(0, 0, 1, 90), ePoint3(10, 0, 0)};
    const eSRP animated{3.0f, about(1, 0, 0, 30), ePoint3(1, 2, 3)};
    eRef<eTransform> parent;
    ePivot* pivot = nullptr;
    eAnimate animation;
};

// A locked part of the pivot's world transform (its value under the parent's world) is the
// offset's, whatever the parent does; the unlocked parts keep the animated value; post comes
// first.
TEST_F(ConstrainCtrl, LockedPartsKeepTheOffsetInTheWorld) {
    const eSRP offset(0.5f, about(0, 1, 0, 45), ePoint3(5, 6, 7));
    const eSRP post(1.0f, about(0, 0, 1, 10), ePoint3(0, 1, 0));
    struct Case {
        const char* what;
        bool scale, rotation, position;
        bool withPost;
    } cases[] = {
        {"no lock", false, false, false, false},
        {"scale", true, false, false, false},
        {"rotation", false, true, false, false},
        {"position", false, false, true, false},
        {"all three", true, true, true, false},
        {"all three with post", true, true, true, true},
        {"no lock ignores post", false, false, false, true},
    };
    for (const Case& c : cases) {
        eRef<eConstrainCtrl> ctrl(new eConstrainCtrl(constantSRP(animated)));
        ctrl->setTarget(parent);
        ctrl->lockScale = c.scale;
        ctrl->lockRotation = c.rotation;
        ctrl->lockPosition = c.position;
        ctrl->offset = offset;
        if (c.withPost)
            ctrl->post = post;
        eSRP local = ctrl->evaluate(animation);
        // Post enters the result only when something is locked. Undoing it without a lock would
        // damage a value that never contained it, which is what the last case is there to show.
        if (c.withPost && (c.scale || c.rotation || c.position))
            local = post.inverse() * local; // the value before post was put first
        const eSRP world = local * parentWorld;
        EXPECT_NEAR(world.scale, (c.scale ? offset : animated * parentWorld).scale, 1e-5f) << c.what;
        expectSameTurn(world.rotation, (c.rotation ? offset : animated * parentWorld).rotation, c.what);
        // A locked position is judged in the world, an unlocked one in local space, where it must
        // still be the animated (1, 2, 3).
        expectPoint(c.position ? world.position : local.position,
                    c.position ? offset.position : animated.position, c.what);
        if (!c.scale && !c.rotation && !c.position) {
            // The comparison is exact, since without a lock the value must not take a trip to the
            // world and back, which could leave rounding in it.
            EXPECT_EQ(ctrl->evaluate(animation), animated) << c.what << ": the inner value as it is";
        }
    }
}

// The parent stands at 90 degrees when the lock is installed, yet the world turn expected
// afterwards is the identity. Install therefore does not take the pivot's present world turn as
// the offset.
TEST_F(ConstrainCtrl, ARotationLockHoldsThePivotStillWhileTheParentTurns) {
    eConstrainCtrl* ctrl = eConstrainCtrl::install(pivot, false, true, false);
    for (float degrees : {0.0f, 30.0f, 135.0f, -80.0f}) {
        // Scale 1 and no shift leave the turn as the only thing to cancel: a parent at 30 degrees
        // needs a local turn of -30.
        parent->setWorldSRP(eSRP(1.0f, about(0, 0, 1, degrees), ePoint3(0, 0, 0)));
        const eSRP local = ctrl->evaluate(animation);
        expectSameTurn(local.rotation, about(0, 0, 1, -degrees), "the inverse of the parent's turn");
        expectSameTurn((local * parent->getWorldSRP()).rotation, eQuat::identity(), "the world turn");
    }
    // The overload that takes a frame number skips the lock and gives the wrapped constants, here
    // the pivot's own local transform.
    EXPECT_EQ(ctrl->evaluate(0.0f), pivot->getLocalSRP()) << "a frame's value is not constrained";
}

TEST_F(ConstrainCtrl, InstallWrapsWhatThePivotHasOrReusesItsConstraint) {
    EXPECT_EQ(eConstrainCtrl::install(nullptr, true, true, true), nullptr);

    // Without a controller: constants of the local transform.
    const eSRP local(1.5f, about(1, 1, 0, 20), ePoint3(-1, 4, 2));
    pivot->setSRP(local);
    eConstrainCtrl* made = eConstrainCtrl::install(pivot, true, false, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pivot->getSRPCtrl(), made);
    EXPECT_EQ(made->target(), parent.get());
    EXPECT_TRUE(made->inner()->isKindOf(&eSRPCombineCtrl::typeInfo));
    // The wrapped leaves are constants, so any frame gives the same value. The locks do not matter
    // to this overload.
    EXPECT_EQ(made->evaluate(7.0f), local);
    EXPECT_TRUE(made->lockScale && !made->lockRotation && made->lockPosition);

    // Again: the same controller, only the locks and the target change.
    made->offset = local;
    auto* other = new eTransform(eString("other"));
    // Only the cached parent changes and the pivot stays attached where it was, so the new target
    // can only come from this cache.
    pivot->setParentTransformCache(other);
    EXPECT_EQ(eConstrainCtrl::install(pivot, false, true, false), made);
    EXPECT_EQ(pivot->getSRPCtrl(), made);
    EXPECT_EQ(made->target(), other);
    EXPECT_TRUE(!made->lockScale && made->lockRotation && !made->lockPosition);
    EXPECT_EQ(made->offset, local);
    // The real parent goes back into the cache before the reference below takes charge of the
    // other node, which it releases when the test ends.
    pivot->setParentTransformCache(parent);
    eRef<eTransform> release(other);

    // Another controller is wrapped.
    eRef<eSRPCtrl> own(constantSRP(animated));
    auto* second = new ePivot(eString("second"), parent);
    second->setSRPCtrl(own);
    eConstrainCtrl* wrapped = eConstrainCtrl::install(second, false, false, false);
    EXPECT_EQ(wrapped->inner(), own.get());
    EXPECT_EQ(second->getSRPCtrl(), wrapped);
    // With no lock set the wrapper must be transparent and give exactly what the wrapped
    // controller gives.
    EXPECT_EQ(wrapped->evaluate(animation), animated);
}

// Archives name the class but store none of its fields: what reads back is harmless.
TEST_F(ConstrainCtrl, AnEmptyConstraintFromAnArchiveIsTheIdentity) {
    eRef<eConstrainCtrl> read(new eConstrainCtrl);
    // A lock is switched on with neither a target nor an inner controller, so evaluation has to
    // cope with both being null.
    read->lockRotation = true;
    EXPECT_EQ(read->evaluate(0.0f), eSRP::identity());
    EXPECT_EQ(read->evaluate(animation).scale, 1.0f);
    EXPECT_TRUE(read->isAnimated());
}

} // namespace
