// A server and its clients in one process over the in-memory transport, each with its own small
// world of actors and one body.
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_digest.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/net/net_world.h"
#include "game/framework/net/tests/net_loopback.h"
#include "lang/crc32.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Half of a 1/30 s frame. The distances coasted and the length of the restart countdown expected
// below are worked out from this step.
constexpr float STEP = 1.0f / 60.0f;

// Keeps its records in plain vectors, so a test can set them directly and compare them after a
// packet was applied. Calls that would drive a real game are counted or logged instead. The sizes,
// three actors and one body, are repeated in NetDelta::tables() and must change together with it.
struct FakeWorld : eNetWorld {
    std::vector<eNetActorRecord> actors = std::vector<eNetActorRecord>(3);
    std::vector<eNetBodyRecord> bodies = std::vector<eNetBodyRecord>(1);
    int replayedFrames = 0;
    int restarts = 0;
    // Folded into the level checksum, so two worlds with different salts look like different
    // levels to the check between server and client.
    std::uint32_t crcSalt = 0;
    // Used as a divisor in advance(), so it must not be zero. With 1 the actor toggles on every
    // frame.
    int blinkPeriod = 10;
    std::vector<std::string> texts;
    int playerActors = 0; // players 0..n-1 play actors 0..n-1
    bool movePlayer1 = false;
    struct Input {
        int slot, player;
        eNetInput input;
    };
    std::vector<Input> inputs;
    std::vector<Input> predicted;          // slot: the hero's actor
    // Starts at -2, which is neither a slot nor the -1 that an ended net game reports, so a call
    // that never came can be told from both.
    std::pair<int, bool> local{-2, false}; // as setLocalPlayer last named it

    int actorCount() override { return int(actors.size()); }
    int bodyCount() override { return int(bodies.size()); }
    void captureActor(int i, eNetActorRecord& r) override { r = actors[std::size_t(i)]; }
    void applyActor(int i, const eNetActorRecord& r) override { actors[std::size_t(i)] = r; }
    void captureBody(int i, eNetBodyRecord& r) override { r = bodies[std::size_t(i)]; }
    void applyBody(int i, const eNetBodyRecord& r) override { bodies[std::size_t(i)] = r; }
    void replay(const std::uint8_t*, int, int, int count) override { replayedFrames += count; }
    void textOutput(const char* text) override { texts.emplace_back(text); }
    void restartLevel() override { ++restarts; }
    void foldLevelCrc(std::uint32_t& crc) override { crc32AddWord(crc, crcSalt); }
    // With playerActors left at 0 this gives -1 for each player, so no player has a hero unless a
    // test asks for one.
    int playerActor(int p) override { return p < playerActors ? p : -1; }
    void applyInput(int slot, int player, const eNetInput& input) override {
        inputs.push_back({slot, player, input});
    }
    void readInput(int player, eNetInput& input) override {
        // Fixed values that the server side can recognise after the trip. The player number goes
        // into the direction, which shows whose observer was read.
        input.buttons = 0x21;
        input.analogX = -5;
        input.direction[0] = float(player);
    }
    // A prediction step moves the hero far, so a server record applied over it shows.
    void predictHero(int actor, const eNetInput& input, float) override {
        // The call names no player, so -1 fills that field, and the slot field holds the actor
        // instead.
        predicted.push_back({actor, -1, input});
        actors[std::size_t(actor)].position[2] += 1000.0f;
    }
    void setLocalPlayer(int player, bool host) override { local = {player, host}; }
    void placeActor(int i, const float* p) override {
        std::memcpy(actors[std::size_t(i)].position, p, sizeof actors[0].position);
    }

    // The server's world moves actor 0 every frame and blinks actor 2 now and then.
    void advance(int frame) {
        actors[0].position[0] = float(frame);
        actors[0].state = NET_STATE_ENABLED;
        // Toggles rather than sets, so the state depends on how many multiples of the period have
        // passed: with 10, frame 10 flips it and frame 20 flips it back.
        if (frame % blinkPeriod == 0)
            actors[2].state ^= NET_STATE_VISIBLE;
        bodies[0].position[1] = float(frame) * 0.5f;
        if (movePlayer1)
            actors[1].position[1] = float(frame);
    }
};

// Compares raw bytes, so even a difference that a float comparison would ignore counts. The loop
// runs over the actors of the first record and the second must hold at least as many. Bodies are
// compared as one run, which takes each of them to fill exactly NET_BODY_RECORD_SIZE bytes in
// memory.
bool sameRecords(const eNetFrameRecord& a, const eNetFrameRecord& b) {
    for (std::size_t i = 0; i < a.actors.size(); ++i)
        if (std::memcmp(&a.actors[i], &b.actors[i], NET_ACTOR_RECORD_SIZE) != 0)
            return false;
    return std::memcmp(a.bodies.data(), b.bodies.data(), a.bodies.size() * NET_BODY_RECORD_SIZE) == 0;
}

// The manager is given a pointer to the world. Members are destroyed in reverse order, so with the
// world declared first it outlives the manager that uses it.
struct Peer {
    FakeWorld world;
    eNetMgr mgr;
};

