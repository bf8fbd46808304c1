/*
 * Drives the gadgets that move an actor one frame at a time and checks where the actor ends up,
 * which state the gadget is in and which messages were sent. A gadget first gets its actor through
 * begin, is started if its kind needs that, and is then updated with a clock; the actor's world
 * transform is refreshed between updates where later steps depend on it. Messages are read through
 * heardOf from theHeard, a log shared by the tests, so those that count messages clear it first.
 * Flights find their target through two globally installed services, which the fixture installs
 * and removes.
 */
#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/scene_passes.h"
#include "gadgets/actor/motion_gadgets.h"
#include "gadgets/actor/tests/collision_fixture.h"
#include "gadgets/hero/item_services.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/runtime_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Stands in for the game's runtime link, so a test picks the hero by setting the pointer. The
// pointer does not own the actor; the test's own eRef keeps it alive.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Names the actor that items should fly to. While collector is null the flight falls back to the
// link's hero.
class Collector : public eHeroItemServices {
public:
    Actor* powerUpTarget(Actor*) override { return collector; }
    Actor* collector = nullptr;
};

// Makes an actor with no parent at a given place. The world transform is brought up to date at
// once, so that a gadget can read the position before any scene update. The caller holds the
// reference and must keep it while raw pointers to the actor are in use.
eRef<HearingActor> actorAt(const char* name, const ePoint3& at) {
    eRef<HearingActor> actor(new HearingActor);
    actor->setName(eString(name));
    actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
    actor->updateWorldSRP();
    return actor;
}

class MoveToFixture : public ::testing::Test {
protected:
    void SetUp() override {
        theHeard.clear();
        setRuntimeLink(&link);
        setHeroItemServices(&items);
        // With a step of 1, the number of updates equals the time passed, so limits such as 50 can
        // be counted in frames.
        animation.setFrameStep(1.0f);
    }
    void TearDown() override {
        // The link and the services are members of this fixture, so the global pointers to them
        // must go before it is destroyed.
        setRuntimeLink(nullptr);
        setHeroItemServices(nullptr);
        theHeard.clear();
    }
    // Updates (world transforms kept current) until "targetReached"; how many it took, or -1.
    int flyUntilReached(eMoveTo& move, Actor* item, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            move.update(&animation);
            item->updateWorldSRP();
            if (!heardOf("targetReached").empty())
                return frame;
        }
        return -1;
    }

    HeroLink link;
    Collector items;
    eAnimate animation;
};

// 100 units a frame falling linearly to 0 over 50 frames cover 2,500 units at most.
TEST_F(MoveToFixture, AFlightEndsOnceAtTheAimPointOrAtTheTimeLimit) {
    struct Case {
        const char* name;
        ePoint3 hero;
        int frames;
    } cases[] = {
        {"within notify distance", {0, 0, -40}, 1},
        {"out of reach", {100000, 0, -50}, 51},
    };
    for (const Case& c : cases) {
        theHeard.clear();
        eRef<HearingActor> hero = actorAt("hero", c.hero);
        link.hero = hero.get();
        eRef<HearingActor> item = actorAt("item", ePoint3(0, 0, 0));
        eRef<eMoveTo> move(new eMoveTo);
        move->begin(item.get(), nullptr);
        move->start();
        EXPECT_EQ(flyUntilReached(*move, item.get(), 200), c.frames) << c.name;
        EXPECT_FALSE(move->active);
        // One more update after the end must not send the message again; the count below stays at
        // 1.
        move->update(&animation);
        EXPECT_EQ(heardOf("targetReached").size(), 1u) << c.name;
    }

    theHeard.clear();
    eRef<HearingActor> hero = actorAt("hero", ePoint3(1000, 0, -50));
    link.hero = hero.get();
    eRef<HearingActor> item = actorAt("item", ePoint3(0, 0, 0));
    eRef<eMoveTo> move(new eMoveTo);
    move->begin(item.get(), nullptr);
    move->start();
    float previousX = 0.0f;
    int frames = 0;
    // Speed drops by 2 a frame, starting at 98, so n frames cover 100n - n(n + 1) units: 968 after
    // eleven. The flight should therefore end around the twelfth frame, far below the time limit;
    // the bound of 100 only keeps a failing flight from looping forever.
    while (heardOf("targetReached").empty() && frames < 100) {
        move->update(&animation);
        item->updateWorldSRP();
        ++frames;
        const float x = item->getWorldSRP().position.x;
        EXPECT_GE(x, previousX);
        EXPECT_LE(x, 1000.0f) << "never past the aim point";
        previousX = x;
    }
    EXPECT_LT(frames, 50) << "reached before the time limit";
    // The flight may stop short of the target, but by less than one full-speed step of 100.
    EXPECT_GT(previousX, 1000.0f - 100.0f);
}

