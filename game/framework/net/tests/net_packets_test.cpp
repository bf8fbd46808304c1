/*
 * Checks the wire form of the join, client and server frame packets byte by byte, then reads them
 * back and feeds the readers damaged copies. Expected bytes are spelled out with Expect, while
 * written() runs the real encoder into a buffer, so an encoder and a reader that agree on a wrong
 * layout still fail. The sample builders and FrameFixture supply known records, and the damage
 * cases spoil a good packet at fixed offsets. A layout change therefore means updating the
 * expected bytes and those offsets together.
 */
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_join_packet.h"
#include "game/framework/net/net_server_frame.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An expected byte form, written out independently of the encoders.
struct Expect {
    Bytes b;
    Expect& u8(unsigned v) {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    // Low byte first, whatever the host's order: 0xC053 becomes 0x53, 0xC0. u32 builds on this, so
    // its low half also comes first.
    Expect& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Expect& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Expect& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Appends exactly n characters with no terminator; fixed-width fields need their padding from
    // zeros().
    Expect& text(const char* s, int n) {
        for (int i = 0; i < n; ++i)
            u8(std::uint8_t(s[i]));
        return *this;
    }
    Expect& zeros(int n) {
        b.insert(b.end(), std::size_t(n), 0);
        return *this;
    }
};

template <class Write>
Bytes written(Write&& write) {
    // The buffer has the full packet size, but only the out.size() bytes really written are
    // returned, so comparisons also catch a wrong length.
    std::vector<std::uint8_t> buffer(NET_MAX_PACKET_SIZE);
    eNetWriter out(buffer.data(), NET_MAX_PACKET_SIZE);
    write(out);
    return Bytes(buffer.begin(), buffer.begin() + out.size());
}

eNetActorRecord sampleActor() {
    eNetActorRecord r;
    // The low bits hold the number of animation layers, here 3, which decides how many tracks,
    // times and weights below are in use. With 5 << 4 and the two flags the word comes to 0xC053.
    r.state = 3 | NET_STATE_VISIBLE | NET_STATE_ENABLED | 5 << 4;
    r.holder = NET_NO_HOLDER;
    r.nodeRefMask = 0x11;
    r.scale = 1.5f;
    r.position[0] = 1, r.position[1] = 2, r.position[2] = 3;
    r.velocity[2] = -4;
    // w < 0: sent negated.
    float q[4] = {0.6f, 0.0f, 0.0f, -0.8f};
    quantiseRotation(q, r.rotation);
    r.modelFlags = 0x0102;
    r.tracks[0] = 7, r.tracks[1] = 8, r.tracks[2] = 9;
    r.times[0] = 0.5f, r.times[1] = 1.0f, r.times[2] = 2.0f;
    // Two weights serve three layers: a compact frame entry carries one weight fewer than it has
    // layers.
    r.weights[0] = encodeLayerWeight(0.75f);
    r.weights[1] = encodeLayerWeight(-1.0f);
    return r;
}

Expect& expectActorRecord(Expect& e) {
    e.u16(0xC053).u16(0xFFFE).u32(0x11).f32(1.5f).f32(1).f32(2).f32(3);
    // The quaternion is negated to make w positive, so x = 0.6 goes out as -0.6 * 32767, about
    // -19660. Only x, y and z are carried; w is not, and the fourth word here is zero.
    e.u16(std::uint16_t(std::int16_t(-19660))).u16(0).u16(0).u16(0);
    // The full record has a fixed size of 72 bytes whatever the layer count, so unused track, time
    // and weight slots are written as zeros.
    e.f32(0).f32(0).f32(-4).u16(0x0102).u8(7).u8(8).u8(9).zeros(3);
    e.f32(0.5f).f32(1.0f).f32(2.0f).f32(0).u8(2).u8(0).zeros(2);
    return e;
}

TEST(NetRecords, ActorRecordBytesAndRotationAndWeights) {
    eNetActorRecord r = sampleActor();
    Expect e;
    EXPECT_EQ(written([&](eNetWriter& out) { r.write(out); }), expectActorRecord(e).b);

    float q[4];
    // With w left out of the wire form, it has to come from the unit length: sqrt(1 - 0.6 * 0.6) =
    // 0.8.
    rebuildRotation(r.rotation, q);
    EXPECT_NEAR(q[0], -0.6f, 1e-4);
    EXPECT_NEAR(q[3], 0.8f, 1e-4) << "w is rebuilt non-negative: the same orientation";

    // A weight is stored in half steps above 1, with 0 kept for negative ones: 0.75 gives 1 + 1.5,
    // cut to 2, which reads back as (2 - 1) / 2 = 0.5. Large weights stop at 255, or 127.0, and
    // every negative weight comes back as -1.
    struct {
        float weight;
        std::uint8_t byte;
        float back;
    } cases[] = {
        {-0.5f, 0, -1.0f}, {0.0f, 1, 0.0f}, {0.75f, 2, 0.5f}, {1.0f, 3, 1.0f}, {500.0f, 255, 127.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(encodeLayerWeight(c.weight), c.byte) << c.weight;
        EXPECT_EQ(decodeLayerWeight(c.byte), c.back) << c.weight;
    }

    Bytes bytes = written([&](eNetWriter& out) { r.write(out); });
    eNetActorRecord back;
    eNetReader in(bytes.data(), int(bytes.size()));
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    // Overwrites the low byte of the state word, so the layer count becomes 5, above the limit of
    // 4 that the record's arrays can hold.
    bytes[0] = 5; // five layers
    eNetReader bad(bytes.data(), int(bytes.size()));
    EXPECT_FALSE(back.read(bad));
}

eJoinPkt sampleJoin() {
    eJoinPkt p;
    p.numPlayers = 2, p.numSlots = 4, p.slot = 1, p.playersMask = 3, p.gameMode = NET_MODE_WARMUP;
    p.tl = 300, p.gt = -1;
    std::strcpy(p.levelName, "mptest01");
    p.players[0].model = 2, p.players[0].colour = 4, p.players[0].avatar = 0;
    p.players[0].setName("host");
    return p;
}

TEST(NetJoinPacket, BytesAndTheChecksOfAReceivedOne) {
    eJoinPkt p = sampleJoin();
    Bytes bytes = written([&](eNetWriter& out) { p.write(out); });
    Expect e;
    // The fixed part is 16 bytes: version, the player and slot fields, the mode, two zero bytes,
    // then tl and gt, each followed by a zero word. gt = -1 shows up as 0xFFFF.
    e.u8(35).u8(2).u8(4).u8(1).u8(3).u8(1).u8(0).u8(0).u16(300).u16(0).u16(0xFFFF).u16(0);
    // The level name fills 24 bytes, from offset 16 to 39, so the player entries start at 40.
    e.text("mptest01", 8).zeros(16);
    // Each player entry is 32 bytes: model, colour, avatar, a zero byte, then 14 two-byte
    // characters. The four letters of "host" take 8 bytes and leave 20 of padding.
    e.u8(2).u8(4).u8(0).u8(0).u16('h').u16('o').u16('s').u16('t').zeros(20);
    for (int i = 1; i < 8; ++i)
        e.u8(255).u8(0).u8(255).u8(0).zeros(28);
    EXPECT_EQ(bytes, e.b);

    eJoinPkt back;
    ASSERT_EQ(back.read(bytes.data(), int(bytes.size())), eJoinPkt::Result::OK);
    EXPECT_STREQ(back.levelName, "mptest01");
    EXPECT_TRUE(back.players[0] == p.players[0]);

    using R = eJoinPkt::Result;
    // Each case damages one property of an otherwise good packet. The offsets follow the layout
    // above: 0 is the version, 1 the player count, 16 the level name, and 40 the first player
    // entry with its avatar at +2 and name at +4.
    struct {
        const char* name;
        std::function<void(Bytes&)> spoil;
        R result;
    } cases[] = {
        {"short", [](Bytes& b) { b.pop_back(); }, R::SIZE},
        {"long", [](Bytes& b) { b.push_back(0); }, R::SIZE},
        {"old version", [](Bytes& b) { b[0] = 34; }, R::VERSION},
        {"empty level name", [](Bytes& b) { b[16] = 0; }, R::LEVEL_NAME},
        {"level name not ended", [](Bytes& b) { std::memset(&b[16], 'a', 24); }, R::LEVEL_NAME},
        {"name not ended", [](Bytes& b) { std::memset(&b[40 + 4], 'x', 28); }, R::MALFORMED},
        {"avatar out of range", [](Bytes& b) { b[40 + 2] = 8; }, R::MALFORMED},
        {"nine players", [](Bytes& b) { b[1] = 9; }, R::MALFORMED},
    };
    for (auto& c : cases) {
        Bytes spoilt = bytes;
        c.spoil(spoilt);
        // Starts from the same values as p rather than from a blank packet, so a reader that
        // stored some fields before refusing would show up in the comparison below.
        eJoinPkt kept = sampleJoin();
        EXPECT_EQ(kept.read(spoilt.data(), int(spoilt.size())), c.result) << c.name;
        EXPECT_EQ(std::memcmp(&kept, &p, sizeof p), 0) << c.name << ": a refused packet changes nothing";
    }
}

TEST(NetJoinPacket, GameStringKeepsTwentyThreeCharactersAndStopsAtJunk) {
    struct {
        const char* text;
        const char* name;
        int tl, gt;
        const char* junk;
    } cases[] = {
        {"mptest01", "mptest01", 5, 6, ""},
        {"mp_1?tl=120&gt=3", "mp_1", 120, 3, ""},
        {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw", 5, 6, ""},
        {"abcdefghijklmnopqrstuvwX", "abcdefghijklmnopqrstuvw", 5, 6, ""},
        {"lvl?tl=7&zz=1", "lvl", 7, 6, "zz=1"},
        {"lvl tail", "lvl", 5, 6, " tail"},
    };
    for (const auto& c : cases) {
        eNetGameString game;
        // Preset values show which settings the string really changes: a string without tl or gt
        // must leave 5 and 6 in place. Parsing stops at the first unknown key, and junk then
        // points at the rest, such as "zz=1", while tl=7 before it still counts.
        game.tl = 5, game.gt = 6;
        parseGameString(c.text, game);
        EXPECT_STREQ(game.levelName, c.name) << c.text;
        EXPECT_EQ(game.tl, c.tl) << c.text;
        EXPECT_EQ(game.gt, c.gt) << c.text;
        EXPECT_STREQ(game.junk, c.junk) << c.text;
    }
}

TEST(NetJoinPacket, TextBlockSplitsAtByteOne) {
    // Byte 1 ends a command. The doubled one and the trailing one must not yield empty commands,
    // so the nine bytes give just two.
    const std::uint8_t text[] = {'/', 'r', 1, 1, '/', 'n', ' ', 'a', 1};
    std::vector<std::string> got;
    forEachTextCommand(text, int(sizeof text), [&](const char* c) { got.emplace_back(c); });
    EXPECT_EQ(got, (std::vector<std::string>{"/r", "/n a"}));
}

TEST(NetClientPacket, BytesAndRoundTrip) {
    eClPacket p;
    p.ack = 41;
    p.flags = CL_TOGGLE | CL_ENTRY | CL_TEXT;
    p.input.buttons = 0x21, p.input.analogX = -127, p.input.analogY = 64, p.weapon = 3;
    p.input.direction[2] = 1;
    p.entry.model = 1, p.entry.avatar = 1;
    p.entry.setName("ann");
    const std::uint8_t text[] = {'/', 'r'};
    p.text = {text, 2};
    Bytes bytes = written([&](eNetWriter& out) { buildClientPacket(p, out); });
    Expect e;
    // The header is 24 bytes: ack, flags with three zero bytes, buttons, both analog values,
    // weapon and three direction floats. analogX = -127 is sent as its two's complement byte,
    // 0x81.
    e.u32(41).u8(7).zeros(3).u8(0x21).u8(0x81).u8(64).u8(3).f32(0).f32(0).f32(1);
    // Optional parts follow in a fixed order: the 32-byte entry at offset 24, then the text at 56
    // as a length byte and its characters.
    e.u8(1).u8(0).u8(1).u8(0).u16('a').u16('n').u16('n').zeros(22);
    e.u8(2).u8('/').u8('r');
    EXPECT_EQ(bytes, e.b);

    eClPacket back;
    // The reader returns null on success and a reason otherwise, the reverse of a usual truth
    // test.
    ASSERT_EQ(readClientPacket(bytes.data(), int(bytes.size()), back), nullptr);
    EXPECT_EQ(back.ack, 41);
    EXPECT_EQ(back.input.analogX, -127);
    EXPECT_TRUE(back.entry == p.entry);
    ASSERT_EQ(back.text.size, 2);
    EXPECT_EQ(back.text.data[1], 'r');

    // The offsets rest on the layout above. Resizing to 24 + 20 leaves 20 of the entry's 32 bytes,
    // and offset 24 + 32 is the text length, which then claims 200 bytes where two remain.
    struct {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } hostile[] = {
        {"shorter than a header", [](Bytes& b) { b.resize(23); }},
        {"entry flag without the entry", [](Bytes& b) { b.resize(24 + 20); }},
        {"text longer than the packet", [](Bytes& b) { b[24 + 32] = 200; }},
        {"entry name not ended", [](Bytes& b) { std::memset(&b[24 + 4], 'x', 28); }},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }},
        {"beyond a packet", [](Bytes& b) { b.resize(NET_MAX_PACKET_SIZE + 1); }},
    };
    for (auto& c : hostile) {
        Bytes spoilt = bytes;
        c.spoil(spoilt);
        EXPECT_NE(readClientPacket(spoilt.data(), int(spoilt.size()), back), nullptr) << c.name;
    }
}

// A level of three actors and one body; a base where actor 1 equals the current frame.
struct FrameFixture {
    eNetFrameRecord base, current, rpl1, rpl2;
    // Sizes of the level's net-data items by index. Item 1 takes 3 bytes, which is why a net-data
    // block naming it must carry exactly three.
    std::uint8_t netDataSizes[2] = {2, 3};
    eNetPlayerEntry entries[NET_MAX_PLAYERS];

