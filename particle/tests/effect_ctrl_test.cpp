// The effect curves and controllers: evaluation, integral and baking of a curve, segment choice
// beyond the keys, steps at repeated keys, the archive forms (completed keys, the dropped curve of
// old position controllers, refused colour curves) and what the controllers make of particles.
#include "lang/archive.h"
#include "particle/effect_ctrl.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class EffectCtrl : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
};

// Adds the keys in the order given. The curve sorts them by x itself, so a test may pass them
// unsorted or repeat a place.
eLinearCtrl curveOf(std::initializer_list<std::pair<float, float>> keys) {
    eLinearCtrl c;
    for (auto [x, y] : keys)
        c.addKey(x, y);
    return c;
}

TEST_F(EffectCtrl, ALineFromZeroToTwoHasItsValueIntegralAndBakedTable) {
    // The value is 2x and the integral from 0 is x squared, which gives 1 at x = 0.5 and again 1
    // over the whole range.
    eLinearCtrl c = curveOf({{0.0f, 0.0f}, {1.0f, 2.0f}});
    EXPECT_FLOAT_EQ(c.value(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(c.integral(1.0f), 1.0f);
    EXPECT_FALSE(c.isConstant());
    c.bake(4.0f, 1, false);
    ASSERT_EQ(c.numSamples(), 4);
    // Four samples of the integral at i / 4: 0, 0.0625, 0.25 and 0.5625. The table goes on with
    // two more copies of the last sample.
    const float expected[] = {0.0f, 0.0625f, 0.25f, 0.5625f, 0.5625f, 0.5625f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(c.table()[i], expected[i]) << "entry " << i;
    // 0.375 x 4 = 1.5, halfway between entries 1 and 2.
    EXPECT_FLOAT_EQ(c.sample(0.375f), (0.0625f + 0.25f) / 2.0f);

    // Bytes keep the low eight bits of value x 255: 1.5 gives 382, stored as 126.
    c.bake(4.0f, 0, true);
    // The values are 0, 0.5, 1 and 1.5. 0.5 x 255 = 127.5 is cut to 127, and the two extra entries
    // repeat the wrapped 126.
    const std::uint8_t bytes[] = {0, 127, 255, 126, 126, 126};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.byteTable()[i], bytes[i]) << "entry " << i;
}

TEST_F(EffectCtrl, SegmentsExtrapolateAndRepeatedKeysStep) {
    struct Case {
        const char* what;
        eLinearCtrl curve;
        float x;
        float value;
    };
    // Beyond the keys the nearest segment is carried on. At x = 3 the slope from (1, 1) to (2, 3)
    // is 2, so the value is 3 + 2 = 5; at x = 4 the slope from (2, 3) to (3, 2) is -1, so it is 2
    // - 1 = 1.
    const Case cases[] = {
        {"beyond the last of three keys: the last segment", curveOf({{0, 0}, {1, 1}, {2, 3}}), 3.0f, 5.0f},
        {"before the first of three keys: the first segment", curveOf({{0, 0}, {1, 1}, {2, 3}}), -1.0f,
         -1.0f},
        {"between the last two of four keys", curveOf({{0, 0}, {1, 1}, {2, 3}, {3, 3}}), 1.5f, 2.0f},
        {"beyond the last of four keys", curveOf({{0, 0}, {1, 1}, {2, 3}, {3, 2}}), 4.0f, 1.0f},
        {"two keys at one place: the later value", curveOf({{0, 0}, {0, 4}, {1, 4}}), 0.0f, 4.0f},
        {"a step in the middle", curveOf({{0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}}), 0.75f, 1.0f},
        {"no keys: the completed curve's 1", eLinearCtrl(), 0.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.curve.value(c.x), c.value);
        // Keys at the same x make a segment of zero width, which must not turn into a division by
        // zero.
        EXPECT_TRUE(std::isfinite(c.curve.integral(c.x)));
    }
    // The step itself adds no area.
    eLinearCtrl step = curveOf({{0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}});
    // 0 over the first half and 1 over the second: 0.5 x 1.
    EXPECT_FLOAT_EQ(step.integral(1.0f), 0.5f);
}

TEST_F(EffectCtrl, KeysStaySortedAndRemoveTakesTheFirstExactMatch) {
    // Sorted, the keys are (0, 0), (0.5, 5), (0.5, 6), (1, 10). Removing 0.5 takes the 5 and
    // leaves the 6; removing 0.25 matches no key and changes nothing.
    eLinearCtrl c = curveOf({{1, 10}, {0, 0}, {0.5f, 5}, {0.5f, 6}});
    ASSERT_EQ(c.keyCount(), 4);
    EXPECT_EQ(c.key(2).y, 6.0f) << "a key at an existing place goes after it";
    c.removeKey(0.5f);
    ASSERT_EQ(c.keyCount(), 3);
    EXPECT_EQ(c.key(1).y, 6.0f);
    c.removeKey(0.25f);
    EXPECT_EQ(c.keyCount(), 3);
    // Halfway between (0.5, 6) and (1, 10).
    EXPECT_FLOAT_EQ(c.value(0.75f), 8.0f);
}

TEST_F(EffectCtrl, CurvesWithoutTwoKeysAreCompletedAsTheyAreWrittenAndRead) {
    eRef<ePosCtrl> ctrl(new ePosCtrl);
    // One curve with a single key and one with none, the two cases that need completing. The
    // single key is joined by one at x = 1 with the same value 3; the empty curve becomes a
    // constant 1 from 0 to 1.
    ctrl->vertical.addKey(0.25f, 3.0f);
    ASSERT_EQ(ctrl->travel.keyCount(), 0);
    // Writing is not a pure read: it changes the curves of the object being saved.
    std::vector<std::uint8_t> bytes = archiveBytes(ctrl.get(), 177);
    ASSERT_EQ(ctrl->travel.keyCount(), 2) << "writing completes the curve";
    EXPECT_EQ(ctrl->travel.key(0).x, 0.0f);
    EXPECT_EQ(ctrl->travel.key(1).x, 1.0f);
    EXPECT_EQ(ctrl->travel.key(1).y, 1.0f);
    eRef<ePosCtrl> read = readArchive<ePosCtrl>(bytes);
    ASSERT_EQ(read->travel.keyCount(), 2);
    EXPECT_FLOAT_EQ(read->travel.value(0.5f), 1.0f);
    ASSERT_EQ(read->vertical.keyCount(), 2);
    EXPECT_EQ(read->vertical.key(1).x, 1.0f);
    EXPECT_EQ(read->vertical.key(1).y, 3.0f);
}

TEST_F(EffectCtrl, OldPositionControllersCarryOneMoreCurveBeforeTheSize) {
    eRef<ePosCtrl> ctrl(new ePosCtrl);
    for (eLinearCtrl* c : {&ctrl->travel, &ctrl->vertical, &ctrl->size}) {
        c->addKey(0.0f, 7.0f);
        c->addKey(1.0f, 7.0f);
    }
    // The peak of 9 sets the size apart from the other curves, which are 7 throughout. A reader
    // that took the wrong curve for the size would not get 9 here.
    ctrl->size.addKey(0.5f, 9.0f);
    const std::vector<std::uint8_t> old = archiveBytes(ctrl.get(), 58);
    const std::vector<std::uint8_t> current = archiveBytes(ctrl.get(), 59);
    // The old form's extra curve is a new one, written as it is: no keys, no segments.
    EXPECT_EQ(old.size() - current.size(), std::size_t(4 + 4 + 4 + 1 + 6 * 4 + 4));
    // The same object must come back from both forms; for 58 the reader has to step over the extra
    // curve to reach the size.
    for (const auto& [bytes, version] : {std::pair{old, 58}, std::pair{current, 59}}) {
        SCOPED_TRACE(version);
        eRef<ePosCtrl> read = readArchive<ePosCtrl>(bytes, 1, version);
        EXPECT_FLOAT_EQ(read->size.value(0.5f), 9.0f);
        EXPECT_FLOAT_EQ(read->vertical.value(0.5f), 7.0f);
    }
}

TEST_F(EffectCtrl, ColourCurvesNeedTwoKeysAndTablesStayWithinBounds) {
    eRef<eColorCtrl> ctrl(new eColorCtrl);
    ctrl->opacity.addKey(0.0f, 1.0f);
    ctrl->opacity.addKey(1.0f, 1.0f);
    // Starts from an empty curve, so that the key added next is its only one. The opacity has its
    // two keys and cannot be the cause of the refusal.
    ctrl->color = e3fCtrl();
    ctrl->color.addKey(0.0f, 1.0f, 0.0f, 0.0f);
    std::vector<std::uint8_t> bytes = archiveBytes(ctrl.get(), 177);
    std::string message;
    {
        // The object read before the refusal is left to its fate, as the program ends.
        [[maybe_unused]] LeaksIgnored leaks;
        message = fatalMessage([&] { readArchive<eColorCtrl>(bytes); });
    }
    EXPECT_NE(message.find("particle colour curve with 1 keys"), std::string::npos) << message;

    eLinearCtrl c = curveOf({{0, 0}, {1, 1}});
    // A sample count this large ends in a reported error; a count of zero, below, is raised to
    // one.
    message = fatalMessage([&] { c.bake(1e9f, 0, false); });
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    c.bake(0.0f, 0, false);
    EXPECT_EQ(c.numSamples(), 1) << "a table has at least one sample";
}

// A fixture of particles and their outputs.
struct Particles {
    explicit Particles(int n)
        : records(std::size_t(n)), ages(std::size_t(n)), colors(std::size_t(n)), orientations(std::size_t(n)),
          positions(std::size_t(n)) {
        for (eParticle& p : records) {
            p = eParticle{};
            p.lifetime = 10.0f;
            // Neutral factors, so that a test sees only the effect of what it changes.
            p.sizeFactor = p.speedFactor = 1.0f;
            p.direction = ePoint3(1.0f, 0.0f, 0.0f);
        }
    }
    // The frame holds plain pointers into the vectors and the state, so it is good only while this
    // object lives and its vectors keep their storage. Tests therefore fill in the ages first and
    // take a new frame for each apply. The count comes from the records; the other vectors must be
    // as long.
    eParticleFrame frame() {
        eParticleFrame f;
        f.particles = records.data();
        f.ages = ages.data();
        f.count = int(records.size());
        f.state = &state;
        f.colors = colors.data();
        f.orientations = orientations.data();
        f.positions = positions.data();
        return f;
    }
    std::vector<eParticle> records;
    std::vector<std::uint32_t> ages;
    std::vector<ePoint4> colors;
    std::vector<ePoint4> orientations;
    std::vector<ePoint4> positions;
    eEmissionState state;
};

TEST_F(EffectCtrl, ARepeatedColourCurveRunsTwiceOverALife) {
    eColorCtrl ctrl;
    ctrl.opacity.addKey(0.0f, 1.0f);
    ctrl.opacity.addKey(1.0f, 1.0f);
    ctrl.color = e3fCtrl();
    ctrl.color.addKey(0.0f, 0.0f, 0.0f, 0.0f);
    ctrl.color.addKey(1.0f, 1.0f, 1.0f, 1.0f);
    ctrl.bake(16);
    Particles p(2);
    p.state.alpha = 0.5f;
    // Ages are fractions of a life in units of 1 / 65536: 16384 is a quarter and 49152 three
    // quarters.
    p.ages = {16384, 49152};
    ctrl.apply(p.frame());
    EXPECT_NEAR(p.colors[0].x, 0.25f, 1e-4);
    // The state's alpha scales only the opacity, 1 x 0.5; the colour stays 0.25.
    EXPECT_NEAR(p.colors[0].w, 0.5f, 1e-4);
    // With two runs the place in the curve is the fraction of age x 2: 0.25 gives 0.5, and 0.75
    // gives 1.5, of which 0.5 remains.
    ctrl.repeat = 2;
    ctrl.apply(p.frame());
    EXPECT_NEAR(p.colors[0].x, 0.5f, 1e-4) << "a quarter of the life is half of the first run";
    EXPECT_NEAR(p.colors[1].x, 0.5f, 1e-4) << "three quarters are half of the second";

    eParticleFrame fixed = p.frame();
    fixed.fixedColorOn = true;
    fixed.fixedColor = ePoint3(0.1f, 0.2f, 0.3f);
    ctrl.apply(fixed);
    // The fixed colour replaces the curve's value, which would be 0.5 here.
    EXPECT_EQ(p.colors[1].y, 0.2f);
}

TEST_F(EffectCtrl, ThePositionControllerMovesAlongTheDirectionAndSizes) {
    ePosCtrl ctrl;
    ctrl.travel.addKey(0.0f, 2.0f);
    ctrl.travel.addKey(1.0f, 2.0f);
    ctrl.vertical.addKey(0.0f, 1.0f);
    ctrl.vertical.addKey(1.0f, 1.0f);
    ctrl.size.addKey(0.0f, 3.0f);
    ctrl.size.addKey(1.0f, 3.0f);
    ctrl.bake(10);
    Particles p(1);
    p.records[0].start = ePoint3(1.0f, 2.0f, 3.0f);
    p.records[0].sizeFactor = 2.0f;
    p.ages = {32768};
    p.state.speed = 1.5f;
    p.state.scale = 0.5f;
    ctrl.apply(p.frame());
    // Half a life of 10 frames at travel 2: 10 units, times the speed.
    EXPECT_NEAR(p.positions[0].x, 1.0f + 10.0f * 1.5f, 1e-3);
    // The vertical curve gives 1 x 5 frames = 5, scaled by 0.5 and added to the start's z.
    EXPECT_NEAR(p.positions[0].z, 3.0f + 5.0f * 0.5f, 1e-3);
    // Size curve 3 x state scale 0.5 x the particle's own factor 2 = 3.
    EXPECT_NEAR(p.positions[0].w, 3.0f * 0.5f * 2.0f, 1e-4);
}

TEST_F(EffectCtrl, TheEmitterBlockEvaluatesOverItsCycleAndFinishesOneShots) {
    eEmitterCurves block;
    block.alphaCurve.addKey(0.0f, 0.0f);
    block.alphaCurve.addKey(100.0f, 1.0f);
    block.setDuration(100.0f);
    block.looping = 0;
    block.masterBlend = 0.5f;
    block.advance(25.0f, 1.0f);
    // Frame 25 of 100 gives 0.25 on the curve, times the master blend 0.5.
    EXPECT_FLOAT_EQ(block.state.alpha, 0.125f);
    EXPECT_EQ(block.finished, 0);
    // Time adds up to 125, past the duration of 100. The curve is read at the remainder 25, and
    // because the block does not loop it is marked finished.
    block.advance(100.0f, 1.0f);
    EXPECT_FLOAT_EQ(block.state.alpha, 0.125f) << "the cycle repeats by its remainder";
    EXPECT_EQ(block.finished, 1);
    // A remainder by zero would be not a number; the alpha must stay finite.
    block.duration = 0.0f;
    block.advance(1.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(block.state.alpha));
}

} // namespace