TEST_F(MoveToFixture, TheCollectorComesBeforeTheHero) {
    // Hero and collector lie on opposite sides of the item, so the sign of x after a single update
    // tells which one was chosen.
    eRef<HearingActor> hero = actorAt("hero", ePoint3(-5000, 0, -50));
    eRef<HearingActor> collector = actorAt("collector", ePoint3(5000, 0, -50));
    link.hero = hero.get();
    items.collector = collector.get();
    eRef<HearingActor> item = actorAt("item", ePoint3(0, 0, 0));
    eRef<eMoveTo> move(new eMoveTo);
    move->begin(item.get(), nullptr);
    move->start();
    move->update(&animation);
    EXPECT_GT(item->getLocalSRP().position.x, 0.0f);
    items.collector = nullptr;
    EXPECT_EQ(move->target(), hero.get());
}

// Shrinking by distance keeps the scale at the start; by time it loses 1/maxTime at once.
TEST_F(MoveToFixture, TheItemShrinksByTimeOrQuadraticallyByDistance) {
    eRef<HearingActor> hero = actorAt("hero", ePoint3(3000, 0, -50));
    link.hero = hero.get();
    struct Case {
        bool byDistance;
        float firstScale;
    } cases[] = {{false, 0.999f}, {true, 1.0f}};
    for (const Case& c : cases) {
        eRef<HearingActor> item = actorAt("item", ePoint3(0, 0, 0));
        eRef<eMoveTo> move(new eMoveTo);
        move->useDistanceScale = c.byDistance;
        move->maxTime = 1000.0f;
        // Equal start and end velocities keep the speed at 100, so the distance covered is simply
        // 100 times the number of updates. One frame of a maxTime of 1000 takes 0.001 off the
        // scale, hence 0.999.
        move->initialVelocity = move->endVelocity = 100.0f;
        move->begin(item.get(), nullptr);
        move->start();
        move->update(&animation);
        item->updateWorldSRP();
        EXPECT_NEAR(item->getLocalSRP().scale, c.firstScale, 1e-4f) << c.byDistance;
        if (!c.byDistance)
            continue;
        // Halfway: (1 - 0.5)^2 off the scale, once per update from then on.
        for (int i = 0; i < 14; ++i) {
            move->update(&animation);
            item->updateWorldSRP();
        }
        // The shrink multiplies the current scale and earlier updates have already reduced it, so
        // the test compares the ratio across one update: 1 - 0.25 = 0.75.
        const float before = item->getLocalSRP().scale;
        move->update(&animation);
        item->updateWorldSRP();
        EXPECT_NEAR(item->getLocalSRP().scale / before, 1.0f - 0.25f, 0.01f);
    }
}

// Straight up there is no heading to turn to: the item keeps its rotation.
TEST_F(MoveToFixture, AVerticalFlightKeepsTheRotation) {
    eRef<HearingActor> hero = actorAt("hero", ePoint3(0, 0, 950));
    link.hero = hero.get();
    eRef<HearingActor> item = actorAt("item", ePoint3(0, 0, 0));
    const eQuat turned = eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.7f);
    item->setSRP(eSRP(1.0f, turned, ePoint3(0, 0, 0)));
    item->updateWorldSRP();
    eRef<eMoveTo> move(new eMoveTo);
    move->begin(item.get(), nullptr);
    move->start();
    move->update(&animation);
    EXPECT_TRUE(item->getLocalSRP().rotation.equals(turned, 1e-5f));
    // The first frame already runs below full speed: 100 less one fiftieth is 98.
    EXPECT_NEAR(item->getLocalSRP().position.z, 98.0f, 0.01f);
}

