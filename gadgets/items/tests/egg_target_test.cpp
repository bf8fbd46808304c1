/*
 * Checks the targets an egg can be thrown at and the flight of the egg itself. Targets join a
 * shared registry in begin() and leave it in end(), so each test that begins one also ends it. An
 * egg is first told its thrower, then optionally a target to aim at, and is then released or set
 * flying by messages; after that each step moves it. The two sides meet in the aim: aiming marks
 * the target, a lost aim ends the egg's hold, and a collision clears the mark.
 */
#include "engine/scene/core/group.h"
#include "engine/world/al_box.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/flying_egg.h"
#include "gadgets/items/tests/items_fixture.h"
#include "lang/msg.h"

#include <cmath>
#include <string>

namespace {

// Provides one actor at (100, 200, 0) to put targets on, and helpers that build further actors and
// started targets.
class Targets : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        owner = makeActor("barrel", ePoint3(100, 200, 0));
    }
    // Places an actor in the scene. The world placement is copied by hand from the local one so
    // that it is valid before any scene update. A half size above 0 also gives the actor a
    // collision box reaching that far from its position on each axis: at the origin with 10, from
    // -10 to 10.
    eRef<HearingActor> makeActor(const char* name, const ePoint3& at, float half = 0.0f) {
        eRef<HearingActor> actor(new HearingActor);
        actor->setName(eString(name));
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        actor->setWorldSRP(actor->getLocalSRP());
        if (half > 0.0f) {
            const float bounds[6] = {at.x - half, at.y - half, at.z - half,
                                     at.x + half, at.y + half, at.z + half};
            new eALBox(actor.get(), bounds);
        }
        scene->attachChild(actor.get(), -1);
        return actor;
    }
    // Runs begin() and then restart(), which leaves the target disabled. The caller must call
    // end(), because the registry is shared between tests.
    template <class T = eEggTarget>
    eRef<T> makeTarget(Actor* on) {
        eRef<T> target(new T);
        target->begin(on, nullptr);
        target->restart();
        return target;
    }

    eRef<HearingActor> owner;
};

TEST_F(Targets, ARestartDisablesAndDisablingClearsTheChoiceAndTheAim) {
    eRef<eEggTarget> target = makeTarget(owner.get());
    EXPECT_EQ(target->enabled, 0) << "disabled until the script enables it";
    EXPECT_EQ(eEggTarget::registry().count(), 1);
    sendMsgFrom(target.get(), "setEnabled");
    EXPECT_EQ(target->enabled, 1);
    // Both marks are set so that the disabling below has something to clear.
    target->setCurrentTarget(true);
    target->setAimedAt(true);
    EXPECT_TRUE(target->status(eString("isCurrentTarget"), nullptr));
    EXPECT_TRUE(target->status(eString("isEggTarget"), nullptr));
    sendMsgFrom(target.get(), "setDisabled");
    EXPECT_FALSE(target->status(eString("isCurrentTarget"), nullptr));
    EXPECT_FALSE(target->status(eString("isEggTarget"), nullptr));

    // Hiding works on the actor, not just on the target: it is no longer drawn and collides with
    // nothing.
    sendMsgFrom(target.get(), "setInvisible");
    EXPECT_FALSE(owner->isVisible());
    EXPECT_EQ(owner->getNoCollideFlags(), eNode::COLLIDES_WITH_NOTHING);
    sendMsgFrom(target.get(), "setEnabled");
    // The target is enabled and the actor hidden at this point; restart() has to undo both.
    target->restart();
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(owner->getNoCollideFlags(), 0);
    EXPECT_EQ(target->enabled, 0);

    // A second begin() without an end() must not add a second entry, since the single end() below
    // has to leave the registry empty.
    target->begin(owner.get(), nullptr);
    EXPECT_EQ(eEggTarget::registry().count(), 1) << "joins once";
    target->end(owner.get(), nullptr);
    EXPECT_EQ(eEggTarget::registry().count(), 0);
}

