// Particle sets: how many particles fall due and where in the step they are born, one-shot
// limits, the age pass, resuming without a burst, the limits the archive reader applies (the life
// bound, the shared age table, the low-quality switch) and one update per frame.
#include "engine/scene/nodes/recording_draw.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

namespace {

// Feeds a particle set times and steps by hand and checks which particles are born, which die and
// which slots they occupy. emitFrom adds what has fallen due by a time and agePass removes what
// has outlived its life, with the emitted and dead counts carrying the balance from call to call.
// Other tests pass sets through an archive to see the reader's limits, or draw them into a
// recording view to see updates and image choice. The random seed and the low-quality switch are
// globals, so TearDown resets both.
class ParticleSet : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        savedSeed = randomSeed;
        // A fixed seed gives each test the same random sequence, whatever ran before it.
        randomSeed = 1234;
        emitter->attachChild(set);
        set->lifetime = 100.0f;
    }
    void TearDown() override {
        randomSeed = savedSeed;
        lowQualityAmbientEffects = false;
        FatalReportTest::TearDown();
    }
    void configure(float rate, int maxParticles, bool continuous) {
        set->rate = rate;
        set->maxParticles = maxParticles;
        set->continuous = continuous ? 1 : 0;
        // Setting maxParticles alone makes no room, so the slots are sized to the same number
        // here.
        set->setCapacity(maxParticles);
    }
    static eEmissionState at(float time, float step) {
        eEmissionState s;
        s.time = time;
        s.step = step;
        return s;
    }

    std::uint32_t savedSeed = 0;
    eRef<ePointEmiter> emitter{new ePointEmiter};
    // A plain pointer, because SetUp attaches the set to the emitter, which holds it from then on.
    eParticleSet* set = new eParticleSet;
};

TEST_F(ParticleSet, ParticlesOfAStepAreSpreadOverIt) {
    configure(2.0f, 30, true);
    // The point shape places each particle along the step's path by its fraction.
    emitter->setPlacement(1.0f, eQuat::identity(), ePoint3(0, 0, 0));
    // The second placement makes the first one the start of the step, which gives a path from x 0
    // to x 20.
    emitter->setPlacement(1.0f, eQuat::identity(), ePoint3(20, 0, 0));
    // At rate 2, time 10 makes 20 particles due. None has been emitted yet, so all of them fall
    // into the step from 9 to 10.
    set->emitFrom(at(10.0f, 1.0f));
    ASSERT_EQ(set->getParticleCount(), 20);
    EXPECT_EQ(set->emittedCount, 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_FLOAT_EQ(set->particle(k).start.x, float(k + 1)) << "fraction " << k + 1 << "/20";
        // Birth uses k / 20 but the place uses (k + 1) / 20: the first particle is born at 9.0 and
        // stands at x 1, the last is born at 9.95 and stands at x 20.
        EXPECT_FLOAT_EQ(set->particle(k).birth, 9.0f + float(k) / 20.0f);
    }
    set->emitFrom(at(10.0f, 1.0f));
    EXPECT_EQ(set->getParticleCount(), 20) << "nothing more falls due at the same time";
}

TEST_F(ParticleSet, AOneShotSetEmitsItsMaximumOnceUntilRestored) {
    set->lifetime = 2.0f;
    configure(1.0f, 5, false);
    // Rate 1 would make 30 due by the end, against a maximum of 5. The frames also outlast the
    // life of 2, so the set ends up empty.
    for (float t = 1.0f; t <= 30.0f; t += 1.0f) {
        set->agePass(at(t, 1.0f));
        set->emitFrom(at(t, 1.0f));
    }
    EXPECT_EQ(set->emittedCount, 5);
    EXPECT_EQ(set->getParticleCount(), 0);
    set->restoreInitialState(nullptr);
    set->emitFrom(at(3.0f, 1.0f));
    // Restoring also clears the emitted count: time 3 at rate 1 makes 3 due again, where a count
    // still at 5 would allow none.
    EXPECT_EQ(set->getParticleCount(), 3);
}

TEST_F(ParticleSet, TheAgePassReplacesADeadParticleByTheLast) {
    configure(1.0f, 3, true);
    // The step runs from 0 to 3, so the three births fall at 0, 1 and 2.
    set->emitFrom(at(3.0f, 3.0f));
    ASSERT_EQ(set->getParticleCount(), 3);
    // Kept for the check below, because the last particle moves into the freed slot; after a death
    // the slots are no longer in order of birth.
    const float lastBirth = set->particle(2).birth;
    // Exactly at the end of the first particle's life.
    set->agePass(at(set->particle(0).birth + set->particle(0).lifetime, 0.0f));
    // An age equal to the lifetime already counts as dead. The other two are younger and stay.
    ASSERT_EQ(set->getParticleCount(), 2);
    EXPECT_EQ(set->deadCount, 1);
    EXPECT_EQ(set->particle(0).birth, lastBirth);
    // Born after the time asked: counts as dead.
    set->agePass(at(-5.0f, 0.0f));
    EXPECT_EQ(set->getParticleCount(), 0);
}

