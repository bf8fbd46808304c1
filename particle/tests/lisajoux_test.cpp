// The sparkle swarm: the pool built once and launched round-robin, where the sparkles fly (held
// without a goal, at the goal when done, switched off later) and the easing of the approach.
#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "lang/msg.h"
#include "particle/lisajoux.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"

#include <gtest/gtest.h>

namespace {

// Launches sparkles from a three-instance pool over a small live scene, first by message and then
// frame by frame, and reads the instances' fields to see where they went. The fixture installs the
// scene and the hero link before the pool is built. It removes both only after the swarm has ended
// and before the members they point to are destroyed. The link's hero stays null throughout, so a
// goal can come only from a "setTarget" message.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

class Lisajoux : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        eScene::setCurrent(scene.get());
        setRuntimeLink(&link);
        scene->attachChild(actor.get());
        actor->setName("coin");
        source = new eTransform(eString("spot"), actor.get());
        // The qualified call runs the base class's begin alone, so the pool comes from the
        // in-memory sample on the next line. The swarm's own begin is used later, on a pool that
        // already exists.
        swarm->Gadget::begin(actor.get(), nullptr);
        swarm->buildPool(sampleDust().get());
    }
    void TearDown() override {
        swarm->end(actor.get(), nullptr);
        setRuntimeLink(nullptr);
        eScene::setCurrent(nullptr);
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> actor{new Actor};
    eTransform* source = nullptr;
    eRef<eLisajoux> swarm{new eLisajoux};
    HeroLink link;
};

TEST_F(Lisajoux, ThePoolIsLaunchedRoundRobin) {
    ASSERT_EQ(swarm->instances.size(), 3u);
    ASSERT_TRUE(swarm->holder);
    EXPECT_EQ(swarm->holder->getParent(), scene.get());
    EXPECT_EQ(swarm->holder->childCount(), 6) << "three instances of two nodes";
    EXPECT_TRUE(swarm->instances[0]->nodes[0]->child(0)->isKindOf(&eParticleEmiter::typeInfo));

    // With three instances next goes 1, 2, 0, 1, so four launches are the fewest that show the
    // wrap.
    for (int launch = 0; launch < 4; ++launch) {
        eRefMsg attach("attachTo", source);
        EXPECT_EQ(eLisajoux::meta(swarm.get(), &attach), 1);
    }
    EXPECT_EQ(swarm->next, 1) << "the fourth launch took the first instance again";
    for (const auto& instance : swarm->instances) {
        EXPECT_EQ(instance->active, 1.0f);
        EXPECT_EQ(instance->source, source);
        EXPECT_TRUE(instance->nodes[0]->isEnabled());
    }

    // A second begin keeps the pool.
    eLisajouxInstace* first = swarm->instances[0].get();
    swarm->begin(actor.get(), nullptr);
    EXPECT_EQ(swarm->instances[0].get(), first);
}

TEST_F(Lisajoux, SparklesReachTheGoalAndSwitchOff) {
    swarm->attachTo(source);
    const eSRP before = swarm->instances[0]->nodes[0]->getLocalSRP();
    swarm->step(1.0f);
    EXPECT_EQ(swarm->instances[0]->nodes[0]->getLocalSRP().position.x, before.position.x)
        << "no target and no hero: nothing moves";
    // Time standing at 0 shows that waiting without a goal uses up none of the approach; the
    // frames counted below start from here.
    EXPECT_EQ(swarm->instances[0]->time, 0.0f);

    eRef<Actor> hero(new Actor);
    eSRP at = eSRP::identity();
    at.position = ePoint3(500.0f, 0.0f, 0.0f);
    hero->setSRP(at);
    hero->updateWorldSRP();
    eRefMsg setTarget("setTarget", hero.get());
    eLisajoux::meta(swarm.get(), &setTarget);
    // timeScale 4: at the goal after 12.5 frames, switched off after 50.
    for (int frame = 0; frame < 13; ++frame)
        swarm->step(1.0f);
    // The hero stands at x 500 and z 0, so the 30 expected in z comes on top of the hero's
    // position.
    const ePoint3 reached = swarm->instances[0]->nodes[1]->getLocalSRP().position;
    EXPECT_NEAR(reached.x, 500.0f, 1e-3f);
    EXPECT_NEAR(reached.z, 30.0f, 1e-3f);
    EXPECT_TRUE(swarm->instances[0]->finishing);
    // The count goes on from the 13 steps already made: 38 more give 51, the first whole frame
    // past the switch-off at 50.
    for (int frame = 13; frame < 51; ++frame)
        swarm->step(1.0f);
    EXPECT_EQ(swarm->instances[0]->active, 0.0f);
    EXPECT_FALSE(swarm->instances[0]->nodes[0]->isEnabled());
}

TEST_F(Lisajoux, TheApproachEases) {
    struct Case {
        int timeBase;
        float d;
        float w;
    };
    // Half way is where the curves differ: 0.5 stays 0.5, its square is 0.25 and the sine of half
    // a right angle is 0.7071. At 0 or 1 the three would agree and the test would show nothing.
    for (const Case& c : {Case{eLisajoux::TIME_LINEAR, 0.5f, 0.5f}, Case{eLisajoux::TIME_SQUARE, 0.5f, 0.25f},
                          Case{eLisajoux::TIME_SINF, 0.5f, 0.70710678f}}) {
        swarm->timeBase = c.timeBase;
        EXPECT_NEAR(swarm->ease(c.d), c.w, 1e-5f) << c.timeBase;
    }
}

} // namespace
