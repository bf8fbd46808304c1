/*
 * Checks the recording of message sends into byte frames and their replay against live actors. The
 * fixture starts a scene with two actors whose scripts print a word for each message they get, and
 * looks up the pool indexes of those messages. Recording tests pass their sends through frame()
 * and compare the bytes it returns. Replay tests give recorded or handwritten blocks to replay()
 * and compare what the scripts and the reader print. Sends count only between beginFrame and
 * endFrame, and the one buffer is reused from frame to frame.
 */
#include "lang/boxes.h"
#include "lang/object_table.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both handlers print their word with a closing space, so the replay tests can read deliveries and
// their order from the output. Busy prints when it is entered, which would give away a state sync
// that runs enter code.
const char* const TALKERS = R"(
script Talker {
    when me.ping {
        push_t "ping "
        print_t
    }
    when me.value {
        push_t "value "
        print_t
    }
    state Busy {
        enter {
            push_t "never entered by a sync "
            print_t
        }
        state Deep {
        }
    }
}
scene {
    actor a Talker
    actor b Talker
}
)";

class ReplicatorTest : public RuntimeTest {
public:
    // The base set-up comes first because it takes the counts that TearDown compares against. What
    // the scene start prints is captured and dropped, so it can't mix with the output a test
    // checks.
    void SetUp() override {
        RuntimeTest::SetUp();
        load(TALKERS);
        ::testing::internal::CaptureStdout();
        startScene(fixture().scene());
        ::testing::internal::GetCapturedStdout();
        a = fixture().actor("a");
        b = fixture().actor("b");
        // Messages are recorded as two bytes, hence the narrowing to 16 bits. Adding a text the
        // pool already has returns its existing index, so these match the indexes the loaded
        // script uses.
        ping = std::uint16_t(StringPool::add(eString("ping")));
        value = std::uint16_t(StringPool::add(eString("value")));
    }
    void TearDown() override {
        // WriterLimits ends with its last frame still open after a fatal error. Closing it here,
        // while the buffer and the actors still exist, keeps the replicator from holding on to
        // them; with no open frame the call must do no harm.
        replicator().endFrame();
        RuntimeTest::TearDown();
    }

    // A frame recorded by what record does.
    template <class Record>
    Bytes frame(Record record) {
        // The bytes are copied out only after endFrame, when the length at the front is final. The
        // copy also lets the next frame reuse the buffer without changing an earlier result.
        replicator().beginFrame(&buffer);
        record();
        replicator().endFrame();
        return Bytes(buffer.data(), buffer.data() + buffer.size());
    }

    // Message numbers and indexes are stored high byte first: 0x1234 becomes 0x12, 0x34. The frame
    // length and the floats are stored the other way round, low byte first.
    static std::uint8_t hi(int index) { return std::uint8_t(index >> 8); }
    static std::uint8_t lo(int index) { return std::uint8_t(index); }

    // Returns everything printed during the replay, by scripts and reader alike, in the order it
    // happened. The reader's verdict goes to good only if the caller asks for it.
    std::string replay(const Bytes& block, int skip, int count, bool* good = nullptr) {
        ::testing::internal::CaptureStdout();
        bool result = RplReader::replayFrames(block.data(), int(block.size()), skip, count);
        if (good)
            *good = result;
        return ::testing::internal::GetCapturedStdout();
    }

    eRplBuffer buffer;
    Actor* a = nullptr;
    Actor* b = nullptr;
    std::uint16_t ping = 0;
    std::uint16_t value = 0;
};

