// Weather flakes: how many of each kind are drawn (and under the low-quality switch), clones that
// keep their kind, the flake in the camera's plane, fading out and in, and the wrap across 0.
#include "lang/cloner.h"
#include "lang/random.h"
#include "particle/particle_set.h"
#include "particle/snow.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/archive_bytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds weather systems without a running scene and checks how many flakes they draw, where the
// flakes lie and how strong they are. A system gets its counts first, then initSystem prepares its
// seeds, and buildFlakes fills the particle arrays for a time, a camera position and a view
// direction. Four particles make up one flake. The random seed and the low-quality switch are
// global, so the fixture restores them after each test.
class Snow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        savedSeed = randomSeed;
        // A fixed seed gives the same flakes on each run.
        randomSeed = 7;
    }
    void TearDown() override {
        randomSeed = savedSeed;
        // Reset here too, because a failed assertion may leave a test before it clears the switch.
        lowQualityAmbientEffects = false;
    }
    // A snow of one flake whose seed puts it in the middle of the box.
    static eRef<eSnow> oneFlake() {
        eRef<eSnow> snow(new eSnow);
        // The counts come before initSystem, which sizes the seeds by them; the chosen seed is
        // written afterwards so that it is not overwritten.
        snow->numFlakes = 1;
        snow->groupSize = 4;
        snow->initSystem(0);
        (*snow->seeds)[0] = ePoint4(0.5f, 0.5f, 1.0f, 0.5f);
        return snow;
    }

    std::uint32_t savedSeed = 0;
};

// Flakes that do not fill a group are left out. The 80 of 100 and 40 of 50 fit groups of 40: two
// whole groups, then one.
TEST_F(Snow, EachKindDrawsWholeGroupsOfItsFlakes) {
    struct Case {
        const char* kind;
        int flakes;
        int drawn;
        int lowQualityFlakes;
        int lowQualityDrawn;
    };
    const Case cases[] = {
        {"eSnow", 500, 500, 250, 250},       {"eForrestFlakes", 100, 80, 50, 40},
        {"eLavaFlakes", 400, 400, 200, 200}, {"ePlanktonFlakes", 100, 80, 50, 40},
        {"eBubbleFlakes", 100, 80, 50, 40},  {"eRain", 500, 500, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        eRef<eSnow> made(static_cast<eSnow*>(ClassTable::recordOf(c.kind)->create()));
        std::vector<std::uint8_t> bytes = archiveBytes(made.get(), 177);
        for (bool low : {false, true}) {
            lowQualityAmbientEffects = low;
            // The switch is set before reading, since the halving shows in the object that is
            // read, not in the stored bytes.
            eRef<eSnow> read = readArchive<eSnow>(bytes);
            EXPECT_STREQ(read->getTypeInfo()->name(), c.kind);
            EXPECT_EQ(read->numFlakes, low ? c.lowQualityFlakes : c.flakes);
            EXPECT_EQ(read->flakesDrawnAtMost(), low ? c.lowQualityDrawn : c.drawn);
            EXPECT_EQ(read->getCapacity(), 4 * read->numFlakes);
            read->buildFlakes(10.0f, ePoint3(0, 0, 0), ePoint3(0, 0, -1));
            // An upper limit, not an exact count, because flakes may be skipped depending on the
            // view.
            EXPECT_LE(read->particleCount, 4 * read->flakesDrawnAtMost());
            EXPECT_EQ(read->particleCount % 4, 0);

            eCloner cloner;
            eRef<eSnow> copy(static_cast<eSnow*>(cloner.clone(read.get())));
            EXPECT_EQ(copy->getTypeInfo(), read->getTypeInfo()) << "a clone keeps its kind";
            EXPECT_EQ(copy->period, read->period);
        }
        lowQualityAmbientEffects = false;
    }
}

// A group size of 0 must not end in a division by zero, and having no flakes must leave the
// particle count at 0.
TEST_F(Snow, NoGroupsOrNoFlakesDrawNothing) {
    struct Case {
        const char* what;
        const char* kind;
        int flakes;
        int groupSize;
    } cases[] = {
        {"no groups", "eSnow", 1, 0},
        {"no flakes", "eSnow", 0, 4},
        {"rain without flakes", "eRain", 0, 200},
        {"rain without groups", "eRain", 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRef<eSnow> snow(static_cast<eSnow*>(ClassTable::recordOf(c.kind)->create()));
        snow->numFlakes = c.flakes;
        snow->groupSize = c.groupSize;
        snow->initSystem(0);
        snow->buildFlakes(0.0f, ePoint3(0, 0, 0), ePoint3(0, 1, 0));
        EXPECT_EQ(snow->particleCount, 0);
        EXPECT_EQ(snow->flakesDrawnAtMost(), 0);
    }
}

TEST_F(Snow, AFlakeInTheCameraPlaneIsNotDrawn) {
    eRef<eSnow> snow = oneFlake();
    // At time 0 the first group sways by (0, 80, 0): the flake lies 80 units along y.
    snow->buildFlakes(0.0f, ePoint3(0, 0, 0), ePoint3(1, 0, 0));
    // Looking along x, the flake at (0, 80, 0) has depth 0 and is skipped. Looking along y its
    // depth is 80, and its four particles appear.
    EXPECT_EQ(snow->particleCount, 0);
    snow->buildFlakes(0.0f, ePoint3(0, 0, 0), ePoint3(0, 1, 0));
    ASSERT_EQ(snow->particleCount, 4);
    EXPECT_FLOAT_EQ((*snow->particlePositions)[0].y, 80.0f);
    // Half-way through its fall and in the middle of the box: full strength.
    EXPECT_NEAR((*snow->particleColors)[0].w, 1.0f, 1e-3);
}

TEST_F(Snow, HidingFadesOutInTenFramesAndShowingFadesInInFifty) {
    eRef<eSnow> snow = oneFlake();
    snow->setEnabled(true);
    snow->sendMsg(snow.get(), "hideSystem");
    int frames = 0;
    // The small threshold allows for rounding in the repeated steps of a tenth, and the cap of 100
    // stops the loop if the fade stalls.
    while (snow->alpha >= 0.0001f && frames < 100) {
        ASSERT_TRUE(snow->fade(1.0f));
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    // The tenth step still returns true; the call after it reports the end and disables the
    // system.
    EXPECT_FALSE(snow->fade(1.0f));
    EXPECT_FALSE(snow->isEnabled());

    snow->sendMsg(snow.get(), "showSystem");
    // Showing enables the system at once, before the first step of a fiftieth.
    EXPECT_TRUE(snow->isEnabled());
    frames = 0;
    while (snow->alpha < 0.9999f && frames < 100) {
        snow->fade(1.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 50);
}

// The camera moves 2 units, from x = -1 to x = 1. A wrap that treated negative positions
// differently would throw the flake across the box, far beyond the 4 units allowed.
TEST_F(Snow, TheWrapIsContinuousAcrossZero) {
    eRef<eSnow> snow = oneFlake();
    float x[2];
    const float cameras[2] = {-1.0f, 1.0f};
    for (int i = 0; i < 2; ++i) {
        snow->buildFlakes(0.0f, ePoint3(cameras[i], 0, 0), ePoint3(0, 1, 0));
        ASSERT_EQ(snow->particleCount, 4);
        x[i] = (*snow->particlePositions)[0].x;
    }
    EXPECT_NEAR(x[0], x[1], 4.0f);
}

} // namespace
