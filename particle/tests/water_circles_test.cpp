// Ripples and splashes: a ripple pool's spawn rhythm, growth and fade; the shared splash slots
// (taken at a splash, not at "on", given back when the ripples die, at restart and at the end of a
// gadget that holds one, and none for a sixth splash); the bursts and the splash object's switch;
// the splash volume.
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "particle/water_circles.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "sound/snd_emiter.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

int living(const eWaterCircle& pool) {
    return int(pool.activeList.size());
}

class WaterCircles : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        theFactory.clear();
        eScene::setCurrent(scene.get());
        eRef<eGroup> ripple(new eGroup);
        new eTriMesh(eString("ring"), ripple.get(), new eMaterial, -8, -8, 0, 8, 8, 1);
        theFactory.add("rainDrop.ar", ripple.get(), loadObjectProxy);
        theFactory.add("particle/fx/waterSplash.ar", sampleDust().get(), loadGroupFromFile);
        eRef<eGroup> splashObject(new eGroup);
        new eTransform(eString("drops"), splashObject.get());
        theFactory.add("water_splash.ar", splashObject.get(), loadFxProxy);
        link.hero = hero.get();
        setRuntimeLink(&link);
        scene->attachChild(hero.get());
    }
    void TearDown() override {
        for (eRef<Actor>& a : actors)
            for (eRef<eWaterCircles>& g : gadgets)
                if (g && g->owner() == a.get())
                    g->end(a.get(), nullptr);
        setRuntimeLink(nullptr);
        eScene::setCurrent(nullptr);
        scene->clear();
        theFactory.clear();
        FatalReportTest::TearDown();
    }

    // A wading actor with a bone "hoof" and its begun gadget; the first one builds the table.
    eWaterCircles* wader(const ePoint3& at = ePoint3(0.0f, 0.0f, 0.0f)) {
        eRef<Actor> actor(new Actor);
        const eSRP srp(1.0f, eQuat::identity(), at);
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
        auto* hoof = new eTransform(eString("hoof"), actor.get());
        hoof->setWorldSRP(srp);
        scene->attachChild(actor.get());
        eRef<eWaterCircles> g(new eWaterCircles);
        g->boneName = eString("hoof");
        {
            [[maybe_unused]] LeaksIgnored leaks;
            g->begin(actor.get(), nullptr);
        }
        g->restart();
        actors.push_back(actor);
        gadgets.push_back(g);
        return g.get();
    }
    static int send(eWaterCircles* g, const char* name) {
        eMsg msg(name);
        return eWaterCircles::typeInfo.handler()(g, &msg);
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> hero{new Actor};
    HeroLink link;
    std::vector<eRef<Actor>> actors;
    std::vector<eRef<eWaterCircles>> gadgets;
};

TEST_F(WaterCircles, APoolSpawnsAfterItsIntervalAndARippleGrowsThenFades) {
    eRef<eGroup> group(new eGroup);
    eWaterCircle pool;
    pool.fill("rainDrop.ar", 9, group.get());
    ASSERT_EQ(pool.circles.count(), 10);
    EXPECT_EQ(group->childCount(), 10);
    EXPECT_EQ(pool.freeList.size(), 10u);

    // Standing still the interval is 4: with a clock advancing by 1 a spawn every fifth update.
    struct Case {
        float interval;
        std::vector<int> spawns;
    };
    for (const Case& c : {Case{4.0f, {5, 10}}, Case{1.0f, {2, 4, 6, 8, 10}}}) {
        pool.clear();
        pool.lastSpawnTime = 0.0f;
        pool.setParams(0.5f, 2.5f, 1000.0f, c.interval);
        std::vector<int> spawns;
        for (int t = 1; t <= 10; ++t) {
            const std::size_t before = pool.activeList.size();
            pool.update(float(t), 1.0f, ePoint3(0.0f, 0.0f, 0.0f), eQuat::identity(), true);
            if (pool.activeList.size() > before)
                spawns.push_back(t);
        }
        EXPECT_EQ(spawns, c.spawns) << c.interval;
    }

    // A ripple of life 30: opaque to 15, fading linearly to 0 at 30, growing from 0.5 to 3.0.
    pool.clear();
    pool.lastSpawnTime = -10.0f;
    pool.setParams(0.5f, 2.5f, 30.0f, 1.0f);
    pool.update(0.0f, 0.0f, ePoint3(1.0f, 2.0f, 3.0f), eQuat::identity(), true);
    ASSERT_EQ(living(pool), 1);
    const int u = pool.activeList[0];
    eTransform* ripple = pool.circles[u].get();
    EXPECT_TRUE(ripple->isEnabled());
    EXPECT_EQ(ripple->getLocalSRP().position, ePoint3(1.0f, 2.0f, 3.0f));
    struct Age {
        float age, alpha, scale;
    };
    float age = 0.0f;
    for (const Age& a : {Age{15.0f, 1.0f, 1.75f}, Age{22.5f, 0.5f, 2.375f}, Age{30.0f, 0.0f, 3.0f}}) {
        pool.update(0.0f, a.age - age, ePoint3(0.0f, 0.0f, 0.0f), eQuat::identity(), false);
        age = a.age;
        EXPECT_NEAR(ripple->child(0)->getAlpha(), a.alpha, 1e-5f) << a.age;
        EXPECT_NEAR(ripple->getLocalSRP().scale, a.scale, 1e-5f) << a.age;
    }
    pool.update(0.0f, 0.5f, ePoint3(0.0f, 0.0f, 0.0f), eQuat::identity(), false);
    EXPECT_EQ(living(pool), 0);
    EXPECT_FALSE(ripple->isEnabled());
    EXPECT_EQ(ripple->getLocalSRP().scale, 0.0f);
}