// Runs a server and its clients in lockstep on one thread. A test calls startServer, then
// addClient and join for each client, and then moves time on with frames or clientFrames. What the
// managers print is captured along the way, which keeps the test output readable and lets some
// tests examine it.
class NetSession : public ::testing::Test {
protected:
    void SetUp() override {
        loopbackHub().clear();
        // A joining client waits inside startNetGame while nothing else runs, so the hub calls
        // back here to let the server answer. The server is looked up at the time of the call and
        // may be absent, as when a client tries to join before one was started.
        loopbackHub().pump = [this] {
            if (server)
                server->mgr.pollConnections();
        };
    }
    void TearDown() override {
        // Clients leave before the server ends, and the hub is cleared after both, so the managers
        // still have their transport while they shut down.
        stdoutOf([this] {
            for (auto& c : clients)
                c->mgr.endNetGame();
            if (server)
                server->mgr.endNetGame();
        });
        loopbackHub().clear();
    }

    void startServer(int slots, bool localPlayer) {
        server = std::make_unique<Peer>();
        server->world.playerActors = playerActors;
        eNetMgr& m = server->mgr;
        m.setWorld(&server->world);
        m.setDriverFactory(makeLoopbackDriver);
        m.setLocalDisplay(localPlayer);
        m.setServerAddress(eString());
        m.setPlayerSlots(slots);
        // The result is carried out of the lambda and asserted afterwards. The assertion returns
        // from this helper alone; the calling test runs on after a failure here.
        bool started = false;
        stdoutOf([&] {
            started = m.startNetGame(1);
            m.sendText("/l mptest01");
            m.beginLevel();
        });
        ASSERT_TRUE(started);
    }

    // Prepares a client without connecting it, so a test can still change its world before join.
    // Peers live on the heap, so the returned reference stays valid when later clients make the
    // vector grow.
    Peer& addClient() {
        clients.push_back(std::make_unique<Peer>());
        Peer& c = *clients.back();
        c.world.playerActors = playerActors;
        c.mgr.setWorld(&c.world);
        c.mgr.setDriverFactory(makeLoopbackDriver);
        c.mgr.setServerAddress(eString("127.0.0.1"));
        // Short, because the tests of a failing join wait it out in full.
        c.mgr.setJoinTimeout(0.2f);
        return c;
    }

    bool join(Peer& c) {
        bool joined = false;
        stdoutOf([&] {
            // The level begins only after a successful join; a refused or unanswered client stays
            // outside the game and the caller gets false.
            joined = c.mgr.startNetGame(0);
            if (joined)
                c.mgr.beginLevel();
        });
        return joined;
    }

    // What the frames print.
    std::string frames(int count) {
        // The order within a round matters. The world advances between the server's two updates,
        // using the frame number that preUpdate has set, and the clients run after the server. A
        // client therefore ends a round with the state of the server's previous frame.
        return stdoutOf([&] {
            for (int i = 0; i < count; ++i) {
                server->mgr.preUpdate(STEP);
                server->world.advance(server->mgr.frame());
                server->mgr.postUpdate(STEP);
                for (auto& c : clients) {
                    c->mgr.preUpdate(STEP);
                    c->mgr.postUpdate(STEP);
                }
            }
        });
    }

    // The clients run while the server is held up.
    void clientFrames(int count) {
        stdoutOf([&] {
            for (int i = 0; i < count; ++i)
                for (auto& c : clients) {
                    c->mgr.preUpdate(STEP);
                    c->mgr.postUpdate(STEP);
                }
        });
    }

    // Copied into each world by startServer and addClient, so it has to be set before them; a
    // later change does not reach worlds already made.
    int playerActors = 0;
    std::unique_ptr<Peer> server;
    std::vector<std::unique_ptr<Peer>> clients;
};

TEST_F(NetSession, ClientJoinsAndMirrorsEveryServerFrame) {
    startServer(4, true);
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    // The server has a display of its own and so takes slot 0, which leaves slot 1 for the first
    // client. Both bits set give the mask 3.
    EXPECT_EQ(c.mgr.localSlot(), 1);
    EXPECT_STREQ(c.mgr.joinPacket().levelName, "mptest01");
    EXPECT_EQ(server->mgr.joinPacket().numPlayers, 2);
    EXPECT_EQ(server->mgr.joinPacket().playersMask, 3);

    for (int i = 0; i < 40; ++i) {
        frames(1);
        // Negative until the first server packet has been taken, so there is nothing to compare
        // yet.
        int last = c.mgr.lastPacketFrame();
        if (last < 0)
            continue;
        // The mirror is held against the server's record of the same frame, not its newest one,
        // because the client runs behind.
        ASSERT_TRUE(sameRecords(c.mgr.mirror(), *server->mgr.historyRecord(last))) << "server frame " << last;
    }
    ASSERT_GT(c.mgr.lastPacketFrame(), 30);
    // Frames count from 0, so a last frame of 39 would mean 40 replayed. A frame skipped or
    // replayed twice would break the equality.
    EXPECT_EQ(c.world.replayedFrames, c.mgr.lastPacketFrame() + 1) << "every replicator frame once";
    EXPECT_EQ(c.world.actors[0].position[0], server->world.actors[0].position[0] - 1.0f)
        << "one frame behind";
    EXPECT_EQ(server->mgr.droppedPackets() + c.mgr.droppedPackets(), 0);
}

