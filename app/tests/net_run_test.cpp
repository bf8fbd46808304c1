// Net games of the test host on the net test level, end to end and headless: a dedicated server
// and a recording client over UDP on loopback, the client's demo replayed without a network, and
// the small demo kept beside this file replayed the same way; and the hero level for two, whose
// client walks its hero by an input script. Both sides write their state digests (QUILL_NETSTATE)
// and where their heroes stand (QUILL_TEST_HEROES); every server gets a free port of its own, so
// runs may overlap.
#include "app/tests/run_process.h"
#include "game/framework/net/net_server_frame.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace e2e;

const fs::path GOLDEN_DEMO = fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "net" / "mptest01.edemo";
const fs::path GOLDEN_DIGESTS = fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "net" / "mptest01.netstate";
const fs::path HERO_WALK = fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "input" / "mphero01_walk.txt";
const fs::path COMBAT_CLIENT =
    fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "input" / "mpcombat01_client.txt";

struct DigestLine {
    std::string mirror;
    std::string states;
};

// The lines of one side ("sv" or "cl") of a digest file by server frame; a frame digested twice
// is an error of its own.
std::map<int, DigestLine> digestsOf(const std::string& text, const std::string& side) {
    std::map<int, DigestLine> lines;
    std::istringstream in(text);
    std::string who, kind, record, statesWord, states;
    int frame = 0;
    while (in >> who >> frame >> kind >> record >> statesWord >> states) {
        if (who != side)
            continue;
        EXPECT_EQ(lines.count(frame), 0u) << side << " frame " << frame << " digested twice";
        lines[frame] = {record, states};
    }
    return lines;
}

