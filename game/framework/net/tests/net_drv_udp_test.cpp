/*
 * Runs eNetDrvUdp over real loopback sockets and checks joining, data exchange, timeouts and the
 * dropping of unwanted datagrams. A join goes hello, welcome with a cookie, join with that cookie,
 * and then a slot; each side reads its socket in update or receive, so the tests must call these
 * in that order. UdpPair holds a server and a client on one clock that the tests set by hand,
 * which makes the time limits exact. RawSocket sends hand-made bytes, and NotifyLog records who
 * came and went.
 */
#include "game/framework/net/net_drv_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A plain UDP socket on the loopback address: a stranger, or a server that never answers.
class RawSocket {
public:
    RawSocket() {
        // Non-blocking, so that drain can read until nothing is left instead of waiting for more.
        _fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at 0, so the system picks a free one; port() asks which.
        EXPECT_EQ(bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    ~RawSocket() { close(_fd); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    int port() const {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }
    void sendTo(int port, const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ASSERT_EQ(sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Every datagram waiting.
    std::vector<std::string> drain() const {
        std::vector<std::string> datagrams;
        char buffer[NET_MAX_DATAGRAM];
        // An empty datagram is received as 0 bytes and still counts; recv gives -1 once nothing
        // waits, which ends the loop.
        for (ssize_t n; (n = recv(_fd, buffer, sizeof buffer, 0)) >= 0;)
            datagrams.emplace_back(buffer, static_cast<std::size_t>(n));
        return datagrams;
    }
    // The kind bytes of every datagram waiting.
    std::vector<int> drainKinds() const {
        std::vector<int> kinds;
        // The kind follows the four bytes of magic; a datagram that ends before it is noted as -1.
        for (const std::string& datagram : drain())
            kinds.push_back(datagram.size() > 4 ? static_cast<std::uint8_t>(datagram[4]) : -1);
        return kinds;
    }

private:
    int _fd;
};

// Builds a datagram with the driver's own header encoder, so that the tests can alter single bytes
// of a correct one.
std::string datagram(eNetDatagramKind kind, int frame, const std::string& payload = {}) {
    std::uint8_t header[NET_DATAGRAM_HEADER];
    encodeDatagramHeader(header, kind, frame);
    return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
}

// The cookie a server's welcome carries, empty when the datagram is none.
std::string cookieOf(const std::string& welcome) {
    // The size is compared first, which keeps the index in range. A welcome of another length,
    // such as a bare header, yields an empty string.
    bool isCookie = welcome.size() == NET_DATAGRAM_HEADER + NET_COOKIE &&
                    welcome[4] == static_cast<char>(eNetDatagramKind::WELCOME);
    return isCookie ? welcome.substr(NET_DATAGRAM_HEADER) : std::string();
}

struct NotifyLog : eNetConnectNotify {
    bool accept = true;
    // Runs inside the callback, before accept is returned, so a test can act on the peer while the
    // driver waits for the answer.
    std::function<void(int)> onConnection;
    std::vector<std::string> events;
    bool connection(int netID, const char* name) override {
        events.push_back("+" + std::to_string(netID) + " " + name);
        if (onConnection)
            onConnection(netID);
        return accept;
    }
    void disconnection(int netID) override { events.push_back("-" + std::to_string(netID)); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

struct Packet {
    int size = 0;
    int netID = 0;
    int frame = 0;
    std::string bytes;
};

Packet receiveFrom(eNetDrv& driver, int capacity = NET_MAX_PAYLOAD) {
    Packet packet;
    std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1, '\0');
    packet.size = driver.receive(&packet.netID, &packet.frame, buffer.data(), capacity);
    if (packet.size > 0)
        packet.bytes.assign(buffer.data(), static_cast<std::size_t>(packet.size));
    return packet;
}

// A server and a client on the loopback address sharing one clock that only moves when told.
class UdpPair : public ::testing::Test {
protected:
    double time = 100.0;
    // Port 0 lets the system choose, so test runs do not collide; both drivers read the fixture's
    // time through the captured this.
    eNetDrvUdp server{0, [this] { return time; }};
    eNetDrvUdp client{0, [this] { return time; }};
    NotifyLog serverLog, clientLog;

    std::string serverAddress() { return "127.0.0.1:" + std::to_string(server.localPort()); }

    // The server answers the joiner's hello with a cookie, the joiner's join brings it back.
    void admit(eNetDrvUdp& joiner) {
        server.update(serverLog);
        // The hello alone must not be reported: no slot is taken until the cookie comes back.
        ASSERT_TRUE(serverLog.events.empty());
        NotifyLog joinerLog;
        joiner.update(joinerLog);
        server.update(serverLog);
    }
    // A stranger's hello and join; the server's answers are left waiting.
    void rawJoin(const RawSocket& joiner, const std::string& name) {
        joiner.sendTo(server.localPort(), datagram(eNetDatagramKind::HELLO, 0, name));
        server.update(serverLog);
        std::vector<std::string> answers = joiner.drain();
        ASSERT_EQ(answers.size(), 1u);
        std::string cookie = cookieOf(answers[0]);
        ASSERT_FALSE(cookie.empty());
        joiner.sendTo(server.localPort(), datagram(eNetDatagramKind::JOIN, 0, cookie + name));
        server.update(serverLog);
    }

    // Brings both sides to the joined state and leaves both logs empty. The packet with frame -1
    // is the join packet a client waits for; without it the client gives up at the join timeout.
    // It is received before the client's update reports the server. The first peer is 2, the
    // server itself is 1.
    void join() {
        ASSERT_TRUE(server.startServer());
        ASSERT_TRUE(client.connect(serverAddress().c_str(), 0));
        admit(client);
        ASSERT_EQ(serverLog.take(), std::vector<std::string>{"+2 player"});
        server.send(2, -1, "join", 4);
        Packet joinPacket = receiveFrom(client);
        ASSERT_EQ(joinPacket.bytes, "join");
        client.update(clientLog);
        ASSERT_EQ(clientLog.take(), std::vector<std::string>{"+1 server"});
    }
};

TEST_F(UdpPair, ClientJoinsAndPacketsKeepTheirFrameNumbersAndBytes) {
    join();
    EXPECT_EQ(server.connectedPeers(), 1);
    EXPECT_EQ(client.connectedPeers(), 1);

    std::string full(NET_MAX_PAYLOAD, '\0');
    // Steps of 7 run through all 256 byte values before repeating, so lost, shifted or altered
    // bytes in the largest payload show.
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<char>(i * 7);
    client.send(eNetDrvUdp::SERVER_NET_ID, 41, "abc", 3);
    client.send(eNetDrvUdp::SERVER_NET_ID, 42, full.data(), NET_MAX_PAYLOAD);
    Packet first = receiveFrom(server);
    Packet second = receiveFrom(server);
    EXPECT_EQ(first.netID, 2);
    EXPECT_EQ(first.frame, 41);
    EXPECT_EQ(first.bytes, "abc");
    EXPECT_EQ(second.frame, 42);
    EXPECT_EQ(second.bytes, full);
    EXPECT_EQ(receiveFrom(server).size, 0);
    // Small payloads go out copied behind their header, large ones gathered: both sides of the limit.
    for (int size : {4096, 4097}) {
        client.send(eNetDrvUdp::SERVER_NET_ID, size, full.data(), size);
        Packet sized = receiveFrom(server);
        EXPECT_EQ(sized.frame, size);
        EXPECT_EQ(sized.bytes, full.substr(0, std::size_t(size)));
    }

    server.send(2, -7, "xy", 2);
    Packet back = receiveFrom(client);
    EXPECT_EQ(back.netID, eNetDrvUdp::SERVER_NET_ID);
    EXPECT_EQ(back.frame, -7);
    EXPECT_EQ(back.bytes, "xy");
    EXPECT_EQ(server.droppedCount() + client.droppedCount(), 0);

    // Leaving says bye: the server reports the client gone at its next update.
    client.close();
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"-2"});
    EXPECT_EQ(server.connectedPeers(), 0);
}

TEST_F(UdpPair, RefusedPeerGetsWhatWasSentDuringTheCallbackThenBye) {
    ASSERT_TRUE(server.startServer());
    serverLog.accept = false;
    // The callback sends while the peer still has its number; the refusal follows when it returns
    // false, so the client gets "full" first and the bye after it.
    serverLog.onConnection = [this](int netID) { server.send(netID, -1, "full", 4); };
    ASSERT_TRUE(client.connect(serverAddress().c_str(), 0));
    admit(client);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"+2 player"});
    EXPECT_EQ(server.connectedPeers(), 0);

    EXPECT_EQ(receiveFrom(client).bytes, "full");
    // The bye is still unread here: one receive hands out one packet, and the session ends when
    // the next call meets the bye.
    EXPECT_FALSE(client.isSessionOver());
    EXPECT_EQ(receiveFrom(client).size, 0); // the bye
    EXPECT_TRUE(client.isSessionOver());
    // The refused client's packets are strangers' now.
    client.send(eNetDrvUdp::SERVER_NET_ID, 1, "late", 4);
    EXPECT_EQ(receiveFrom(server).size, 0);
}

TEST_F(UdpPair, SilentPeersAreDisconnectedAfterFiveSecondsKeepalivesHoldTheLink) {
    join();
    // The first data packet ends the minute a joined client has to start, so from here the
    // five-second limit applies.
    client.send(eNetDrvUdp::SERVER_NET_ID, 1, "go", 2);
    EXPECT_EQ(receiveFrom(server).bytes, "go");
    // Both sides run their frames slowly for 20 s: keepalives alone keep the link.
    for (int step = 0; step < 40; ++step) {
        // Forty steps of 0.5 s make 20 s, four times the limit, with no data sent by either side.
        time += 0.5;
        server.update(serverLog);
        client.update(clientLog);
        receiveFrom(server);
        receiveFrom(client);
    }
    EXPECT_TRUE(serverLog.take().empty());
    EXPECT_TRUE(clientLog.take().empty());
    EXPECT_FALSE(client.isSessionOver());

    // Then the client stops: the server notices at 5 s, not before, and tells the client.
    double silentSince = time;
    // The limit is reached at 5.0 exactly: 4.9 s of silence is still allowed.
    time = silentSince + 4.9;
    server.update(serverLog);
    EXPECT_TRUE(serverLog.take().empty());
    time = silentSince + 5.0;
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"-2"});
    client.update(clientLog);
    EXPECT_EQ(clientLog.take(), std::vector<std::string>{"-1"});
    EXPECT_TRUE(client.isSessionOver());
}

