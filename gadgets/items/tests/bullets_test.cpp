/*
 * Checks the flight, sweep and contacts of thrown bullets. Each test makes a bullet on the "shot"
 * actor, then either steps it through frames or calls moveBullet directly with a start and a
 * displacement, and reads the outcome from the returned displacement and the messages the actors
 * heard. A bullet must be begun, told its thrower by "eagle" and then started, in that order. The
 * players are reached through a global service that points into the fixture, so it is set before
 * each test and cleared after it.
 */
#include "engine/world/al_box.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/tests/players_fake.h"
#include "gadgets/items/bullets.h"
#include "gadgets/items/tests/items_fixture.h"

#include <string>
#include <vector>

namespace {

class Bullets : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        setHeroItemServices(&players);
        shot = makeActor("shot", ePoint3(0, 0, 0), 5000.0f);
        thrower = makeActor("gun", ePoint3(0, 0, 0));
    }
    void TearDown() override {
        setHeroItemServices(nullptr);
        ItemsTest::TearDown();
    }
    eRef<HearingActor> makeActor(const char* name, const ePoint3& at, float half = 0.0f) {
        eRef<HearingActor> actor(new HearingActor);
        actor->setName(eString(name));
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        actor->setWorldSRP(actor->getLocalSRP());
        // With no half size the actor gets no box at all; the thrower starts that way, and one
        // test gives it a box later.
        if (half > 0.0f) {
            const float bounds[6] = {at.x - half, at.y - half, at.z - half,
                                     at.x + half, at.y + half, at.z + half};
            new eALBox(actor.get(), bounds);
        }
        return actor;
    }
    template <class B = eWaterBullet>
    eRef<B> makeBullet() {
        eRef<B> bullet(new B);
        bullet->begin(shot.get(), nullptr);
        eRefMsg eagle(eString("eagle"), thrower.get());
        eWaterBullet::onEagle(bullet.get(), &eagle);
        sendMsgFrom(bullet.get(), "start");
        return bullet;
    }

    Players players;
    eRef<HearingActor> shot;
    eRef<HearingActor> thrower;
};

TEST_F(Bullets, TheLifeEndsAfterLiveTimeWithTheSpeedFallingLinearly) {
    eRef<eWaterBullet> bullet = makeBullet();
    EXPECT_EQ(shot->getNoCollideFlags(), 144);
    int updates = 0;
    // The limit of 100 keeps a bullet that does not finish from hanging the test.
    while (shot->count("finished") == 0 && updates < 100) {
        bullet->step(1.0f);
        ++updates;
        // Update n works with an age of n - 1: the 26th sees 25, half of the 50 frames, and the
        // 52nd sees 51, the first age past the limit.
        if (updates == 26) {
            EXPECT_FLOAT_EQ(bullet->speed, 50.0f) << "half way";
        }
    }
    EXPECT_EQ(updates, 52) << "the first update after the age passed 50";
    EXPECT_FALSE(bullet->started);
    EXPECT_LT(shot->getLocalSRP().position.y, -2000.0f) << "it flew forward (-y) meanwhile";
    bullet->end(shot.get(), nullptr);
}

TEST_F(Bullets, SphereStepsAreCappedAtThreeWithOneTestMore) {
    eRef<eWaterBullet> bullet = makeBullet();
    struct Case {
        float length;
        int steps;
    };
    for (const Case& c : {Case{300.0f, 3}, Case{100.0f, 2}, Case{50.0f, 1}, Case{0.0f, 1}}) {
        const ePoint3 d(0, -c.length, 0);
        EXPECT_EQ(bullet->sphereSteps(d), c.steps) << c.length;
        EXPECT_TRUE(bullet->moveBullet(ePoint3(0, 0, 0), d) == d) << "nothing in the way";
        // Both ends of the path are tested, so there is one test more than steps: a length of 300
        // gives 3 steps and 4 tests, and a length of 0 still gives 2.
        EXPECT_EQ(bullet->lastTests, c.steps + 1) << c.length;
    }
    bullet->end(shot.get(), nullptr);
}

TEST_F(Bullets, TheFirstContactStopsTheBulletButTheThrowerIsNeverHit) {
    eRef<eWaterBullet> bullet = makeBullet();
    eRef<HearingActor> barrel = makeActor("barrel", ePoint3(0, -250, 0), 20.0f);
    barrel->setNoCollideFlags(0);
    shot->getALBox()->addCollider(barrel->getALBox());
    // The thrower's box holds the muzzle.
    const float around[6] = {-20, -20, -20, 20, 20, 20};
    new eALBox(thrower.get(), around);
    thrower->setNoCollideFlags(0);
    shot->getALBox()->addCollider(thrower->getALBox());
    EXPECT_TRUE(bullet->moveBullet(ePoint3(0, 0, 0), ePoint3(0, -100, 0)) == ePoint3(0, -100, 0));
    EXPECT_EQ(shot->count("anyContact"), 0);
    // The barrel's near side is at y = -230, beyond the path's end at -200, so it is the sphere's
    // radius that makes the contact. The whole displacement is then refused.
    EXPECT_TRUE(bullet->moveBullet(ePoint3(0, -100, 0), ePoint3(0, -100, 0)) == ePoint3(0, 0, 0));
    // The exact list fixes the order, the general message before the actor's, and would also show
    // any contact with the thrower.
    EXPECT_EQ(shot->heard, (std::vector<std::string>{"anyContact", "actorContact"}));
    EXPECT_FALSE(bullet->started);
    bullet->end(shot.get(), nullptr);
}

TEST_F(Bullets, AGloveTouchesAPlayerItPassesWithinItsRadiusPlusThirty) {
    struct Case {
        float beside;
        bool touches;
    };
    for (const Case& c : {Case{50.0f, true}, Case{80.0f, false}}) {
        eRef<HearingActor> player = makeActor("player", ePoint3(c.beside, -150, 0));
        // The thrower is listed as a player too and stands at the start of the path, so only its
        // exclusion keeps it from being touched.
        players.heroes = {thrower.get(), player.get()};
        eRef<eGloveBullet> glove = makeBullet<eGloveBullet>();
        shot->heard.clear();
        glove->moveBullet(ePoint3(0, 0, 0), ePoint3(0, -300, 0));
        EXPECT_EQ(player->count("touch"), c.touches ? 1 : 0) << c.beside;
        EXPECT_EQ(shot->count("actorContact"), c.touches ? 1 : 0) << c.beside;
        EXPECT_EQ(thrower->count("touch"), 0) << "never its own thrower";
        glove->end(shot.get(), nullptr);
    }
}

TEST_F(Bullets, SplineModeWithoutTheSplineIsFatal) {
    eRef<eWaterBullet> bullet(new eWaterBullet);
    // The mode has to be set before begin, which looks the spline up, so makeBullet cannot be used
    // here.
    bullet->splineMode = true;
    std::string message = fatalMessage([&] { bullet->begin(shot.get(), nullptr); });
    EXPECT_NE(message.find("_spineMode is turned on. No spline named 'Circle01' found in scene."),
              std::string::npos)
        << message;
    bullet->end(shot.get(), nullptr);
}

} // namespace