// A client's published block with a merger is handed to it, not copied over; a plain block is copied.
TEST_F(NetSession, ClientMergesABlockThroughItsMergerAndCopiesTheRest) {
    std::uint8_t serverPlain[2] = {1, 2}, serverMerged[3] = {3, 4, 5};
    std::uint8_t clientPlain[2] = {}, clientMerged[3] = {};
    struct Merges {
        std::vector<std::uint8_t> last;
        void* address = nullptr;
        int calls = 0;
    } merges;
    // Reaches its results through the context pointer handed to attachNetData, not through a
    // capture. The bytes are copied during the call, so the checks do not depend on how long the
    // packet's buffer lives.
    auto merger = [](void* context, void* address, const std::uint8_t* data, int size) {
        auto* m = static_cast<Merges*>(context);
        m->last.assign(data, data + size);
        m->address = address;
        ++m->calls;
    };
    startServer(4, true);
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    stdoutOf([&] {
        // Packets name a block by its index, which follows the order of attaching. Both sides must
        // attach the plain block first and the merged one second, with the same sizes.
        server->mgr.attachNetData(serverPlain, 2, nullptr);
        server->mgr.attachNetData(serverMerged, 3, nullptr);
        c.mgr.attachNetData(clientPlain, 2, nullptr);
        c.mgr.attachNetData(clientMerged, 3, merger, &merges);
    });
    frames(10);
    EXPECT_EQ(clientPlain[0], 1);
    EXPECT_EQ(clientPlain[1], 2);
    ASSERT_GE(merges.calls, 1);
    EXPECT_EQ(merges.last, (std::vector<std::uint8_t>{3, 4, 5}));
    EXPECT_EQ(merges.address, clientMerged);
    EXPECT_EQ(clientMerged[0], 0) << "a merged block is left to its merger";
}

// The player table learns its local player and whether it serves: the server's is slot 0's
// (with or without a display of its own), a client's its slot's; a net game that ends names none.
TEST_F(NetSession, TheNetGameNamesTheLocalPlayerAndTheHost) {
    // Without a display the server still reports slot 0 as its local player, yet that slot is free
    // to be taken, so the client gets 0 instead of 1.
    for (bool display : {true, false}) {
        startServer(4, display);
        EXPECT_EQ(server->world.local, std::make_pair(0, true)) << display;
        Peer& c = addClient();
        ASSERT_TRUE(join(c));
        EXPECT_EQ(c.world.local, std::make_pair(display ? 1 : 0, false)) << display;
        stdoutOf([&] {
            c.mgr.endNetGame();
            server->mgr.endNetGame();
        });
        EXPECT_EQ(c.world.local, std::make_pair(-1, false));
        EXPECT_EQ(server->world.local, std::make_pair(-1, false));
        // startServer replaces the server but leaves the clients alone, so the one that has left
        // is removed before the next pass adds its own.
        clients.clear();
    }
}

// The client acknowledges two frames late; an actor that blinks every frame is back at the
// acknowledged state in every packet, yet the client holds the frame in between.
TEST_F(NetSession, ChangeUndoneSinceTheAcknowledgedFrameIsStillSent) {
    startServer(4, false);
    // With a toggle on every frame, frames 6 and 8 look alike while 7 differs. If 6 is
    // acknowledged and the client already holds 7, comparing 8 with 6 alone would find no change
    // and leave the client with the state of 7.
    server->world.blinkPeriod = 1;
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    for (int i = 0; i < 20; ++i) {
        frames(1);
        int last = c.mgr.lastPacketFrame();
        if (last < 0)
            continue;
        ASSERT_EQ(c.mgr.mirror().actors[2].state, server->mgr.historyRecord(last)->actors[2].state)
            << "server frame " << last;
    }
}

TEST_F(NetSession, DigestLinesOfClientAndServerAgreeFrameByFrame) {
    // A folder of its own: runs side by side (other checkouts' too) share the system's temporary folder.
    TemporaryFolder folder("quill-netstate");
    std::string path = (folder / "netstate.txt").string();
    // The digest is one shared instance, so it is reopened after the variable is set, and again
    // after it is unset below. Without the second reopening, later tests would go on with this
    // test's setting.
    setenv("QUILL_NETSTATE", path.c_str(), 1);
    eNetDigest::instance().reopen();
    startServer(4, false);
    server->world.blinkPeriod = 3;
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(30);
    unsetenv("QUILL_NETSTATE");
    eNetDigest::instance().reopen();

    std::map<int, std::string> serverLines;
    int clientLines = 0;
    std::ifstream in(path);
    std::string side, kind, states;
    int frame = 0;
    std::string record, stateCrc;
    // The states column is read to keep the fields aligned but is not compared; agreement is
    // judged by the record and state checksums. Server and client write to the same file, told
    // apart by the first column.
    while (in >> side >> frame >> kind >> record >> states >> stateCrc) {
        if (side == "sv") {
            serverLines[frame] = record + " " + stateCrc;
        } else {
            ++clientLines;
            // A client's line must come after the server's line for that frame. Checking the count
            // first matters because indexing the map would quietly create an empty entry.
            ASSERT_EQ(serverLines.count(frame), 1u) << "frame " << frame;
            EXPECT_EQ(serverLines[frame], record + " " + stateCrc) << "frame " << frame;
        }
    }
    EXPECT_GT(clientLines, 20);
    std::remove(path.c_str());
}

