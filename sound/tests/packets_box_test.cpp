/*
 * Checks the ring of sample packets by numbering what goes in and reading the numbers that come
 * out, then checks the output that fills such a ring from a client and the mixer that sums several
 * rings. Data run from writePackets or a client's fill into an ePacketsBox, out through takeOutput
 * or mix, and are judged by value and by the filled, taken and written counters. The packet shape
 * is 256 samples in and 6400 out, so a take needs 25 packets. One test drives a box from two
 * threads at once; the others are single-threaded.
 */
#include "sound/packets_box.h"
#include "sound/stream_mixer.h"
#include "sound/stream_output.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both sizes count samples of one channel. 6400 / 256 = 25 input packets make one output packet,
// which is where the 25s in the expectations come from.
constexpr int OUT = 6400;
constexpr int IN = 256;

// Writes packets whose samples all carry the packet's value (first, first + step, ...; right =
// -value), so that the order in which they come out shows in the output.
void writePackets(ePacketsBox& box, int first, int count, int step = 1) {
    std::vector<std::int16_t> left(std::size_t(box.inputSize()));
    std::vector<std::int16_t> right(left.size());
    for (int k = 0; k < count; ++k) {
        std::fill(left.begin(), left.end(), std::int16_t(first + k * step));
        std::fill(right.begin(), right.end(), std::int16_t(-(first + k * step)));
        // Each packet needs both calls, the write and then the advance. The two vectors are filled
        // anew for the next packet.
        box.writePacket(left.data(), right.data());
        box.advanceWrite();
    }
}

// The packet value of each input-sized piece of the output's left half.
std::vector<int> outputPackets(const ePacketsBox& box) {
    std::vector<int> values;
    for (int at = 0; at < box.outputSize(); at += box.inputSize()) {
        // Sample 0 of the piece is the reference, so the comparison starts at 1.
        for (int i = 1; i < box.inputSize(); ++i)
            EXPECT_EQ(box.outputLeft()[at + i], box.outputLeft()[at]) << "packet torn at " << at + i;
        EXPECT_EQ(box.outputRight()[at], -box.outputLeft()[at]);
        values.push_back(box.outputLeft()[at]);
    }
    return values;
}

std::vector<int> range(int first, int count) {
    std::vector<int> values;
    for (int k = 0; k < count; ++k)
        values.push_back(first + k);
    return values;
}

using PacketsBoxFaults = FatalReportTest;

TEST_F(PacketsBoxFaults, ShapesThatCannotBeMadeAreFatal) {
    struct Case {
        int output, input, count;
        const char* text;
    };
    // Each row breaks one rule only: 6400 leaves a rest of 100 when divided by 300, while 6400 /
    // 256 is whole but comes with a count of 0.
    const Case cases[] = {
        {6400, 300, 128, "_outputPacketSize must be divided without rest by the  _inputPacketSize"},
        {6400, 256, 0, "numPackets == 0 !!"},
    };
    for (const Case& c : cases) {
        std::string message = fatalMessage([&] { ePacketsBox box(c.output, c.input, c.count); });
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
    }
}

TEST(PacketsBox, TakesOnlyAWholeOutputPacket) {
    ePacketsBox box(OUT, IN, 128);
    // 24 packets are 6144 samples, 256 short of an output packet. The refused take must leave the
    // counters as they were, so that packet 25 completes the same run from 1.
    writePackets(box, 1, 24);
    box.takeOutput();
    EXPECT_EQ(outputPackets(box), std::vector<int>(25, 0)) << "an underrun plays silence";
    EXPECT_EQ(box.filled(), 24);
    EXPECT_EQ(box.taken(), 0);

    writePackets(box, 25, 1);
    box.takeOutput();
    EXPECT_EQ(outputPackets(box), range(1, 25));
    EXPECT_EQ(box.filled(), 0);
    EXPECT_EQ(box.taken(), 25);
    EXPECT_EQ(box.written(), 25);
}

TEST(PacketsBox, TakesInRingOrderAcrossTheEnd) {
    ePacketsBox box(OUT, IN, 30);
    writePackets(box, 1, 25);
    box.takeOutput();
    // Of these 25 packets five go to slots 25 to 29 and twenty to slots 0 to 19. The take
    // therefore starts at slot 25, crosses the end and leaves the read index at 20.
    writePackets(box, 26, 25); // the write index wraps after packet 30
    box.takeOutput();
    EXPECT_EQ(outputPackets(box), range(26, 25));
    EXPECT_EQ(box.readIndex(), 50 % 30);
}

