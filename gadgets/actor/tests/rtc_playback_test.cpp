/*
 * Checks the cutscene clock, the ring of received frames and the header parser on bytes built in
 * memory, without a gadget, a scene or a sound stream. A test loads a header, feeds subpackets
 * into a ring that the fixture owns, sets or advances the time and reads back poses. The node's x
 * equals the frame index, so an evaluated x tells which frames it was blended from. load() has to
 * come before feed(), and subpackets must follow in order because the playback checks their
 * sequence numbers.
 */
#include "gadgets/actor/rapid_camera_change.h"
#include "gadgets/actor/rtc_playback.h"
#include "gadgets/actor/tests/rtc_test_support.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rtc_test;

class RtcPlayback : public FatalReportTest {
protected:
    // Starts a fresh run and may be called repeatedly within a test. The header bytes, the parsed
    // header and the ring are passed on as raw pointers, so they live in the fixture next to the
    // playback.
    void load(const Bytes& bytes) {
        _headerBytes = bytes;
        _header = std::make_unique<eRtcHeader>(_headerBytes.data(), int(_headerBytes.size()), "cut.esrtch");
        playback.setHeader(_header.get(), "cut.esrtcd");
        playback.setCameraRig(&_header->object(0), &_header->object(1));
        // One record for each ring slot. The 0xAB filling keeps a slot that was never written from
        // looking like a valid frame of zeros.
        _ring.assign(std::size_t(RECORD_SIZE) * eRtcPlayback::RING_FRAMES, 0xAB);
        playback.start(_ring.data());
    }
    // Frames [from, to) in subpackets, in order.
    void feed(int from, int to) {
        // The last subpacket may be short: for 300 frames, 37 full ones end at frame 296 and one
        // with 4 frames follows. The first frame given must be the one the playback expects next.
        for (int f = from; f < to; f += FRAMES_PER_SUBPACKET)
            playback.consumeAnimSubpacket(subpacket(f, std::min(FRAMES_PER_SUBPACKET, to - f)).data());
    }
    // Objects 0 and 1 are the camera and its target, so the actor's node is object 2.
    const eRtcObjectEntry* node() const { return &_header->object(2); }
    // Frame f lies in slot f % 128, so frame 150 is found in slot 22.
    int slotOf(const std::uint8_t* frame) const { return int(frame - _ring.data()) / RECORD_SIZE; }

    eRtcPlayback playback;

private:
    Bytes _headerBytes;
    std::unique_ptr<eRtcHeader> _header;
    Bytes _ring;
};

// Time is held at the frame count, and past frame 299 both slots show that frame. With 300 frames
// received the ring holds 172 to 299, so frame 100 is gone; the clock then jumps to 300 - 125 =
// 175, which is still there.
TEST_F(RtcPlayback, TheClockPicksTwoRingSlotsAndTheirBlend) {
    struct Case {
        const char* what;
        int received;
        float time;
        int slotA, slotB;
        float blend, shownTime, nodeX;
        bool ending;
    } cases[] = {
        {"past the end shows the last frame", 300, 300.0f, 299 % 128, 299 % 128, 1.0f, 300.0f, 299.0f, true},
        {"far past the end", 300, 412.0f, 299 % 128, 299 % 128, 1.0f, 300.0f, 299.0f, true},
        {"half a frame before the end", 300, 299.5f, 299 % 128, 299 % 128, 0.5f, 299.5f, 299.0f, false},
        {"between frames 150 and 151", 160, 150.25f, 22, 23, 0.25f, 150.25f, 150.25f, false},
        {"lagging more than 125 frames jumps ahead", 300, 100.0f, 175 % 128, 176 % 128, 0.0f, 175.0f, 175.0f,
         false},
    };
    for (const Case& c : cases) {
        load(header(300));
        OutputCapture out(1);
        feed(0, c.received);
        // The time is set directly, and syncToStream() then corrects it and picks the slots, just
        // as it would after a long run.
        playback.time = c.time;
        playback.syncToStream();
        const std::string printed = out.finish();
        EXPECT_EQ(slotOf(playback.frameA), c.slotA) << c.what;
        EXPECT_EQ(slotOf(playback.frameB), c.slotB) << c.what;
        EXPECT_FLOAT_EQ(playback.blend, c.blend) << c.what;
        EXPECT_FLOAT_EQ(playback.time, c.shownTime) << c.what;
        EXPECT_EQ(playback.ending, c.ending) << c.what;
        EXPECT_FLOAT_EQ(playback.evalObjectSRP(node()).position.x, c.nodeX) << c.what;
        // The Polish text says that the animation is behind the sound. It may appear in the
        // lagging case alone, which is recognised by its time.
        EXPECT_EQ(printed.find("animacja jest z tyłu za dźwiękiem") != std::string::npos, c.time == 100.0f)
            << c.what << printed;
    }
}

