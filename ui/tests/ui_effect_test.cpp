// The effect clock: duration leftovers, interpolation, serial and parallel leftovers forwards and
// backwards, the loop's ping-pong and stop, empty entries and the searches.
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every applied value.
class Probe : public eUISimpleEffect {
public:
    // The base takes seconds, but these tests count in frames. It is given 0 and the length is set
    // directly, which avoids rounding through seconds.
    Probe(eUIMultiEffect* parent, eUINode* node, float frames) : eUISimpleEffect(parent, node, 0.0f) {
        setDuration(frames);
    }
    // Keeps the interpolated value instead of changing the node, so a test sees both the value and
    // how many times it was applied.
    void apply(float value) override { applied.push_back(value); }
    std::vector<float> applied;
};

class UIEffect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    // A child of `frames` under parent; the parent holds it.
    Probe* child(eUIMultiEffect* parent, float frames) { return new Probe(parent, node.get(), frames); }

    // Shared by all probes of a test. It must not be null, since a simple effect without a node
    // ends at once and its clock stands still.
    eRef<eUIImage> node{new eUIImage};
};

// The steps share one clock. From 10, adding 3 gives back 3 and stays at 10; then -4 leads to 6,
// and -8 would lead to -2, so the clock stops at 0 and returns -2. The leftover has the sign of
// the step.
TEST_F(UIEffect, DurationClockReportsLeftoversPastEitherEnd) {
    struct Step {
        float dt;
        float leftover;
        float elapsed;
    } steps[] = {
        {10.0f, 0.0f, 10.0f}, // exactly on the end still runs
        {0.0f, 0.0f, 10.0f},  {3.0f, 3.0f, 10.0f}, {-4.0f, 0.0f, 6.0f},
        {-8.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
    };
    // A third of a second at 30 frames per second is 10 frames. With a null parent no composite
    // holds a reference to it, so it can live on the stack.
    eUIEmptyEffect pause(nullptr, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(pause._duration, 10.0f);
    for (const Step& s : steps) {
        EXPECT_FLOAT_EQ(pause.advance(s.dt), s.leftover) << s.dt;
        EXPECT_FLOAT_EQ(pause.elapsed(), s.elapsed) << s.dt;
    }
}

TEST_F(UIEffect, SimpleEffectsInterpolateAndEndAtOnceWithoutANode) {
    struct Case {
        eUISimpleEffect::InterpolationType type;
        float t;
        float value;
    } cases[] = {
        {eUISimpleEffect::LINEAR, 2.5f, 0.25f},     {eUISimpleEffect::SINUSOID, 10.0f, 1.0f},
        {eUISimpleEffect::LINEAR_PEAK, 5.0f, 1.0f}, {eUISimpleEffect::LINEAR_PEAK, 10.0f, 0.0f},
        {eUISimpleEffect::LINEAR_PEAK, 7.5f, 0.5f}, {eUISimpleEffect::EASE, 2.5f, 0.125f},
        {eUISimpleEffect::EASE, 7.5f, 0.875f},
    };
    for (const Case& c : cases) {
        // A new probe for each case starts at 0 with an empty record, so the time given is the
        // absolute position and one entry is expected.
        Probe probe(nullptr, node.get(), 10.0f);
        probe.setInterpolationType(c.type);
        EXPECT_EQ(probe.advance(c.t), 0.0f);
        ASSERT_EQ(probe.applied.size(), 1u);
        // With t as the fraction of 10 frames, the peak at 0.75 gives 2 - 2 * 0.75 = 0.5. The ease
        // is symmetric: 2 * 0.25² = 0.125 at a quarter and 1 - 0.125 at three quarters.
        EXPECT_NEAR(probe.applied[0], c.value, 1e-6f) << c.type << " at " << c.t;
    }

    // A zero duration would divide by zero in the fraction. Such an effect applies the value 0
    // once and passes on the whole step.
    Probe instant(nullptr, node.get(), 0.0f);
    EXPECT_FLOAT_EQ(instant.advance(4.0f), 4.0f);
    EXPECT_EQ(instant.applied, std::vector<float>{0.0f});

    // Without a node nothing is applied and the clock does not move, but the step is handed back
    // so that a sequence goes on instead of hanging on it.
    Probe unbound(nullptr, nullptr, 10.0f);
    EXPECT_FLOAT_EQ(unbound.advance(4.0f), 4.0f);
    EXPECT_EQ(unbound.advance(0.0f), 0.0f);
    EXPECT_TRUE(unbound.applied.empty());
    EXPECT_EQ(unbound.elapsed(), 0.0f);
}

TEST_F(UIEffect, SerialPassesLeftoversFromChildToChildBothWays) {
    eRef<eUISerialEffect> serial(new eUISerialEffect(nullptr));
    // A braced list is evaluated from left to right, so the array has the same order as the
    // children in the parent.
    Probe* children[3] = {child(serial.get(), 10.0f), child(serial.get(), 10.0f), child(serial.get(), 10.0f)};
    // 25 frames fill the first two children and leave 5 for the third. The next 10 use its last 5
    // and give 5 back.
    EXPECT_EQ(serial->advance(25.0f), 0.0f);
    EXPECT_FLOAT_EQ(children[2]->elapsed(), 5.0f);
    EXPECT_FLOAT_EQ(serial->advance(10.0f), 5.0f);
    EXPECT_EQ(serial->current(), 2);
    // All 30 frames are behind it, so -40 rewinds the three children from last to first and
    // returns -10.
    EXPECT_FLOAT_EQ(serial->advance(-40.0f), -10.0f);
    EXPECT_EQ(serial->current(), 0);
    for (Probe* c : children)
        EXPECT_EQ(c->elapsed(), 0.0f);

    // With no child to use the time, the step comes back whole in both directions.
    eUISerialEffect empty(nullptr);
    EXPECT_FLOAT_EQ(empty.advance(3.0f), 3.0f);
    EXPECT_FLOAT_EQ(empty.advance(-3.0f), -3.0f);
}

TEST_F(UIEffect, SerialStepsPastAnEmptyEntryKeepingTheLeftover) {
    eRef<eUISerialEffect> serial(new eUISerialEffect(nullptr));
    child(serial.get(), 4.0f);
    // Pushed straight into the list, since a child that is built with a parent is never null.
    serial->_effects.push(eRef<eRefCounter>());
    Probe* last = child(serial.get(), 4.0f);
    // 4 frames go to the first child, the null entry takes none, and 2 reach the last. Going back,
    // 7 frames against these 6 leave -1.
    EXPECT_EQ(serial->advance(6.0f), 0.0f);
    EXPECT_FLOAT_EQ(last->elapsed(), 2.0f);
    EXPECT_FLOAT_EQ(serial->advance(-7.0f), -1.0f);
    // Rewinding and searching walk the same list, so they must skip the null entry too.
    serial->rewind();
    EXPECT_EQ(serial->findByType(&eUIBlendEffect::typeInfo), nullptr);
}

// The composite ends when its longest child does. After 25 frames the last step leaves 10 in the
// short child and 5 in the long one, and 5 is the answer. Backwards it works alike: -10 and -5
// give -5.
TEST_F(UIEffect, ParallelAnswersTheLeftoverNearestZero) {
    eRef<eUIParallelEffect> parallel(new eUIParallelEffect(nullptr));
    child(parallel.get(), 10.0f);
    child(parallel.get(), 20.0f);
    struct Step {
        float dt;
        float leftover;
    } steps[] = {{15.0f, 0.0f}, {10.0f, 5.0f}, {-15.0f, 0.0f}, {-10.0f, -5.0f}, {0.0f, 0.0f}};
    for (const Step& s : steps)
        EXPECT_FLOAT_EQ(parallel->advance(s.dt), s.leftover) << s.dt;
    eUIParallelEffect empty(nullptr);
    EXPECT_FLOAT_EQ(empty.advance(2.0f), 2.0f);
}

TEST_F(UIEffect, PingPongLoopTurnsAtTheEndsAndStopsAtItsStartWhenPlayedBack) {
    eRef<eUILoopEffect> loop(new eUILoopEffect(nullptr));
    Probe* c = child(loop.get(), 10.0f);
    loop->rewind();
    // 10 frames up and 4 back down leave the child at 6.
    EXPECT_EQ(loop->advance(14.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 6.0f);
    EXPECT_EQ(loop->direction(0), -1.0f);
    // A negative step means stop, not reverse: the child keeps its own direction, already
    // downwards, and goes from 6 to 5.
    EXPECT_EQ(loop->advance(-1.0f), 0.0f);
    EXPECT_TRUE(loop->stopping());
    EXPECT_FLOAT_EQ(c->elapsed(), 5.0f);
    EXPECT_EQ(loop->advance(-4.5f), 0.0f);
    // The child stood at 0.5, so half of this step is used and the other half returned. Direction
    // 0 marks a child that has come home.
    EXPECT_FLOAT_EQ(loop->advance(-1.0f), -0.5f);
    EXPECT_EQ(loop->direction(0), 0.0f);
    EXPECT_EQ(c->elapsed(), 0.0f);
    // Stopped children stay home; played forwards again they restart forwards.
    EXPECT_FLOAT_EQ(loop->advance(-1.0f), -1.0f);
    EXPECT_EQ(loop->advance(3.0f), 0.0f);
    EXPECT_FALSE(loop->stopping());
    EXPECT_EQ(loop->direction(0), 1.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 3.0f);
}

TEST_F(UIEffect, PingPongLoopBouncesTheSurplusOffItsStartToo) {
    eRef<eUILoopEffect> loop(new eUILoopEffect(nullptr));
    Probe* c = child(loop.get(), 10.0f);
    loop->rewind();
    // 10 up and 8 down leave 2. The next 4 frames use 2 to reach the start and 2 to go up again.
    EXPECT_EQ(loop->advance(18.0f), 0.0f);
    EXPECT_EQ(loop->advance(4.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 2.0f);
    EXPECT_EQ(loop->direction(0), 1.0f);
}

TEST_F(UIEffect, LoopEndsOnlyWhenEveryPingPongChildIsHome) {
    eRef<eUILoopEffect> loop(new eUILoopEffect(nullptr));
    child(loop.get(), 2.0f);
    child(loop.get(), 6.0f);
    loop->rewind();
    // Both children stand at 1. The next steps take the short one to 1.5 on its way down and then
    // home, and the long one to 2.5, 5.5, 3.5 on its way down, and 0.5. The last step therefore
    // leaves -0.5.
    EXPECT_EQ(loop->advance(1.0f), 0.0f);
    // Played back, both run on in their own direction: the short one turns at 2 and is home
    // first; the long one turns at 6 and is home 8.5 frames later.
    EXPECT_EQ(loop->advance(-1.5f), 0.0f);
    // The short child has 1.5 frames to spare, but the loop answers 0 while the long one is still
    // out.
    EXPECT_EQ(loop->advance(-3.0f), 0.0f);
    EXPECT_EQ(loop->direction(0), 0.0f);
    EXPECT_EQ(loop->advance(-3.0f), 0.0f);
    EXPECT_EQ(loop->advance(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(loop->advance(-1.0f), -0.5f);
}

TEST_F(UIEffect, LoopWithoutPingPongStartsOverUntilPlayedBack) {
    eRef<eUILoopEffect> loop(new eUILoopEffect(nullptr));
    loop->_pingPong = false;
    Probe* c = child(loop.get(), 10.0f);
    loop->rewind();
    // 13 frames are one round of 10 and 3 of the next.
    EXPECT_EQ(loop->advance(13.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 3.0f);
    // Played back, the child runs on forwards from 3 to its end and does not start over. The loop
    // answers 0 and reports no surplus, also on the step after it.
    EXPECT_EQ(loop->advance(-20.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 10.0f);
    EXPECT_EQ(loop->advance(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->elapsed(), 10.0f);

    eUILoopEffect empty(nullptr);
    EXPECT_FLOAT_EQ(empty.advance(2.0f), 2.0f);
}

TEST_F(UIEffect, LoopDirectionsFollowTheChildCountAfterEditing) {
    eRef<eUILoopEffect> loop(new eUILoopEffect(nullptr));
    child(loop.get(), 10.0f);
    child(loop.get(), 10.0f);
    EXPECT_FALSE(loop->postEdit());
    EXPECT_EQ(loop->direction(1), 1.0f);
    // Editing the list directly does not tell the loop, so postEdit() has to follow to bring the
    // directions in line. An index beyond the children then answers 0.
    loop->_effects.removeAt(1);
    loop->postEdit();
    EXPECT_EQ(loop->direction(1), 0.0f);
}

// The nesting puts the pause inside the inner composite, which comes before the blend, so a search
// has to go down into composites and answers the first match in order. Names are case sensitive,
// and a base type also matches leaves derived from it.
TEST_F(UIEffect, SearchesAnswerLeavesNeverTheComposite) {
    eRef<eUISerialEffect> serial(new eUISerialEffect(nullptr));
    serial->_name = "show";
    eRef<eUIParallelEffect> inner(new eUIParallelEffect(serial.get()));
    auto* pause = new eUIEmptyEffect(inner.get(), 1.0f);
    pause->_name = "pause";
    auto* blend = new eUIBlendEffect;
    blend->_name = "fade";
    serial->addEffect(blend);
    EXPECT_EQ(serial->findByName("show"), nullptr);
    EXPECT_EQ(serial->findByName("fade"), blend);
    EXPECT_EQ(serial->findByName("Fade"), nullptr);
    EXPECT_EQ(serial->findByName("pause"), pause);
    EXPECT_EQ(serial->findByType(&eUIEffectWithDuration::typeInfo), pause);
    EXPECT_EQ(serial->findByType(&eUIBlendEffect::typeInfo), blend);
    EXPECT_EQ(serial->findByType(&eUIMultiEffect::typeInfo), nullptr);
    EXPECT_EQ(blend->findByType(&eUISimpleEffect::typeInfo), blend);
}

} // namespace
