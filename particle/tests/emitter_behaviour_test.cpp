// Emitters: the clock's steps, one-shot effects loading stopped, the script messages, prewarming,
// the sphere shape, following a node that hides, and the archive forms of older versions.
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the emitter tests. The test classes are registered once for the suite, since the
// archive tests read emitters back by class, and each test runs with the same random seed so that
// emission repeats from run to run. The tests pass explicit times to the emitters, so no real
// clock is involved.
class Emitter : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        // The seed is a global shared with other tests in the program, so it is saved here and put
        // back in TearDown before the base class finishes.
        savedSeed = randomSeed;
        randomSeed = 99;
    }
    void TearDown() override {
        randomSeed = savedSeed;
        FatalReportTest::TearDown();
    }
    // A continuous set of the rate and life under the emitter.
    static eParticleSet* addSet(eParticleEmiter& emitter, float rate, float lifetime, int maxParticles) {
        auto* set = new eParticleSet;
        set->rate = rate;
        set->lifetime = lifetime;
        set->maxParticles = maxParticles;
        set->continuous = 1;
        // maxParticles is only the limit; the storage is sized separately, and both are given the
        // same number here.
        set->setCapacity(maxParticles);
        emitter.attachChild(set);
        return set;
    }

    std::uint32_t savedSeed = 0;
};

TEST_F(Emitter, StepsAreHalfAFrameAfterARestartThenClamped) {
    eRef<ePointEmiter> e(new ePointEmiter);
    e->restoreInitialState(nullptr);
    const float times[] = {10.0f, 10.25f, 30.0f, 30.0f, NAN};
    const float steps[] = {0.5f, 0.25f, 1.0f, 0.001f, 0.001f};
    for (int i = 0; i < 5; ++i) {
        e->advance(times[i], nullptr, 1.0f);
        EXPECT_FLOAT_EQ(e->stepTime, steps[i]) << "advance " << i;
    }
    // emitTime sums the clamped steps, 1.752 in all, and not the 20 units that the clock moved.
    EXPECT_FLOAT_EQ(e->curves.emitTime, 0.5f + 0.25f + 1.0f + 0.002f);
}

// Looping is switched off before the round trip because the stopped state is derived on loading:
// the source itself is never told to start stopped.
TEST_F(Emitter, AOneShotLoadsStoppedUntilPlayed) {
    eRef<eSphereEmiter> source(new eSphereEmiter);
    source->curves.looping = 0;
    eRef<eSphereEmiter> e = roundTrip(source.get(), 177);
    e->restoreInitialState(nullptr);
    EXPECT_TRUE(e->isStopped());
    EXPECT_TRUE(e->getStartStopped());
    EXPECT_FALSE(e->isEnabled());
    e->sendMsg(e.get(), "play");
    EXPECT_FALSE(e->isStopped());
    EXPECT_TRUE(e->isEnabled());
}

TEST_F(Emitter, MasterBlendIsClampedAndStopEmitClearsTheParticles) {
    eRef<ePointEmiter> e(new ePointEmiter);
    const float sent[] = {1.7f, -0.2f, 0.4f};
    const float kept[] = {1.0f, 0.0f, 0.4f};
    for (int i = 0; i < 3; ++i) {
        e->sendMsg(e.get(), "setMasterBlend", sent[i]);
        EXPECT_FLOAT_EQ(e->curves.masterBlend, kept[i]);
    }
    // A life of 50 far outlasts the two advances below, so a count of 0 after stopEmit can only
    // come from clearing, not from age.
    eParticleSet* set = addSet(*e, 4.0f, 50.0f, 40);
    e->advance(0.0f, nullptr, 1.0f);
    e->advance(1.0f, nullptr, 1.0f);
    ASSERT_GT(set->getParticleCount(), 0);
    e->sendMsg(e.get(), "stopEmit");
    EXPECT_EQ(set->getParticleCount(), 0);
    EXPECT_TRUE(e->isStopped());
    e->sendMsg(e.get(), "startEmit");
    EXPECT_FALSE(e->isStopped());
}

// Prewarming covers two durations, in steps of 2: duration 100 gives 200, while 1000 would give
// 2000 and is held to 225 * 2 = 450.
TEST_F(Emitter, PrewarmingRunsUpTo225StepsOfTwoFrames) {
    const float durations[] = {100.0f, 1000.0f};
    const float emitTimes[] = {200.0f, 450.0f};
    for (int i = 0; i < 2; ++i) {
        eRef<eTransform> place(new eTransform);
        auto* e = new ePointEmiter;
        place->attachChild(e);
        e->curves.setDuration(durations[i]);
        // With rate 0.5 the longer case makes 225 particles, below the capacity of 500, and a life
        // of 1000 lets none expire, so the count is exactly time times rate.
        eParticleSet* set = addSet(*e, 0.5f, 1000.0f, 500);
        e->prewarm(*set);
        // Set only after the first prewarm, so the second call must change neither the count nor
        // emitTime, which is checked below.
        e->setStartStopped(true);
        const int before = set->getParticleCount();
        e->prewarm(*set);
        EXPECT_EQ(set->getParticleCount(), before) << "an effect that starts stopped is not prewarmed";
        EXPECT_FLOAT_EQ(e->curves.emitTime, emitTimes[i]) << "duration " << durations[i];
        EXPECT_EQ(set->getParticleCount(), int(emitTimes[i] * 0.5f));
    }
}