TEST(GoUpAndDown, ItRisesToThePeakAndStopsAtItsTimeLimit) {
    struct Case {
        float maxTime;
        int frames;
        float height;
        // The heights fit 30t - t * t / 2: 450 at frame 30, 0 at frame 60 and 400 at frame 40.
        // With a limit of 40, frame 40 still counts as flight; frame 41 sends "stopped" and leaves
        // the height at 400.
        bool stopped;
    } cases[] = {
        {100.0f, 30, 450.0f, false},
        {100.0f, 60, 0.0f, false},
        {40.0f, 40, 400.0f, false},
        {40.0f, 41, 400.0f, true},
    };
    for (const Case& c : cases) {
        theHeard.clear();
        eRef<eTransform> parent(new eTransform(eString("carrier")));
        parent->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1000)));
        parent->updateWorldSRP();
        eRef<HearingActor> fish = actorAt("fish", ePoint3(0, 0, 0));
        parent->attachChild(fish.get());
        // The fish is attached before its world place is set, so the conversion to a local place
        // takes the carrier at z 1000 into account.
        fish->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5, 0, 1000)));
        eRef<eGoUpAndDown> jump(new eGoUpAndDown);
        jump->maxTime = c.maxTime;
        jump->begin(fish.get(), nullptr);
        jump->startActivity();
        eAnimate animation;
        for (int i = 0; i < c.frames; ++i) {
            jump->update(&animation);
            // The carrier moves on; the fish's place does not follow it.
            parent->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1000.0f + 10.0f * float(i))));
        }
        // The local position is expected to hold the world height, 1000 plus the jump, rather than
        // an offset from the carrier. This is what keeps the fish in place while the carrier rises
        // by 10 a frame.
        EXPECT_NEAR(fish->getLocalSRP().position.z, 1000.0f + c.height, 0.01f)
            << c.maxTime << " " << c.frames;
        EXPECT_EQ(fish->getLocalSRP().position.x, 5.0f);
        EXPECT_EQ(heardOf("stopped").size(), c.stopped ? 1u : 0u) << c.maxTime << " " << c.frames;
    }
}

// A raft at rest at z 0, two actors in the scene to step on it.
class FloatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        theHeard.clear();
        scene = new eGroup(eString("scene"), nullptr);
        raft = actorAt("raft", ePoint3(0, 0, 0));
        scene->attachChild(raft.get());
        first = actorAt("first", ePoint3(30, 0, 10));
        second = actorAt("second", ePoint3(-30, 0, 10));
        scene->attachChild(first.get());
        scene->attachChild(second.get());
        floating = new eFloatObject;
        floating->begin(raft.get(), nullptr);
        // The state is entered after begin, once the gadget has its actor; the tests that step
        // onto the raft rely on both calls.
        floating->onStateEnter(nullptr);
        animation.setFrameStep(1.0f);
    }
    void TearDown() override { theHeard.clear(); }
    // The raft's world transform is refreshed after each update, so the next one starts from where
    // the raft really is.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            floating->update(&animation);
            raft->updateWorldSRP();
        }
    }
    float height() const { return raft->getLocalSRP().position.z; }

    eRef<eGroup> scene;
    eRef<HearingActor> raft, first, second;
    eRef<eFloatObject> floating;
    eAnimate animation;
};

// The hero's motion history sends the stepping messages itself: the raft counts the history's
// actor as the one standing on it, and rises once it has left.
TEST_F(FloatFixture, TheSteppingMessagesOfAHistoryCountItsActor) {
    // Listeners hear messages only on an actor that runs a script.
    eRef<Actor> listening(new Actor);
    listening->setName(eString("raft2"));
    eRef<Script> script(new Script(eString("raft2")));
    listening->setScript(script.get());
    scene->attachChild(listening.get());
    eRef<eFloatObject> carrying(new eFloatObject);
    carrying->begin(listening.get(), nullptr);
    carrying->onStateEnter(nullptr);
    // Any gadget begun on an actor can play the sender here. The raft must count the actor behind
    // the gadget, first, and the float sent along is the landing speed.
    eRef<eGoUpAndDown> history(new eGoUpAndDown);
    history->begin(first.get(), nullptr);
    history->sendMsg(listening.get(), "merek_stepped_onto", -60.0f);
    // This has to be an ASSERT, because the next line reads the first entry and there is none if
    // nobody was counted.
    ASSERT_EQ(carrying->standingCount(), 1);
    EXPECT_EQ(carrying->standing[0].raw(), first.get());
    history->sendMsg(listening.get(), "merek_stepped_out", 0.0f);
    EXPECT_EQ(carrying->standingCount(), 0);
    EXPECT_FALSE(carrying->occupied) << "left: the rise follows";
}