TEST_F(NetSession, ClientCommandsRunOnTheServerOnceAndReachOtherClients) {
    startServer(4, true);
    Peer& a = addClient();
    Peer& b = addClient();
    ASSERT_TRUE(join(a));
    ASSERT_TRUE(join(b));
    frames(3);
    stdoutOf([&] {
        // This client joined first, so it holds slot 1, and both the changed player entry and the
        // prefix of the forwarded text carry that number.
        a.mgr.sendText("/m 3");
        a.mgr.sendText("/hello");
    });
    frames(12);
    EXPECT_EQ(server->mgr.joinPacket().players[1].model, 3);
    EXPECT_EQ(b.mgr.joinPacket().players[1].model, 3) << "the changed entry reaches the other client";
    // Counts matches instead of stopping at the first, so a command that ran twice on the server
    // would fail the test.
    int renamed = 0;
    for (const std::string& text : server->world.texts)
        renamed += text.find("uses model 3") != std::string::npos;
    EXPECT_EQ(renamed, 1);
    int forwarded = 0;
    for (const std::string& text : b.world.texts)
        forwarded += text == "/cmd:1:/hello";
    EXPECT_EQ(forwarded, 1);
}

// What a player keeps beyond its actor's record: the server writes it for the player's own
// client, which reads it back.
struct TestPlayerData : eNetPlayerData {
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<std::uint8_t>> reads;
    bool refuse = false;
    // Gets no buffer size, so the caller must provide room for whatever the test placed in bytes.
    // The return value tells how much was written.
    int write(std::uint8_t* out) override {
        std::copy(bytes.begin(), bytes.end(), out);
        return int(bytes.size());
    }
    // Returning false rejects the data, and the client then counts a dropped packet. Accepted
    // blocks are kept whole and in order, so a test can look at the latest one.
    bool read(const std::uint8_t* data, int size) override {
        if (refuse)
            return false;
        reads.emplace_back(data, data + size);
        return true;
    }
};

// The client plays player 1 (actor 1). Its input reaches the server's pad and observer; the
// server's packets carry its hero's record and player data; once in step, the hero is not
// moved by the actor entries but by the server's record and the inputs replayed after it.
TEST_F(NetSession, ClientInputIsPlayedOnTheServerAndPredictedOnTheClient) {
    // Set before the server and client are made, so that players 0 and 1 have an actor in both
    // worlds.
    playerActors = 2;
    startServer(4, true);
    server->world.movePlayer1 = true;
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    TestPlayerData serverData, clientData;
    serverData.bytes = {9, 8, 7};
    server->mgr.setPlayerData(1, &serverData);
    c.mgr.setPlayerData(1, &clientData);
    EXPECT_EQ(c.mgr.getLocalPlayerData(), &clientData);
    EXPECT_EQ(server->mgr.getLocalPlayerData(), nullptr) << "the server's slot 0 has none";
    frames(40); // the pending game of "/l" starts and empties every avatar
    // Sent only after the pending game has started, because that start empties every avatar and
    // would undo an earlier choice.
    c.mgr.sendText("/setAvatar 1");
    frames(10);
    ASSERT_EQ(c.mgr.localHero(), 1);

    ASSERT_FALSE(server->world.inputs.empty());
    const FakeWorld::Input& in = server->world.inputs.back();
    EXPECT_EQ(in.slot, 1);
    EXPECT_EQ(in.player, 1);
    EXPECT_EQ(in.input.buttons, 0x21);
    EXPECT_EQ(in.input.analogX, -5);
    EXPECT_EQ(in.input.direction[0], 1.0f) << "the client's player's observer";
    ASSERT_FALSE(clientData.reads.empty());
    EXPECT_EQ(clientData.reads.back(), serverData.bytes);

    // Held up, the server's word comes late: the inputs since its packet are replayed.
    bool sawReplay = false;
    // Each pass gives the client two updates and the server one, so the client gathers inputs
    // faster than the server confirms them.
    for (int i = 0; i < 12; ++i) {
        clientFrames(1);
        frames(1);
        // Each predicted step adds 1000 on this axis and the server's record takes the position
        // back, so the gap counts the inputs replayed: 3000 means three. A remainder would mean
        // that something else had moved the hero.
        float ahead = c.world.actors[1].position[2] - c.mgr.mirror().actors[1].position[2];
        EXPECT_EQ(std::fmod(ahead, 1000.0f), 0.0f);
        sawReplay |= ahead > 0;
        EXPECT_LE(ahead, 1000.0f * eNetInputRing::MAX_REPLAY);
        // The server alone moves the hero on this axis, so equality shows that its record was
        // applied beneath the prediction.
        EXPECT_EQ(c.world.actors[1].position[1], c.mgr.mirror().actors[1].position[1]);
    }
    EXPECT_TRUE(sawReplay);
    ASSERT_FALSE(c.world.predicted.empty());
    EXPECT_EQ(c.world.predicted.back().slot, 1);
    EXPECT_EQ(c.world.predicted.back().input.buttons, 0x21);
    EXPECT_EQ(c.mgr.droppedPackets(), 0);

    clientData.refuse = true;
    frames(2);
    EXPECT_GT(c.mgr.droppedPackets(), 0) << "refused player data is counted";
}

