#include "game/framework/net/net_drv_udp.h"

#include "lang/assertion.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char LOCAL_NAME[] = "player";
// Datagrams one call takes at most, so that a flood cannot keep a frame from ending.
constexpr int DATAGRAMS_PER_CALL = 1024;

// The coarse clock: its few milliseconds of resolution are ample for timeouts of a second and more,
// and it is read at a fraction of the fine clock's cost, once per call that sends or receives.
double coarseSeconds() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string describe(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// "host[:port]" with a decimal port 1..65535; the host is looked up for IPv4.
bool parseAddress(const char* text, sockaddr_in& out) {
    std::string host = text ? text : "";
    int port = eNetDrvUdp::DEFAULT_PORT;
    std::size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = host.substr(colon + 1);
        host.resize(colon);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::atoi(digits.c_str());
        if (port < 1 || port > 65535)
            return false;
    }
    if (host.empty())
        host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    freeaddrinfo(found);
    return true;
}

} // namespace

eNetDrvUdp::eNetDrvUdp(int serverPort, Clock clock) : _serverPort(serverPort), _clock(std::move(clock)) {}

eNetDrvUdp::~eNetDrvUdp() {
    close();
}

double eNetDrvUdp::now() const {
    return _clock ? _clock() : coarseSeconds();
}

bool eNetDrvUdp::openSocket(int port) {
    _socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_socket < 0) {
        std::printf("WARNING: net: no UDP socket: %s\n", std::strerror(errno));
        return false;
    }
    // Room for a burst of full packets from every peer between two frames.
    int bytes = 1 << 20;
    setsockopt(_socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(_socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::printf("WARNING: net: UDP port %i: %s\n", port, std::strerror(errno));
        ::close(_socket);
        _socket = -1;
        return false;
    }
    return true;
}

bool eNetDrvUdp::startServer() {
    if (_socket >= 0)
        return false;
    if (!openSocket(_serverPort))
        return false;
    std::random_device random;
    for (std::uint64_t& word : _secret)
        word = (std::uint64_t(random()) << 32) ^ random();
    _server = true;
    _sessionOver = false;
    std::printf("net: server on port %i\n", localPort());
    std::fflush(stdout);
    return true;
}

bool eNetDrvUdp::connect(const char* address, int) {
    if (_socket >= 0)
        return false;
    sockaddr_in server{};
    if (!parseAddress(address, server)) {
        std::printf("WARNING: net: bad server address '%s' (host[:port])\n", address ? address : "");
        return false;
    }
    if (!openSocket(0))
        return false;
    _server = false;
    _sessionOver = false;
    _joined = false;
    _hasCookie = false;
    Peer& peer = _peers[0];
    peer = Peer();
    peer.state = PeerState::JOINING;
    peer.netID = SERVER_NET_ID;
    peer.address = server;
    _connectTime = _lastHello = now();
    peer.lastHeard = _connectTime;
    sendHelloOrJoin(peer);
    return true;
}

void eNetDrvUdp::close() {
    if (_socket < 0)
        return;
    for (Peer& peer : _peers) {
        if (peer.state != PeerState::FREE && peer.state != PeerState::LEAVING)
            sendControl(peer, eNetDatagramKind::BYE);
        peer = Peer();
    }
    ::close(_socket);
    _socket = -1;
}

void eNetDrvUdp::shutdown() {
    close();
}