TEST_F(ReplicatorTest, FramesAreByteExact) {
    // A sender is recorded by its place in theActors, but a receiver by its object index. The two
    // numbers come from different tables and must not be swapped in the expected bytes.
    const int indexA = theActors.find(a);
    const int indexB = theActors.find(b);
    const int objectB = b->objectIndex();
    // The expected bytes depend on both conditions: a, at place 0, is the sender a frame can leave
    // out, while b's object index is above 0 and has to be written.
    ASSERT_EQ(indexA, 0);
    ASSERT_GT(objectB, 0);
    eRef<eFloat> half(new eFloat(1.5f));
    eRef<eString2> hello(new eString2(eString("hello")));
    eRef<eFloatPair> pair(new eFloatPair(1.0f, -2.0f));
    eRef<eFloatTriple> triple(new eFloatTriple(ePoint3(0.0f, 1.0f, 0.5f)));

    struct Case {
        const char* name;
        std::function<void()> record;
        Bytes bytes;
    };
    // The rows run one after another on the same buffer. Each frame starts over with sender 0, so
    // the rows after "a new sender" again leave out a's index although b was the last sender.
    const Case cases[] = {
        {"empty", [] {}, {0x02, 0x00}},
        // Sender 0 in its root state 0: only the receiver follows the flag byte and the message.
        {"indices only when changed",
         [&] {
             // The length 14 is made up of 2 bytes for itself, 5 for the first record (flags,
             // message, receiver) and 7 for the second (flags, message, four bytes of 1.5f). The
             // second record leaves out the receiver because it is still b.
             replicator().recordSend(a, b, ping, nullptr, false);
             replicator().recordSend(a, b, value, half, false);
         },
         {14, 0x00, 0x80, hi(ping), lo(ping), hi(objectB), lo(objectB), 0x06, hi(value), lo(value), 0x00,
          0x00, 0xC0, 0x3F}},
        {"a new sender",
         [&] { replicator().recordSend(b, b, ping, nullptr, false); },
         {9, 0x00, 0xC0, hi(ping), lo(ping), hi(indexB), lo(indexB), hi(objectB), lo(objectB)}},
        // A registered object is kind 1 whatever its class.
        {"object parameter",
         [&] { replicator().recordSend(a, b, ping, a, false); },
         {9, 0x00, 0x82, hi(ping), lo(ping), hi(objectB), lo(objectB), hi(a->objectIndex()),
          lo(a->objectIndex())}},
        {"string of five",
         [&] { replicator().recordSend(a, b, ping, hello, false); },
         {13, 0x00, 0x84, hi(ping), lo(ping), hi(objectB), lo(objectB), 5, 'h', 'e', 'l', 'l', 'o'}},
        {"pair and triple, native",
         [&] {
             // The numbers 7 and 8 are passed as native messages, not as pool indexes, and the
             // lowest flag bit is set for them. The length is 2 + 13 + 15 = 30: the pair adds 8
             // bytes to its record and the triple 12, and only the first record names the
             // receiver.
             replicator().recordSend(a, b, 7, pair, true);
             replicator().recordSend(a, b, 8, triple, true);
         },
         {30,   0x00, 0x89, 0x00, 0x07, hi(objectB), lo(objectB), 0x00, 0x00, 0x80,
          0x3F, 0x00, 0x00, 0x00, 0xC0, 0x0B,        0x00,        0x08, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,        0x00,        0x00, 0x00, 0x3F}},
        // An actor not in theActors records nothing.
        {"unregistered sender",
         [&] { replicator().recordSend(nullptr, b, ping, nullptr, false); },
         {0x02, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame(c.record), c.bytes);
        // A write position of -1 means that no frame is open.
        EXPECT_EQ(buffer.writePosition(), -1);
    }
    // Even an emptied buffer keeps its two length bytes, which count themselves, so it equals an
    // empty frame.
    buffer.makeEmpty();
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.size()), (Bytes{0x02, 0x00}));
}