TEST_F(Emitter, AnInwardSphereEmitsTowardsItsCentre) {
    eRef<eSphereEmiter> e(new eSphereEmiter);
    e->setRadius(10.0f);
    e->setPlacement(2.0f, eQuat::identity(), ePoint3(5, 5, 5));
    for (bool inward : {true, false}) {
        e->setInward(inward);
        for (int i = 0; i < 20; ++i) {
            eParticle p{};
            e->emit(p, 1.0f, 1.0f);
            const ePoint3 out = p.start - ePoint3(5, 5, 5);
            // The placement's scale applies to the radius: 10 * 2 = 20, measured from the placed
            // centre.
            EXPECT_NEAR(out.length(), 20.0f, 1e-3);
            const float along =
                (out.x * p.direction.x + out.y * p.direction.y + out.z * p.direction.z) / 20.0f;
            // The dot product over the distance 20 is the cosine for a unit direction: -1 points
            // straight at the centre, 1 straight away from it.
            EXPECT_NEAR(along, inward ? -1.0f : 1.0f, 1e-4);
        }
    }
}

// Hiding the followed node works in two stages: emission stops at once, but the emitter stays
// enabled until its last particle has died, so that live particles are not cut off.
TEST_F(Emitter, FollowingAHiddenNodeFinishesThenDisables) {
    eRef<eTransform> node(new eTransform);
    node->setVisible(true);
    eSRP placed = eSRP::identity();
    placed.position = ePoint3(100, 0, 0);
    node->setWorldSRP(placed);
    eRef<ePointEmiter> e(new ePointEmiter);
    eParticleSet* set = addSet(*e, 1.0f, 3.0f, 10);
    e->setFollow(node.get(), nullptr, ePoint3(0, 0, 1));
    e->restoreInitialState(nullptr);
    e->setEnabled(true);
    float t = 0.0f;
    for (; t < 3.0f; t += 1.0f)
        e->advance(t, nullptr, 1.0f);
    // The node's position (100, 0, 0) plus the follow offset (0, 0, 1).
    EXPECT_EQ(e->worldPosition, ePoint3(100, 0, 1));
    ASSERT_GT(set->getParticleCount(), 0);
    node->setVisible(false);
    e->advance(t, nullptr, 1.0f);
    EXPECT_EQ(set->emissionStopped, 1);
    EXPECT_TRUE(e->isEnabled()) << "the particles still live";
    // With a life of 3 the set empties well within ten rounds; the bound keeps a failure from
    // looping forever.
    for (int i = 0; i < 10 && set->getParticleCount() > 0; ++i) {
        t += 1.0f;
        set->agePass(e->curves.state);
        e->advance(t, nullptr, 1.0f);
    }
    EXPECT_EQ(set->getParticleCount(), 0);
    // One more advance with the set already empty lets the emitter notice this and disable itself.
    e->advance(t + 1.0f, nullptr, 1.0f);
    EXPECT_FALSE(e->isEnabled());
}

TEST_F(Emitter, OlderArchivesLackLaterFields) {
    struct Case {
        int version;
        bool sound;
        bool local;
        bool tilts;
    };
    // The versions come in pairs on either side of each change: sound from 105, local space from
    // 148, tilts from 164.
    const Case cases[] = {
        {70, false, false, false}, {104, false, false, false}, {105, true, false, false},
        {147, true, false, false}, {148, true, true, false},   {163, true, true, false},
        {164, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        eRef<eLineEmiter> source(new eLineEmiter);
        source->soundName = eString("hoof");
        source->localSpace = 1;
        source->setTiltX(15.0f);
        source->setTiltY(-30.0f);
        source->setLength(64.0f);
        source->nearDistance = 5.0f;
        // Every field is set to a non-default value first, so a field the version lacks shows up
        // as its default after reading.
        eRef<eLineEmiter> read = roundTrip(source.get(), c.version);
        EXPECT_STREQ(read->soundName.c_str(), c.sound ? "hoof" : "");
        EXPECT_EQ(read->localSpace, c.local ? 1 : 0);
        EXPECT_EQ(read->getTiltX(), c.tilts ? 15.0f : 0.0f);
        EXPECT_EQ(read->getTiltY(), c.tilts ? -30.0f : 0.0f);
        EXPECT_EQ(read->getLength(), 64.0f) << "the shape's fields follow in every version";
        EXPECT_EQ(read->nearDistance, 5.0f);
    }
}

TEST_F(Emitter, SampleEffectsRunFromTheirArchives) {
    struct Case {
        const char* name;
        eRef<eParticleEmiter> effect;
        bool oneShot;
    };
    const Case cases[] = {
        {"dust", sampleDust(), false}, {"sparks", sampleSparks(), true}, {"ring", sampleRing(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eParticleEmiter> e = readArchive<eParticleEmiter>(archiveBytes(c.effect.get(), 177));
        ASSERT_NE(e, nullptr);
        e->restoreInitialState(nullptr);
        // Only the one-shot effect loads stopped, so restartThenPlay is sent to put all three into
        // the same running state.
        EXPECT_EQ(e->isStopped(), c.oneShot);
        e->sendMsg(e.get(), "restartThenPlay");
        eRecordingDraw draw;
        draw.drawPassMask = 0;
        // The cast is unchecked: each sample effect must have its particle set as its first child.
        auto* set = static_cast<eParticleSet*>(e->child(0));
        // The peak is kept because a one-shot effect may have no particles left by the last frame.
        int most = 0;
        for (int frame = 0; frame < 40; ++frame) {
            draw.frameNumber = frame;
            draw.time = float(frame);
            e->updateFrame(nullptr, 1.0f, float(frame), nullptr, false);
            e->draw(draw);
            most = std::max(most, set->getParticleCount());
        }
        EXPECT_GT(most, 0);
        EXPECT_LE(most, set->maxParticles);
        EXPECT_NE(draw.text().find("textured triangles"), std::string::npos);
        EXPECT_EQ(e->isEnabled(), !c.oneShot) << "a one-shot effect disables itself when its cycle ends";
    }
}

} // namespace