// Neither a fatal report nor a malformed packet.
::testing::AssertionResult ranCleanly(const char* who, const Outcome& outcome) {
    for (const char* bad : {"Error[", "malformed packet", "CRC check failed", "no live receiver"})
        if (outcome.out.find(bad) != std::string::npos || outcome.err.find(bad) != std::string::npos)
            return ::testing::AssertionFailure() << who << " printed '" << bad << "':\n"
                                                 << outcome.out << outcome.err;
    if (outcome.exitCode != 0)
        return ::testing::AssertionFailure() << who << " ended with " << outcome.exitCode << ":\n"
                                             << outcome.out;
    return ::testing::AssertionSuccess();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

struct HeroAt {
    int serverFrame = 0;
    int ownFrame = 0;
    int player = 0;
    float x = 0, y = 0, z = 0;

    float distanceTo(const HeroAt& other) const { return std::hypot(x - other.x, y - other.y, z - other.z); }
};

// The hero trace of one side, in its order: "<side> <server frame> <own frame> <player> <x> <y> <z>".
std::vector<HeroAt> heroesOf(const std::string& text) {
    std::vector<HeroAt> heroes;
    std::istringstream in(text);
    std::string side;
    HeroAt at;
    while (in >> side >> at.serverFrame >> at.ownFrame >> at.player >> at.x >> at.y >> at.z)
        heroes.push_back(at);
    return heroes;
}

class NetRun : public ::testing::Test {
protected:
    // A bound on any run's own frames, far above what the runs take: they end on what they receive.
    static constexpr int MAX_FRAMES = 6000;

    // frames bounds the run; a client also ends once it applied serverFrames server frames (when
    // given) or once its server or demo is gone.
    std::vector<std::string> variables(const std::string& side, int frames, int serverFrames = 0) const {
        // A fixed frame step takes screenshots of the first frames: they land under HOME.
        std::vector<std::string> all = {"XDG_DATA_HOME=" + (_folder / side).string(),
                                        "XDG_CONFIG_HOME=" + (_folder / side).string(),
                                        "HOME=" + (_folder / side).string(),
                                        "QUILL_UNATTENDED=1",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "QUILL_TEST_SCENARIO=net-game",
                                        "QUILL_TEST_FRAMES=" + std::to_string(frames),
                                        "QUILL_TEST_SERVER_FRAMES=" + std::to_string(serverFrames),
                                        "QUILL_NETSTATE=" + digestFile(side).string(),
                                        "QUILL_TEST_NET_LEVEL=" + _level,
                                        "QUILL_TEST_HEROES=" + heroFile(side).string(),
                                        "QUILL_TEST_VIEWS=" + viewFile(side).string()};
        if (_aiDigests)
            all.push_back("QUILL_AISTATE=" + aiDigestFile(side).string());
        if (_itemDigests)
            all.push_back("QUILL_ITEMSTATE=" + itemDigestFile(side).string());
        if (side == "cl" && !_inputScript.empty())
            all.push_back("QUILL_INPUT_SCRIPT=" + _inputScript.string());
        for (const std::string& display : displayVariables())
            all.push_back(display);
        return all;
    }

    fs::path heroFile(const std::string& side) const { return _folder / (side + ".heroes"); }
    fs::path viewFile(const std::string& side) const { return _folder / (side + ".views"); }

    fs::path digestFile(const std::string& side) const { return _folder / (side + ".netstate"); }
    fs::path aiDigestFile(const std::string& side) const { return _folder / (side + ".aistate"); }
    fs::path itemDigestFile(const std::string& side) const { return _folder / (side + ".itemstate"); }
    fs::path demoFile(const std::string& side) const {
        return _folder / side / "Quillmere" / "demos" / "demo01.edemo";
    }

    // A dedicated server on a free port and a client recording the level until it applied
    // serverFrames server frames (0: no such limit), however many frames of its own that takes,
    // or until clientFrames frames of its own; the server asks for the level before the client
    // starts and ends once the client has left.
    void playSession(int serverFrames, int clientFrames = MAX_FRAMES) {
        std::vector<std::string> server = variables("sv", MAX_FRAMES);
        server.push_back("QUILL_NET_PORT=0");
        server.push_back("QUILL_STREAM_TRACE=" + (_folder / "trace.list").string());
        std::vector<std::string> arguments = {"-nopcf", "-automatic", "-net", "-dedicated", _level, "-fdt=1"};
        // Scripts print only with the log on.
        if (!_serverScriptsPrint)
            arguments.push_back("-nolog");
        Process host(TEST_HOST_PATH, arguments, server, _folder.path(), "server");
        // The port, once the server listens; the level named by "/l" is running once it launched twice.
        std::string port;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const std::string listening = "net: server on port ";
        while (std::chrono::steady_clock::now() < deadline) {
            std::string out = host.outputSoFar();
            std::size_t at = out.find(listening);
            std::size_t launch = out.find(".launch.");
            if (at != std::string::npos && launch != std::string::npos &&
                out.find(".launch.", launch + 1) != std::string::npos) {
                at += listening.size();
                port = out.substr(at, out.find('\n', at) - at);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(port.empty()) << "the server did not come up:\n" << host.outputSoFar();
        Process guest(TEST_HOST_PATH,
                      {"-nopcf", "-automatic", "-net=127.0.0.1:" + port, "-record", "-fdt=1", "-nolog"},
                      variables("cl", clientFrames, serverFrames), _folder.path(), "client");
        _client = guest.wait(std::chrono::seconds(120));
        _server = host.wait(std::chrono::seconds(60));
    }

    // The client's demo of the "cl" folder played back without a network, to its end.
    Outcome replay() {
        Process player(TEST_HOST_PATH, {"-nopcf", "-automatic", "-net=", "-play", "-fdt=1", "-nolog"},
                       variables("cl", MAX_FRAMES), _folder.path(), "player");
        return player.wait(std::chrono::seconds(120));
    }

    // The level's two-player stream lists what the server loaded, in order.
    void expectTheStreamListsWhatTheServerLoaded() {
        std::string trace = readFile(_folder / "trace.list");
        std::string list = readFile(fs::path(QUILL_SOURCE_DIR) / "media" / "streams" / (_level + "_mp.list"));
        std::string group = "group levels\\" + _level + "_mp\n";
        std::size_t traced = trace.rfind(group);
        ASSERT_NE(traced, std::string::npos) << trace;
        ASSERT_NE(list.find(group), std::string::npos) << list;
        // The navigation world a level's load generates and reads back is not packed.
        std::string loaded = trace.substr(traced, trace.find("end_of_stream", traced) - traced);
        const std::string generated = "\\_build\\_output.NaviWorld\n";
        for (std::size_t at = loaded.find(generated); at != std::string::npos; at = loaded.find(generated)) {
            std::size_t start = loaded.rfind('\n', at) + 1;
            loaded.erase(start, at + generated.size() - start);
        }
        // The game's own application also opens the menu pictures in a level's group, where the
        // test host does not; the stream passes over them.
        std::string listed = list.substr(list.find(group), list.find("end_of_stream") - list.find(group));
        const std::string menuPicture = "item ui\\";
        for (std::size_t at = listed.find(menuPicture); at != std::string::npos;
             at = listed.find(menuPicture))
            listed.erase(at, listed.find('\n', at) + 1 - at);
        EXPECT_EQ(loaded, listed);
    }

    // The client mirrors the server in every server frame it recorded (over 250 of them), the stream
    // lists what the server loaded, and the client's demo replays to the same net digests.
    // The client's recorded digests: it stayed for 300 server frames and applied nearly every one
    // (loopback drops few), and mirrors the server in each of them.
    void expectTheClientMirrorsTheServer(const std::string& recorded, std::map<int, DigestLine>& client) {
        std::map<int, DigestLine> server = digestsOf(readFile(digestFile("sv")), "sv");
        client = digestsOf(recorded, "cl");
        EXPECT_GT(client.size(), 250u);
        for (const auto& [frame, line] : client) {
            ASSERT_EQ(server.count(frame), 1u) << "server frame " << frame;
            EXPECT_EQ(line.mirror, server[frame].mirror) << "server frame " << frame;
        }
    }

    void expectTheClientMirrorsTheServerAndItsDemoReplays() {
        std::string recorded = readFile(digestFile("cl"));
        std::map<int, DigestLine> client;
        expectTheClientMirrorsTheServer(recorded, client);
        if (HasFatalFailure())
            return;
        expectTheStreamListsWhatTheServerLoaded();

        ASSERT_TRUE(fs::exists(demoFile("cl")));
        EXPECT_TRUE(endsWith(readFile(demoFile("cl")), "end!"));
        fs::remove(digestFile("cl"));
        Outcome played = replay();
        ASSERT_TRUE(ranCleanly("player", played));
        EXPECT_EQ(readFile(digestFile("cl")), recorded);
    }

    // A session of 300 server frames whose client, playing the first player, records a demo and a
    // digest of one side of the game (AI or items) that changes while it watches; the demo replays to
    // the same net digests and to the same side digest in every server frame it shows.
    void expectTheSideDigestsReplay(const fs::path& sideDigest) {
        playSession(300);
        ASSERT_TRUE(ranCleanly("server", _server));
        ASSERT_TRUE(ranCleanly("client", _client));
        EXPECT_NE(_client.out.find("_hostInfo recv'd: level: " + _level), std::string::npos) << _client.out;
        std::string recorded = readFile(digestFile("cl"));
        EXPECT_GT(digestsOf(recorded, "cl").size(), 250u);
        expectTheStreamListsWhatTheServerLoaded();

        auto linesOf = [](const std::string& text) {
            std::map<int, std::string> lines;
            std::istringstream in(text);
            int frame = 0;
            std::string crc;
            while (in >> frame >> crc)
                lines[frame] = crc;
            return lines;
        };
        std::map<int, std::string> recordedSide = linesOf(readFile(sideDigest));
        // One line per own frame that applied a packet, and a busy client applies several in one frame.
        ASSERT_GT(recordedSide.size(), 100u);
        std::set<std::string> states;
        for (const auto& [frame, crc] : recordedSide)
            states.insert(crc);
        EXPECT_GT(states.size(), 10u);

        ASSERT_TRUE(fs::exists(demoFile("cl")));
        EXPECT_TRUE(endsWith(readFile(demoFile("cl")), "end!"));
        fs::remove(digestFile("cl"));
        fs::remove(sideDigest);
        Outcome played = replay();
        ASSERT_TRUE(ranCleanly("player", played));
        EXPECT_EQ(readFile(digestFile("cl")), recorded);
        // Like the recording, a busy player writes one line for several server frames applied in one
        // of its own frames, so which frames it shows follows the machine's load: every frame it shows,
        // the last one among them, must be as recorded.
        std::map<int, std::string> replayedSide = linesOf(readFile(sideDigest));
        ASSERT_GT(replayedSide.size(), 100u);
        EXPECT_EQ(replayedSide.rbegin()->first, recordedSide.rbegin()->first);
        for (const auto& [frame, crc] : replayedSide) {
            ASSERT_EQ(recordedSide.count(frame), 1u) << "server frame " << frame;
            EXPECT_EQ(crc, recordedSide[frame]) << "server frame " << frame;
        }
    }

    // The level the server asks for, and the client's input script (none: it plays nothing).
    std::string _level = "mptest01";
    fs::path _inputScript;
    bool _serverScriptsPrint = false;
    // Both sides also write the AI-state digest (QUILL_AISTATE).
    bool _aiDigests = false;
    // Both sides also write the item-state digest (QUILL_ITEMSTATE).
    bool _itemDigests = false;
    TemporaryFolder _folder{"quill-net"};
    Outcome _server;
    Outcome _client;
};

TEST_F(NetRun, ServerAndRecordingClientAgreeFrameByFrameAndTheDemoReplaysTheSame) {
    playSession(300);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    EXPECT_NE(_client.out.find("_hostInfo recv'd: level: mptest01"), std::string::npos) << _client.out;

    std::string recorded = readFile(digestFile("cl"));
    std::map<int, DigestLine> client;
    expectTheClientMirrorsTheServer(recorded, client);
    if (HasFatalFailure())
        return;
    // The pacers turned and told the beacon more than once while the client watched.
    std::set<std::string> states;
    for (const auto& [frame, line] : client)
        states.insert(line.states);
    EXPECT_GT(states.size(), 1u);

    ASSERT_TRUE(fs::exists(demoFile("cl")));
    std::string demo = readFile(demoFile("cl"));
    EXPECT_TRUE(endsWith(demo, "end!")) << "the recorder completes its file when the client quits";

    fs::remove(digestFile("cl"));
    Outcome played = replay();
    ASSERT_TRUE(ranCleanly("player", played));
    EXPECT_EQ(readFile(digestFile("cl")), recorded);

    expectTheStreamListsWhatTheServerLoaded();
}

// The golden demo: its replay digests each frame as when it was recorded. With QUILL_UPDATE_GOLDEN
// the demo and its digests are recorded afresh into the source tree.
TEST_F(NetRun, TheGoldenDemoReplaysToItsRecordedDigests) {
    if (isUpdatingGoldens()) {
        playSession(90);
        ASSERT_TRUE(ranCleanly("server", _server));
        ASSERT_TRUE(ranCleanly("client", _client));
        fs::copy_file(demoFile("cl"), GOLDEN_DEMO, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(matchesGolden(GOLDEN_DIGESTS, readFile(digestFile("cl"))));
        return;
    }
    fs::create_directories(demoFile("cl").parent_path());
    fs::copy_file(GOLDEN_DEMO, demoFile("cl"));
    Outcome played = replay();
    ASSERT_TRUE(ranCleanly("player", played));
    EXPECT_TRUE(matchesGolden(GOLDEN_DIGESTS, readFile(digestFile("cl"))));
}

// The hero level for two: the dedicated server spawns both players' heroes, player 1's at
// "zub01" and player 2's at "zub02"; the client takes slot 0 and plays player 1, walking it by
// its input script. The two processes run as fast as they can, each at its own pace, so the
// server walks the hero for as long as the walking input is the last one it received; what holds
// whatever the pace: each packet puts the client's hero near the server's, ahead of it while it
// walks, on it once it stands; and the client's demo replays to the same digests.
TEST_F(NetRun, TheClientPredictsItsWalkingHeroAndMeetsTheServersOnceItStands) {
    // A packet puts the client's hero where the server had it and replays the inputs the server
    // had not yet applied (at most 7, the ring's limit) before the frame takes its own step: the
    // client may lead by 8 walking steps, 12.5 units each at full stick on the start floor.
    constexpr float WALKING_TOLERANCE = 8 * 12.5f;
    // Standing still, replayed inputs move nothing and the server's record travels as raw floats.
    constexpr float STANDING_TOLERANCE = 0.01f;
    // The script's last input is at the level's frame 46; the level launches within the client's
    // first frames, and a few packets later the server has the last input too.
    constexpr int STANDING_FROM = 100;
    _level = "mphero01";
    _inputScript = HERO_WALK;
    playSession(0, 220);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    EXPECT_NE(_server.out.find("player uses avatar 0"), std::string::npos) << _server.out;

    std::map<std::pair<int, int>, HeroAt> server;
    for (const HeroAt& at : heroesOf(readFile(heroFile("sv"))))
        server[{at.serverFrame, at.player}] = at;
    ASSERT_FALSE(server.empty());
    const HeroAt& first = server.begin()->second;
    EXPECT_EQ(first.player, 0);
    EXPECT_EQ(std::make_tuple(first.x, first.y, first.z), std::make_tuple(0.0f, 300.0f, 0.0f)) << "zub01";
    float lastY = 0;
    for (const auto& [key, at] : server)
        if (at.player == 0)
            lastY = at.y;
    // However slow the server, it applied a walking input for a frame or more.
    EXPECT_LT(lastY, 290.0f) << "the server's hero did not walk";

    int compared = 0, standing = 0;
    bool led = false;
    int lastFrame = -1;
    for (const HeroAt& at : heroesOf(readFile(heroFile("cl")))) {
        auto found = server.find({at.serverFrame, at.player});
        if (found == server.end())
            continue;
        const HeroAt& truth = found->second;
        if (at.player == 1) {
            // Nobody plays the second hero: it stays at "zub02" on both sides.
            EXPECT_EQ(std::make_tuple(at.x, at.y, at.z), std::make_tuple(200.0f, 300.0f, 0.0f))
                << "client frame " << at.ownFrame;
            EXPECT_EQ(std::make_tuple(truth.x, truth.y, truth.z), std::make_tuple(200.0f, 300.0f, 0.0f));
            continue;
        }
        // Only a frame that applied a new packet has just put the hero where the server's word says.
        bool fresh = at.serverFrame != lastFrame;
        lastFrame = at.serverFrame;
        if (!fresh)
            continue;
        ++compared;
        float off = at.distanceTo(truth);
        EXPECT_LE(off, WALKING_TOLERANCE)
            << "server frame " << at.serverFrame << ": client y " << at.y << ", server y " << truth.y;
        // Walking along -y, the prediction runs ahead of the server.
        led |= at.y < truth.y - 1.0f;
        if (at.ownFrame >= STANDING_FROM) {
            ++standing;
            EXPECT_LE(off, STANDING_TOLERANCE)
                << "client frame " << at.ownFrame << ", server frame " << at.serverFrame;
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(standing, 10);
    EXPECT_TRUE(led) << "the client never predicted its hero ahead of the server";

    std::string recorded = readFile(digestFile("cl"));
    std::map<int, DigestLine> serverDigests = digestsOf(readFile(digestFile("sv")), "sv");
    for (const auto& [frame, line] : digestsOf(recorded, "cl"))
        EXPECT_EQ(line.mirror, serverDigests[frame].mirror) << "server frame " << frame;
    fs::remove(digestFile("cl"));
    Outcome played = replay();
    ASSERT_TRUE(ranCleanly("player", played));
    EXPECT_EQ(readFile(digestFile("cl")), recorded);
}

} // namespace

namespace {

const fs::path INPUT_PLAY = fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "input" / "input01_play.txt";

std::uint32_t littleEndian32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// The pad words a demo carries, read byte by byte: each record ("dfrm", time, frame, size,
// payload) holds a server frame; its own-player part holds the hero's record, whose fixed part
// (38 bytes, 86 with an edge) is followed by each client's length byte and record. The pad's record
// is the 5-byte one: its word, then a flag byte of 0 or 1.
std::vector<std::uint32_t> padWordsOfDemo(const std::string& demo) {
    constexpr int HISTORY_SIZE = 38, HISTORY_EDGE_SIZE = 86;
    std::vector<std::uint32_t> words;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(demo.data());
    std::size_t at = 0;
    while (at + 16 <= demo.size() && demo.compare(at, 4, "dfrm") == 0) {
        int size = int(littleEndian32(bytes + at + 12));
        at += 16;
        if (size < 0 || at + std::size_t(size) > demo.size()) {
            ADD_FAILURE() << "a record runs past the demo's end";
            return words;
        }
        const std::uint8_t* packet = bytes + at;
        at += std::size_t(size);
        if (size < NET_MIN_FRAME_PACKET || std::memcmp(packet, "frm!", 4) != 0)
            continue;
        // The level's body count from the header itself; the actor count only bounds indices.
        eNetTables tables{NET_MAX_ACTORS, packet[22] | packet[23] << 8, 0, nullptr};
        eSvFrame frame;
        if (const char* why = readServerFrame(packet, size, tables, frame)) {
            ADD_FAILURE() << "a recorded frame does not read: " << why;
            continue;
        }
        if (!(frame.flags & SV_OWN_PLAYER) || frame.ownData.size == 0)
            continue;
        const std::uint8_t* hero = frame.ownData.data;
        int heroSize = frame.ownData.size;
        if (heroSize < HISTORY_SIZE) {
            ADD_FAILURE() << "a hero record of " << heroSize << " bytes";
            continue;
        }
        int client = (hero[36] | hero[37] << 8) == 0xFFFF ? HISTORY_SIZE : HISTORY_EDGE_SIZE;
        int pads = 0;
        while (client < heroSize) {
            int length = hero[client];
            if (client + 1 + length > heroSize) {
                ADD_FAILURE() << "a client record runs past the hero record";
                break;
            }
            if (length == 5) {
                EXPECT_LE(hero[client + 5], 1) << "the pad's flag byte";
                words.push_back(littleEndian32(hero + client + 1));
                ++pads;
            }
            client += 1 + length;
        }
        EXPECT_EQ(pads, 1) << "a hero record holds one pad record";
    }
    EXPECT_EQ(demo.substr(at), "end!");
    return words;
}

// The client's stick rests, then leans forward in both ranges: the hero records the server sent it
// carry the pad's word through both, and every word holds the word's own rules.
void expectPadWordsInHeroRecords(const std::string& demo) {
    std::vector<std::uint32_t> words = padWordsOfDemo(demo);
    ASSERT_GT(words.size(), 100u);
    constexpr std::uint32_t NO_STICK = 0x1, STICK = 0x2, DIRECTIONS = 0x3C;
    std::set<std::uint32_t> kinds;
    for (std::uint32_t word : words) {
        EXPECT_FALSE((word & NO_STICK) && (word & STICK)) << std::hex << word;
        EXPECT_TRUE(!(word & DIRECTIONS) || (word & STICK)) << std::hex << word;
        kinds.insert(word & (NO_STICK | STICK | DIRECTIONS));
    }
    EXPECT_TRUE(kinds.count(NO_STICK));
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [](std::uint32_t k) { return k & DIRECTIONS; }))
        << "no word of the leaning stick";
}

// The input level for two: the client plays its hero with input01's script (buttons, the stick
// in both ranges, the key rhythm) while the server runs the level's gadgets; the client mirrors the
// server's actors frame by frame, and its demo, whose hero records carry the pad's word, replays to
// the same digests.
TEST_F(NetRun, TheInputLevelForTwoRecordsADemoThatReplaysTheSame) {
    _level = "mpinput01";
    _inputScript = INPUT_PLAY;
    playSession(0, 220);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    EXPECT_NE(_client.out.find("_hostInfo recv'd: level: mpinput01"), std::string::npos) << _client.out;
    EXPECT_NE(_server.out.find("player uses avatar 0"), std::string::npos) << _server.out;

    std::string recorded = readFile(digestFile("cl"));
    std::map<int, DigestLine> server = digestsOf(readFile(digestFile("sv")), "sv");
    std::map<int, DigestLine> client = digestsOf(recorded, "cl");
    EXPECT_GT(client.size(), 100u);
    for (const auto& [frame, line] : client)
        EXPECT_EQ(line.mirror, server[frame].mirror) << "server frame " << frame;

    ASSERT_TRUE(fs::exists(demoFile("cl")));
    expectPadWordsInHeroRecords(readFile(demoFile("cl")));
    fs::remove(digestFile("cl"));
    Outcome played = replay();
    ASSERT_TRUE(ranCleanly("player", played));
    EXPECT_EQ(readFile(digestFile("cl")), recorded);
}

// The course for two: the dedicated server rides both players' horses along the course, each
// from its own start point ("zub01", then "zub02" behind it on the course line), and both jump the
// first obstacle; the client, playing the first, records 330 server frames; it mirrors the server's actors
// frame by frame, and its demo, horses and bodies in flight, replays to the same digests.
TEST_F(NetRun, TheCourseForTwoRecordsADemoThatReplaysTheSame) {
    _level = "mpcourse01";
    _serverScriptsPrint = true;
    playSession(330);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    EXPECT_NE(_client.out.find("_hostInfo recv'd: level: mpcourse01"), std::string::npos) << _client.out;

    // Both horses jump the first obstacle cleanly: each reads its own approach zones, whichever horse
    // updated the shared obstacle table last, and each rider mounts its own horse.
    EXPECT_EQ(occurrences(_server.out, "horse: takes off at obstacle 0\n"), 2u) << _server.out;
    EXPECT_EQ(occurrences(_server.out, "horse: lands, clean jumps 1 penalty points 0\n"), 2u) << _server.out;
    EXPECT_EQ(_server.out.find("avoidanceObstacle"), std::string::npos) << _server.out;

    // Where each player's horse starts and how far down the course (along -y) the server rode it.
    std::map<int, HeroAt> start, last;
    for (const HeroAt& at : heroesOf(readFile(heroFile("sv")))) {
        start.try_emplace(at.player, at);
        last[at.player] = at;
    }
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(std::make_tuple(start[0].x, start[0].y, start[0].z), std::make_tuple(0.0f, 1500.0f, 0.0f));
    EXPECT_EQ(std::make_tuple(start[1].x, start[1].y, start[1].z), std::make_tuple(0.0f, 2100.0f, 0.0f));
    for (int player : {0, 1})
        EXPECT_LT(last[player].y, 0.0f) << "player " << player << "'s horse did not ride the course";

    expectTheClientMirrorsTheServerAndItsDemoReplays();
}

} // namespace

namespace {

// The AI level for two: player 1's hero starts among five enemies on one navigation mesh, player
// 2's beside the sixth on the other, so each player has a group of its own; only the server hands
// out coins, a client's manager stands still. The client's demo replays to the same net digests and
// to the same AI digest in every server frame it shows.
TEST_F(NetRun, TheAILevelForTwoRecordsADemoThatReplaysWithTheSameAIDigests) {
    _level = "mpai01";
    _aiDigests = true;
    // The digest follows the level while the client watches (the enemies turn, the swarm draws).
    expectTheSideDigestsReplay(aiDigestFile("cl"));
}

// The throwing level for two: the server's cannon throws at the targets and its eggs fly; a client
// moves no egg itself but follows the replicated carrier indices (throwEgg and releaseEgg) and the
// replicated positions. The client, playing the first player, records 300 server frames, and its
// demo replays to the same net digests and to the same item digest in every server frame it shows.
TEST_F(NetRun, TheThrowingLevelForTwoRecordsADemoThatReplaysWithTheSameItemDigests) {
    _level = "mpitems01";
    _itemDigests = true;
    // The eggs move while the client watches.
    expectTheSideDigestsReplay(itemDigestFile("cl"));
}

// The client of the throwing level, playing the first player, looks through its hero's follow
// camera: its view leaves the origin and stays behind the hero, where it sees the cannon's sight,
// markers and power arrow.
TEST_F(NetRun, TheThrowingLevelForTwoShowsTheFirstPlayerTheViewBehindItsHero) {
    _level = "mpitems01";
    playSession(160);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    std::vector<HeroAt> heroes = heroesOf(readFile(heroFile("cl")));
    std::vector<HeroAt> views = heroesOf(readFile(viewFile("cl")));
    auto lastOfFirstPlayer = [](const std::vector<HeroAt>& trace) {
        HeroAt last;
        for (const HeroAt& at : trace)
            if (at.player == 0)
                last = at;
        return last;
    };
    ASSERT_FALSE(views.empty());
    const HeroAt hero = lastOfFirstPlayer(heroes);
    const HeroAt view = lastOfFirstPlayer(views);
    EXPECT_GT(view.serverFrame, 150);
    EXPECT_GT(std::hypot(view.x, view.y, view.z), 100.0f) << "the view stayed at the origin";
    // The camera keeps about 500 units behind and 260 above the hero.
    EXPECT_GT(view.distanceTo(hero), 300.0f);
    EXPECT_LT(view.distanceTo(hero), 800.0f);
    EXPECT_GT(view.z, hero.z + 100.0f);
}

} // namespace

namespace {

// The close-combat level for two: the client, playing the first player, walks its fighter over
// the apple into the brawler and punches it; the server, which decides, has the apple eaten and the
// punch land, and its brawler hears the attack begin before it lands. The client's demo replays to
// the same net digests.
TEST_F(NetRun, TheCombatLevelForTwoRecordsADemoThatReplaysTheSame) {
    _level = "mpcombat01";
    _inputScript = COMBAT_CLIENT;
    _serverScriptsPrint = true;
    playSession(300);
    ASSERT_TRUE(ranCleanly("server", _server));
    ASSERT_TRUE(ranCleanly("client", _client));
    EXPECT_NE(_client.out.find("_hostInfo recv'd: level: mpcombat01"), std::string::npos) << _client.out;
    const std::size_t eaten = _server.out.find("apple01: eaten\n");
    const std::size_t starting = _server.out.find("enemy01: startingAnyAttack\n");
    const std::size_t attacked = _server.out.find("enemy01: anyAttack\n");
    ASSERT_NE(eaten, std::string::npos) << _server.out;
    ASSERT_NE(attacked, std::string::npos) << _server.out;
    EXPECT_LT(eaten, attacked);
    EXPECT_LT(starting, attacked);
    EXPECT_EQ(occurrences(_server.out, "anyAttack\n"), 1u) << "only the brawler walked into is struck";

    expectTheClientMirrorsTheServerAndItsDemoReplays();
}

} // namespace

namespace {

const fs::path BOT_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app" / "tests" / "goldens" / "mpai02_bot.txt";

// The server's lines of the tracker's survey and of the bot in the level's last launch (the server
// launches it once before the client asks for it).
std::string botLinesOf(const std::string& out) {
    std::string lines;
    const std::size_t survey = out.rfind("=== ITEM INFO ===");
    std::istringstream in(survey == std::string::npos ? std::string()
                                                      : out.substr(out.rfind('\n', survey) + 1));
    std::string line;
    bool surveying = true;
    while (std::getline(in, line)) {
        if (surveying || line.rfind("bot: ", 0) == 0)
            lines += line + "\n";
        if (line.rfind("=====", 0) == 0 && line.find("ITEM INFO") == std::string::npos)
            surveying = false;
    }
    return lines;
}

// The AI level for two with a computer player: on the server the bot's tracker surveys the level
// (the weapon on its post and the patrol point beyond the mesh are out of reach), sends the bot for
// the nearer weapon, then the goal, its target and the patrol points in turn, and the bot arrives at
// each. The client, playing the first player, records the session, and its demo replays to the same
// net digests and to the same AI digest, the bot's walk included, in every server frame it shows.
TEST_F(NetRun, TheComputerPlayersTrackerPicksAWeaponAndAGoalAndItsDemoReplaysTheSame) {
    _level = "mpai02";
    _serverScriptsPrint = true;
    _aiDigests = true;
    expectTheSideDigestsReplay(aiDigestFile("cl"));
    EXPECT_TRUE(matchesGolden(BOT_GOLDEN, botLinesOf(_server.out))) << _server.out;
}

} // namespace