TEST_F(FloatFixture, TheLandingSpeedGivesTheWeight) {
    struct Case {
        float speed;
        float weight;
    } cases[] = {{0.0f, 0.61f}, {-15.0f, 0.81f}, {60.0f, 1.0f}, {-150.0f, 1.5f}, {0.0f, 0.5f}, {0.0f, 0.61f}};
    for (const Case& c : cases) {
        floating->steppedOnto(first.get(), c.speed);
        EXPECT_NEAR(floating->weight, c.weight, 1e-5f) << c.speed;
    }
    EXPECT_EQ(heardOf("fallDown").size(), 6u);
    EXPECT_EQ(heardOf("startFloat").size(), 6u);
}

TEST_F(FloatFixture, ASoftLandingSinksByItsWeightAndIdleDoesNothing) {
    run(20);
    EXPECT_EQ(height(), 0.0f);
    EXPECT_EQ(floating->waveTime, 0.0f) << "idle: no wave either";
    floating->steppedOnto(first.get(), 0.0f);
    run(300);
    EXPECT_TRUE(floating->settled);
    // The raft settles at 18 units times the weight: 0.61 * 18 = 10.98 below its rest height.
    EXPECT_NEAR(height(), -0.61f * 18.0f, 0.01f);
}

TEST_F(FloatFixture, TheRiseWaitsForTheLastActorAndTheInertiaTime) {
    floating->steppedOnto(first.get(), -60.0f);
    floating->steppedOnto(second.get(), -60.0f);
    run(20);
    ASSERT_TRUE(floating->sinking);
    floating->steppedOut(first.get());
    EXPECT_TRUE(heardOf("fallUp").empty());
    run(5);
    EXPECT_TRUE(floating->sinking) << "one still stands on it";
    floating->steppedOut(second.get());
    // "fallUp" is sent as soon as the last actor leaves, but the rise itself starts on the tenth
    // update after that: nine are not enough.
    EXPECT_EQ(heardOf("fallUp").size(), 1u);
    run(9);
    EXPECT_FALSE(floating->rising);
    run(1);
    EXPECT_TRUE(floating->rising);
    run(300);
    EXPECT_FALSE(floating->rising);
    EXPECT_NEAR(height(), 0.0f, 0.01f);
}

TEST_F(FloatFixture, ASoftLandingAfterAHardOneNeverSinks) {
    floating->steppedOnto(first.get(), -150.0f);
    run(300);
    // A weight of 1.5 gives 1.5 * 18 = 27 units down.
    EXPECT_NEAR(height(), -27.0f, 0.01f);
    floating->steppedOut(first.get());
    run(300);
    ASSERT_NEAR(height(), 0.0f, 0.01f);
    floating->steppedOnto(first.get(), 0.0f);
    // The hard landing still counts although the actor stepped off and the raft came back to rest
    // in between, so this landing gets 0.5 and not 0.61.
    EXPECT_EQ(floating->weight, 0.5f);
    run(100);
    EXPECT_FALSE(floating->sinking);
    EXPECT_TRUE(floating->occupied);
    EXPECT_NEAR(height(), 0.0f, 0.5f);
}

// An actor taken out of the scene or disabled while on the raft steps off: the raft rises and keeps
// no hold on it.
TEST_F(FloatFixture, AnActorThatLeavesTheSceneStepsOff) {
    for (bool disable : {false, true}) {
        theHeard.clear();
        floating->restart();
        // The first pass leaves the actor detached, so it is enabled and put back before it can
        // step on again.
        first->setEnabled(true);
        if (!first->getParent())
            scene->attachChild(first.get());
        floating->steppedOnto(first.get(), -60.0f);
        run(5);
        if (disable)
            first->setEnabled(false);
        else
            first->detach();
        // No steppedOut call is made: a single update must notice that the actor is gone. The
        // fixture's own reference keeps the detached actor alive.
        run(1);
        EXPECT_EQ(floating->standingCount(), 0) << disable;
        EXPECT_FALSE(floating->occupied);
        EXPECT_EQ(heardOf("fallUp").size(), 1u) << disable;
        // Twenty updates are more than the ten that pass before a rise begins.
        run(20);
        EXPECT_TRUE(floating->rising) << disable;
    }
}