TEST_F(WaterCircles, TheFirstGadgetBuildsTheSharedTable) {
    eWaterCircles* g = wader();
    eNode* group = scene->findChild(eString("waterCirclesGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(g->waterGroup.get(), group);
    EXPECT_EQ(eWaterCircles::freeSlotCount(), eWaterCircles::SLOTS);
    EXPECT_STREQ(eWaterCircles::slotGroup(4)->getName().c_str(), "wc4");
    EXPECT_EQ(eWaterCircles::continuousPool(0).circles.count(), 33);
    EXPECT_EQ(eWaterCircles::smallPool(0).circles.count(), 17);
    EXPECT_EQ(eWaterCircles::bigPool(0).circles.count(), 11);
    EXPECT_FALSE(eWaterCircles::splashHolder(0)->isEnabled());
    // The ambient emitter is the scene's first child.
    EXPECT_STREQ(scene->child(0)->getName().c_str(), "&SceneAmbSndEmtr");
    EXPECT_TRUE(scene->child(0)->isKindOf(&eSndEmiterAmb::typeInfo));

    // A second gadget reuses the table, refreshing the bursts from its own properties.
    eRef<Actor> other(new Actor);
    new eTransform(eString("hoof"), other.get());
    scene->attachChild(other.get());
    eRef<eWaterCircles> second(new eWaterCircles);
    second->boneName = eString("hoof");
    second->bigCirclesTime = 50.0f;
    second->begin(other.get(), nullptr);
    EXPECT_EQ(second->waterGroup.get(), group);
    EXPECT_EQ(eWaterCircles::bigPool(3).lifeTime, 50.0f);
    // Any gadget's end takes the whole table out of the scene; the next begin builds a new one.
    second->end(other.get(), nullptr);
    EXPECT_EQ(scene->findChild(eString("waterCirclesGroup")), nullptr);
    EXPECT_EQ(eWaterCircles::slotGroup(0), nullptr);
}

TEST_F(WaterCircles, OnAloneRipplesNothingUntilASplashTakesASlot) {
    eWaterCircles* g = wader();
    EXPECT_EQ(send(g, "on"), 1);
    for (int t = 1; t <= 10; ++t)
        g->updateAt(float(t), 1.0f);
    EXPECT_EQ(g->slot, -1);
    EXPECT_EQ(living(eWaterCircles::continuousPool(0)) + living(eWaterCircles::continuousPool(4)), 0);

    EXPECT_EQ(send(g, "splash"), 1);
    ASSERT_NE(g->slot, -1);
    EXPECT_EQ(eWaterCircles::freeSlotCount(), eWaterCircles::SLOTS - 1);
    EXPECT_TRUE(eWaterCircles::splashHolder(g->slot)->isEnabled());
    EXPECT_EQ(g->splashPos, ePoint3(0.0f, 0.0f, 8.0f));
    g->updateAt(20.0f, 1.0f);
    EXPECT_EQ(living(eWaterCircles::continuousPool(g->slot)), 1);

    // A gadget refusing "splash" answers -1 and takes nothing.
    eWaterCircles* boneOnly = wader();
    boneOnly->splashAtBoneOnly = true;
    EXPECT_EQ(send(boneOnly, "splash"), -1);
    EXPECT_EQ(boneOnly->slot, -1);
}

TEST_F(WaterCircles, TheBurstsRunTheirFramesAndTheSplashObjectGoesOffOnce) {
    eWaterCircles* g = wader();
    send(g, "splash");
    const int slot = g->slot;
    eWaterCircle& small = eWaterCircles::smallPool(slot);
    eWaterCircle& big = eWaterCircles::bigPool(slot);
    int smallSpawning = 0, bigSpawning = 0, bigStarted = 0;
    int offAt = -1;
    for (int t = 1; t <= 40; ++t) {
        const bool smallOn = g->smallBurst, bigOn = g->bigBurst;
        const std::size_t before = big.freeList.size();
        g->updateAt(float(t), 1.0f);
        smallSpawning += smallOn ? 1 : 0;
        bigSpawning += bigOn ? 1 : 0;
        bigStarted += big.freeList.size() < before ? 1 : 0;
        if (offAt < 0 && !eWaterCircles::splashPivot(slot)->isEnabled())
            offAt = t;
    }
    EXPECT_EQ(smallSpawning, 15);
    EXPECT_EQ(bigSpawning, 11);
    EXPECT_LE(bigStarted, 2);
    EXPECT_GT(living(small), 0);
    EXPECT_EQ(offAt, 31);
    EXPECT_EQ(g->splashAge, 200.0f + 9.0f);
}

TEST_F(WaterCircles, SlotsComeBackWhenTheRipplesDieAtRestartAndAtTheEnd) {
    std::vector<eWaterCircles*> waders;
    for (int i = 0; i < 6; ++i)
        waders.push_back(wader(ePoint3(100.0f * float(i), 0.0f, 0.0f)));
    for (int i = 0; i < 5; ++i)
        send(waders[i], "splash");
    // The sixth simultaneous splash finds no slot and does nothing.
    EXPECT_EQ(send(waders[5], "splash"), 1);
    EXPECT_EQ(waders[5]->slot, -1);
    EXPECT_EQ(eWaterCircles::freeSlotCount(), 0);

    // Once every ripple of its slot has died the gadget gives the slot back.
    for (int t = 1; t <= 200 && waders[0]->slot != -1; ++t)
        waders[0]->updateAt(float(t), 1.0f);
    EXPECT_EQ(waders[0]->slot, -1);
    EXPECT_EQ(eWaterCircles::freeSlotCount(), 1);

    waders[1]->restart();
    EXPECT_EQ(waders[1]->slot, -1);
    EXPECT_EQ(eWaterCircles::freeSlotCount(), 2);

    // A gadget destroyed while holding a slot gives it back too.
    gadgets[2] = nullptr;
    EXPECT_EQ(eWaterCircles::freeSlotCount(), 3);
    EXPECT_EQ(send(waders[5], "splash"), 1);
    EXPECT_NE(waders[5]->slot, -1);
}

// A splash object whose mesh is skinned to a bone inside it: the copies the slots made hold their
// bones through the skin, so the end must let the bones go or the copies are never freed. The
// cache's own object is still held and keeps its skin.
TEST_F(WaterCircles, TheEndFreesTheSkinnedCopiesOfTheSplashObject) {
    eRef<eGroup> skinned(new eGroup);
    auto* bone = new eTransform(eString("bone"), skinned.get());
    auto* drop = new eTriMesh(eString("drop"), skinned.get(), nullptr, -1, -1, -1, 1, 1, 1);
    auto* skin = new ePhyTriMesh(drop);
    skin->addBone(bone, eMatrix4::identity());
    drop->setModifier(skin);
    theFactory.add("skinned_splash.ar", skinned.get(), loadFxProxy);
    skinned = nullptr;

    const std::int32_t meshes = eTriMesh::liveCount();
    eRef<Actor> actor(new Actor);
    new eTransform(eString("hoof"), actor.get());
    scene->attachChild(actor.get());
    eRef<eWaterCircles> g(new eWaterCircles);
    g->boneName = eString("hoof");
    g->waterSplashName = eString("skinned_splash.ar");
    {
        [[maybe_unused]] LeaksIgnored leaks;
        g->begin(actor.get(), nullptr);
    }
    g->restart();
    EXPECT_GT(eTriMesh::liveCount(), meshes);
    g->end(actor.get(), nullptr);
    EXPECT_EQ(eTriMesh::liveCount(), meshes);

    auto* cached = static_cast<eNode*>(theFactory.find("skinned_splash.ar", loadFxProxy));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->getParent(), nullptr);
    EXPECT_EQ(skin->getBones().count(), 1);
    ePhyTriMesh::unrefPhysiqueBones(cached);
}

TEST_F(WaterCircles, TheSplashIsQuieterFarFromTheListener) {
    struct Case {
        float distance, volume;
    };
    for (const Case& c : {Case{0.0f, 0.36f}, Case{1000.0f, 0.36f},
                          Case{5000.0f, (1.0f - 4000.0f / 9000.0f) * 0.36f}, Case{20000.0f, 0.2f * 0.36f}})
        EXPECT_NEAR(eWaterCircles::splashVolume(c.distance), c.volume, 1e-6f) << c.distance;
}

TEST_F(WaterCircles, AMissingBoneIsFatal) {
    eRef<Actor> actor(new Actor);
    scene->attachChild(actor.get());
    eRef<eWaterCircles> g(new eWaterCircles);
    g->boneName = eString("tail");
    const std::string message = fatalMessage([&] { g->begin(actor.get(), nullptr); });
    EXPECT_NE(message.find("Cannot find bone tail."), std::string::npos) << message;
}

} // namespace