TEST(PacketsBox, AfterResetFourSilentPacketsComeFirst) {
    ePacketsBox box(OUT, IN, 128);
    // Values from 100 up mark stale packets: if a reset left any of them readable, they would show
    // in the outputs below.
    writePackets(box, 100, 40);
    box.reset();
    EXPECT_EQ(box.filled(), 4);
    EXPECT_EQ(box.taken(), 0);
    // The four silent packets count as filled but not as written.
    EXPECT_EQ(box.written(), 0);
    writePackets(box, 1, 30);
    box.takeOutput();
    std::vector<int> expected(4, 0);
    // The take of 25 is the four silent packets and 1 to 21. Of the 34 that were filled, 22 to 30
    // stay behind.
    for (int v : range(1, 21))
        expected.push_back(v);
    EXPECT_EQ(outputPackets(box), expected);
    box.takeOutput();
    EXPECT_EQ(outputPackets(box), std::vector<int>(25, 0)) << "9 packets left: not enough";
    EXPECT_EQ(box.filled(), 9);
}

// Packet values run 1 .. VALUES, then from 1 again.
constexpr int VALUES = 30000;

// Whether an output is whole: every packet uniform with its right side negated, silent packets (a
// reset leaves four) only before the others, and those in the order written.
bool isWholeOutput(const ePacketsBox& box) {
    // 0 means that no sounding packet has been seen yet. The first one may have any value, since a
    // take can begin anywhere in the sequence.
    int previous = 0;
    for (int at = 0; at < box.outputSize(); at += box.inputSize()) {
        const std::int16_t value = box.outputLeft()[at];
        for (int i = 0; i < box.inputSize(); ++i)
            if (box.outputLeft()[at + i] != value || box.outputRight()[at + i] != -value)
                return false;
        // After 5 only 6 passes, and after 30000 only 1. Silence after a sounding packet fails
        // too, because the successor is never 0. An output that is silent throughout passes, as an
        // underrun must.
        if (previous != 0 && value != previous % VALUES + 1)
            return false;
        previous = value;
    }
    return true;
}

// Under the thread checker every shared access is slow, and the checker reports a race at its first
// occurrence, so fewer rounds do.
#if defined(__SANITIZE_THREAD__)
constexpr int ROUNDS = 300;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int ROUNDS = 300;
#else
constexpr int ROUNDS = 4000;
#endif
#else
constexpr int ROUNDS = 4000;
#endif