// Until the first subpacket arrives, advance() leaves the time at zero, so the animation cannot
// run ahead of a stream that is still loading.
TEST_F(RtcPlayback, RunsOnSubStepsOnlyOnceDataArrivedAndWarnsWhenItRunsOut) {
    load(header(300));
    playback.advance(5.0f);
    EXPECT_EQ(playback.time, 0.0f);
    EXPECT_TRUE(playback.starting);
    // Before any frame the rest pose shows.
    EXPECT_EQ(playback.evalObjectSRP(node()).position.x, 3.0f);
    EXPECT_EQ(playback.evalObjectValue(node()), 0.5f);
    feed(0, 8);
    EXPECT_FALSE(playback.starting);
    EXPECT_EQ(playback.subpacketCount, 1u);
    playback.advance(2.5f);
    EXPECT_FLOAT_EQ(playback.evalObjectSRP(node()).position.x, 2.5f);
    // The field of view is 1 + f / 100, so time 2.5 gives 1.025.
    EXPECT_FLOAT_EQ(playback.evalObjectValue(&*&playback.header()->object(0)), 1.025f);
    OutputCapture out(1);
    // At 7.5 the blend needs frames 7 and 8, but 7 is the newest received. The distance in the
    // warning is 8 - 7.5, and the clock keeps its new time, which leaves 292.5 frames.
    playback.advance(5.0f);
    EXPECT_NE(
        out.finish().find("WARNING: RTC playback: sound stream faster than animation - no data to playback: "
                          "_time=7.50, _nextAnimFrameIdx=8, sndTime=3.84, dist=0.50\n"),
        std::string::npos);
    EXPECT_FLOAT_EQ(playback.remainingTime(), 292.5f);
}

// Each packet follows a good one with frames 0 to 7, so the expected sequence is 8. A count of 129
// exceeds the ring, while 9 would fit the ring but not the 592 bytes of a subpacket.
TEST_F(RtcPlayback, CorruptSubpacketsAreFatalAndNameTheStream) {
    struct Case {
        const char* what;
        Bytes packet;
        std::string message;
    } cases[] = {
        {"magic",
         [] {
             Bytes b = subpacket(8, 8);
             b[0] = 'X';
             return b;
         }(),
         "cut.esrtcd: Wrong eRtcdAnimSubpacketHeader.magic. seq=8"},
        {"sequence", subpacket(16, 8), "cut.esrtcd: Wrong sequence: player.seq=8, stream.seq=16"},
        {"frame count", subpacket(8, 129), "cut.esrtcd: Wrong numFrames=129; max=128"},
        {"too many frames for the subpacket", subpacket(8, 9),
         "cut.esrtcd: Anim subframes can't fit into constant subpacket. (?)"},
    };
    for (const Case& c : cases) {
        // Reloaded for each case, so a fatal message in one leaves no state for the next.
        load(header(300));
        feed(0, 8);
        EXPECT_EQ(fatalMessage([&] { playback.consumeAnimSubpacket(c.packet.data()); }), c.message) << c.what;
    }
}