// A joined client sends nothing while it opens its window and loads the level: the server waits
// a minute for its first packet, and from then on the usual five seconds.
TEST_F(UdpPair, AJoinedClientHasAMinuteToStartThenFiveSecondsOfSilence) {
    join();
    double joined = time;
    time = joined + 59.9;
    server.update(serverLog);
    EXPECT_TRUE(serverLog.take().empty());
    client.send(eNetDrvUdp::SERVER_NET_ID, 1, "go", 2);
    EXPECT_EQ(receiveFrom(server).bytes, "go");
    // Now 64.8 s after the join but 4.9 s after the packet: the start limit no longer counts,
    // silence does.
    time += 4.9;
    server.update(serverLog);
    EXPECT_TRUE(serverLog.take().empty());
    time += 0.1;
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"-2"});

    // One that never starts is let go after the minute.
    eNetDrvUdp late{0, [this] { return time; }};
    ASSERT_TRUE(late.connect(serverAddress().c_str(), 0));
    admit(late);
    // The number 2 is free again by now, yet the next peer gets 3.
    ASSERT_EQ(serverLog.take(), std::vector<std::string>{"+3 player"});
    time += 59.9;
    server.update(serverLog);
    EXPECT_TRUE(serverLog.take().empty());
    time += 0.1;
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"-3"});
}