    FrameFixture() {
        base.clear(3, 1);
        current.clear(3, 1);
        current.actors[0] = sampleActor();
        // Equal to its base on purpose: the builder must leave this actor out, so the entries sent
        // are for 0 and 2.
        current.actors[1] = base.actors[1];
        current.actors[2].state = 0x8000;
        current.actors[2].holder = 4;
        current.bodies[0].position[0] = 9;
        current.bodies[0].orientation[3] = 1;
        current.playersMask = 3;
        current.weapons[1] = 5;
        current.weapons[2] = 6;
        // Cleared and given no bytes, this replicator frame still goes out as a bare length of 2,
        // because the length counts its own two-byte prefix. rpl2 adds two bytes and so has length
        // 4.
        rpl1.clear(0, 0);
        rpl2.clear(0, 0);
        rpl2.rpl.reset();
        rpl2.rpl.putByte(0xAB);
        rpl2.rpl.putByte(0xCD);
        rpl2.rpl.finish();
        // Slot 3 matches bit 3 of the block flags (0x0008) in the test of every optional part; a
        // set low bit asks for that slot's entry.
        entries[3].model = 1, entries[3].avatar = 3, entries[3].colour = 2;
    }

    eNetTables tables() const { return {3, 1, 2, netDataSizes}; }

