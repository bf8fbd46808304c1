// The pool of effect copies: copies taken in turn, a pool of one without clones, the spawn scale,
// and the fatal error for an effect that does not load.
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "particle/managed_particle_container.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Saves a sample effect as an archive, lets the container load it by name through the resource
// cache, and watches which copy each spawn takes. The cache outlives the fixture, so it is emptied
// before and after each test to keep a loaded effect from reaching the next one. The fatal-report
// base is set up first and torn down last, around everything that uses it.
class ManagedParticles : public FatalReportTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        FatalReportTest::SetUp();
        theFactory.clear();
        media.put("fx/dust.ar", std::string());
        // If the save fails, the assertion leaves SetUp and googletest skips the test body, so no
        // pool is asked to load a broken file.
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("fx/dust.ar").c_str(), sampleDust().get(), 177, false));
    }
    void TearDown() override {
        theFactory.clear();
        FatalReportTest::TearDown();
    }

    MediaFolder media;
    eRef<eGroup> group{new eGroup(eString("splashes"))};
};

TEST_F(ManagedParticles, CopiesAreTakenInTurnAtASmallScale) {
    eRef<eManagedParticleContainer> pool(new eManagedParticleContainer);
    pool->init(eString("fx/dust.ar"), 3, group.get());
    ASSERT_EQ(pool->count(), 3);
    ASSERT_EQ(group->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(group->child(i)->getName().c_str(), "$pmt");
        EXPECT_EQ(pool->emitters[i]->getParent(), pool->holders[i].get());
        EXPECT_EQ(pool->emitters[i]->holder(), pool->holders[i].get());
    }
    const int expected[] = {0, 1, 2, 0};
    for (int k = 0; k < 4; ++k) {
        // Every copy gets the time 5 before each spawn, so a negative lastTime afterwards marks
        // the one copy that was restarted and proves the other two untouched.
        for (eRef<eParticleEmiter>& e : pool->emitters)
            e->lastTime = 5.0f;
        pool->spawn(float(k), 2.0f, 3.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pool->emitters[i]->lastTime < 0.0f, i == expected[k])
                << "spawn " << k << ", copy " << i;
        // The place is set on the holder, not on the emitter. Using k as x tells the fourth spawn
        // (x 3) from the first (x 0), as both use copy 0.
        const eSRP& placed = pool->holders[expected[k]]->getLocalSRP();
        EXPECT_EQ(placed.position, ePoint3(float(k), 2.0f, 3.0f));
        EXPECT_FLOAT_EQ(placed.scale, 0.15f);
        EXPECT_TRUE(pool->holders[expected[k]]->isEnabled());
    }
    pool->disableAll();
    // The negated "or" asks for both flags to be clear; a holder that lost only ENABLED would
    // fail.
    for (eRef<eTransform>& h : pool->holders)
        EXPECT_FALSE(h->hasFlags(eNode::ENABLED) || h->hasFlags(eNode::RESTART_ENABLED));
}

TEST_F(ManagedParticles, APoolOfOneHoldsTheLoadedEffectItself) {
    // A request for 0 copies must give the same pool as a request for 1.
    for (int wanted : {1, 0}) {
        SCOPED_TRACE(wanted);
        // Without this the second round would find the effect that the first round had already
        // loaded and put into its own pool.
        theFactory.clear();
        eRef<eGroup> place(new eGroup);
        eRef<eManagedParticleContainer> pool(new eManagedParticleContainer);
        pool->init(eString("fx/dust.ar"), wanted, place.get());
        ASSERT_EQ(pool->count(), 1);
        // The cache returns the object it holds, so equal pointers show that no clone was made.
        EXPECT_EQ(pool->emitters[0].get(), theFactory.find("fx/dust.ar", loadGroupFromFile));
        pool->spawn(0.0f, 0.0f, 0.0f);
        pool->spawn(1.0f, 0.0f, 0.0f);
        EXPECT_EQ(pool->next, 0);
    }
}

TEST_F(ManagedParticles, AnEffectThatDoesNotLoadIsFatal) {
    eRef<eManagedParticleContainer> pool(new eManagedParticleContainer);
    const std::string message = fatalMessage([&] { pool->init(eString("fx/none.ar"), 2, group.get()); });
    EXPECT_NE(message.find(" Particle fx/none.ar not found !"), std::string::npos) << message;
}

} // namespace