// An actor whose state stops arriving coasts along its last velocity; a still one stays.
TEST_F(NetSession, ActorsCoastWhileNoPacketArrives) {
    startServer(4, true);
    server->world.actors[0].velocity[0] = 2.0f;
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(10);
    eNetActorRecord before0 = c.world.actors[0], before2 = c.world.actors[2];
    ASSERT_EQ(before0.velocity[0], 2.0f);
    clientFrames(3); // 1.5 frames of 1/30 s
    // Velocity is counted per 1/30 s frame: three steps of 1/60 s are 1.5 frames, and 2 * 1.5 = 3.
    EXPECT_FLOAT_EQ(c.world.actors[0].position[0], before0.position[0] + 3.0f);
    EXPECT_EQ(std::memcmp(&c.world.actors[2], &before2, NET_ACTOR_RECORD_SIZE), 0);
    frames(1);
    EXPECT_EQ(c.world.actors[0].position[0], c.mgr.mirror().actors[0].position[0])
        << "the server's word wins";
}

// From the restart's countdown on, the client's world holds still (no actor states, no coasting)
// while its mirror follows the server; the level restarts after half a second and the world
// follows the server again.
TEST_F(NetSession, WorldStateWaitsForTheRestartCountdown) {
    startServer(4, true);
    server->world.actors[0].velocity[0] = 2.0f;
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(10);
    ASSERT_EQ(c.world.actors[0].position[0], c.mgr.mirror().actors[0].position[0]);
    stdoutOf([&] { server->mgr.sendText("/r"); });

    int held = 0;
    // Sixty rounds bound the wait, so a restart that never comes ends in a failed check and not in
    // an endless loop.
    for (int i = 0; i < 60 && c.world.restarts == 0; ++i) {
        float before = c.world.actors[0].position[0];
        int replayed = c.world.replayedFrames;
        frames(1);
        if (c.world.restarts > 0)
            break;
        // The server moves this actor on every frame, so an unchanged position on the client means
        // that its world is being held.
        if (c.world.actors[0].position[0] == before) {
            ++held;
            EXPECT_NE(c.mgr.mirror().actors[0].position[0], before) << "the mirror follows the server";
            EXPECT_EQ(c.world.replayedFrames, replayed) << "no replicator frames either";
        } else {
            EXPECT_EQ(held, 0) << "once held, the world stays held until the restart";
        }
    }
    EXPECT_EQ(c.world.restarts, 1);
    // The countdown takes 15 * 2 = 30 steps. The thirtieth restarts the level and leaves the loop
    // before it is counted, which leaves 29.
    EXPECT_EQ(held, 29) << "fifteen frames of 1/30 s in steps of 1/60 s; the last one restarts";
    frames(1);
    EXPECT_EQ(c.world.actors[0].position[0], c.mgr.mirror().actors[0].position[0]);
}