    // Takes the source by value and fills in the fixture's frames and entries, so a test sets only
    // the parts it is about.
    Bytes build(eSvFrameSource s) {
        s.current = &current;
        s.base = &base;
        s.entries = entries;
        return written([&](eNetWriter& out) { buildServerFrame(s, out); });
    }
};

TEST(NetServerFrame, BytesWithEveryOptionalPart) {
    FrameFixture fx;
    const std::uint8_t text[] = {'/', 'r'};
    const std::uint8_t netData[] = {1, 1, 'x', 'y', 'z'};
    const eNetFrameRecord* frames[] = {&fx.rpl1, &fx.rpl2};
    eNetActorRecord own = sampleActor();
    const std::uint8_t ownData[] = {0x55};
    eSvFrameSource s;
    s.echo = 17, s.stamp = 0x0102030405060708ull, s.sceneTime = 2.5f, s.toggle = true;
    s.sendCrc = true, s.crc = 0xDEADBEEF;
    s.blockFlags = 0x0008 | BLOCK_TEXT | BLOCK_NET_DATA;
    s.text = {text, 2};
    s.netData = {netData, 5};
    s.clientSlot = 2;
    s.ownRecord = &own, s.frameStep = 1.0f, s.ownData = {ownData, 1};
    s.rplFrames = frames, s.rplCount = 2;
    Bytes bytes = fx.build(s);

    Expect e;
    // The 64-bit stamp goes low half first, each half low byte first, like a single little-endian
    // number.
    e.text("frm!", 4).u32(17).u32(0x05060708).u32(0x01020304).f32(2.5f);
    // One word holds both the SV flags and, in its low bits, the number of actor entries that
    // follow: 2, not the level's 3. The next word is the body count.
    e.u16(SV_BLOCKS | SV_CRC | SV_TOGGLE | SV_WEAPONS | SV_OWN_PLAYER | SV_PLAYERS_MASK | 2).u16(1);
    e.u32(0xDEADBEEF);
    e.u16(0x0608).u8(1).u8(2).u8(3).u8(0).zeros(28).u8(2).text("/r", 2).u8(1).u8(1).text("xyz", 3);
    e.u8(3);
    e.u8(0x02).u8(5); // slot 2's own weapon is left out
    e.f32(1.0f);
    expectActorRecord(e).u8(1).u8(0x55);
    // Actor 0: every field; actor 1 unchanged and absent; actor 2: state and holder.
    e.u16(0xFE00).u16(0xC053).u16(0xFFFE).u32(0x11).f32(1).f32(2).f32(3).f32(0).f32(0).f32(-4);
    e.u16(std::uint16_t(std::int16_t(-19660))).u16(0).u16(0).f32(1.5f).u16(0x0102);
    // Only the layers in use are sent: three tracks, three times and two weights, unlike the full
    // record's fixed slots.
    e.u8(7).u8(8).u8(9).f32(0.5f).f32(1.0f).f32(2.0f).u8(2).u8(0);
    e.u16(2 | ACTOR_HOLDER).u16(0x8000).u16(4);
    // The high bits 0xF000 tag the word as a body and the low bits give its index. With the 13
    // floats after it, a body takes 2 + 52 = 54 bytes.
    e.u16(0xF000).f32(9).zeros(8).zeros(12).f32(1).zeros(24);
    e.u8(2).u16(2).u16(4).u8(0xAB).u8(0xCD);
    EXPECT_EQ(bytes, e.b);
}

TEST(NetServerFrame, ReadBackRebuildsTheFrameFromItsBase) {
    FrameFixture fx;
    const eNetFrameRecord* frames[] = {&fx.rpl2};
    eSvFrameSource s;
    s.rplFrames = frames, s.rplCount = 1;
    Bytes bytes = fx.build(s);
    eSvFrame f;
    ASSERT_EQ(readServerFrame(bytes.data(), int(bytes.size()), fx.tables(), f), nullptr);
    ASSERT_EQ(f.actors.size(), 2u);
    EXPECT_EQ(f.actors[0].index, 0);
    EXPECT_EQ(f.actors[1].index, 2) << "the unchanged actor 1 is not sent";
    // An entry carries only changed fields, so the mirror must start from the same base the frame
    // was built against.
    std::vector<eNetActorRecord> mirror = fx.base.actors;
    for (const eNetActorEntry& entry : f.actors)
        applyActorEntry(entry, mirror[std::size_t(entry.index)]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            std::memcmp(&mirror[std::size_t(i)], &fx.current.actors[std::size_t(i)], NET_ACTOR_RECORD_SIZE),
            0)
            << "actor " << i;
    EXPECT_EQ(f.rplCount, 1);
    EXPECT_EQ(f.rpl.size, 4);
}

TEST(NetServerFrame, LayerTimesCompareAgainstTheAdvancedBase) {
    eNetActorRecord base = sampleActor();
    eNetActorRecord now = base;
    for (int i = 0; i < 3; ++i)
        now.times[i] += 0.5f;
    // The last argument is how far the base's layer times are advanced before comparing: 0.5 + 0.5
    // matches the new 1.0. With a step of 0 the same records differ. -1 means no entry at all,
    // while 0 is an entry without optional fields.
    EXPECT_EQ(actorEntryBits(now, base, 0.5f), -1) << "times advanced as expected: not sent";
    EXPECT_EQ(actorEntryBits(now, base, 0.0f), ACTOR_LAYERS);
    now.times[2] += 0.02f;
    EXPECT_EQ(actorEntryBits(now, base, 0.5f), ACTOR_LAYERS);
    now = base;
    // Three layers use weights 0 and 1, so a difference in slot 2 must not cause a send.
    now.weights[2] = 9; // beyond the layers in use
    EXPECT_EQ(actorEntryBits(now, base, 0.0f), -1);
    now.state ^= NET_STATE_VISIBLE;
    EXPECT_EQ(actorEntryBits(now, base, 0.0f), 0) << "a state change alone sends the state word";
}

// An actor playing an animation changes its layers every frame; a move that was undone inside the
// unacknowledged window must still go out beside them.
TEST(NetServerFrame, UndoneMoveOfAnAnimatedActorIsResentFromTheWindow) {
    eNetFrameRecord acked, moved, back;
    for (eNetFrameRecord* r : {&acked, &moved, &back})
        r->clear(1, 0);
    acked.actors[0].state = 1; // one layer
    moved.actors[0] = acked.actors[0];
    moved.actors[0].position[0] = 1.0f;
    moved.actors[0].times[0] = 1.0f;
    back.actors[0] = acked.actors[0];
    back.actors[0].times[0] = 2.0f;
    // Must run in frame order, each frame against the one before it: the first call notes the move
    // and the second notes the move back.
    noteChanges(moved, acked, nullptr, 0.0f);
    noteChanges(back, moved, nullptr, 0.0f);
    // Against acked alone, position 0 equals position 0 and only the layer time differs. A client
    // that received the moved frame would then stay at 1, so the changes noted across the window
    // have to be added to the entry.
    const eNetFrameRecord* window[] = {&moved, &back};
    eSvFrameSource s;
    s.current = &back;
    s.base = &acked;
    s.window = window;
    s.windowCount = 2;
    Bytes bytes = written([&](eNetWriter& out) { buildServerFrame(s, out); });
    eSvFrame f;
    std::uint8_t sizes[1] = {};
    ASSERT_EQ(readServerFrame(bytes.data(), int(bytes.size()), eNetTables{1, 0, 0, sizes}, f), nullptr);
    ASSERT_EQ(f.actors.size(), 1u);
    EXPECT_EQ(f.actors[0].bits, ACTOR_MOTION | ACTOR_LAYERS);
}

TEST(NetServerFrame, BuilderOverrunIsFatalNotAWriteOutOfBounds) {
    FrameFixture fx;
    // Room for the header and the small parts after it, 28 bytes here, but not for the 63 bytes of
    // actor 0's entry, so the overrun comes in the middle of the actors.
    std::uint8_t small[60];
    eNetWriter out(small, int(sizeof small));
    eSvFrameSource s;
    s.current = &fx.current, s.base = &fx.base;
    QuietFatalReports quiet;
    EXPECT_NE(fatalMessage([&] { buildServerFrame(s, out); }).find("sv: pkt/as buffer overrun."),
              std::string::npos);
}

TEST(NetServerFrame, HostilePacketsAreRefused) {
    FrameFixture fx;
    const std::uint8_t netData[] = {1, 0, 'x', 'y'};
    const eNetFrameRecord* frames[] = {&fx.rpl2};
    eSvFrameSource s;
    s.blockFlags = BLOCK_NET_DATA;
    s.netData = {netData, 4};
    s.rplFrames = frames, s.rplCount = 1;
    Bytes good = fx.build(s);
    eSvFrame f;
    ASSERT_EQ(readServerFrame(good.data(), int(good.size()), fx.tables(), f), nullptr);
    // Offsets in good: header 24, block flags 24, net data 26..29, players mask 30, weapons 31..33,
    // actor 0 at 34, ..., body word, rpl count, rpl frame (4) last.
    const int rplCountAt = int(good.size()) - 5;
    // Counted from the end, since actor entries vary in length: the last 5 bytes are the
    // replicator count and one 4-byte frame, and before them lies the single 54-byte body.
    const int bodyAt = rplCountAt - 54;
    // Exact reasons are compared, so each case must get past the earlier checks and stop at its
    // own. For example, offset 36 is the low byte of actor 0's state, where 0x55 claims five
    // layers, while offset 34 is its index.
    struct {
        const char* name;
        std::function<void(Bytes&)> spoil;
        const char* reason;
    } cases[] = {
        {"short header", [](Bytes& b) { b.resize(23); }, "shorter than a frame header"},
        {"no tag", [](Bytes& b) { b[0] = 'x'; }, "no frame tag"},
        {"too many actor entries", [](Bytes& b) { b[20] = 4; }, "more actor entries than actors"},
        {"body count differs", [](Bytes& b) { b[22] = 2; }, "body count differs from the level's"},
        {"net-data count beyond the table", [](Bytes& b) { b[26] = 3; }, "bad net-data block"},
        {"net-data index beyond the table", [](Bytes& b) { b[27] = 2; }, "bad net-data block"},
        {"actor index beyond the table", [](Bytes& b) { b[34] = 3; }, "actor index out of range"},
        {"five layers", [](Bytes& b) { b[36] = 0x55; }, "more than 4 animation layers"},
        {"body index beyond the table", [=](Bytes& b) { b[std::size_t(bodyAt)] = 1; }, "bad body index"},
        {"body word without its tag", [=](Bytes& b) { b[std::size_t(bodyAt) + 1] = 0; }, "bad body index"},
        {"65 replicator frames", [=](Bytes& b) { b[std::size_t(rplCountAt)] = 65; },
         "more than 64 replicator frames"},
        {"replicator frame past the end", [=](Bytes& b) { b[std::size_t(rplCountAt) + 1] = 9; },
         "bad replicator frame length"},
        {"replicator frame shorter than its prefix", [=](Bytes& b) { b[std::size_t(rplCountAt) + 1] = 1; },
         "bad replicator frame length"},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "bytes after the last part"},
        {"cut in the actors", [](Bytes& b) { b.resize(40); }, "actor entry cut short"},
    };
    for (auto& c : cases) {
        Bytes spoilt = good;
        c.spoil(spoilt);
        const char* why = readServerFrame(spoilt.data(), int(spoilt.size()), fx.tables(), f);
        EXPECT_STREQ(why, c.reason) << c.name;
    }
}

} // namespace
