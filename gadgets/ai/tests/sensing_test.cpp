/*
 * Checks the gadgets that sense the hero and turn their actor: distance and view queries, limited
 * turns, side classification and the switch from hero to last attacker. Gadgets are attached to a
 * plain actor at the origin and mostly asked by name through status(), with the limit boxed in an
 * eFloat. The answers depend on where the actors stand and face, so each test places or turns them
 * first. An unturned actor looks along -y, which explains most of the expected signs.
 */
#include "gadgets/ai/base_ctrl.h"
#include "gadgets/ai/direction_ctrl.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/math/obstacle.h"

#include <cmath>

namespace {

class SensingTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        me = addPlain("me", ePoint3(0, 0, 0));
    }
    // The reference is stored before begin() runs, so the gadget lives as long as the fixture.
    // Settings that begin() should find must be made on the gadget before this call.
    template <class G>
    G* attach(G* gadget) {
        gadgets.emplace_back(gadget);
        gadget->begin(me.get(), nullptr);
        return gadget;
    }
    bool ask(Gadget* g, const char* name, float x) {
        eRef<eFloat> box(new eFloat(x));
        return g->status(eString(name), box.get());
    }
    // Sets the rotation about z outright instead of adding to it, so turn(180) followed by turn(0)
    // restores the first facing. setSRP() changes the local placement, so the world placement is
    // recomputed here.
    void turn(Actor* actor, float degrees) {
        eSRP srp = actor->getLocalSRP();
        srp.rotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), degrees * float(M_PI) / 180.0f);
        actor->setSRP(srp);
        actor->updateWorldSRP();
    }

    eRef<Actor> me;
    std::vector<eRef<Gadget>> gadgets;
};

TEST_F(SensingTest, DistanceQueriesTreatTheirLimitsAsTheyShould) {
    auto* base = attach(new eBaseCtrl);
    place(hero.get(), ePoint3(30, 40, 0));
    struct Case {
        const char* status;
        float limit;
        bool atLimit;
    };
    // (30, 40, 0) is exactly 50 from the origin (900 + 1600 = 2500), so asking with 50 separates
    // the two: heroInside includes its limit, heroInside2D does not.
    const Case cases[] = {{"heroInside", 50.0f, true}, {"heroInside2D", 50.0f, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ask(base, c.status, c.limit), c.atLimit) << c.status;
        EXPECT_TRUE(ask(base, c.status, c.limit + 0.01f)) << c.status;
    }
    place(hero.get(), ePoint3(0, 0, 20));
    EXPECT_FALSE(ask(base, "heroAtHeight", 20.0f));
    EXPECT_TRUE(ask(base, "heroAtHeight", 20.5f));
    // The hero stands 20 above the actor here, and heroBelow still answers true once the limit is
    // larger than that height; the limit itself is excluded.
    EXPECT_FALSE(ask(base, "heroBelow", 20.0f));
    EXPECT_TRUE(ask(base, "heroBelow", 20.5f));

    auto* direction = attach(new eDirectionCtrl);
    place(hero.get(), ePoint3(30, 40, 0));
    EXPECT_FALSE(ask(direction, "isInDistant", 50.0f));
    EXPECT_TRUE(ask(direction, "isInDistant", 50.5f));
    EXPECT_FALSE(ask(direction, "isVantrelInDistant", 50.0f));
    hero->setEnabled(false);
    EXPECT_FALSE(ask(direction, "isVantrelInDistant", 500.0f)) << "a hero not enabled is never near";

    link.hero = nullptr;
    EXPECT_FALSE(ask(base, "heroInside", 1e9f)) << "no hero, nothing sensed";
}

TEST_F(SensingTest, TheViewConeWrapsAtAHalfTurn) {
    auto dir = [](float degrees) {
        float r = degrees * float(M_PI) / 180.0f;
        return ePoint3(std::cos(r), std::sin(r), 0.0f);
    };
    // 170 and -175 are 345 apart as plain numbers but only 15 degrees around the circle, which is
    // within 30. From 170 to -100 it is 90 degrees either way of counting the wrap, so that one
    // fails.
    EXPECT_TRUE(inViewCone(dir(170), dir(-175), 30.0f));
    EXPECT_FALSE(inViewCone(dir(170), dir(-100), 30.0f));
    // 25 degrees off passes and 35 fails, so the 30 is allowed to each side of the direction and
    // is not the full width of the cone.
    EXPECT_TRUE(inViewCone(dir(10), dir(35), 30.0f));
    EXPECT_FALSE(inViewCone(dir(10), dir(45), 30.0f));

    auto* base = attach(new eBaseCtrl);
    // Seen from the origin this is about 6 degrees off the -y direction the actor faces.
    place(hero.get(), ePoint3(10, -100, 0));
    EXPECT_TRUE(ask(base, "heroInsight", 30.0f)) << "straight ahead";
    place(hero.get(), ePoint3(10, 100, 0));
    EXPECT_FALSE(ask(base, "heroInsight", 30.0f)) << "behind";
    turn(hero.get(), 180.0f); // facing away from me
    EXPECT_FALSE(ask(base, "meInsight", 30.0f));
    // Unturned, the hero at (10, 100) looks along -y and so towards the origin.
    turn(hero.get(), 0.0f);
    EXPECT_TRUE(ask(base, "meInsight", 30.0f));
}