// The packet log describes each packet: its frames, every actor entry, the actor block's
// bytes and the replicator frames.
TEST_F(NetSession, PacketLogDescribesEachActorEntryAndTheActorBlock) {
    startServer(4, true);
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(5);
    server->mgr.setPacketLog(true);
    // Logging is on for a single preUpdate with one client connected, so the text describes one
    // packet and the totals below belong to it.
    std::string log = stdoutOf([&] { server->mgr.preUpdate(STEP); });
    server->mgr.setPacketLog(false);
    int frame = -1, ack = -1, entries = 0, bytes = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        int index, size;
        unsigned bits, state;
        char tail = 0;
        if (std::sscanf(line.c_str(), "// svFrameID: %d, clFrameAck = %d", &frame, &ack) == 2)
            continue;
        // sscanf does not report whether literal text after its last conversion matched. Reading
        // one more character and requiring a full stop proves that the line really had the unit
        // and its ending.
        if (std::sscanf(line.c_str(), "actor #%d: bits = 0x%4X, state = 0x%4X, size = %dB%c", &index, &bits,
                        &state, &size, &tail) == 5 &&
            tail == '.') {
            ++entries;
            bytes += size;
        }
    }
    ASSERT_GT(frame, 0) << log;
    EXPECT_GE(entries, 1);
    // The entries and bytes summed from the single lines must agree with the totals that the log
    // itself prints.
    EXPECT_NE(log.find("dumpSvToClEndActorsBlock: " + std::to_string(entries) + " dirty actors, " +
                       std::to_string(bytes) + " bytes in actor blk.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("sending rpl frame #" + std::to_string(frame) + ", size = "), std::string::npos)
        << log;
    EXPECT_EQ(log.find("latency30"), std::string::npos);
}

TEST_F(NetSession, FourthClientOfFourSlotsIsRefused) {
    startServer(4, true);
    // The server's own player fills slot 0, so three clients are enough to take all four slots.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(join(addClient())) << "client " << i;
    EXPECT_EQ(clients[2]->mgr.localSlot(), 3);
    Peer& late = addClient();
    std::string printed;
    // The refusal ends in a fatal error on the joining client, not in a false return, so it is
    // caught as a message. The count of players on the server must stay at four afterwards.
    std::string message = fatalMessage([&] { printed = stdoutOf([&] { late.mgr.startNetGame(0); }); });
    EXPECT_NE(message.find("Server is Full."), std::string::npos) << message;
    EXPECT_EQ(server->mgr.joinPacket().numPlayers, 4);
}

TEST_F(NetSession, JoinGivesUpWithoutAServerOrAnAnswer) {
    Peer& nobody = addClient();
    EXPECT_FALSE(join(nobody)) << "no server";
    EXPECT_FALSE(nobody.mgr.isNetGameOn());

    startServer(4, false);
    loopbackHub().pump = nullptr; // the server never polls: no join packet comes
    Peer& c = addClient();
    EXPECT_FALSE(join(c));
}

TEST_F(NetSession, HostilePacketsAreDroppedAndCounted) {
    startServer(4, false);
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(5);
    // One client is connected, so the endpoint that is not the server must be the client's.
    int clientID = 0;
    for (auto& [id, drv] : loopbackHub().endpoints)
        if (id != loopbackHub().serverID)
            clientID = id;
    int serverID = loopbackHub().serverID;
    ASSERT_NE(clientID, 0);

    // Builds a well-formed packet of the smallest size with a chosen acknowledgement. The bad
    // cases start from it, so each one has a single thing wrong.
    auto clientPacket = [](int ack) {
        std::vector<std::uint8_t> bytes(NET_MIN_FRAME_PACKET);
        eNetWriter out(bytes.data(), int(bytes.size()));
        eClPacket p;
        p.ack = ack;
        buildClientPacket(p, out);
        return bytes;
    };
    std::vector<std::uint8_t> shortText = clientPacket(0);
    // The flag announces a text block and the byte added at the end gives a length of 50, with no
    // text following it.
    shortText[4] = CL_TEXT;
    shortText.push_back(50);
    struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } toServer[] = {
        {"acknowledges a frame not yet sent", clientPacket(1000)},
        {"text block past the end", shortText},
        {"too short", std::vector<std::uint8_t>(10, 0)},
    };
    int dropped = server->mgr.droppedPackets();
    for (auto& h : toServer) {
        loopbackHub().inject(clientID, serverID, 99, h.bytes);
        frames(1);
        // The expected count rises by one with each case, so a packet counted twice fails as
        // surely as one that was accepted.
        EXPECT_EQ(server->mgr.droppedPackets(), ++dropped) << h.name;
    }

    std::vector<std::uint8_t> badFrame(NET_MIN_FRAME_PACKET + 1, 0);
    std::memcpy(badFrame.data(), "frm!", 4);
    badFrame[20] = 9; // nine actor entries in a level of three
    std::vector<std::uint8_t> noTag(40, 0);
    struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } toClient[] = {{"more actors than the level has", badFrame}, {"no frame tag", noTag}};
    dropped = c.mgr.droppedPackets();
    for (auto& h : toClient) {
        loopbackHub().inject(serverID, clientID, 100000, h.bytes);
        frames(1);
        EXPECT_EQ(c.mgr.droppedPackets(), ++dropped) << h.name;
    }
    // A flood of them gives a few console lines, not one each.
    dropped = server->mgr.droppedPackets();
    for (int i = 0; i < 3000; ++i)
        loopbackHub().inject(clientID, serverID, 99, toServer[2].bytes);
    std::string printed = frames(1);
    EXPECT_EQ(server->mgr.droppedPackets(), dropped + 3000);
    std::size_t lines = 0;
    // Searches again from one character past each hit to count the printed lines. At least one
    // must appear, and at most 19 for the 3000 packets.
    for (std::size_t at = printed.find("malformed packet dropped"); at != std::string::npos;
         at = printed.find("malformed packet dropped", at + 1))
        ++lines;
    EXPECT_GT(lines, 0u);
    EXPECT_LE(lines, 16u + 3u) << printed;
    // The game goes on.
    int before = c.mgr.lastPacketFrame();
    frames(3);
    EXPECT_GT(c.mgr.lastPacketFrame(), before);
    // After the bad packets, the mirror must still equal the server's record, so none of them left
    // a trace in the client's state.
    EXPECT_TRUE(sameRecords(c.mgr.mirror(), *server->mgr.historyRecord(c.mgr.lastPacketFrame())));
}

