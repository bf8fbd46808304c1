/*
 * Pins down exact results of the random generators and of the conversions between RGB and HSV. The
 * generator tests write a seed, draw, and compare both the draw and the seed left behind, so a
 * change in the step or in the number of draws shows up. They run in a fixture because the seeds
 * outlive a test; the colour tests keep no state.
 */
#include "lang/math/geometry.h"
#include "lang/random.h"

#include <gtest/gtest.h>

namespace {

// Draws share one process-wide seed; every test starts from a known one and puts it back.
class Random : public ::testing::Test {
protected:
    void SetUp() override {
        _savedSeed = randomSeed;
        _savedInt15Seed = randomInt15Seed();
    }
    void TearDown() override {
        randomSeed = _savedSeed;
        setRandomInt15Seed(_savedInt15Seed);
    }

    // The seed whose next step lands on 2^32 - 128, the first state whose draw rounds to 1.0.
    static constexpr std::uint32_t SEED_BEFORE_ONE = 0xC7D84BC1u;

private:
    std::uint32_t _savedSeed = 0;
    std::uint32_t _savedInt15Seed = 0;
};

} // namespace

// The seed steps by seed * 214013 + 2531011 modulo 2^32, and the draw is the new seed divided by
// 2^32. From 18 that is 3852234 + 2531011 = 6383245, and 6383245 / 4294967296 is about 0.001486.
TEST_F(Random, FirstStepsFromTheStartSeed) {
    randomSeed = 18;
    EXPECT_FLOAT_EQ(randomRange(0.0f, 1.0f), 0.0014862150f);
    EXPECT_EQ(randomSeed, 6383245u);
    randomRange(0.0f, 1.0f);
    EXPECT_EQ(randomSeed, 6383245u * 214013u + 2531011u);

    randomSeed = 18;
    EXPECT_FLOAT_EQ(randomRange(10.0f, 20.0f), 10.0f + 10.0f * 0.0014862150f);
    randomSeed = 77; // a module's own repeatable sequence
    float first = randomRange(-1.0f, 1.0f);
    randomSeed = 77;
    EXPECT_EQ(randomRange(-1.0f, 1.0f), first);
}

TEST_F(Random, ChanceAtTheEdges) {
    randomSeed = 18;
    EXPECT_FALSE(randomChance(0.0f));
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(randomChance(1.0f));

    // A draw moves the seed, so it is set again before the second check. A chance of 0 can
    // therefore still succeed, on this one rounded draw.
    randomSeed = SEED_BEFORE_ONE;
    EXPECT_TRUE(randomChance(0.0f)); // the draw rounds to exactly 1.0
    randomSeed = SEED_BEFORE_ONE;
    EXPECT_EQ(randFloat(), 1.0f);
}

TEST_F(Random, CountSuccessesDrawsOncePerTry) {
    randomSeed = 5;
    EXPECT_EQ(randomCountSuccesses(0, 1.0f), 0);
    EXPECT_EQ(randomCountSuccesses(-3, 1.0f), 0);
    EXPECT_EQ(randomSeed, 5u);

    // A chance of 1 still costs one draw per try; skipping the certain draws would shift the
    // sequence for later callers.
    EXPECT_EQ(randomCountSuccesses(7, 1.0f), 7);
    std::uint32_t expected = 5;
    for (int i = 0; i < 7; ++i)
        expected = expected * 214013u + 2531011u;
    EXPECT_EQ(randomSeed, expected);

    randomSeed = 18;
    EXPECT_EQ(randomCountSuccesses(50, 0.0f), 0);
    // The expected count is 1000 with a standard deviation of about 22, so the limits lie more
    // than six deviations away, and the fixed seed makes the result repeatable.
    int half = randomCountSuccesses(2000, 0.5f);
    EXPECT_GT(half, 850);
    EXPECT_LT(half, 1150);
}

TEST_F(Random, Int15GeneratorHasItsOwnStateAndRange) {
    randomSeed = 18;
    setRandomInt15Seed(1);
    EXPECT_EQ(randomInt15(), 41);
    EXPECT_EQ(randomInt15(), 18467);
    EXPECT_EQ(randomInt15(), 6334);
    EXPECT_EQ(randomSeed, 18u);
    for (int i = 0; i < 10000; ++i) {
        int r = randomInt15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_INT15_MAX);
    }
}

TEST(Colour, HsvToRgb) {
    struct Case {
        float h, s, v;
        float r, g, b;
    };
    // Hue is in degrees, s and v run from 0 to 1. For 90, 0.5, 0.8 the channels span 0.8 down to
    // 0.8 * (1 - 0.5) = 0.4, and red, halfway between yellow and green, is 0.6.
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},
        {120, 1, 1, 0, 1, 0},
        {240, 1, 1, 0, 0, 1},
        {60, 1, 1, 1, 1, 0},
        {180, 1, 1, 0, 1, 1},
        {300, 1, 1, 1, 0, 1},
        {30, 1, 1, 1, 0.5f, 0},
        {0, 0, 0.25f, 0.25f, 0.25f, 0.25f},
        {90, 0.5f, 0.8f, 0.6f, 0.8f, 0.4f},
    };
    for (const Case& c : cases) {
        float r, g, b;
        hsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_FLOAT_EQ(r, c.r) << c.h;
        EXPECT_FLOAT_EQ(g, c.g) << c.h;
        EXPECT_FLOAT_EQ(b, c.b) << c.h;
    }
}

TEST(Colour, RgbToHsv) {
    struct Case {
        float r, g, b;
        float h, s, v;
    };
    // Black and grey have no hue and get 0. For 1, 0, 0.5 the hue comes to -30 and wraps to 330.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},      {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 120, 1, 1},    {0, 0, 1, 240, 1, 1},
        {1, 0, 1, 300, 1, 1},    {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 0, 0.5f, 330, 1, 1}, {0.6f, 0.8f, 0.4f, 90, 0.5f, 0.8f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        rgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-4f) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(v, c.v);
    }
}

TEST(Colour, LerpInHsvTakesTheHueAsAPlainNumber) {
    // Red has hue 0 and blue 240, so the middle is 120, pure green.
    ePoint3 green = lerpColorHSV(ePoint3(1, 0, 0), ePoint3(0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(green.x, 0.0f);
    EXPECT_FLOAT_EQ(green.y, 1.0f);
    EXPECT_FLOAT_EQ(green.z, 0.0f);

    float r, g, b;
    hsvToRgb(350, 1, 1, r, g, b);
    ePoint3 a(r, g, b);
    hsvToRgb(10, 1, 1, r, g, b);
    ePoint3 cyan = lerpColorHSV(a, ePoint3(r, g, b), 0.5f); // through 180, not across 0
    EXPECT_NEAR(cyan.x, 0.0f, 1e-5f);
    EXPECT_NEAR(cyan.y, 1.0f, 1e-5f);
    EXPECT_NEAR(cyan.z, 1.0f, 1e-5f);
}
