/*
 * Checks the demo recorder and player against files built byte by byte, then the driver choice and
 * the port setting. The helpers encode records once, and the same bytes serve as the player's
 * input and as the file expected from the recorder. NetDemo's clock moves when a test assigns
 * sceneTime. The recorder wraps a ScriptedDriver in place of a network: packets pass from it
 * through the recorder to the caller and into the file.
 */
#include "game/framework/net/net_demo.h"
#include "game/framework/net/net_drv_choice.h"
#include "game/framework/net/net_drv_udp.h"
#include "game/framework/net/net_join_packet.h"
#include "game/framework/net/net_mgr.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

struct Record {
    float time;
    int frame;
    std::string payload;
};

// Shifts rather than copies the bytes, so the low byte comes first on any host: 300 (0x12C) gives
// 2C 01 00 00.
std::string little32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Lays out a record as magic at offset 0, time at 4, frame at 8, payload size at 12 and payload
// from 16. The time goes in as the float's bit pattern. The error cases below cut or replace bytes
// by these offsets.
std::string recordBytes(const Record& record) {
    std::uint32_t timeBits;
    std::memcpy(&timeBits, &record.time, 4);
    return "dfrm" + little32(timeBits) + little32(static_cast<std::uint32_t>(record.frame)) +
           little32(static_cast<std::uint32_t>(record.payload.size())) + record.payload;
}

// The end marker takes the place of the next record's magic, so the player finds it where it looks
// for another record.
std::string demoBytes(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records)
        bytes += recordBytes(record);
    return bytes + "end!";
}

// Turns the callbacks into strings, so a test can compare their order and arguments in one go: "+2
// [demo]" is peer 2 joining, "-2" is it leaving.
struct NotifyLog : eNetConnectNotify {
    std::vector<std::string> events;
    bool connection(int netID, const char* name) override {
        events.push_back("+" + std::to_string(netID) + " " + name);
        return true;
    }
    void disconnection(int netID) override { events.push_back("-" + std::to_string(netID)); }
};

// A transport that hands out scripted packets and remembers what was sent through it.
class ScriptedDriver : public eNetDrv {
public:
    std::vector<Record> incoming;
    std::vector<std::string> sent;
    bool connects = true;
    // Points to a flag in the test that the destructor sets, which shows whether the recorder
    // destroyed the driver it was given.
    bool* deleted = nullptr;
    ~ScriptedDriver() override {
        if (deleted)
            *deleted = true;
    }
    void init() override {}
    void shutdown() override {}
    void update(eNetConnectNotify&) override {}
    int64_t getTimeBase() override { return 0; }
    bool startServer() override { return false; }
    bool connect(const char*, int) override { return connects; }
    void close() override {}
    void publishHostInfo(const void*, int) override {}
    void send(int, int, const void* data, int size) override {
        sent.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    int receive(int* netID, int* frameID, void* buffer, int) override {
        if (incoming.empty())
            return 0;
        Record record = incoming.front();
        incoming.erase(incoming.begin());
        *netID = 5;
        *frameID = record.frame;
        std::memcpy(buffer, record.payload.data(), record.payload.size());
        return static_cast<int>(record.payload.size());
    }
};

class NetDemo : public ::testing::Test {
protected:
    MediaFolder folder;
    QuietFatalReports quiet;
    float sceneTime = 0.0f;
    eSceneClock clock = [this] { return sceneTime; };