// The stream thread takes while this one fills the ring and now and then resets it (as a mixer's
// stop does): no take mixes packets from both sides of a reset, and none is torn.
TEST(PacketsBoxThreads, TakesStayWholeWhileTheMainThreadWritesAndResets) {
    ePacketsBox box(OUT, IN, 128);
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<int> heard{0};
    std::thread stream([&] {
        while (!done.load(std::memory_order_acquire)) {
            box.takeOutput();
            if (!isWholeOutput(box))
                broken.fetch_add(1);
            // The last sample is tested because a take after a reset begins with silent packets;
            // its end sounds whenever the take was not an underrun.
            if (box.outputLeft()[box.outputSize() - 1] != 0)
                heard.fetch_add(1);
            // Read once into a local, because the other thread may change the count between the
            // two comparisons.
            const int filled = box.filled();
            if (filled < 0 || filled > box.count())
                broken.fetch_add(1);
        }
    });
    std::vector<std::int16_t> left(IN);
    std::vector<std::int16_t> right(IN);
    int value = 1;
    for (int round = 1; round <= ROUNDS; ++round) {
        // At most one ring's worth per round: a taker as fast as this thread would keep the ring
        // from ever filling.
        for (int k = 0; k < box.count() && box.filled() < box.count(); ++k) {
            std::fill(left.begin(), left.end(), std::int16_t(value));
            std::fill(right.begin(), right.end(), std::int16_t(-value));
            box.writePacket(left.data(), right.data());
            box.advanceWrite();
            value = value % VALUES + 1;
        }
        if (round % 3 == 0) {
            // Restarting at 1 makes a mixed take visible: a run such as 57, 0 or 57, 1 breaks the
            // order that isWholeOutput demands.
            box.reset();
            value = 1;
        }
        std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    // The counters are judged only after the join, when no further take can change them.
    stream.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(heard.load(), 0) << "the thread took packets";
}

// A client that counts its calls and refuses from a given call on.
class CountingClient : public eIStreamOutputClient {
public:
    int calls = 0;
    // High enough that a client never refuses unless a test lowers it.
    int refuseFrom = 1 << 30;
    int bytesAsked = 0;

    bool fill(std::int16_t* left, std::int16_t* right, int bytes) override {
        bytesAsked = bytes;
        // The refused call is counted as well: with refuseFrom at 3, two calls fill and calls ends
        // at 3.
        if (++calls >= refuseFrom)
            return false;
        // bytes is the size of one channel, so 512 bytes are 256 samples on each side.
        std::fill(left, left + bytes / 2, std::int16_t(calls));
        std::fill(right, right + bytes / 2, std::int16_t(-calls));
        return true;
    }
};

TEST(StreamOutput, PumpAsksForAnEighthOfTheFreeRoom) {
    struct Case {
        int filledBefore, asked;
    };
    // The eighth is rounded up, (free + 7) / 8, for a ring of 128: 119 filled leaves 9 free and
    // asks for 2 packets, 120 leaves 8 and asks for 1, and a single free packet still asks for 1.
    const Case cases[] = {{0, 16}, {127, 1}, {128, 0}, {120, 1}, {119, 2}};
    for (const Case& c : cases) {
        CountingClient client;
        eStreamOutputWin32 output(&client);
        writePackets(output.box(), 1, c.filledBefore);
        output.pump();
        EXPECT_EQ(client.calls, c.asked) << c.filledBefore << " filled";
        EXPECT_EQ(output.box().filled(), c.filledBefore + c.asked);
        if (c.asked) {
            EXPECT_EQ(client.bytesAsked, 512);
        }
    }
}

TEST(StreamOutput, PumpStopsAtTheFirstRefusal) {
    CountingClient client;
    client.refuseFrom = 3;
    eStreamOutputWin32 output(&client);
    output.pump();
    EXPECT_EQ(client.calls, 3);
    EXPECT_EQ(output.box().filled(), 2);
    EXPECT_EQ(output.box().written(), 2);
}

// Kept at namespace scope so that the hook's lambda can count without capturing anything. The test
// sets it to 0 before use.
int theVolumeApplications = 0;

TEST(StreamOutput, MuteAndUnmuteReapplyTheVolumeAndClearOnlyWhenAsked) {
    CountingClient client;
    eStreamOutputWin32 output(&client);
    theVolumeApplications = 0;
    output.setMusicVolumeHook([] { ++theVolumeApplications; });
    writePackets(output.box(), 1, 30);
    output.mute();
    EXPECT_TRUE(output.box().isMuted());
    output.unmute(false);
    EXPECT_FALSE(output.box().isMuted());
    EXPECT_EQ(output.box().filled(), 30);
    output.unmute(true);
    // Clearing leaves the same four packets as a box's reset; the unmute without it kept all 30.
    EXPECT_EQ(output.box().filled(), 4);
    EXPECT_EQ(theVolumeApplications, 3);
}

TEST(StreamMixer, SumsWrapWithoutClipping) {
    struct Case {
        std::int16_t a, b, sum;
    };
    // Sums are taken modulo 65536: 20000 + 20000 = 40000, and 40000 - 65536 = -25536.
    const Case cases[] = {
        {32767, 1, -32768}, {-32768, -1, 32767}, {1000, -3000, -2000}, {20000, 20000, -25536}};
    for (const Case& c : cases) {
        ePacketsBox first(OUT, IN, 128);
        ePacketsBox second(OUT, IN, 128);
        // With step 0 all 25 packets carry one value, so the first and the last sample of the mix
        // must be equal.
        writePackets(first, c.a, 25, 0);
        writePackets(second, c.b, 25, 0);
        eStreamMixer mixer;
        mixer.addSource(&first);
        mixer.addSource(&second);
        mixer.clearAccumulators();
        mixer.mix();
        EXPECT_EQ(mixer.outputLeft()[0], c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(mixer.outputLeft()[OUT - 1], c.sum);
        EXPECT_EQ(mixer.outputRight()[0], std::int16_t(-c.a - c.b));
    }
}

TEST(StreamMixer, SkipsMutedAndEmptySourcesAndAddsSilenceForAnUnderrun) {
    ePacketsBox muted(OUT, IN, 128);
    ePacketsBox empty(OUT, IN, 128);
    ePacketsBox short_(OUT, IN, 128);
    ePacketsBox playing(OUT, IN, 128);
    writePackets(muted, 7, 25);
    muted.setMuted(true);
    writePackets(short_, 9, 10);
    writePackets(playing, 5, 25);
    eStreamMixer mixer;
    for (ePacketsBox* box : {&muted, &empty, &short_, &playing})
        mixer.addSource(box);
    mixer.clearAccumulators();
    mixer.mix();
    EXPECT_EQ(mixer.outputLeft()[0], 5);
    // The playing box alone is heard, with packets 5 to 29. A share from the muted box would add 7
    // at the start, one from the short box 9.
    EXPECT_EQ(mixer.outputLeft()[OUT - 1], 29);
    EXPECT_EQ(muted.filled(), 25);
    EXPECT_EQ(short_.filled(), 10) << "an underrun keeps its packets for a later refill";

    mixer.removeFirstSource(); // the muted box goes
    // Unmuted after its removal, so that only its absence from the mixer can explain why it keeps
    // its 25 packets.
    muted.setMuted(false);
    mixer.clearAccumulators();
    mixer.mix();
    EXPECT_EQ(mixer.outputLeft()[0], 0) << "playing is drained, the short box is still short";
    EXPECT_EQ(muted.filled(), 25);
}

TEST(StreamMixer, WithoutAStreamControlsOnlyItsOwnFields) {
    eStreamMixer mixer;
    EXPECT_TRUE(mixer.isPaused());
    mixer.setVolume(0.8f);
    mixer.resume();
    EXPECT_TRUE(mixer.isPaused()) << "nothing to resume";
    mixer.postUpdate(1.0f);
    EXPECT_EQ(mixer.fade(), 0.0f);
    mixer.stop();
    EXPECT_EQ(mixer.volume(), 0.0f);
    EXPECT_FALSE(isStreamActive());
}

} // namespace