TEST_F(SensingTest, TurningIsLimitedByTheTurnAngleUnlessItReachesHalfATurn) {
    auto* base = attach(new eBaseCtrl);
    // The heading of (1, 0) is 90 degrees; from yaw 0 a factor of 1 turns 32 of them.
    float yaw = quatYaw(base->turnToward(ePoint3(1, 0, 0), 1.0f));
    EXPECT_NEAR(yaw * 180.0f / float(M_PI), 32.0f, 1e-3f);
    // turnToward() returns the new rotation and leaves the actor alone: this call starts from yaw
    // 0 again, which is why the result is -32 and not 0.
    yaw = quatYaw(base->turnToward(ePoint3(-1, 0, 0), 1.0f));
    EXPECT_NEAR(yaw * 180.0f / float(M_PI), -32.0f, 1e-3f);
    yaw = quatYaw(base->turnToward(ePoint3(1, 0, 0), 6.0f));
    EXPECT_NEAR(yaw * 180.0f / float(M_PI), 90.0f, 1e-3f) << "192 degrees snaps";
    yaw = quatYaw(base->turnToward(ePoint3(0, 1, 0.5f), 1.0f));
    EXPECT_NEAR(yaw, 0.0f, 1e-5f);
}

TEST_F(SensingTest, RotateTurnsInSixteenBitSteps) {
    auto* base = attach(new eBaseCtrl);
    auto forward = [&] { return me->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0)); };
    base->rotate(360.0f);
    EXPECT_NEAR(forward().y, -1.0f, 1e-6f);
    // A positive quarter turn takes the forward direction from -y to -x.
    base->rotate(90.0f);
    EXPECT_NEAR(forward().x, -1.0f, 1e-4f);
    EXPECT_NEAR(forward().y, 0.0f, 1e-4f);
    eQuat after90 = me->getLocalSRP().rotation;
    // The world rotation is already current, although nothing here called updateWorldSRP().
    EXPECT_TRUE(me->getWorldSRP().rotation.equals(after90, 1e-6f));
    base->rotate(-90.0f);
    // The turns so far cancel out (360 + 90 - 90). The next two add a full circle, 90 + 270, and
    // must lead back to this rotation. A quaternion and its negative describe the same rotation,
    // so either sign is accepted.
    eQuat minus = me->getLocalSRP().rotation;
    base->rotate(90.0f);
    base->rotate(270.0f);
    EXPECT_TRUE(me->getLocalSRP().rotation.equals(minus, 1e-4f) ||
                me->getLocalSRP().rotation.equals(eQuat(-minus.x, -minus.y, -minus.z, -minus.w), 1e-4f));
}

TEST_F(SensingTest, TargetingTurnsTowardsTheHeroButNeverWalks) {
    auto* targeting = attach(new eTargeting);
    place(hero.get(), ePoint3(100, 0, 0));
    eAnimate animation;
    animation.setFrameStep(1.0f);
    // Twenty frames leave room for a turn that is limited per update. The world placement is
    // refreshed after each, so the next update starts from the turned actor.
    for (int i = 0; i < 20; ++i) {
        targeting->update(&animation);
        me->updateWorldSRP();
    }
    EXPECT_EQ(me->getLocalSRP().position.x, 0.0f);
    ePoint3 f = me->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0));
    EXPECT_NEAR(f.x, 1.0f, 1e-3f) << "faces the hero";

    // The counterpart that does walk: the actor now faces +x, and speed 2 with a frame step of 1
    // moves it 2 along x in one update.
    auto* walker = attach(new eEmptyCtrl);
    walker->speed = 2.0f;
    walker->update(&animation);
    EXPECT_NEAR(me->getLocalSRP().position.x, 2.0f, 1e-3f);
}

