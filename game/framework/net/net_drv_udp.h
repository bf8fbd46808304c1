// eNetDrvUdp: the net game's transport over IPv4 UDP (non-blocking POSIX sockets). A server
// listens on its port (31415 unless told otherwise); a client joins "host[:port]" with a hello
// and repeats it until the server answers. The server answers a hello with a cookie only (no
// larger than the hello, and no slot taken); a peer takes a slot when its join brings the cookie
// back within one to two join timeouts, so a sender address that cannot receive holds nothing.
// At most 8 peers; a peer silent for 5 s is reported
// disconnected by update, except that a joined client has 60 s for its first data packet (it
// opens its window and loads the level first); a client without a packet from its server 10 s
// after connect gives up (isSessionOver turns true). Every received datagram is checked (net_datagram.h); a
// malformed or unexpected one is dropped, counted and warned about. The clock (seconds, monotonic) can be
// replaced for tests (the default is the coarse monotonic one: a few milliseconds). Main thread only.
#pragma once

#include "game/framework/net/net_datagram.h"
#include "game/framework/net/net_drv.h"

#include <cstdint>
#include <functional>
#include <netinet/in.h>

class eNetDrvUdp : public eNetDrv {
public:
    static constexpr int DEFAULT_PORT = 31415;
    static constexpr int MAX_PEERS = 8;
    static constexpr double PEER_TIMEOUT = 5.0;
    static constexpr double START_TIMEOUT = 60.0;
    static constexpr double JOIN_TIMEOUT = 10.0;
    static constexpr double KEEPALIVE_INTERVAL = 1.0;
    static constexpr double HELLO_INTERVAL = 0.5;
    // The netID under which a client knows its server; a server numbers its clients from 2 on.
    static constexpr int SERVER_NET_ID = 1;

    using Clock = std::function<double()>;

    // serverPort: the port startServer binds (0: any free one, see localPort). No clock: the
    // system's monotonic clock.
    explicit eNetDrvUdp(int serverPort = DEFAULT_PORT, Clock clock = {});
    ~eNetDrvUdp() override;
    eNetDrvUdp(const eNetDrvUdp&) = delete;
    eNetDrvUdp& operator=(const eNetDrvUdp&) = delete;

    void init() override {}
    void shutdown() override;
    // A server reports each new peer (a refused one gets a bye and is forgotten) and each peer
    // that left or fell silent; a client reports its server once it answered, and its loss.
    void update(eNetConnectNotify& notify) override;
    bool isSessionOver() override;
    // Peers keep no shared clock; latency is measured against 0, as in a replayed demo.
    int64_t getTimeBase() override { return 0; }
    // False (the port is taken, or no socket) leaves the driver closed.
    bool startServer() override;
    // False for an address that is not "host[:port]" with a known host and a port 1..65535.
    bool connect(const char* address, int argument) override;
    // Says bye to every peer and closes the socket.
    void close() override;
    // Clients get the join packet through send, so the transport keeps nothing here.
    void publishHostInfo(const void*, int) override {}
    // Sizes 0..NET_MAX_PAYLOAD (an empty packet is dropped on arrival); a packet to an unknown
    // netID is not sent.
    void send(int netID, int frameID, const void* data, int size) override;
    // The next data packet from a connected peer; other datagrams on the way are handled or
    // dropped. A packet larger than capacity is dropped (counted), never cut. 0 also after 1,024
    // datagrams in one call.
    int receive(int* netID, int* frameID, void* buffer, int capacity) override;

    // The bound port, 0 when closed.
    int localPort() const;
    // Datagrams dropped since construction: malformed, from strangers, or not fitting.
    long droppedCount() const noexcept { return _dropped; }
    int connectedPeers() const;

private:
    enum class PeerState { FREE, JOINING, ANNOUNCED, CONNECTED, LEAVING };
    struct Peer {
        PeerState state = PeerState::FREE;
        int netID = 0;
        sockaddr_in address{};
        char name[NET_MAX_NAME + 1] = {};
        double lastHeard = 0.0;
        double lastSent = 0.0;
        bool started = false;  // a data packet came from it
        double joinedAt = 0.0; // its hello was taken (server side)
    };

    bool openSocket(int port);
    double now() const;
    Peer* peerAt(const sockaddr_in& address);
    Peer* peerWithID(int netID);
    void sendControl(Peer& peer, eNetDatagramKind kind, const void* payload = nullptr, int size = 0);
    // A client's hello, or its join once the server's cookie came.
    void sendHelloOrJoin(Peer& server);
    // The cookie of an address for a period of JOIN_TIMEOUT seconds, keyed by the server's secret.
    void cookieFor(const sockaddr_in& address, std::int64_t period, std::uint8_t out[NET_COOKIE]) const;
    static std::int64_t cookiePeriod(double time);
    void sendDatagram(Peer& peer, eNetDatagramKind kind, int frame, const void* payload, int size);
    // Hello repeats, the join deadline, keepalives and (when asked) silent peers.
    void tick(double time, bool checkSilence);
    // Takes the control datagrams waiting before the first data packet; true when one waits.
    bool pumpControl();
    // Takes one received datagram at time; its sender when it is a data packet for the caller.
    Peer* take(const sockaddr_in& from, const std::uint8_t* header, long length, const std::uint8_t* payload,
               int payloadBytes, bool payloadCut, double time, eNetDatagramHeader& out);
    void drop(const sockaddr_in& from, const char* why);

    int _socket = -1;
    int _serverPort;
    bool _server = false;
    bool _sessionOver = false;
    bool _joined = false; // a client's first packet from its server arrived
    double _connectTime = 0.0;
    double _lastHello = 0.0;
    int _nextNetID = 2;
    long _dropped = 0;
    Clock _clock;
    Peer _peers[MAX_PEERS];
    std::uint64_t _secret[2] = {};
    std::uint8_t _cookie[NET_COOKIE] = {};
    bool _hasCookie = false;
    std::uint8_t _small[64] = {};
    // Payloads up to this size are copied behind their header and sent as one piece; larger ones
    // are gathered from the caller's bytes, where the copy would cost more than the kernel saves.
    static constexpr int CONTIGUOUS_SEND_LIMIT = 4096;
    std::uint8_t _outgoing[NET_DATAGRAM_HEADER + CONTIGUOUS_SEND_LIMIT] = {};
};
