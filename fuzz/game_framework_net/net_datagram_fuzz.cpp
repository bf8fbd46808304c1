// Arbitrary datagrams (the pieces of the input between lines "#file") sent over the loopback
// address to a UDP server and to a joining client, each followed by a frame of update and receive
// while a fake clock runs. Every datagram must be taken or dropped: no crash, no read past it.
#include "game/framework/net/net_drv_udp.h"
#include "testing/fuzz_setup.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Quiet : eNetConnectNotify {
    bool connection(int netID, const char*) override { return netID % 3 != 0; }
    void disconnection(int) override {}
};

double fakeTime = 0.0;
int peerSocket = -1;

int portOf(int socket) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

void sendTo(int port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    sendto(peerSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void frame(eNetDrvUdp& driver, Quiet& notify, int capacity) {
    static char buffer[NET_MAX_PAYLOAD];
    driver.update(notify);
    int netID = 0, frameID = 0;
    while (driver.receive(&netID, &frameID, buffer, capacity) > 0) {
    }
    driver.isSessionOver();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    peerSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(peerSocket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = splitFuzzInput(data, size);
    auto clock = [] { return fakeTime; };
    eNetDrvUdp server(0, clock);
    eNetDrvUdp client(0, clock);
    server.startServer();
    // The fuzzing socket plays the client's server.
    client.connect(("127.0.0.1:" + std::to_string(portOf(peerSocket))).c_str(), 0);
    Quiet notify;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        sendTo(server.localPort(), pieces[i]);
        sendTo(client.localPort(), pieces[i]);
        int capacity = i % 2 ? NET_MAX_PAYLOAD : 40;
        frame(server, notify, capacity);
        frame(client, notify, capacity);
        fakeTime += 0.75;
    }
    // What the drivers sent back is not looked at.
    char sink[NET_MAX_DATAGRAM];
    while (recv(peerSocket, sink, sizeof sink, 0) >= 0) {
    }
    return 0;
}