TEST_F(NetSession, PacketOrderAndLevelCheckFaultsOfTheServerAreFatal) {
    startServer(4, false);
    Peer& c = addClient();
    ASSERT_TRUE(join(c));
    frames(4);
    int serverID = loopbackHub().serverID;
    int clientID = loopbackHub().endpoints.rbegin()->first;
    std::vector<std::uint8_t> packet(NET_MAX_PACKET_SIZE);
    int n = server->mgr.buildPacketForClient(1, packet.data(), NET_MAX_PACKET_SIZE);
    packet.resize(std::size_t(n));
    // The contents come from the server itself; what is wrong is the frame number, which repeats
    // the last one the client has taken.
    loopbackHub().inject(serverID, clientID, c.mgr.lastPacketFrame(), packet);
    std::string message = fatalMessage([&] { stdoutOf([&] { c.mgr.preUpdate(STEP); }); });
    EXPECT_NE(message.find("cl: packet order problem"), std::string::npos) << message;

    Peer& other = addClient();
    // Set before joining, and the join still succeeds: the mismatch comes out later, while frames
    // are being exchanged.
    other.world.crcSalt = 7; // a different level
    ASSERT_TRUE(join(other));
    message = fatalMessage([&] {
        stdoutOf([&] {
            // Driven by hand because frames() would also run the first client, which has just
            // stopped on a fatal error.
            for (int i = 0; i < 4; ++i) {
                server->mgr.preUpdate(STEP);
                server->mgr.postUpdate(STEP);
                other.mgr.preUpdate(STEP);
            }
        });
    });
    EXPECT_NE(message.find("CRC check failed: local crc: 0x"), std::string::npos) << message;
}

} // namespace

namespace {

// A server and a bare client whose packets the test writes, so it chooses each acknowledgement.
class NetDelta : public NetSession {
protected:
    void SetUp() override {
        // The base fixture comes first, as it clears the hub and installs the pump that the rest
        // builds on. The server has no display, so the bare client takes slot 0, the one built()
        // asks for.
        NetSession::SetUp();
        startServer(4, false);
        server->world.actors[1].scale = 1.0f; // never changes: absent from any delta but the baseline's
        raw = std::make_unique<LoopbackDrv>(loopbackHub());
        raw->connect("", 0);
        stdoutOf([&] { server->mgr.pollConnections(); });
        rawID = raw->id();
        serverID = loopbackHub().serverID;
    }
    void TearDown() override {
        // The driver was made on the shared hub, so it goes before the base class clears that hub.
        raw.reset();
        NetSession::TearDown();
    }

    // One server frame after the client's packet with this acknowledgement and toggle bit arrived.
    void step(int ack, int toggle = 0) {
        std::vector<std::uint8_t> bytes(NET_MIN_FRAME_PACKET);
        eNetWriter out(bytes.data(), int(bytes.size()));
        eClPacket p;
        p.ack = ack;
        p.flags = std::uint8_t(toggle);
        buildClientPacket(p, out);
        // The packet's own frame number rises with each step, so the server sees them in order
        // whatever acknowledgement they carry.
        loopbackHub().inject(rawID, serverID, ++clientFrame, bytes);
        run(1);
    }
    // Like frames(), but with no client managers to update; what the server sends to the bare
    // client waits in the hub's queue.
    void run(int count) {
        stdoutOf([&] {
            for (int i = 0; i < count; ++i) {
                server->mgr.preUpdate(STEP);
                server->world.advance(server->mgr.frame());
                server->mgr.postUpdate(STEP);
            }
        });
    }
    // Must match the server's world and the attached buffers, or a packet cannot be read back. A
    // test that attaches net data fills sizes in the order of attaching before it reads a packet.
    eNetTables tables() const { return {3, 1, int(sizes.size()), sizes.data()}; }
    // The packet the server would send the client now.
    eSvFrame built() {
        std::vector<std::uint8_t> bytes(NET_MAX_PACKET_SIZE);
        int n = server->mgr.buildPacketForClient(0, bytes.data(), NET_MAX_PACKET_SIZE);
        eSvFrame f;
        EXPECT_EQ(readServerFrame(bytes.data(), n, tables(), f), nullptr);
        return f;
    }
    // The last packet the server sent the client.
    eSvFrame lastSent(int* frame = nullptr) {
        auto& queue = loopbackHub().queues[rawID];
        eSvFrame f;
        EXPECT_FALSE(queue.empty());
        if (!queue.empty()) {
            if (frame)
                *frame = queue.back().frame;
            // The frame's spans point into the packet, so its bytes outlive the queue.
            lastBytes = queue.back().bytes;
            EXPECT_EQ(readServerFrame(lastBytes.data(), int(lastBytes.size()), tables(), f), nullptr);
        }
        // Older packets are thrown away with the newest, so the next call sees only what was sent
        // since. Calling twice without a server frame in between fails on an empty queue.
        queue.clear();
        return f;
    }
    static bool sends(const eSvFrame& f, int actor) {
        for (const eNetActorEntry& e : f.actors)
            if (e.index == actor)
                return true;
        return false;
    }