TEST_F(ParticleSet, EmissionResumesWithoutABurst) {
    configure(0.5f, 60, true);
    set->startEmission(at(100.0f, 1.0f));
    // Time 100 at rate 0.5 means 50 particles would be due. Booking them as dead is what prevents
    // a burst on the first emission.
    EXPECT_EQ(set->deadCount, 50);
    set->emitFrom(at(100.0f, 1.0f));
    EXPECT_EQ(set->getParticleCount(), 0);
    set->emitFrom(at(104.0f, 1.0f));
    // At time 104 the total due is 52, less the 50 already booked.
    EXPECT_EQ(set->getParticleCount(), 2);
    set->stopEmission();
    set->emitFrom(at(110.0f, 1.0f));
    // Time 110 would bring the total to 55, so without the stop three more would appear.
    EXPECT_EQ(set->getParticleCount(), 2);
}

TEST_F(ParticleSet, TheReaderBoundsTheMaximum) {
    struct Case {
        const char* what;
        bool lowQuality;
        float lifetime;
        float rate;
        int maxParticles;
        float loadedRate;
        int loadedMax;
    };
    // In each case a single bound decides. 20 * 0.5 = 10 is below 50, while 10000 * 10 is far
    // above 5000 and leaves the table's limit. Low quality divides rate and maximum alike: 4 and
    // 200 by four give 1 and 50, 4 and 100 by two give 2 and 50.
    const Case cases[] = {
        {"a life of 20 at rate 0.5 holds 10", false, 20.0f, 0.5f, 50, 0.5f, 10},
        {"the shared age table holds 2048", false, 10000.0f, 10.0f, 5000, 10.0f, 2048},
        {"low quality quarters above 128", true, 100.0f, 4.0f, 200, 1.0f, 50},
        {"low quality halves up to 128", true, 100.0f, 4.0f, 100, 2.0f, 50},
        {"low quality leaves 8 alone", true, 100.0f, 4.0f, 8, 4.0f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRef<eParticleSet> source(new eParticleSet);
        source->lifetime = c.lifetime;
        source->rate = c.rate;
        source->maxParticles = c.maxParticles;
        std::vector<std::uint8_t> bytes = archiveBytes(source.get(), 177);
        // The switch is on only while reading, since the limits belong to the reader; the archive
        // itself is written with it off.
        lowQualityAmbientEffects = c.lowQuality;
        eRef<eParticleSet> read = readArchive<eParticleSet>(bytes);
        lowQualityAmbientEffects = false;
        EXPECT_FLOAT_EQ(read->rate, c.loadedRate);
        EXPECT_EQ(read->maxParticles, c.loadedMax);
        EXPECT_EQ(read->getCapacity(), c.loadedMax);
        EXPECT_STREQ(read->getName().c_str(), "Particle Set");
    }
}

TEST_F(ParticleSet, ALifeTooLongForATableIsAnError) {
    eRef<eParticleSet> source(new eParticleSet);
    // The test above accepts a life of 10000 at a higher rate; this one is refused even though the
    // maximum is only 10.
    source->lifetime = 1e8f;
    source->rate = 1.0f;
    source->maxParticles = 10;
    std::vector<std::uint8_t> bytes = archiveBytes(source.get(), 177);
    std::string message;
    {
        // The object read before the refusal is left to its fate, as the program ends.
        [[maybe_unused]] LeaksIgnored leaks;
        message = fatalMessage([&] { readArchive<eParticleSet>(bytes); });
    }
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
}

TEST_F(ParticleSet, TwoViewsInOneFrameUpdateOnce) {
    configure(1.0f, 10, true);
    emitter->advance(0.0f, nullptr, 1.0f);
    set->emitFrom(at(3.0f, 3.0f));
    eRecordingDraw view;
    view.drawPassMask = 0;
    view.frameNumber = 7;
    const int before = particleStats().updatedSystems;
    set->draw(view);
    // The same frame number 7 makes this draw skip the update. The view's time is not touched in
    // this test, so it is the number that separates frames.
    set->draw(view);
    EXPECT_EQ(particleStats().updatedSystems - before, 1);
    view.frameNumber = 8;
    set->draw(view);
    EXPECT_EQ(particleStats().updatedSystems - before, 2);
}

TEST_F(ParticleSet, AnImageListPicksTheMaterialOfTheTime) {
    eRef<eIfl> list(new eIfl);
    for (int i = 0; i < 3; ++i)
        list->materials.pushRef(eRef<eMaterial>(new eMaterial));
    set->imageList = list;
    eRecordingDraw view;
    view.drawPassMask = 0;
    struct Case {
        const char* what;
        float fps;
        bool ownClock;
        float time;
        int frames;
        int image;
    };
    // Scene time counts 30 frames to the second: frame 4 at 15 images a second gives image 2, and
    // frame 6 gives 3, which wraps to 0. On its own clock the set shows images 0, 1 and 2 in three
    // draws; the scene time of 1000 would have given image 1.
    const Case cases[] = {
        {"the scene's time at 15 images a second", 15.0f, false, 4.0f, 1, 2},
        {"wrapping round the list", 15.0f, false, 6.0f, 1, 0},
        {"a rate of 0 stays on the first", 0.0f, false, 50.0f, 1, 0},
        {"a negative rate too", -5.0f, false, 50.0f, 1, 0},
        {"the own clock, one frame a drawn frame", 30.0f, true, 1000.0f, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set->imageListFps = c.fps;
        set->ownClock = c.ownClock ? 1 : 0;
        set->restoreInitialState(nullptr);
        view.time = c.time;
        for (int f = 0; f < c.frames; ++f) {
            // Each draw needs a new number, as a repeated one would not update the set. The count
            // therefore runs on from case to case.
            ++view.frameNumber;
            set->draw(view);
        }
        EXPECT_EQ(set->getMaterial(), list->materials[c.image].get());
    }
}

} // namespace