// One join and a keepalive a second must not hold a slot for ever: a joiner that never sends
// data is let go a minute after its join, whatever it keeps sending.
TEST_F(UdpPair, KeepalivesDoNotHoldTheSlotOfAJoinerThatNeverStarts) {
    ASSERT_TRUE(server.startServer());
    RawSocket squatter;
    rawJoin(squatter, "squat");
    ASSERT_EQ(serverLog.take(), std::vector<std::string>{"+2 squat"});
    double joined = time;
    // Moves from the join to 59.5 s in 119 steps of 0.5, each with a keepalive, so the
    // disconnection at 60.0 cannot come from silence.
    while (time < joined + 59.5) {
        time += 0.5;
        squatter.sendTo(server.localPort(), datagram(eNetDatagramKind::KEEPALIVE, 0));
        server.update(serverLog);
        ASSERT_TRUE(serverLog.take().empty()) << time - joined;
    }
    time = joined + 60.0;
    squatter.sendTo(server.localPort(), datagram(eNetDatagramKind::KEEPALIVE, 0));
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"-2"});
}

TEST_F(UdpPair, ClientGivesUpOnASilentServerButNotOnePacketsStillWaitFrom) {
    join();
    time += 2.0;
    server.send(2, 5, "late", 4);
    // The clock goes 100, 102 (the server sends), 106. The client last read something at 100, but
    // must look at its socket before it judges the silence.
    time += 4.0;
    // Six seconds since the join, but a packet sent two seconds ago still waits: not silent.
    client.update(clientLog);
    EXPECT_TRUE(clientLog.take().empty());
    EXPECT_EQ(receiveFrom(client).bytes, "late");
    // Silence now counts from the receive at 106: the link holds at 110.9 and ends at 111.0.
    time += 4.9;
    client.update(clientLog);
    EXPECT_TRUE(clientLog.take().empty());
    EXPECT_FALSE(client.isSessionOver());
    time += 0.1;
    client.update(clientLog);
    EXPECT_EQ(clientLog.take(), std::vector<std::string>{"-1"});
    EXPECT_TRUE(client.isSessionOver());
}

