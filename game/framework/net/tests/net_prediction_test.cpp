/*
 * Tests the ring of recorded inputs, the coasting of actors between received states, and the
 * latency figure with its warning text, with no session or transport behind them. The ring tests
 * tag an input by its button byte and read back what a replay hands out. Calls build on one
 * another: a replay also discards inputs and coasting adds up time, so the order of the checks
 * inside a test matters.
 */
#include "game/framework/net/net_latency.h"
#include "game/framework/net/net_prediction.h"
#include "game/framework/net/net_smoothing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

eNetInput inputOf(int n) {
    eNetInput input;
    input.buttons = std::uint8_t(n);
    return input;
}

// Changes the ring as well as reading it, since replayAfter discards the inputs up to the given
// time.
std::vector<int> replayed(eNetInputRing& ring, float time) {
    std::vector<int> got;
    ring.replayAfter(time, [&](const eNetInputRing::Entry& e) { got.push_back(e.input.buttons); });
    return got;
}

TEST(NetInputRing, InputsUpToThePacketAreDroppedAndTheRestReplayedInOrder) {
    eNetInputRing ring;
    for (int i = 1; i <= 6; ++i)
        ring.record(float(i), 0.5f, inputOf(i));
    EXPECT_EQ(replayed(ring, 3.0f), (std::vector<int>{4, 5, 6})) << "an input at the packet's time is done";
    EXPECT_EQ(ring.count(), 3) << "the replayed ones stay for the next packet";
    EXPECT_EQ(ring.at(0).step, 0.5f);
    EXPECT_EQ(replayed(ring, 1.0f), (std::vector<int>{4, 5, 6})) << "an older packet drops nothing";
    EXPECT_EQ(replayed(ring, 6.0f), std::vector<int>{});
    EXPECT_EQ(ring.count(), 0);
}

TEST(NetInputRing, MoreThanSevenToReplayResetsTheRing) {
    struct {
        int recorded;
        int replayedCount;
    } cases[] = {{7, 7}, {8, 0}, {200, 0}};
    // Times start at 1, so a replay after 0 wants the whole ring. Eight are not cut down to the
    // last seven: nothing is replayed and the ring ends up empty.
    for (const auto& c : cases) {
        eNetInputRing ring;
        for (int i = 0; i < c.recorded; ++i)
            ring.record(float(i + 1), 0.1f, inputOf(i));
        EXPECT_EQ(int(replayed(ring, 0.0f).size()), c.replayedCount) << c.recorded;
        EXPECT_EQ(ring.count(), c.replayedCount) << c.recorded;
    }
}

TEST(NetInputRing, AFullRingForgetsItsOldestInput) {
    eNetInputRing ring;
    // Five inputs too many push out buttons 0 to 4, which leaves 5 at the front.
    for (int i = 0; i < eNetInputRing::SIZE + 5; ++i)
        ring.record(float(i), 0.1f, inputOf(i));
    EXPECT_EQ(ring.count(), eNetInputRing::SIZE);
    EXPECT_EQ(ring.at(0).input.buttons, 5);
    EXPECT_EQ(ring.at(eNetInputRing::SIZE - 1).input.buttons, std::uint8_t(eNetInputRing::SIZE + 4));
    EXPECT_EQ(replayed(ring, float(eNetInputRing::SIZE + 1)), (std::vector<int>{130, 131, 132}));
}

TEST(NetSmoothing, AnActorCoastsAlongItsLastVelocityUntilItsStateArrives) {
    eNetSmoothing smoothing;
    smoothing.resize(2);
    eNetActorRecord moving;
    moving.position[0] = 10, moving.position[2] = -4;
    moving.velocity[0] = 2, moving.velocity[2] = 1;
    smoothing.take(0, moving);
    smoothing.take(1, eNetActorRecord());

    float p[3] = {};
    ASSERT_TRUE(smoothing.coast(0, 1.0f / 60.0f, p)); // half a frame
    EXPECT_FLOAT_EQ(p[0], 11.0f);
    EXPECT_FLOAT_EQ(p[2], -3.5f);
    // Time adds up across calls: 1/60 s and 1/30 s make 1.5 frames, so 10 + 2 * 1.5 = 13.
    ASSERT_TRUE(smoothing.coast(0, 1.0f / 30.0f, p)); // from the received position, not the last
    EXPECT_FLOAT_EQ(p[0], 13.0f);
    EXPECT_FLOAT_EQ(p[2], -2.5f);
    EXPECT_FALSE(smoothing.coast(1, 1.0f / 30.0f, p)) << "a still actor is left alone";

    moving.position[0] = 0;
    smoothing.take(0, moving);
    ASSERT_TRUE(smoothing.coast(0, 1.0f / 30.0f, p));
    EXPECT_FLOAT_EQ(p[0], 2.0f) << "the count starts again";
    EXPECT_FLOAT_EQ(smoothing.motion(0).rotation[3], 1.0f);
}

TEST(NetLatency, OutOfRangeValuesAreReportedWithTheFrame) {
    // 2,000,000 - 500,000 - 1,000,000 leaves 500,000 millionths of a second, which is 15 at 30 per
    // second.
    EXPECT_FLOAT_EQ(latency30(2'000'000, 500'000, 1'000'000), 15.0f);
    EXPECT_FLOAT_EQ(latency30(1'000'000, 0, 1'100'000), -3.0f) << "a stamp later than the clock";
    struct {
        float latency;
        const char* text;
    } cases[] = {{-3, "latency30 < -1: -3, frameID = 7"},
                 {-0.5f, "latency30 < 0: -0.5, frameID = 7"},
                 {0, ""},
                 {10, ""},
                 {12.5f, "latency30 > 10: 12.5, frameID = 7"}};
    for (const auto& c : cases)
        EXPECT_EQ(latencyWarning(c.latency, 7), c.text) << c.latency;
}

} // namespace