    std::unique_ptr<LoopbackDrv> raw;
    std::vector<std::uint8_t> lastBytes;
    int rawID = 0, serverID = 0, clientFrame = 0;
    std::vector<std::uint8_t> sizes;
};

TEST_F(NetDelta, BaseFrameAndReplicatorFramesFollowTheAcknowledgement) {
    // Four frames run and the one of the step, together with frame 0, make 6 replicator frames;
    // after 100 the number stops at 64. An acknowledgement 63 frames back still serves as the base
    // of a delta, while at 64 the packet falls back to the baseline.
    struct {
        const char* what;
        int frames;  // server frames run before the client's packet
        int ackBack; // its acknowledgement, frames before the packet's frame; 0: none yet
        int rpl;     // replicator frames expected
        bool full;   // delta against the zeroed baseline
    } cases[] = {
        {"never acknowledged, early", 4, 0, 6, true},
        {"never acknowledged, late", 100, 0, 64, true},
        {"acknowledged the frame before", 10, 1, 1, false},
        {"acknowledged 63 frames back", 70, 63, 63, false},
        {"acknowledged 64 frames back", 70, 64, 64, true},
    };
    for (const auto& c : cases) {
        // Each case needs a session whose frames start from zero, so the fixture is rebuilt by
        // hand. The calls stay paired with the SetUp before the test and the TearDown after it.
        TearDown();
        SetUp();
        run(c.frames);
        int f = server->mgr.frame() + 1; // the frame after the packet arrives
        // A zero in the table stands for no acknowledgement and is sent as -1; otherwise the
        // distance is taken from the frame that the step is about to produce.
        step(c.ackBack ? f - c.ackBack : -1);
        ASSERT_EQ(server->mgr.frame(), f);
        eSvFrame packet = built();
        EXPECT_EQ(packet.rplCount, c.rpl) << c.what;
        EXPECT_EQ(sends(packet, 1), c.full) << c.what << ": the unchanged actor";
        EXPECT_TRUE(sends(packet, 0)) << c.what << ": the moving actor";
        // The packet carries the level check until the client has acknowledged a frame.
        EXPECT_EQ((packet.flags & SV_CRC) != 0, c.ackBack == 0) << c.what;
    }
}

TEST_F(NetDelta, NetDataCarriesOnlyChangedBuffersAndSettlesByToggle) {
    std::uint8_t a[2] = {1, 2}, b[3] = {3, 4, 5};
    stdoutOf([&] {
        server->mgr.attachNetData(a, 2, nullptr);
        server->mgr.attachNetData(b, 3, nullptr);
        // Attaching the same address again adds no third buffer, so the packet counts below stay
        // at two.
        EXPECT_EQ(server->mgr.attachNetData(b, 3, nullptr), 1) << "attached again: the same index";
    });
    sizes = {2, 3};
    int sentAt = 0, toggle = 0;
    step(-1);
    step(-1);
    EXPECT_EQ(lastSent(&sentAt).netDataCount, 2) << "nothing acknowledged: every buffer";
    step(sentAt, toggle ^= 1); // arrived: the client's toggle bit changed

    a[1] = 9;
    // The toggle stays as it was, since nothing new has arrived. Only the first buffer differs
    // from what the client confirmed, so it travels alone under its own index 0.
    step(sentAt, toggle);
    eSvFrame second = lastSent(&sentAt);
    ASSERT_EQ(second.netDataCount, 1);
    EXPECT_EQ(second.netDataIndex[0], 0);
    EXPECT_EQ(second.netData[0].data[1], 9);
    step(sentAt, toggle ^= 1);
    step(sentAt, toggle);
    EXPECT_EQ(lastSent().blockFlags & BLOCK_NET_DATA, 0) << "unchanged: no block";

    // b changes and changes back while a text block is in flight: the net data goes out empty.
    stdoutOf([&] { server->mgr.sendText("/hello"); });
    step(sentAt, toggle);
    int textAt = 0;
    EXPECT_EQ(lastSent(&textAt).blockFlags, BLOCK_TEXT);
    b[0] = 7;
    // The changed value is seen while the text still waits for its confirmation. By the time the
    // toggle frees the way, b is back to what the client holds, so the block goes out with a count
    // of zero.
    step(sentAt, toggle);
    b[0] = 3;
    step(textAt, toggle ^= 1);
    step(textAt, toggle);
    eSvFrame empty = lastSent();
    EXPECT_EQ(empty.blockFlags, BLOCK_NET_DATA);
    EXPECT_EQ(empty.netDataCount, 0);
}

TEST_F(NetDelta, LostTextBlockIsSentAgain) {
    step(-1);
    stdoutOf([&] { server->mgr.sendText("/one"); });
    step(-1);
    int sentAt = 0;
    ASSERT_EQ(lastSent(&sentAt).blockFlags, BLOCK_TEXT);
    // The client acknowledges that frame with its toggle bit unchanged: the block was lost.
    step(sentAt, 0);
    step(sentAt, 0);
    eSvFrame again = lastSent();
    ASSERT_EQ(again.blockFlags, BLOCK_TEXT);
    // The text is rebuilt from its pointer and size, without counting on a terminating zero in the
    // packet.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.text.data), std::size_t(again.text.size)),
              "/one");
}

} // namespace
