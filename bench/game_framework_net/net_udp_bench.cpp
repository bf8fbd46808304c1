// Datagrams through the UDP transport beside a bare sendto/recvfrom loop, as interleaved pairs
// (paired_runs.h). Both sides send the same datagrams (the transport's 12-byte header and a
// payload of 64, 1,200 or 16,384 bytes) over the loopback address in batches of 8 and receive
// each batch before the next, with the same socket buffer sizes; the transport also checks every
// datagram and looks its sender up. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "game/framework/net/net_drv_udp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// One sample moves BATCH x ROUNDS = 8 x 250 = 2,000 datagrams, the number written in the titles of
// the figures, so a change to either constant needs new titles.
constexpr int BATCH = 8;
constexpr int ROUNDS = 250;

struct NoticeAll : eNetConnectNotify {
    bool connection(int, const char*) override { return true; }
    void disconnection(int) override {}
};

// Leaves sin_port at 0, so bind lets the system choose a free port; addressOf reads it back
// afterwards. A failed socket call is caught by the fd test before bind, and the process aborts.
int boundSocket() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int bytes = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        std::abort();
    return fd;
}

sockaddr_in addressOf(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return address;
}

class Link {
public:
    Link() {
        // The server has to be running first: the client's address string is made from the port
        // that localPort reports.
        if (!_server.startServer())
            std::abort();
        std::string address = "127.0.0.1:" + std::to_string(_server.localPort());
        if (!_client.connect(address.c_str(), 0))
            std::abort();
        // Hello, the server's cookie, the join that brings it back, the welcome.
        NoticeAll notify;
        _server.update(notify);
        _client.update(notify);
        _server.update(notify);
        _client.update(notify);
        _bareFrom = boundSocket();
        _bareTo = boundSocket();
        _bareAddress = addressOf(_bareTo);
        _buffer.resize(NET_MAX_DATAGRAM);
    }

    // Builds the payload before the clock starts, so its allocation isn't timed. A receive that
    // returns any length but the one sent aborts the run, so no figure is given for lost traffic.
    double driverSeconds(int size) {
        std::vector<char> payload(static_cast<std::size_t>(size), 'p');
        return bench::timed([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                for (int i = 0; i < BATCH; ++i)
                    _client.send(eNetDrvUdp::SERVER_NET_ID, round, payload.data(), size);
                // Emptying the socket after 8 sends bounds what waits in it: at the largest size 8
                // x (16,384 + 12) = 131,168 bytes. UDP drops datagrams that find the receive
                // buffer full, and a dropped one would abort here.
                for (int i = 0; i < BATCH; ++i) {
                    int netID = 0, frame = 0;
                    if (_server.receive(&netID, &frame, _buffer.data(), NET_MAX_PAYLOAD) != size)
                        std::abort();
                }
            }
        });
    }

    double bareSeconds(int size) {
        // The header's bytes are added so that the datagram is as long as the transport's: a
        // payload of 64 gives 76 bytes.
        std::vector<char> datagram(static_cast<std::size_t>(size + NET_DATAGRAM_HEADER), 'p');
        return bench::timed([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                for (int i = 0; i < BATCH; ++i)
                    sendto(_bareFrom, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&_bareAddress), sizeof _bareAddress);
                for (int i = 0; i < BATCH; ++i) {
                    sockaddr_in from{};
                    socklen_t fromSize = sizeof from;
                    // MSG_DONTWAIT makes a missing datagram return -1 at once, which fails the
                    // length test and aborts, where a blocking call would hang.
                    if (recvfrom(_bareTo, _buffer.data(), _buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from),
                                 &fromSize) != static_cast<ssize_t>(datagram.size()))
                        std::abort();
                }
            }
        });
    }

private:
    eNetDrvUdp _server{0};
    eNetDrvUdp _client{0};
    int _bareFrom = -1;
    int _bareTo = -1;
    sockaddr_in _bareAddress{};
    std::vector<char> _buffer;
};

// SIZES and figures are matched by index and main walks both with a literal 3, so a new size needs
// an entry in both, a new count and a place in the runAndPrint list.
constexpr int SIZES[] = {64, 1200, NET_MAX_PAYLOAD};
bench::PairedFigure figures[] = {
    {"2000 datagrams of 64 B: transport vs bare loop", "transport", "bare", bench::RatioKind::SPEED, 0.9},
    {"2000 datagrams of 1200 B: transport vs bare loop", "transport", "bare", bench::RatioKind::SPEED, 0.9},
    {"2000 datagrams of 16384 B: transport vs bare loop", "transport", "bare", bench::RatioKind::SPEED, 0.8},
};

} // namespace

int main(int argc, char** argv) {
    // Static storage lets the registered lambdas, which capture just i, use the link directly.
    static Link link;
    for (int i = 0; i < 3; ++i) {
        bench::registerSampled(std::string("UdpDatagrams/") + std::to_string(SIZES[i]),
                               bench::isSmokeRun() ? 2 : 31, [i](benchmark::State& state) {
                                   bench::PairedFigure& figure = figures[i];
                                   figure.clear();
                                   // One run of both sides with the results thrown away keeps
                                   // first-use costs at this size out of the samples.
                                   link.driverSeconds(SIZES[i]);
                                   link.bareSeconds(SIZES[i]);
                                   for (auto _ : state)
                                       figure.runPair([i] { return link.driverSeconds(SIZES[i]); },
                                                      [i] { return link.bareSeconds(SIZES[i]); });
                                   figure.setCounters(state);
                               });
    }
    return bench::runAndPrint(argc, argv, {&figures[0], &figures[1], &figures[2]});
}