// Sequence 0 after the 16 announced frames means that the stream has begun again. That is reported
// without a fatal error, and from then on subpackets are dropped before their sequence is checked,
// as the one with 99 shows.
TEST_F(RtcPlayback, AStreamStartingOverEndsTheDataAndTheClockRunsIntoTheLastFrame) {
    load(header(16));
    feed(0, 16);
    OutputCapture out(1);
    playback.consumeAnimSubpacket(subpacket(0, 8).data());
    EXPECT_EQ(out.finish(), "Looping of rtc not supported.\n");
    EXPECT_TRUE(playback.noMoreData);
    playback.consumeAnimSubpacket(subpacket(99, 8).data()); // ignored, no sequence error
    EXPECT_EQ(playback.nextFrameIndex, 16u);
    playback.time = 20.0f;
    playback.syncToStream();
    EXPECT_TRUE(playback.ending);
    EXPECT_EQ(playback.evalObjectSRP(node()).position.x, 15.0f);
}

TEST_F(RtcPlayback, ACameraCutIsShownAsOneFrameNeverAMix) {
    load(header(300));
    // Frames 10 and 11 with the camera 40 units apart: a cut.
    Bytes packet = subpacket(8, 8);
    // Record i holds frame 8 + i, so the camera's y goes from 0 to 140 at frame 11. The offset
    // skips the 16-byte subpacket header and the x of the position.
    for (int i = 3; i < 8; ++i)
        putFloat(packet, 16 + std::size_t(i) * RECORD_SIZE + 4, 140.0f);
    feed(0, 8);
    playback.consumeAnimSubpacket(packet.data());
    feed(16, 24);
    // Across the cut the blend snaps to the nearer frame: 10.3 shows frame 10 and 10.7 shows frame
    // 11. The pairs 9 and 10 and 11 and 12 are still mixed.
    struct Case {
        float time, blend, cameraY;
    } cases[] = {{9.5f, 0.5f, 0.0f}, {10.3f, 0.0f, 0.0f}, {10.7f, 1.0f, 140.0f}, {11.5f, 0.5f, 140.0f}};
    for (const Case& c : cases) {
        playback.time = c.time;
        playback.syncToStream();
        EXPECT_EQ(playback.blend, c.blend) << c.time;
        EXPECT_FLOAT_EQ(playback.evalObjectSRP(&playback.header()->object(0)).position.y, c.cameraY)
            << c.time;
    }
    // A turn of 0.1 radians is already a cut without any movement, and so are equal angles about
    // different axes. Moving 9 units without a turn is not.
    EXPECT_TRUE(eFixRapidCameraChanges::isRapidChange(
        eSRP::identity(), eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.1f), ePoint3(0, 0, 0))));
    EXPECT_TRUE(eFixRapidCameraChanges::isRapidChange(
        eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.5f), ePoint3(0, 0, 0)),
        eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(1, 0, 0), 0.5f), ePoint3(0, 0, 0))));
    EXPECT_FALSE(eFixRapidCameraChanges::isRapidChange(eSRP::identity(),
                                                       eSRP(1.0f, eQuat::identity(), ePoint3(9, 0, 0))));
}

TEST_F(RtcPlayback, ImpossibleValuesAreReplacedWithAWarningOncePerRun) {
    load(header(300));
    Bytes packet = subpacket(0, 8);
    // Every record of the subpacket is spoilt, so the result does not depend on which frame is
    // shown.
    for (int i = 0; i < 8; ++i) {
        std::uint8_t* record = &packet[16 + std::size_t(i) * RECORD_SIZE];
        std::memset(record + 52, 0, 8);              // node rotation (0, 0, 0, 0)
        std::memcpy(record + 60, "\0\0\xc0\x7f", 4); // node scale NaN
        putFloat(packet, 16 + std::size_t(i) * RECORD_SIZE + 24, 3e5f);
    }
    playback.consumeAnimSubpacket(packet.data());
    OutputCapture out(1);
    const eSRP first = playback.evalObjectSRP(node());
    const eSRP again = playback.evalObjectSRP(node());
    const std::string printed = out.finish();
    for (const eSRP& srp : {first, again}) {
        EXPECT_EQ(srp.rotation, eQuat::identity());
        EXPECT_EQ(srp.scale, 1.0f);
        // An impossible position becomes zero, not the rest pose, whose x is 3.
        EXPECT_EQ(srp.position.x, 0.0f);
    }
    // Once per run: an earlier test may already have drawn a warning, so none may come twice here.
    for (const char* warning :
         {"WARNING: rtc: rot.range\n", "WARNING: rtc: scl.nan\n", "WARNING: rtc: pos.range\n"}) {
        const auto at = printed.find(warning);
        if (at != std::string::npos) {
            EXPECT_EQ(printed.find(warning, at + 1), std::string::npos) << warning;
        }
    }
}

