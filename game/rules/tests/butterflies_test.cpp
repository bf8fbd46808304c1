/*
 * Drives a gadget that fills a zone around its actor with butterflies, calling step directly with
 * a number of frames and a viewer position. The fixture replaces the outside world: butterflies
 * are made in memory, the ground is flat, and a runtime link answers with a hero the test places
 * or removes. A step writes local transforms, and settle copies them to the world transforms, so
 * tests settle before they rely on world positions. Begin fixes the set of butterflies, and
 * TearDown ends the gadget before the replacements are taken away.
 */
#include "engine/scene/core/pivot.h"
#include "game/rules/butterflies.h"
#include "game/rules/tests/gadget_test_support.h"
#include "script/runtime/actor/runtime_link.h"

namespace {

class HeroLink : public eRuntimeLink {
public:
    // Answers with whatever the test put in hero, null included, so a test can take the hero away.
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Ignores the path and gives a bare pivot, so no resource has to be loaded.
eRef<eNode> makeButterfly(const char*) {
    return new ePivot(eString("butterfly"));
}

// A zone of radius 2000 around (1000, 0) on flat ground at height 0, the hero far away.
class Butterflies : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        eButterflies::setMaker(makeButterfly);
        hero = new Actor;
        scene->attachChild(hero);
        hero->placeAt(ePoint3(100000.0f, 0.0f, 0.0f), eQuat::identity());
        link.hero = hero;
        setRuntimeLink(&link);
        script = new Script(eString("zone"));
        int slot = script->declareGadget(script, eString("butterflies"), &eButterflies::typeInfo);
        zone = makeActor(script, "zone");
        zone->placeAt(ePoint3(1000.0f, 0.0f, 0.0f), eQuat::identity());
        zone->setInitialSRP(zone->getLocalSRP());
        swarm = static_cast<eButterflies*>(zone->gadget(slot));
        swarm->numButterflies = 5;
        swarm->setGroundProbe([](const ePoint3&) { return 0.0f; });
    }
    void TearDown() override {
        // A test that stopped before begin has no owner and nothing to end. The maker and the link
        // are reset afterwards because they are set globally, and the link is a member of this
        // fixture, so its pointer must not outlive it.
        if (swarm->owner())
            swarm->end(zone, script);
        eButterflies::setMaker(nullptr);
        setRuntimeLink(nullptr);
        SceneFixture::TearDown();
    }
    eTransform* node(int i) { return swarm->butterfly(i).actor; }
    // Moves every butterfly's world transform to where the last step put it, as the scene would.
    void settle() {
        for (int i = 0; i < swarm->count(); ++i)
            node(i)->setWorldSRP(node(i)->getLocalSRP());
    }

    HeroLink link;
    eRef<Actor> hero;
    eRef<Script> script;
    EventActor* zone = nullptr;
    eButterflies* swarm = nullptr;
};

TEST_F(Butterflies, FourPerCountAreMadeInTheZone) {
    swarm->begin(zone, script);
    ASSERT_EQ(swarm->count(), 20);
    EXPECT_EQ(zone->childCount(), 20);
    for (int i = 0; i < swarm->count(); ++i) {
        const ePoint3 p = node(i)->getLocalSRP().position;
        EXPECT_LE(distance2D(p, ePoint3(1000.0f, 0.0f, 0.0f)), 2000.0f + 1e-2f) << i;
        EXPECT_EQ(p.z, 128.0f);
        EXPECT_FALSE(node(i)->hasFlags(eNode::INHERIT_SRP)) << "its local transform is a world one";
        EXPECT_FALSE(node(i)->isEnabled()) << "off until an update places it";
        const int state = swarm->butterfly(i).state;
        EXPECT_TRUE(state == eButterflies::FLYING || state == eButterflies::LANDED);
    }
    // Fifty would mean 200 butterflies at four per count; the step must go by what begin made, not
    // by the property.
    swarm->numButterflies = 50;
    swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(swarm->count(), 20) << "begin's count holds";
}