int eNetDrvUdp::localPort() const {
    if (_socket < 0)
        return 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(_socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int eNetDrvUdp::connectedPeers() const {
    int count = 0;
    for (const Peer& peer : _peers)
        count += peer.state == PeerState::CONNECTED;
    return count;
}

eNetDrvUdp::Peer* eNetDrvUdp::peerAt(const sockaddr_in& address) {
    for (Peer& peer : _peers)
        if (peer.state != PeerState::FREE && peer.state != PeerState::LEAVING &&
            sameAddress(peer.address, address))
            return &peer;
    return nullptr;
}

eNetDrvUdp::Peer* eNetDrvUdp::peerWithID(int netID) {
    for (Peer& peer : _peers)
        if (peer.state != PeerState::FREE && peer.state != PeerState::LEAVING && peer.netID == netID)
            return &peer;
    return nullptr;
}

void eNetDrvUdp::sendDatagram(Peer& peer, eNetDatagramKind kind, int frame, const void* payload, int size) {
    // A full send buffer loses the datagram, as the network may: the game's acknowledgements
    // resend what matters.
    if (size <= CONTIGUOUS_SEND_LIMIT) {
        // The kernel takes a single range for less than a gathered message costs it, more than
        // the copy of a payload this size.
        encodeDatagramHeader(_outgoing, kind, frame);
        if (size > 0)
            std::memcpy(_outgoing + NET_DATAGRAM_HEADER, payload, static_cast<std::size_t>(size));
        sendto(_socket, _outgoing, static_cast<std::size_t>(NET_DATAGRAM_HEADER + size), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&peer.address), sizeof peer.address);
    } else {
        std::uint8_t header[NET_DATAGRAM_HEADER];
        encodeDatagramHeader(header, kind, frame);
        iovec parts[2] = {{header, sizeof header},
                          {const_cast<void*>(payload), static_cast<std::size_t>(size)}};
        msghdr message{};
        message.msg_name = &peer.address;
        message.msg_namelen = sizeof peer.address;
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        sendmsg(_socket, &message, MSG_NOSIGNAL);
    }
    peer.lastSent = now();
}

void eNetDrvUdp::sendControl(Peer& peer, eNetDatagramKind kind, const void* payload, int size) {
    sendDatagram(peer, kind, 0, payload, size);
}

void eNetDrvUdp::send(int netID, int frameID, const void* data, int size) {
    E_ASSERT(size >= 0 && size <= NET_MAX_PAYLOAD);
    if (_socket < 0)
        return;
    Peer* peer = _server ? peerWithID(netID) : peerWithID(SERVER_NET_ID);
    if (peer)
        sendDatagram(*peer, eNetDatagramKind::DATA, frameID, data, size);
}

void eNetDrvUdp::drop(const sockaddr_in& from, const char* why) {
    ++_dropped;
    if (isDropReported(_dropped))
        std::printf("WARNING: net: dropped a datagram from %s: %s (%li dropped)\n", describe(from).c_str(),
                    why, _dropped);
}

void eNetDrvUdp::cookieFor(const sockaddr_in& address, std::int64_t period,
                           std::uint8_t out[NET_COOKIE]) const {
    std::uint64_t hash = mix(_secret[0] ^ address.sin_addr.s_addr);
    hash = mix(hash ^ (std::uint64_t(address.sin_port) << 32 | std::uint32_t(period)));
    hash = mix(hash ^ _secret[1]);
    for (int i = 0; i < NET_COOKIE; ++i)
        out[i] = std::uint8_t(hash >> (8 * i));
}

std::int64_t eNetDrvUdp::cookiePeriod(double time) {
    return std::int64_t(time / JOIN_TIMEOUT);
}

void eNetDrvUdp::sendHelloOrJoin(Peer& server) {
    if (!_hasCookie) {
        sendControl(server, eNetDatagramKind::HELLO, LOCAL_NAME, sizeof LOCAL_NAME - 1);
        return;
    }
    std::uint8_t join[NET_COOKIE + sizeof LOCAL_NAME - 1];
    std::memcpy(join, _cookie, NET_COOKIE);
    std::memcpy(join + NET_COOKIE, LOCAL_NAME, sizeof LOCAL_NAME - 1);
    sendControl(server, eNetDatagramKind::JOIN, join, sizeof join);
}

void eNetDrvUdp::tick(double time, bool checkSilence) {
    // A server that answers but never sends the join packet is given up as well.
    Peer& server = _peers[0];
    if (!_server && !_joined && server.state != PeerState::FREE && server.state != PeerState::LEAVING &&
        time - _connectTime >= JOIN_TIMEOUT) {
        std::printf("WARNING: net: no join packet from the server at %s within %g s\n",
                    describe(server.address).c_str(), JOIN_TIMEOUT);
        sendControl(server, eNetDatagramKind::BYE);
        server.state = server.state == PeerState::CONNECTED ? PeerState::LEAVING : PeerState::FREE;
        _sessionOver = true;
    }
    for (Peer& peer : _peers) {
        switch (peer.state) {
        case PeerState::JOINING:
            if (time - _lastHello >= HELLO_INTERVAL) {
                _lastHello = time;
                sendHelloOrJoin(peer);
            }
            break;
        case PeerState::ANNOUNCED:
        case PeerState::CONNECTED:
            // A peer that has sent no data yet is still starting: it sends nothing while it
            // opens its window and loads the level, which takes longer on a slow or busy machine.
            // A joiner that never starts holds its slot for the start time only: its keepalives
            // do not renew it, or one hello and a keepalive a second would squat a slot for ever.
            if (double limit = peer.started ? PEER_TIMEOUT : START_TIMEOUT;
                checkSilence && time - (_server && !peer.started ? peer.joinedAt : peer.lastHeard) >= limit) {
                std::printf("WARNING: net: %s silent for %g s\n", describe(peer.address).c_str(), limit);
                // Should it still listen, it learns that it was dropped.
                sendControl(peer, eNetDatagramKind::BYE);
                peer.state = peer.state == PeerState::CONNECTED ? PeerState::LEAVING : PeerState::FREE;
                if (!_server)
                    _sessionOver = true;
            } else if (peer.state == PeerState::CONNECTED && time - peer.lastSent >= KEEPALIVE_INTERVAL) {
                sendControl(peer, eNetDatagramKind::KEEPALIVE);
            }
            break;
        default:
            break;
        }
    }
}

eNetDrvUdp::Peer* eNetDrvUdp::take(const sockaddr_in& from, const std::uint8_t* header, long length,
                                   const std::uint8_t* payload, int payloadBytes, bool payloadCut,
                                   double time, eNetDatagramHeader& out) {
    if (const char* why = checkDatagram(header, length, payload, payloadBytes, out)) {
        drop(from, why);
        return nullptr;
    }
    Peer* peer = peerAt(from);
    switch (out.kind) {
    case eNetDatagramKind::HELLO: {
        if (!_server) {
            drop(from, "hello to a client");
            return nullptr;
        }
        // A joined peer's hello is an old one; a stranger only gets its cookie, and only when the
        // answer is no larger than its hello, so that a forged sender address draws no more bytes
        // to its owner than were sent. No slot is taken before the cookie comes back.
        if (peer)
            return nullptr;
        if (length < NET_DATAGRAM_HEADER + NET_COOKIE) {
            drop(from, "hello too short to answer");
            return nullptr;
        }
        Peer stranger;
        stranger.address = from;
        std::uint8_t cookie[NET_COOKIE];
        cookieFor(from, cookiePeriod(time), cookie);
        sendControl(stranger, eNetDatagramKind::WELCOME, cookie, NET_COOKIE);
        return nullptr;
    }
    case eNetDatagramKind::JOIN: {
        if (!_server) {
            drop(from, "join to a client");
            return nullptr;
        }
        if (peer) {
            // Our welcome was lost: say it again.
            if (peer->state == PeerState::CONNECTED)
                sendControl(*peer, eNetDatagramKind::WELCOME);
            return nullptr;
        }
        // The cookie of this period or of the one before: it lives one to two join timeouts.
        std::uint8_t now[NET_COOKIE], before[NET_COOKIE];
        cookieFor(from, cookiePeriod(time), now);
        cookieFor(from, cookiePeriod(time) - 1, before);
        if (std::memcmp(payload, now, NET_COOKIE) != 0 && std::memcmp(payload, before, NET_COOKIE) != 0) {
            // A join is larger than a welcome: a fresh cookie answers a stale one.
            Peer stranger;
            stranger.address = from;
            sendControl(stranger, eNetDatagramKind::WELCOME, now, NET_COOKIE);
            drop(from, "join with a stale or false cookie");
            return nullptr;
        }
        for (Peer& free : _peers) {
            if (free.state != PeerState::FREE)
                continue;
            free = Peer();
            free.state = PeerState::ANNOUNCED;
            free.netID = _nextNetID++;
            free.address = from;
            std::memcpy(free.name, payload + NET_COOKIE,
                        static_cast<std::size_t>(length - NET_DATAGRAM_HEADER - NET_COOKIE));
            free.lastHeard = time;
            free.joinedAt = time;
            return nullptr;
        }
        Peer stranger;
        stranger.address = from;
        sendControl(stranger, eNetDatagramKind::BYE);
        drop(from, "no free peer slot");
        return nullptr;
    }
    case eNetDatagramKind::WELCOME:
        if (_server || !peer) {
            drop(from, "welcome from a stranger");
            return nullptr;
        }
        if (length == NET_DATAGRAM_HEADER + NET_COOKIE) {
            // The server's answer to our hello: the join that carries it back goes at once.
            if (peer->state == PeerState::JOINING) {
                std::memcpy(_cookie, payload, NET_COOKIE);
                _hasCookie = true;
                _lastHello = time;
                sendHelloOrJoin(*peer);
            }
            return nullptr;
        }
        if (peer->state == PeerState::JOINING)
            peer->state = PeerState::ANNOUNCED;
        peer->lastHeard = time;
        return nullptr;
    case eNetDatagramKind::DATA:
        if (!peer || (_server && peer->state != PeerState::CONNECTED)) {
            drop(from, "data from a stranger");
            return nullptr;
        }
        if (payloadCut) {
            drop(from, "packet larger than the receive buffer");
            return nullptr;
        }
        // Returned as 0 bytes it would read as "nothing waiting".
        if (length == NET_DATAGRAM_HEADER) {
            drop(from, "empty packet");
            return nullptr;
        }
        // A client's server answers with its join packet; that is as good as a welcome.
        if (peer->state == PeerState::JOINING)
            peer->state = PeerState::ANNOUNCED;
        _joined = true;
        peer->started = true;
        peer->lastHeard = time;
        return peer;
    case eNetDatagramKind::BYE:
        if (!peer) {
            drop(from, "bye from a stranger");
            return nullptr;
        }
        // Only a peer that was reported connected is reported gone.
        peer->state = peer->state == PeerState::CONNECTED ? PeerState::LEAVING : PeerState::FREE;
        if (!_server)
            _sessionOver = true;
        return nullptr;
    case eNetDatagramKind::KEEPALIVE:
        if (!peer) {
            drop(from, "keepalive from a stranger");
            return nullptr;
        }
        peer->lastHeard = time;
        return nullptr;
    }
    return nullptr;
}

bool eNetDrvUdp::pumpControl() {
    double time = now();
    for (int taken = 0; taken < DATAGRAMS_PER_CALL; ++taken) {
        std::uint8_t header[NET_DATAGRAM_HEADER];
        sockaddr_in from{};
        iovec parts[2] = {{header, sizeof header}, {_small, sizeof _small}};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t length = recvmsg(_socket, &message, MSG_PEEK | MSG_TRUNC);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (length >= NET_DATAGRAM_HEADER && header[4] == static_cast<std::uint8_t>(eNetDatagramKind::DATA))
            return true; // left for receive, which has the caller's buffer
        recv(_socket, header, 0, 0);
        long payloadBytes = length - NET_DATAGRAM_HEADER;
        payloadBytes = payloadBytes < 0                     ? 0
                       : payloadBytes > long(sizeof _small) ? long(sizeof _small)
                                                            : payloadBytes;
        eNetDatagramHeader parsed;
        take(from, header, length, _small, static_cast<int>(payloadBytes), false, time, parsed);
    }
    return true;
}

void eNetDrvUdp::update(eNetConnectNotify& notify) {
    if (_socket < 0)
        return;
    // Packets still waiting may be all a peer sent lately: silence is judged once they are read.
    bool dataWaiting = pumpControl();
    tick(now(), !dataWaiting);
    for (Peer& peer : _peers) {
        if (peer.state == PeerState::ANNOUNCED) {
            const char* name = _server ? peer.name : "server";
            if (notify.connection(peer.netID, name)) {
                peer.state = PeerState::CONNECTED;
                if (_server)
                    sendControl(peer, eNetDatagramKind::WELCOME);
            } else {
                sendControl(peer, eNetDatagramKind::BYE);
                peer.state = PeerState::FREE;
                if (!_server)
                    _sessionOver = true;
            }
        } else if (peer.state == PeerState::LEAVING) {
            notify.disconnection(peer.netID);
            peer.state = PeerState::FREE;
        }
    }
}

bool eNetDrvUdp::isSessionOver() {
    if (!_server && _socket >= 0)
        tick(now(), false);
    return _sessionOver;
}

int eNetDrvUdp::receive(int* netID, int* frameID, void* buffer, int capacity) {
    if (_socket < 0)
        return 0;
    double time = now();
    tick(time, false);
    // Hello names must fit wherever the payload lands; a smaller caller buffer only takes packets
    // of its size anyway.
    bool direct = capacity >= static_cast<int>(sizeof _small);
    auto* target = direct ? static_cast<std::uint8_t*>(buffer) : _small;
    int room = direct ? capacity : static_cast<int>(sizeof _small);
    for (int taken = 0; taken < DATAGRAMS_PER_CALL; ++taken) {
        std::uint8_t header[NET_DATAGRAM_HEADER];
        sockaddr_in from{};
        iovec parts[2] = {{header, sizeof header}, {target, static_cast<std::size_t>(room)}};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t length = recvmsg(_socket, &message, MSG_TRUNC);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            tick(time, true);
            return 0;
        }
        long payload = length - NET_DATAGRAM_HEADER;
        int held = static_cast<int>(payload < 0 ? 0 : payload > room ? room : payload);
        bool cut = payload > capacity;
        eNetDatagramHeader parsed;
        Peer* sender = take(from, header, length, target, held, cut, time, parsed);
        if (!sender)
            continue;
        if (!direct)
            std::memcpy(buffer, _small, static_cast<std::size_t>(payload));
        *netID = sender->netID;
        *frameID = parsed.frame;
        return static_cast<int>(payload);
    }
    return 0;
}