TEST(NetDrvUdp, ClientWithoutAJoinPacketGivesUpAfterTenSeconds) {
    struct Case {
        const char* what;
        bool welcomes;
        std::vector<std::string> events;
    } cases[] = {
        {"a server that never answers", false, {}},
        {"a server that welcomes but sends no join packet", true, {"+1 server", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double time = 0.0;
        eNetDrvUdp client(0, [&time] { return time; });
        RawSocket server;
        NotifyLog log;
        ASSERT_TRUE(client.connect(("127.0.0.1:" + std::to_string(server.port())).c_str(), 0));
        int buffer = 0;
        int netID = 0, frame = 0;
        // Covers 0 to 9.75 s in 40 steps. The driver repeats its hello each half second, at 0, 0.5
        // and so on to 9.5, which makes the 20 hellos expected below; a welcome after the first
        // one stops them.
        for (; time < 9.9; time += 0.25) {
            if (c.welcomes) {
                // A welcome with no cookie in it reads as being admitted, so the client reports
                // the server and sends no further hello.
                server.sendTo(client.localPort(), datagram(eNetDatagramKind::WELCOME, 0));
                client.update(log);
            }
            // The joining net game polls receive and asks whether the session is over.
            EXPECT_EQ(client.receive(&netID, &frame, &buffer, sizeof buffer), 0);
            EXPECT_FALSE(client.isSessionOver());
        }
        std::vector<int> kinds = server.drainKinds();
        int hellos = 0;
        for (int kind : kinds)
            hellos += kind == static_cast<int>(eNetDatagramKind::HELLO);
        // Repeated every half second until answered.
        EXPECT_EQ(hellos, c.welcomes ? 1 : 20);
        time = eNetDrvUdp::JOIN_TIMEOUT;
        EXPECT_TRUE(client.isSessionOver());
        // The server is reported gone to a client that had reported it as come, and no event is
        // made otherwise.
        client.update(log);
        EXPECT_EQ(log.events, c.events);
        // The earlier datagrams were drained above, so the bye stands alone; it is sent even to a
        // server that never answered.
        EXPECT_EQ(server.drainKinds(), std::vector<int>{static_cast<int>(eNetDatagramKind::BYE)});
    }
}

TEST(NetDrvUdp, ServerOnAPortInUseDoesNotStart) {
    // The raw socket holds its port on the loopback address, which is enough to keep the server
    // from starting there.
    RawSocket holder;
    eNetDrvUdp second(holder.port());
    EXPECT_FALSE(second.startServer());
    EXPECT_EQ(second.localPort(), 0);
}

// A port of 0 is fine for binding but no port to send to; the others are left out, one above
// 65535, followed by a letter, and negative.
TEST(NetDrvUdp, BadAddressesAreRefused) {
    for (const char* address :
         {"127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:12a", "127.0.0.1:-5"}) {
        eNetDrvUdp client;
        EXPECT_FALSE(client.connect(address, 0)) << address;
    }
}

TEST_F(UdpPair, NinthJoinerIsSentAway) {
    ASSERT_TRUE(server.startServer());
    std::vector<std::unique_ptr<RawSocket>> joiners;
    // One more than there are slots. The last joiner still gets its cookie, since the limit is
    // applied to the join, not to the hello.
    for (int i = 0; i < eNetDrvUdp::MAX_PEERS + 1; ++i) {
        joiners.push_back(std::make_unique<RawSocket>());
        rawJoin(*joiners.back(), "player" + std::to_string(i));
    }
    EXPECT_EQ(serverLog.events.size(), static_cast<std::size_t>(eNetDrvUdp::MAX_PEERS));
    // Peer numbers start at 2, so the eighth joiner, player7, is 2 + 7 = 9.
    EXPECT_EQ(serverLog.events.back(), "+9 player7");
    EXPECT_EQ(server.connectedPeers(), eNetDrvUdp::MAX_PEERS);
    EXPECT_EQ(joiners.back()->drainKinds(), std::vector<int>{static_cast<int>(eNetDatagramKind::BYE)});
    // rawJoin has already read the welcome with the cookie, so this one is the answer to the join.
    EXPECT_EQ(joiners.front()->drainKinds(), std::vector<int>{static_cast<int>(eNetDatagramKind::WELCOME)});
    EXPECT_EQ(server.droppedCount(), 1);
}

// Hellos from many ports, as from forged sender addresses, take no slot: each gets one cookie no
// larger than what it sent, and a real client joins meanwhile.
TEST_F(UdpPair, AFloodOfHellosTakesNoSlotAndDrawsNoMoreBytesThanItSent) {
    ASSERT_TRUE(server.startServer());
    ASSERT_TRUE(client.connect(serverAddress().c_str(), 0));
    std::vector<std::unique_ptr<RawSocket>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<RawSocket>());
        // Names of every length, the ones too short for a cookie among them.
        std::string name(std::size_t(1 + i % NET_MAX_NAME), char('a' + i % 26));
        flood.back()->sendTo(server.localPort(), datagram(eNetDatagramKind::HELLO, 0, name));
        // The client's hello has been waiting since connect, so its admission also makes the
        // server work through the first 101 hellos.
        if (i == 100)
            admit(client);
    }
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"+2 player"});
    EXPECT_EQ(server.connectedPeers(), 1);
    int answered = 0;
    for (int i = 0; i < 200; ++i) {
        // Recomputes the hello's size by the formula used when sending. A cookie longer than the
        // hello would multiply traffic towards a forged sender, so a hello shorter than header and
        // cookie gets no answer.
        std::size_t sent = NET_DATAGRAM_HEADER + std::size_t(1 + i % NET_MAX_NAME);
        std::vector<std::string> answers = flood[std::size_t(i)]->drain();
        ASSERT_LE(answers.size(), 1u);
        for (const std::string& answer : answers)
            EXPECT_LE(answer.size(), sent) << i;
        EXPECT_EQ(answers.size(), sent >= NET_DATAGRAM_HEADER + NET_COOKIE ? 1u : 0u) << i;
        answered += int(answers.size());
    }
    // Guards against a loop that passes because nothing was answered.
    EXPECT_GT(answered, 150);
    client.send(eNetDrvUdp::SERVER_NET_ID, 1, "go", 2);
    EXPECT_EQ(receiveFrom(server).bytes, "go");
}