TEST_F(Targets, AChoiceLastsMaxCurrentTimeFrames) {
    eRef<eEggTarget> target = makeTarget(owner.get());
    // Runs the clock up to 3 before the choice. If choosing did not reset it, the 4.9 frames below
    // would bring it to 7.9 and the choice would already be gone.
    target->advance(3.0f);
    target->setCurrentTarget(true);
    EXPECT_EQ(target->currentTime, 0.0f) << "choosing restarts the clock";
    target->advance(4.9f);
    EXPECT_TRUE(target->isCurrent);
    // 4.9 + 0.1 reaches the limit of 5 frames, and reaching it is enough to end the choice.
    target->advance(0.1f);
    EXPECT_FALSE(target->isCurrent);
    target->end(owner.get(), nullptr);
}

TEST_F(Targets, TheAimPointAddsTheOffsetInTheWorldOrTheNodesFrame) {
    eRef<eEggTarget> target(new eEggTarget);
    target->offset = ePoint3(10, 0, 5);
    // 16384 is a quarter of the 65536 steps in a full turn, so the node is turned by 90 degrees
    // about z.
    owner->setSRP(eSRP(1.0f, eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 16384), ePoint3(100, 200, 0)));
    owner->setWorldSRP(owner->getLocalSRP());
    target->begin(owner.get(), nullptr);
    // In the world frame the turn is ignored: x is 100 + 10 and z is 0 + 5.
    ePoint3 world = target->getAimPoint();
    EXPECT_NEAR(world.x, 110.0f, 1e-3f);
    EXPECT_NEAR(world.z, 5.0f, 1e-3f);
    target->offsetInLocal = 1;
    ePoint3 local = target->getAimPoint();
    // In the node's frame the length 10 survives the turn but moves from x to y. Just the distance
    // is checked, so the direction of the turn is left open.
    EXPECT_NEAR(std::hypot(local.x - 100.0f, local.y - 200.0f), 10.0f, 1e-3f);
    EXPECT_GT(std::fabs(local.y - 200.0f), 9.9f) << "a quarter turn moves the offset onto y";
    target->end(owner.get(), nullptr);

    // A bone that the actor lacks stops begin() with a message naming it, rather than letting the
    // aim point fall back to the node.
    target->boneName = eString("hand");
    std::string message = fatalMessage([&] { target->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("no bone was found : 'hand'. actor was dumped to log."), std::string::npos)
        << message;
    target->end(owner.get(), nullptr);
}

// onEggThrown() is called on both kinds alike, but the plain target ignores it. The glove target
// remembers the egg until restart() drops it.
TEST_F(Targets, AGloveTargetKeepsTheLastEggUntilRestart) {
    eRef<eGloveTarget> glove = makeTarget<eGloveTarget>(owner.get());
    eRef<eEggTarget> plain = makeTarget(owner.get());
    eRef<Actor> egg(new Actor);
    glove->onEggThrown(egg.get());
    plain->onEggThrown(egg.get());
    EXPECT_EQ(glove->getThrownEgg(), egg.get());
    EXPECT_EQ(plain->getThrownEgg(), nullptr);
    EXPECT_TRUE(glove->isKindOf(&eEggTarget::typeInfo));
    glove->restart();
    EXPECT_EQ(glove->getThrownEgg(), nullptr);
    glove->end(owner.get(), nullptr);
    plain->end(owner.get(), nullptr);
}

// Adds an egg with a collision box and a thrower, both at the origin. The egg learns its thrower
// from the "eagle" message, and its distance limit is later measured from there.
class FlyingEggs : public Targets {
protected:
    void SetUp() override {
        Targets::SetUp();
        eggActor = makeActor("egg", ePoint3(0, 0, 0), 10.0f);
        thrower = makeActor("cannon", ePoint3(0, 0, 0));
        egg = new eFlyingEgg;
        egg->begin(eggActor.get(), nullptr);
        eRefMsg eagle(eString("eagle"), thrower.get());
        eFlyingEgg::onEagle(egg.get(), &eagle);
    }
    void TearDown() override {
        // The egg must end while its actor and the scene still exist, hence before the base class
        // tears down.
        egg->end(eggActor.get(), nullptr);
        Targets::TearDown();
    }
    // Steps the egg alone, one frame at a time; the scene is not advanced.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            egg->step(1.0f);
    }

    eRef<HearingActor> eggActor;
    eRef<HearingActor> thrower;
    eRef<eFlyingEgg> egg;
};