    void writeDemo(const std::string& bytes) {
        std::filesystem::path path = netDemoPath();
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // a player opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string demoOnDisk() {
        std::ifstream file(netDemoPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Frames of the packets receive hands out at the current scene time, until it returns 0.
    std::vector<int> drain(eNetDemoPlayer& player, std::vector<std::string>* payloads = nullptr) {
        std::vector<int> frames;
        char buffer[NET_MAX_PAYLOAD];
        int netID = 0, frame = 0;
        // A packet not yet due also reads as 0, so the loop ends at the first record that has to
        // wait and a later call resumes there.
        for (int size; (size = player.receive(&netID, &frame, buffer, sizeof buffer)) > 0;) {
            EXPECT_EQ(netID, eNetDemoPlayer::PEER_NET_ID);
            frames.push_back(frame);
            if (payloads)
                payloads->emplace_back(buffer, static_cast<std::size_t>(size));
        }
        return frames;
    }
};

// Each step sets the clock and drains what is due. In the last case the record for 3.0 comes
// first, so at 2.0 the record for 1.0 behind it is not reached, and at 3.0 both come out in file
// order.
TEST_F(NetDemo, PlayerHandsOutRecordsAtTheirSceneTimes) {
    struct Step {
        float sceneTime;
        std::vector<int> frames;
    };
    struct Case {
        const char* what;
        std::vector<Record> records;
        std::vector<Step> steps;
    } cases[] = {
        {"only the end marker", {}, {{0.0f, {}}, {100.0f, {}}}},
        {"frame -1 at once, whatever its time",
         {{50.0f, -1, "join"}, {50.0f, 3, "a"}},
         {{0.0f, {-1}}, {50.0f, {3}}}},
        {"a future record waits for its time", {{2.0f, 7, "a"}}, {{1.0f, {}}, {1.99f, {}}, {2.0f, {7}}}},
        {"several due in one frame, in order",
         {{0.5f, 1, "a"}, {0.6f, 2, "bb"}, {0.7f, 3, "c"}, {5.0f, 4, "d"}},
         {{1.0f, {1, 2, 3}}, {5.0f, {4}}}},
        {"a late record holds back the ones behind it",
         {{3.0f, 1, "a"}, {1.0f, 2, "b"}},
         {{2.0f, {}}, {3.0f, {1, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDemo(demoBytes(c.records));
        eNetDemoPlayer player(clock);
        NotifyLog log;
        // Cases share the fixture's clock, and the one before may have left it as late as 100.
        sceneTime = 0.0f;
        ASSERT_TRUE(player.connect("", 0));
        player.update(log);
        std::vector<int> all;
        for (const Step& step : c.steps) {
            sceneTime = step.sceneTime;
            EXPECT_EQ(drain(player), step.frames) << "at " << step.sceneTime;
            // The peer stays until the last record was handed out.
            player.update(log);
        }
        // Even a demo with no records must announce its peer and take it away, once each.
        EXPECT_EQ(log.events, (std::vector<std::string>{"+2 [demo]", "-2"}));
        player.update(log);
        EXPECT_EQ(log.events.size(), 2u);
    }
}

// Spoils the file in a different place or way per case. The first 12 bytes of a record are magic,
// time and frame, so a number appended to them becomes its size, at offset 12; 0xFFFFFFFF there
// reads back as -1. The cut header has three bytes after the magic, so the read of time and frame
// together, 8 bytes, comes up short.
TEST_F(NetDemo, PlayerRefusesBrokenFilesNamingWhatIsWrong) {
    std::string path = netDemoPath();
    std::string one = recordBytes({0.0f, -1, "join"});
    struct Case {
        const char* what;
        std::string bytes;
        int capacity;
        std::string message;
    } cases[] = {
        {"bad magic", "abcd", 64, "Wrong frame magic 'abcd'."},
        {"bad magic after a record", one + "dfrn", 64, "Wrong frame magic 'dfrn'."},
        {"no end marker", one, 64, "eNetDemoPlayer.readBytes(): unable to read 4 bytes."},
        {"empty file", "", 64, "eNetDemoPlayer.readBytes(): unable to read 4 bytes."},
        {"cut record header", "dfrm\1\2\3", 64, "eNetDemoPlayer.readBytes(): unable to read 8 bytes."},
        {"cut payload", one.substr(0, one.size() - 1), 64,
         "eNetDemoPlayer.readBytes(): unable to read 4 bytes."},
        {"negative size", one.substr(0, 12) + little32(0xFFFFFFFFu) + "end!", 64,
         "'" + path + "': bad record size -1 at offset 12."},
        {"size beyond any packet", one.substr(0, 12) + little32(16385) + "end!", NET_MAX_PAYLOAD,
         "'" + path + "': bad record size 16385 at offset 12."},
        {"record larger than the buffer", recordBytes({0.0f, -1, std::string(65, 'x')}) + "end!", 64,
         "'" + path + "': record of 65 bytes at offset 12 exceeds the buffer of 64 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDemo(c.bytes);
        eNetDemoPlayer player(clock);
        std::string message = fatalMessage([&] {
            player.connect("", 0);
            // The 65-byte record exceeds its case's buffer of 64 by one, so the limit itself is
            // tested.
            std::vector<char> buffer(static_cast<std::size_t>(c.capacity));
            int netID = 0, frame = 0;
            while (player.receive(&netID, &frame, buffer.data(), c.capacity) > 0) {
            }
        });
        EXPECT_EQ(message, c.message);
    }
    std::filesystem::remove(path);
    eNetDemoPlayer player(clock);
    EXPECT_EQ(fatalMessage([&] { player.connect("", 0); }), "unable to open file '" + path + "'.");
}

TEST_F(NetDemo, RecorderKeepsReceivedPacketsInOrderAndThePlayerGivesThemBack) {
    auto* transport = new ScriptedDriver;
    bool deleted = false;
    transport->deleted = &deleted;
    // The 300-byte payload needs the second byte of the size field (2C 01), and frame -1 checks
    // that a negative number survives the file.
    std::vector<Record> packets = {
        {0.0f, -1, "join"}, {0.0f, 0, "first"}, {0.5f, 1, std::string(300, 'z')}, {1.0f, 2, "x"}};
    {
        eNetDemoRecorder recorder(transport, clock);
        // Nothing is recorded before the connection.
        transport->incoming = {{0.0f, 9, "early"}};
        char buffer[NET_MAX_PAYLOAD];
        int netID = 0, frame = 0;
        // Before connect the packet still reaches the caller, and 5 is the length of "early", yet
        // the file compared below holds no trace of it.
        EXPECT_EQ(recorder.receive(&netID, &frame, buffer, sizeof buffer), 5);
        ASSERT_TRUE(recorder.connect("127.0.0.1", 0));
        EXPECT_TRUE(recorder.isRecording());
        for (const Record& packet : packets) {
            sceneTime = packet.time;
            transport->incoming = {packet};
            // What is sent goes to the transport but not into the file, which holds received
            // packets alone.
            recorder.send(5, packet.frame, "sent", 4);
            EXPECT_EQ(recorder.receive(&netID, &frame, buffer, sizeof buffer),
                      static_cast<int>(packet.payload.size()));
            EXPECT_EQ(netID, 5);
            EXPECT_EQ(frame, packet.frame);
            // Nothing waiting writes nothing.
            EXPECT_EQ(recorder.receive(&netID, &frame, buffer, sizeof buffer), 0);
        }
        EXPECT_EQ(transport->sent.size(), packets.size());
        recorder.close();
        EXPECT_FALSE(recorder.isRecording());
        // Closed: the file is complete and can be read while the recorder lives.
        EXPECT_EQ(demoOnDisk(), demoBytes(packets));
    }
    // The inner scope ended the recorder's life, and with it that of the transport it owns.
    EXPECT_TRUE(deleted);

    eNetDemoPlayer player(clock);
    ASSERT_TRUE(player.connect("", 0));
    // The last packet was recorded at 1.0, so at this time the whole file is due and one drain
    // empties it.
    sceneTime = 1.0f;
    std::vector<std::string> payloads;
    EXPECT_EQ(drain(player, &payloads), (std::vector<int>{-1, 0, 1, 2}));
    for (std::size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(payloads[i], packets[i].payload);
}

TEST_F(NetDemo, RecorderMakesNoFileWhenTheTransportDoesNotConnect) {
    auto* transport = new ScriptedDriver;
    transport->connects = false;
    eNetDemoRecorder recorder(transport, clock);
    EXPECT_FALSE(recorder.connect("127.0.0.1", 0));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(std::filesystem::exists(netDemoPath()));
}

// A whole record here is 16 bytes of header and 4 of payload. The files end at 0, 20 and 18: the
// last one fails in the payload that starts at 16, but the offset named is the end of the file.
TEST_F(NetDemo, AShortReadSaysWhichFileEndsWhere) {
    std::string one = recordBytes({0.0f, -1, "join"});
    for (auto [bytes, offset] : {std::pair<std::string, std::size_t>{"", 0},
                                 {one, one.size()},
                                 {one.substr(0, one.size() - 2), one.size() - 2}}) {
        writeDemo(bytes);
        eNetDemoPlayer player(clock);
        std::string printed = stdoutOf([&] {
            fatalMessage([&] {
                player.connect("", 0);
                char buffer[64];
                int netID = 0, frame = 0;
                while (player.receive(&netID, &frame, buffer, 64) > 0) {
                }
            });
        });
        EXPECT_NE(printed.find("eNetDemoPlayer: '" + netDemoPath() + "' ends at offset " +
                               std::to_string(offset) + ".\n"),
                  std::string::npos)
            << printed;
    }
}

// A pipe in the demo's place would block the open for ever; a folder or a device never ends.
TEST_F(NetDemo, ADemoThatIsNoPlainFileIsRefusedWithoutWaiting) {
    std::string path = netDemoPath();
    // Neither mkfifo nor create_directory makes parent folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    struct Case {
        const char* kind;
        std::function<void()> make;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::filesystem::remove_all(path);
        c.make();
        eNetDemoPlayer player(clock);
        EXPECT_EQ(fatalMessage([&] { player.connect("", 0); }),
                  "unable to open file '" + path + "': it is " + c.kind + ", not a regular file.");
        auto* transport = new ScriptedDriver;
        eNetDemoRecorder recorder(transport, clock);
        EXPECT_EQ(fatalMessage([&] { recorder.connect("127.0.0.1", 0); }),
                  "unable to create file '" + path + "': it is " + c.kind + ", not a regular file.");
        // Refusing must leave the pipe or folder in place, not replace or delete it.
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    std::filesystem::remove_all(path);
}

TEST_F(NetDemo, TheNetManagerSaysSoWhileItPlaysADemo) {
    eJoinPkt join;
    join.numPlayers = 1, join.numSlots = 2, join.playersMask = 1;
    std::strcpy(join.levelName, "mptest01");
    std::string bytes(NET_JOIN_PACKET_SIZE, '\0');
    eNetWriter out(reinterpret_cast<std::uint8_t*>(bytes.data()), NET_JOIN_PACKET_SIZE);
    join.write(out);
    writeDemo(demoBytes({{0.0f, -1, bytes}}));

    eNetMgr client;
    // The clock stands at 0, which is enough because the one record is due at 0 and carries frame
    // -1. The manager gets a factory, not a driver, so the demo opens during init.
    client.setDriverFactory([]() -> eNetDrv* { return new eNetDemoPlayer([] { return 0.0f; }); });
    client.setDemoPlay(true);
    client.setServerAddress(eString("127.0.0.1"));
    EXPECT_FALSE(client.isPlayingDemo()) << "not before the demo opened";
    stdoutOf([&] { client.init(1); });
    // The join packet from the demo answers the manager's join, so the game is on without a
    // server.
    ASSERT_TRUE(client.isNetGameOn());
    EXPECT_TRUE(client.isPlayingDemo());
    stdoutOf([&] { client.endNetGame(); });
    EXPECT_FALSE(client.isPlayingDemo());
}

// Asked for both, playing wins: the driver must be the player. The real type is hidden behind
// eNetDrv, so dynamic_cast tells them apart.
TEST(NetDrvChoice, PlayReplaysElseUdpRecordedOnRequest) {
    std::unique_ptr<eNetDrv> play(chooseNetDriver(true, true));
    std::unique_ptr<eNetDrv> record(chooseNetDriver(false, true));
    std::unique_ptr<eNetDrv> plain(chooseNetDriver(false, false));
    EXPECT_NE(dynamic_cast<eNetDemoPlayer*>(play.get()), nullptr);
    EXPECT_NE(dynamic_cast<eNetDemoRecorder*>(record.get()), nullptr);
    EXPECT_NE(dynamic_cast<eNetDrvUdp*>(plain.get()), nullptr);
}

// Null stands for an unset variable and gives the default. Both ends of the range, 0 and 65535,
// are accepted. The refused texts include a leading space and trailing letters, which a lenient
// number parser would skip, and a number too large for 32 bits.
TEST(NetDrvChoice, ThePortVariableIsAWholePortNumberOrAnError) {
    EXPECT_EQ(netServerPort(nullptr), eNetDrvUdp::DEFAULT_PORT);
    EXPECT_EQ(netServerPort("0"), 0);
    EXPECT_EQ(netServerPort("65535"), 65535);
    for (const char* text : {"70000", "-1", "", "12ab", " 80", "99999999999"})
        EXPECT_EQ(fatalMessage([&] { netServerPort(text); }),
                  std::string("QUILL_NET_PORT='") + text + "' is no port number (0 to 65535).")
            << text;
}

} // namespace