// A join needs the cookie its own address was given, of this join timeout or the one before.
TEST_F(UdpPair, AJoinWithAStaleForgedOrBorrowedCookieTakesNoSlot) {
    ASSERT_TRUE(server.startServer());
    RawSocket joiner, other;
    joiner.sendTo(server.localPort(), datagram(eNetDatagramKind::HELLO, 0, "joiner"));
    server.update(serverLog);
    std::string cookie = cookieOf(joiner.drain().at(0));
    ASSERT_EQ(cookie.size(), std::size_t(NET_COOKIE));
    std::string forged = cookie;
    forged[0] = char(forged[0] ^ 1);
    struct Case {
        const char* what;
        const RawSocket* from;
        std::string cookie;
        double later;
    } cases[] = {
        {"forged", &joiner, forged, 0.0},
        {"another address's", &other, cookie, 0.0},
        {"two join timeouts old", &joiner, cookie, 2 * eNetDrvUdp::JOIN_TIMEOUT},
    };
    double start = time;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        time = start + c.later;
        long before = server.droppedCount();
        c.from->sendTo(server.localPort(), datagram(eNetDatagramKind::JOIN, 0, c.cookie + "joiner"));
        server.update(serverLog);
        EXPECT_TRUE(serverLog.take().empty());
        EXPECT_EQ(server.droppedCount(), before + 1);
        // A fresh cookie, smaller than the join.
        std::vector<std::string> answers = c.from->drain();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(cookieOf(answers[0]).size(), std::size_t(NET_COOKIE));
    }
    // Within its life the cookie admits its own address.
    time = start + eNetDrvUdp::JOIN_TIMEOUT;
    joiner.sendTo(server.localPort(), datagram(eNetDatagramKind::JOIN, 0, cookie + "joiner"));
    server.update(serverLog);
    EXPECT_EQ(serverLog.take(), std::vector<std::string>{"+2 joiner"});
}