TEST_F(FlyingEggs, AReleasedEggBlendsItsVerticalSpeedAndSaysWhenTheReleaseIsOver) {
    egg->startZVelocity = 400.0f;
    egg->endZVelocity = -400.0f;
    // Without the extra velocity the vertical speed is the pure blend, which makes the halfway
    // value exact.
    egg->extraVelocity = 0.0f;
    sendMsgFrom(egg.get(), "release");
    frames(50);
    // Halfway through 100 frames the blend from 400 to -400 has come to 400 - 800 * 50 / 100 = 0.
    EXPECT_NEAR(egg->verticalSpeed, 0.0f, 1e-3f);
    EXPECT_EQ(eggActor->count("released"), 0);
    frames(50);
    // The message is sent when the blend is complete and, being counted as exactly one, is not
    // repeated on the way.
    EXPECT_EQ(eggActor->count("released"), 1);
    frames(20);
    EXPECT_EQ(egg->verticalSpeed, -400.0f) << "kept between the two speeds";
    EXPECT_EQ(egg->phase, eFlyingEgg::RELEASED) << "only a message changes the phase";
}

TEST_F(FlyingEggs, AFlyingEggSpeedsUpToItsLimitAlongItsOrientation) {
    // The value 0 asks for flight; a value other than 0 together with a target asks for a hold, as
    // tried further down.
    eFloatMsg fly(eString("fly"), 0.0f);
    eFlyingEgg::meta(egg.get(), &fly);
    ASSERT_EQ(egg->phase, eFlyingEgg::FLYING);
    frames(40);
    EXPECT_FLOAT_EQ(egg->speed, 400.0f);
    // Ten more frames show that 400 is a limit and not merely the speed reached at frame 40.
    frames(10);
    EXPECT_FLOAT_EQ(egg->speed, 400.0f);
    EXPECT_LT(eggActor->getLocalSRP().position.y, 0.0f) << "forward is -y";
    EXPECT_FALSE(egg->anyWorldCollision());

    // "fly" with a value and a target holds; the hold ends when the target is no longer aimed at.
    eRef<eEggTarget> target = makeTarget(owner.get());
    eRefMsg aim(eString("aim_to"), target.get());
    EXPECT_EQ(eFlyingEgg::onAimTo(egg.get(), &aim), -1);
    EXPECT_TRUE(target->isAimedAt);
    eFloatMsg hold(eString("fly"), 1.0f);
    eFlyingEgg::meta(egg.get(), &hold);
    EXPECT_EQ(egg->phase, eFlyingEgg::HOLDING);
    target->setAimedAt(false);
    frames(1);
    EXPECT_EQ(egg->phase, eFlyingEgg::FLYING);
    target->end(owner.get(), nullptr);
}

TEST_F(FlyingEggs, DistanceFromTheThrowerOrATouchCountsAsAWorldCollision) {
    // The thrower stands at the origin, so the two positions lie one unit either side of the limit
    // of 10000.
    for (float y : {-9999.0f, -10001.0f}) {
        eggActor->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, y, 0)));
        EXPECT_EQ(egg->status(eString("anyWorldCollision"), nullptr), y < -10000.0f) << y;
    }
    // Back at the thrower, so that distance can no longer explain a collision and the touch below
    // has to.
    eggActor->setWorldSRP(eSRP::identity());

    eRef<HearingActor> wall = makeActor("wall", ePoint3(0, -150, 0), 20.0f);
    wall->setNoCollideFlags(0);
    // The wall is entered as a collider of the egg's box by hand. It stands ahead in the flight
    // direction -y, its near face at -150 + 20 = -130.
    eggActor->getALBox()->addCollider(wall->getALBox());
    eRef<eEggTarget> target = makeTarget(owner.get());
    eRefMsg aim(eString("aim_to"), target.get());
    eFlyingEgg::onAimTo(egg.get(), &aim);
    egg->maxVelocity = 1.0f;
    eFloatMsg fly(eString("fly"), 0.0f);
    eFlyingEgg::meta(egg.get(), &fly);
    frames(1);
    EXPECT_EQ(wall->count("touch"), 1);
    EXPECT_TRUE(egg->anyWorldCollision());
    // A collision also releases the aim, so the target does not stay marked for an egg that has
    // already hit something.
    EXPECT_FALSE(target->isAimedAt);
    target->end(owner.get(), nullptr);
}

} // namespace