TEST_F(RtcPlayback, HeaderFaultsNameTheFile) {
    // Applies one change to an otherwise valid header, so each case meets the check it is meant
    // for.
    auto with = [](auto change) {
        Bytes b = header(300);
        change(b);
        return b;
    };
    // The file has a 48-byte header, two actor entries of 8 bytes, three object entries of 40 and
    // then the names. A name table moved 8 bytes forward leaves 112 bytes, which is no multiple of
    // 40. A value channel at 70 needs bytes up to 74, beyond the record of 72.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"truncated", Bytes(40, 0), "cut.esrtch: 40 bytes are too few for a cutscene header of 48."},
        {"version", header(300, standardActors(), 4), "cut.esrtch: Wrong version. (got v4, required v3)."},
        {"actors", with([](Bytes& b) { put16(b, 16, 17); }), "cut.esrtch: Too many actors 17. Max 16."},
        {"no frames", header(0), "cut.esrtch: a cutscene of 0 frames cannot be played."},
        {"subpacket", with([](Bytes& b) { put16(b, 10, 16 + 71); }),
         "cut.esrtch: anim subpacket of 87 bytes cannot hold its 16-byte header and one frame record of 72."},
        {"name table", with([](Bytes& b) { put16(b, 12, 0xF000); }),
         "cut.esrtch: name table offset 61440 lies outside"},
        {"partial object", with([](Bytes& b) { put16(b, 12, 48 + 16 + 40 * 3 - 8); }),
         "cut.esrtch: 112 bytes between the actor entries and the name table are no whole object entries."},
        {"actor objects", with([](Bytes& b) { put16(b, 48 + 8 + 4, 2); }),
         "cut.esrtch: actor 1 names objects 2 to 3 of 3."},
        {"actor name", with([](Bytes& b) { put16(b, 48, 999); }),
         "cut.esrtch: the name of actor 0 at 999 is not a terminated string of the name table."},
        {"unterminated name", with([](Bytes& b) { b.back() = 'x'; }), "cut.esrtch: the name of object 2 at"},
        {"channel", with([](Bytes& b) { put16(b, 48 + 16 + 80 + 6, 70); }),
         "cut.esrtch: object 2 has its value channel at 70, beyond the frame record of 72 bytes."},
    };
    for (const Case& c : cases) {
        const std::string message =
            fatalMessage([&] { eRtcHeader(c.bytes.data(), int(c.bytes.size()), "cut.esrtch"); });
        // Compares the beginning alone, because some expected texts leave out the rest of the
        // message.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
    }
    OutputCapture out(1);
    // Version 2 still loads with a warning, while 4 above is fatal. The names are read back to
    // show that the file was really parsed.
    const Bytes old = header(300, standardActors(), 2);
    eRtcHeader accepted(old.data(), int(old.size()), "old.esrtch");
    EXPECT_EQ(out.finish(), "WARNING: old.esrtch: Version 2 is deprecated. Please rebuild.\n");
    EXPECT_EQ(accepted.objectCount(), 3);
    EXPECT_STREQ(accepted.objectName(1), "Camera01.Target");
    EXPECT_STREQ(accepted.actorName(1), "Hero");
}

} // namespace