TEST_F(UdpPair, HostileDatagramsAreDroppedAndCountedWithoutHarm) {
    join();
    RawSocket stranger;
    std::string tooLong(NET_MAX_PAYLOAD + 1, 'x');
    // The base for the header cases: magic is in bytes 0 to 3, the kind in 4, and byte 6 is
    // reserved; substr keeps the rest unchanged.
    std::string header = datagram(eNetDatagramKind::DATA, 3);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", header.substr(0, NET_DATAGRAM_HEADER - 1)},
        {"bad magic", "QNT1" + header.substr(4) + "payload"},
        {"reserved byte set", header.substr(0, 6) + '\x01' + header.substr(7)},
        {"kind 0", header.substr(0, 4) + '\x00' + header.substr(5)},
        {"kind 7", header.substr(0, 4) + '\x07' + header.substr(5)},
        {"kind 255", header.substr(0, 4) + '\xff' + header.substr(5)},
        {"data from a stranger", header + "payload"},
        {"oversized data", header + tooLong},
        {"hello without a name", datagram(eNetDatagramKind::HELLO, 0)},
        {"hello with a long name", datagram(eNetDatagramKind::HELLO, 0, std::string(NET_MAX_NAME + 1, 'n'))},
        {"hello with a zero byte", datagram(eNetDatagramKind::HELLO, 0, std::string("ab\0cd", 5))},
        {"welcome to a server", datagram(eNetDatagramKind::WELCOME, 0)},
        {"hello too short to answer", datagram(eNetDatagramKind::HELLO, 0, "abc")},
        {"join without a name", datagram(eNetDatagramKind::JOIN, 0, "cook")},
        {"join with a zero byte", datagram(eNetDatagramKind::JOIN, 0, std::string("cookab\0", 7))},
        {"welcome with a short cookie", datagram(eNetDatagramKind::WELCOME, 0, "abc")},
        {"bye from a stranger", datagram(eNetDatagramKind::BYE, 0)},
        {"bye with a payload", datagram(eNetDatagramKind::BYE, 0, "x")},
        {"keepalive from a stranger", datagram(eNetDatagramKind::KEEPALIVE, 0)},
        {"keepalive with a payload", datagram(eNetDatagramKind::KEEPALIVE, 0, "k")},
    };
    for (const Case& c : cases) {
        long before = server.droppedCount();
        stranger.sendTo(server.localPort(), c.bytes);
        // Either door may meet it first.
        if (c.bytes.size() % 2)
            server.update(serverLog);
        // An odd-sized datagram has already been taken by update, an even-sized one is met here;
        // both give the caller nothing.
        EXPECT_EQ(receiveFrom(server).size, 0) << c.what;
        server.update(serverLog);
        // Exactly one drop: the update after the receive must not count the datagram twice.
        EXPECT_EQ(server.droppedCount(), before + 1) << c.what;
    }
    EXPECT_TRUE(serverLog.take().empty());
    // The refused hellos and joins draw no answer either, not even a bye.
    EXPECT_TRUE(stranger.drainKinds().empty());

    // The real client is still served, and the same datagrams reach a client no better.
    client.send(eNetDrvUdp::SERVER_NET_ID, 9, "still", 5);
    EXPECT_EQ(receiveFrom(server).bytes, "still");
    long clientDrops = client.droppedCount();
    stranger.sendTo(client.localPort(), datagram(eNetDatagramKind::HELLO, 0, "intruder"));
    stranger.sendTo(client.localPort(), datagram(eNetDatagramKind::DATA, 1, "fake state"));
    stranger.sendTo(client.localPort(), datagram(eNetDatagramKind::BYE, 0));
    // One receive reads past all three; the bye is ignored because it does not come from the
    // server's address, so the session goes on.
    EXPECT_EQ(receiveFrom(client).size, 0);
    EXPECT_EQ(client.droppedCount(), clientDrops + 3);
    EXPECT_FALSE(client.isSessionOver());
}

TEST_F(UdpPair, PacketsThatCannotBeHandedOverWholeAreDropped) {
    join();
    std::string big(200, 'b');
    client.send(eNetDrvUdp::SERVER_NET_ID, 1, big.data(), static_cast<int>(big.size()));
    // 0 bytes would read as "nothing waiting" and end the caller's loop.
    client.send(eNetDrvUdp::SERVER_NET_ID, 4, "", 0);
    client.send(eNetDrvUdp::SERVER_NET_ID, 2, "ok", 2);
    client.send(eNetDrvUdp::SERVER_NET_ID, 3, "tiny", 4);
    // A single receive skips the 200-byte packet, too large for 100, and the empty one, and
    // returns the next that fits.
    Packet packet = receiveFrom(server, 100);
    EXPECT_EQ(packet.frame, 2);
    EXPECT_EQ(packet.bytes, "ok");
    // A buffer smaller than a hello name still takes packets that fit it.
    packet = receiveFrom(server, 4);
    EXPECT_EQ(packet.bytes, "tiny");
    // The big packet and the empty one; the empty one does go out and is refused at the receiving
    // end.
    EXPECT_EQ(server.droppedCount(), 2);
}

} // namespace