TEST_F(Butterflies, FarButterfliesShrinkAndSwitchOff) {
    swarm->begin(zone, script);
    settle();
    struct Case {
        float distance;
        bool enabled;
        float scale;
    };
    // The scales fit (8000 - distance) / 3000, capped at 1: 1650 / 3000 is 0.55 at 6350, 400 /
    // 3000 is 0.133 at 7600 and 200 / 3000 is 0.067 at 7800. The last butterfly is switched off
    // but still gets its scale.
    const Case cases[] = {{4000.0f, true, 1.0f},
                          {6350.0f, true, 0.55f},
                          {7600.0f, true, 1.0f / 30.0f * 4.0f},
                          {7800.0f, false, 1.0f / 15.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const ePoint3 at = node(0)->getWorldSRP().position;
        // A step of 0 frames gives the butterfly no time to fly, and the viewer is straight above
        // it, so the distance is the case's own wherever the butterfly was placed.
        swarm->step(0.0f, at + ePoint3(0.0f, 0.0f, c.distance));
        EXPECT_EQ(node(0)->isEnabled(), c.enabled);
        EXPECT_NEAR(node(0)->getLocalSRP().scale, c.scale, 1e-3f);
    }
}

TEST_F(Butterflies, AViewerFarFromTheZoneLeavesEverythingAlone) {
    swarm->begin(zone, script);
    std::vector<ePoint3> before;
    for (int i = 0; i < swarm->count(); ++i)
        before.push_back(node(i)->getLocalSRP().position);
    // The viewer stands 10001 from the zone's centre, one unit beyond the radius of 2000 plus
    // 8000. The nodes stay disabled as begin left them.
    swarm->step(1.0f, ePoint3(1000.0f + 2000.0f + 8001.0f, 0.0f, 0.0f));
    for (int i = 0; i < swarm->count(); ++i) {
        EXPECT_EQ(node(i)->getLocalSRP().position, before[i]);
        EXPECT_FALSE(node(i)->isEnabled());
    }
}

TEST_F(Butterflies, TheHeroNearbyMakesLandedButterfliesTakeOff) {
    swarm->waitForEvent = true;
    swarm->begin(zone, script);
    ASSERT_TRUE(swarm->isWaiting());
    for (int i = 0; i < swarm->count(); ++i)
        ASSERT_EQ(swarm->butterfly(i).state, eButterflies::LANDED);
    settle();
    // Far hero: the waiting butterflies rest without counting down.
    const float timer = swarm->butterfly(3).timer;
    swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(swarm->butterfly(3).timer, timer);
    EXPECT_EQ(swarm->butterfly(3).state, eButterflies::LANDED);
    // The hero right beside butterfly 3.
    hero->placeAt(node(3)->getWorldSRP().position + ePoint3(100.0f, 0.0f, 0.0f), eQuat::identity());
    swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(swarm->butterfly(3).state, eButterflies::TAKING_OFF);
    // Exactly 20 after a step of one frame: the take-off timer is set in this step and has not
    // started to count down.
    EXPECT_EQ(swarm->butterfly(3).timer, 20.0f);
}

TEST_F(Butterflies, ActivateEndsTheWait) {
    swarm->waitForEvent = true;
    swarm->begin(zone, script);
    testing::internal::CaptureStdout();
    swarm->activate();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" eButterflies::activate  "), std::string::npos);
    EXPECT_FALSE(swarm->isWaiting());
    settle();
    // Rests of 1 to 5 frames by index: every butterfly is up within 5 frames.
    for (int frame = 0; frame < 6; ++frame) {
        swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
        settle();
    }
    for (int i = 0; i < swarm->count(); ++i)
        EXPECT_NE(swarm->butterfly(i).state, eButterflies::LANDED) << i;
}

TEST_F(Butterflies, WithoutTargetOrHeroNothingMoves) {
    // Removed before begin, so neither a hero nor an override gives the step a target. The link
    // stays empty below, which leaves the override as the only one.
    link.hero = nullptr;
    swarm->begin(zone, script);
    const ePoint3 before = node(0)->getLocalSRP().position;
    swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(node(0)->getLocalSRP().position, before);
    swarm->setAvatarOverride(hero);
    swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
    EXPECT_TRUE(node(0)->isEnabled()) << "an override target is enough";
}

TEST_F(Butterflies, FlyingButterfliesStayNearTheZone) {
    swarm->begin(zone, script);
    settle();
    for (int frame = 0; frame < 900; ++frame) {
        swarm->step(1.0f, ePoint3(1000.0f, 0.0f, 0.0f));
        settle();
    }
    for (int i = 0; i < swarm->count(); ++i) {
        const ePoint3 p = node(i)->getWorldSRP().position;
        // Butterflies may stray over the zone's edge, so the bound is twice the radius. A NaN in x
        // or y would fail here too, since comparing with NaN is false; z needs its own check
        // below.
        EXPECT_LT(distance2D(p, ePoint3(1000.0f, 0.0f, 0.0f)), 2.0f * 2000.0f) << i;
        EXPECT_TRUE(std::isfinite(p.z));
    }
}

} // namespace