TEST_F(ReplicatorTest, TheFrameSizeReachesThePerformanceGraphOnlyWithItsKeyCount) {
    // The graph is fed when the count leaves 7 on division by 13: 7 and 20 do, 6 does not.
    for (int count : {6, 7, 20}) {
        setDebugKeyCount('\\', count);
        // Resetting the probe makes a null label mean that this frame reported nothing, not that
        // an earlier round left it so.
        perfGraphProbe = {};
        Bytes bytes = frame([&] { replicator().recordSend(a, b, ping, nullptr, false); });
        bool shown = count % 13 == 7;
        EXPECT_EQ(perfGraphProbe.label != nullptr, shown) << count;
        if (shown) {
            EXPECT_STREQ(perfGraphProbe.label, "dataSize / 4");
            // The division is done in whole numbers before the conversion. This frame has 7 bytes
            // (length 2, flags 1, message 2, receiver 2), so the graph gets 1 and not 1.75.
            EXPECT_EQ(perfGraphProbe.value, float(bytes.size() / 4));
        }
    }
    // The key counts outlive the test, so they are cleared for the tests that follow.
    clearDebugKeyCounts();
}

TEST_F(ReplicatorTest, ReplayDeliversFromTheSenderAndSkipsFrames) {
    eRef<eFloat> half(new eFloat(1.5f));
    Bytes block;
    // Each frame holds two sends, from a to b and back, so it prints its word twice. The middle
    // frame alone carries "value", which lets the second replay show that exactly one frame was
    // skipped and one played.
    for (std::uint16_t message : {ping, value, ping}) {
        Bytes one = frame([&] {
            replicator().recordSend(a, b, message, message == value ? half.get() : nullptr, false);
            replicator().recordSend(b, a, message, nullptr, false);
        });
        block.insert(block.end(), one.begin(), one.end());
    }
    EXPECT_EQ(replay(block, 0, 3), "ping ping value value ping ping ");
    EXPECT_EQ(replay(block, 1, 1), "value value ");
    EXPECT_FALSE(RplReader::isReplaying());
}

TEST_F(ReplicatorTest, ReplaySyncsTheSenderStateWithoutRunningCode) {
    Script* script = a->script();
    // States are numbered in the order they are declared, with the script itself as 0: Busy is 1
    // and Deep, nested in it, is 2.
    State* deep = script->state(2);
    ASSERT_EQ(deep->name(), "Deep");
    Bytes frameBytes = frame([&] {
        // The active states are set directly, so no enter code runs. Depth 3 covers the script,
        // Busy and Deep.
        a->setActiveState(1, script->state(1));
        a->setActiveState(2, deep);
        a->setActiveDepth(3);
        replicator().recordSend(a, b, ping, nullptr, false);
        // Going back to depth 1 after the send gives the replay something to restore; otherwise
        // the checks below would pass without any sync.
        a->setActiveDepth(1);
    });
    // Byte 2 is the first flag byte after the length. Compared with the 0x80 of a send from the
    // root state, 0x20 is added because the sender's state is recorded too.
    EXPECT_EQ(frameBytes[2], 0xA0);
    EXPECT_EQ(replay(frameBytes, 0, 1), "ping ");
    EXPECT_EQ(a->activeDepth(), 3);
    EXPECT_EQ(a->innermostState(), deep);
    // Syncing to state 0 leaves just the root level, where the innermost state is the script
    // itself.
    syncActorState(a, 0);
    EXPECT_EQ(a->activeDepth(), 1);
    EXPECT_EQ(a->innermostState(), script);
}