class GravitationFixture : public CollisionFixture {
protected:
    // Uses a clock with its default step and refreshes the actor's world transform after each
    // update, so the next collision test starts from the new position.
    void fall(eGravitation& gravitation, Actor* actor, int frames) {
        eAnimate animation;
        for (int i = 0; i < frames; ++i) {
            gravitation.update(&animation);
            actor->updateWorldSRP();
        }
    }
};

TEST_F(GravitationFixture, ItFallsToTheFloorOrRisesWithANegativeFactor) {
    addFloor("floor", 0.0f);
    struct Case {
        float factor;
        bool lands;
    } cases[] = {{5.0f, true}, {-5.0f, false}};
    for (const Case& c : cases) {
        HearingActor* crate = addActor("crate", ePoint3(0, 0, 300), 20.0f);
        collideWithAll(crate);
        eRef<eGravitation> gravitation(new eGravitation);
        gravitation->gravityFactor = c.factor;
        gravitation->begin(crate, nullptr);
        fall(*gravitation, crate, 30);
        // The landing height below is compared exactly, so the crate must be set on the floor at
        // 0, not merely stopped close to it.
        EXPECT_EQ(gravitation->isOnTheFloor, c.lands) << c.factor;
        if (c.lands)
            EXPECT_EQ(crate->getLocalSRP().position.z, 0.0f);
        else
            EXPECT_GT(crate->getLocalSRP().position.z, 300.0f);
    }
}

TEST_F(GravitationFixture, TheShadowStaysBehindAndFades) {
    addFloor("floor", 0.0f);
    eRef<eGroup> archive(new eGroup(eString("shadowArchive")));
    new eTriMesh(eString("shadow"), archive.get(), eRef<eMaterial>(), -10, -10, 0, 10, 10, 0);
    // The archive has to be registered before begin, which loads the shadow. The gadget is given
    // the name without the ".ar" ending.
    theFactory.add("crateShadow.ar", archive.get(), loadObjectProxy);
    HearingActor* crate = addActor("crate", ePoint3(0, 0, 300), 20.0f);
    collideWithAll(crate);
    eRef<eGravitation> gravitation(new eGravitation);
    gravitation->castShadow = true;
    gravitation->shadowMesh = eString("crateShadow");
    gravitation->begin(crate, nullptr);
    ASSERT_TRUE(gravitation->shadowPivot);
    EXPECT_EQ(gravitation->shadowPivot->getParent(), crate);
    EXPECT_NEAR(gravitation->shadowSRP.position.z, 5.0f, 0.01f) << "just above the floor below";
    fall(*gravitation, crate, 10);
    // The shadow hangs under the crate, so it must stop inheriting the crate's transform or it
    // would fall along with it.
    EXPECT_FALSE(gravitation->shadowPivot->hasFlags(eNode::INHERIT_SRP));
    // Ten updates bring the fade to 0.5. The mesh below the pivot takes the same value as its
    // alpha, while the pivot grows to 1.15.
    EXPECT_NEAR(gravitation->shadowFade, 0.5f, 1e-5f);
    eNode* mesh = static_cast<eGroup*>(gravitation->shadowPivot.get())->child(0);
    EXPECT_NEAR(mesh->getAlpha(), 0.5f, 1e-5f);
    EXPECT_NEAR(gravitation->shadowPivot->getLocalSRP().scale, 1.15f, 1e-5f);
    // A restart must undo both effects, or the next fall would begin with a faded shadow that no
    // longer follows the crate.
    gravitation->restart();
    EXPECT_EQ(mesh->getAlpha(), 1.0f);
    EXPECT_TRUE(gravitation->shadowPivot->hasFlags(eNode::INHERIT_SRP));
}

} // namespace