TEST_F(SensingTest, ClassificationPutsThePlanesOnTheLeftBehindAndBelow) {
    auto* d = attach(new eDirectionCtrl);
    struct Case {
        ePoint3 at;
        int bits;
    };
    using D = eDirectionCtrl;
    // For the unturned actor +x is left, -y is front and +z is top. The first case puts the hero
    // on all three planes at once, where an offset of 0 counts as left, back and bottom.
    const Case cases[] = {
        {{0, 0, 0}, D::LEFT | D::BACK | D::BOTTOM},
        {{5, -5, 5}, D::LEFT | D::FRONT | D::TOP},
        {{-5, 5, -5}, D::RIGHT | D::BACK | D::BOTTOM},
    };
    for (const Case& c : cases) {
        place(hero.get(), c.at);
        // The offset is returned without its sign, which the LEFT and RIGHT bits carry, so a -1
        // left in place would show that classify() wrote nothing.
        float side = -1.0f;
        EXPECT_EQ(d->classify(nullptr, side), c.bits) << c.at.x << "," << c.at.y << "," << c.at.z;
        EXPECT_EQ(side, std::fabs(c.at.x));
    }
    // The hero is 10 ahead and 30 to the right. The two queries use their limits in opposite ways:
    // the front one holds while the distance is below it (10 < 20, but not 10 < 5), the right one
    // when the offset exceeds it (30 > 20, but not 30 > 30).
    place(hero.get(), ePoint3(-30, -10, 0));
    EXPECT_TRUE(ask(d, "isFrontOverDistant", 20.0f));
    EXPECT_FALSE(ask(d, "isFrontOverDistant", 5.0f));
    EXPECT_TRUE(ask(d, "isRightOverDistant", 20.0f));
    EXPECT_FALSE(ask(d, "isRightOverDistant", 30.0f));
    EXPECT_FALSE(ask(d, "isLeftOverDistant", 1.0f));
    link.hero = nullptr;
    float side = 0.0f;
    EXPECT_EQ(d->classify(nullptr, side), 0);
}

TEST_F(SensingTest, AttackRangeStopsAtItsHeightAndDistance) {
    auto* d = attach(new eDirectionCtrl);
    struct Case {
        ePoint3 at;
        bool inRange;
    };
    // The limits differ at their ends: a height difference of 128 still counts and 129 does not,
    // above or below, while the distance must stay under 800.
    const Case cases[] = {
        {{100, 0, 128}, true}, {{100, 0, 129}, false}, {{100, 0, -129}, false},
        {{799, 0, 0}, true},   {{800, 0, 0}, false},
    };
    eRef<Actor> other = addPlain("other", ePoint3(0, 0, 0));
    for (const Case& c : cases) {
        place(other.get(), c.at);
        EXPECT_EQ(d->status(eString("isPlayerMyEnemyAndIsInAttackRange"), other.get()), c.inRange) << c.at.x;
    }
    // 10 away is well within range, so the refusal below comes from the partnership alone.
    place(other.get(), ePoint3(10, 0, 0));
    services.partners = true;
    EXPECT_FALSE(d->status(eString("isPlayerMyEnemyAndIsInAttackRange"), other.get()));
}

TEST_F(SensingTest, TheLastAttackerReplacesTheHeroOnlyWithAHurtGadget) {
    eRef<Gadget> killer(new eBaseCtrl);
    services.killerOwner = me.get();
    services.killer = killer.get();
    auto* d = new eDirectionCtrl;
    // Set before attach(), so that begin() already sees it, together with the hurt gadget that the
    // services report for this actor.
    d->useLastAttackerInsteadOfHero = true;
    attach(d);
    EXPECT_TRUE(d->status(eString("trackerIsLastAttacker"), nullptr)) << "a null attacker is not the hero";
    place(hero.get(), ePoint3(10, 0, 0));
    EXPECT_FALSE(ask(d, "heroInside", 1e6f)) << "the status target is the null attacker";
    // The attacker is looked up again on each query, so setting it after begin() changes both
    // answers. The hero stands exactly 10 away, which heroInside still accepts.
    services.lastAttacker = hero.get();
    EXPECT_FALSE(d->status(eString("trackerIsLastAttacker"), nullptr));
    EXPECT_TRUE(ask(d, "heroInside", 10.0f));
}

TEST_F(SensingTest, AnObstacleIsReadFromTheActorsPlacement) {
    // turn() refreshes the world placement as well, so local and world rotation agree when the
    // obstacle is read.
    turn(me.get(), 90.0f);
    place(hero.get(), ePoint3(0, 0, 0));
    eAIObstacle o = eAIObstacle::fromActor(*me);
    EXPECT_NEAR(o.forward.x, -1.0f, 1e-5f);
    EXPECT_EQ(o.radius, 0.0f) << "an actor without script fields has radius 0";
    EXPECT_FALSE(o.cross);
}

} // namespace