// Two kinds of trouble are told apart: a frame that can't be read makes the replay fail and drops
// the rest, while a record naming a missing actor or object is skipped and the replay still
// succeeds.
TEST_F(ReplicatorTest, BadFramesAreReportedAndRecordsWithoutLiveObjectsSkipped) {
    const int objectB = b->objectIndex();
    struct Case {
        const char* name;
        Bytes block;
        bool good;
        const char* printed;
    };
    // Two rows hold more than their names say. In "record past the frame end" the first record is
    // whole, so its "ping " comes before the warning. In "no live sender" the second record names
    // only a sender, so its receiver b must have been taken over from the record that was skipped.
    const Case cases[] = {
        {"no length",
         {0x02},
         false,
         "WARNING: replication frame 0: the block ends before its length; the rest is dropped.\n"},
        {"length below 2",
         {0x01, 0x00},
         false,
         "WARNING: replication frame 0: its length does not fit the block; the rest is dropped.\n"},
        {"length past the block",
         {0x09, 0x00, 0x00},
         false,
         "WARNING: replication frame 0: its length does not fit the block; the rest is dropped.\n"},
        {"record past the frame end",
         {9, 0x00, 0x80, hi(ping), lo(ping), hi(objectB), lo(objectB), 0x06, 0x00},
         false,
         "ping WARNING: replication frame 0: a record passes the frame end; the rest is dropped.\n"},
        {"parameter kind 6",
         {5, 0x00, 0x0C, 0x00, 0x01},
         false,
         "WARNING: replication frame 0: Unknown param type (6).; the rest is dropped.\n"},
        {"no live sender",
         {14, 0x00, 0xC0, hi(ping), lo(ping), 0x00, 99, hi(objectB), lo(objectB), 0x40, hi(ping), lo(ping),
          0x00, 0x00},
         true,
         "WARNING: replication frame 0: a record names no live sender; skipped.\nping "},
        {"no live receiver",
         {12, 0x00, 0x80, hi(ping), lo(ping), 0x7F, 0xFF, 0x80, hi(ping), lo(ping), hi(objectB), lo(objectB)},
         true,
         "WARNING: replication frame 0: a record names no live receiver; skipped.\nping "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite of the expected result shows that the replay really set it.
        bool good = !c.good;
        EXPECT_EQ(replay(c.block, 0, 1, &good), c.printed);
        EXPECT_EQ(good, c.good);
    }
}

TEST_F(ReplicatorTest, WriterLimits) {
    replicator().beginFrame(&buffer);
    std::string longText(300, 'x');
    ::testing::internal::CaptureStdout();
    buffer.putString(longText.c_str(), int(longText.size()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WARNING: replicated string of 300 bytes cut to 255.\n");
    // 2 bytes of frame length, 1 byte of string length and the 255 bytes that were kept: 258.
    EXPECT_EQ(buffer.writePosition(), 2 + 1 + 255);
    // Fills the other 4096 - 258 = 3838 bytes. Reaching the limit exactly is allowed; the overrun
    // comes with the next single byte.
    std::vector<std::uint8_t> filler(E_MAX_RPL_BUFFER_SIZE - buffer.writePosition());
    buffer.put(filler.data(), int(filler.size()));
    EXPECT_EQ(fatalMessage([&] { buffer.putByte(0); }),
              "eRplBuffer::put: buffer overrun (E_MAX_RPL_BUFFER_SIZE = 4096).");
    replicator().endFrame();

    // An object index beyond 16 bits would name another object on replay: left out.
    std::vector<eRef<eFloat>> filling;
    // Runs until the table counts 65537 entries, so that the index of the last object no longer
    // fits in two bytes.
    while (theObjects.count() <= 0x10000) {
        filling.push_back(eRef<eFloat>(new eFloat(0.0f)));
        registerObjectInTheObjects(filling.back());
    }
    replicator().beginFrame(&buffer);
    ::testing::internal::CaptureStdout();
    replicator().recordSend(a, b, ping, filling.back(), false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WARNING: replicator: an index above 65535 cannot be recorded; the send is left out.\n");
    replicator().endFrame();
    // Only the length is left: the refused send wrote no part of its record.
    EXPECT_EQ(buffer.size(), 2);
    // The objects are taken out of the table while filling still keeps them alive, and are
    // released only afterwards.
    for (const eRef<eFloat>& object : filling)
        unregisterObjectInTheObjects(object);
    filling.clear();
    compactTheObjects();

    // eInt is not among the parameter types that can be recorded. The fatal error leaves the frame
    // open, and TearDown closes it.
    eRef<eInt> unknown(new eInt(3));
    replicator().beginFrame(&buffer);
    EXPECT_EQ(fatalMessage([&] { replicator().recordSend(a, b, ping, unknown, false); }),
              "Unknown param type: eInt.");
}

} // namespace
