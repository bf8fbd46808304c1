// An in-memory transport for net manager tests: one server and any number of clients in one
// process, each a LoopbackDrv on the current hub. Connections are reported on the server's next
// update; a client's update first runs the hub's pump (the test lets the server poll there, so a
// client waiting for its join packet is answered). Tests can inject raw packets from any netID.
#pragma once

#include "game/framework/net/net_drv.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class LoopbackDrv;

struct LoopbackHub {
    struct Packet {
        int from;
        int frame;
        std::vector<std::uint8_t> bytes;
    };

    void inject(int from, int to, int frame, const std::vector<std::uint8_t>& bytes);
    void clear();

    std::function<void()> pump;
    int serverID = 0;
    int nextID = 1;
    std::map<int, LoopbackDrv*> endpoints;
    std::map<int, std::deque<Packet>> queues;
    std::vector<int> pendingConnects;
    std::vector<int> pendingDisconnects;
    std::vector<std::uint8_t> hostInfo;
    int sent = 0;
};

LoopbackHub& loopbackHub();
// The driver factory handed to eNetMgr.
eNetDrv* makeLoopbackDriver();

class LoopbackDrv : public eNetDrv {
public:
    explicit LoopbackDrv(LoopbackHub& hub) : _hub(hub) {}
    ~LoopbackDrv() override;

    void init() override {}
    void shutdown() override {}
    void update(eNetConnectNotify& notify) override;
    std::int64_t getTimeBase() override { return 0; }
    bool startServer() override;
    bool connect(const char* address, int argument) override;
    void close() override;
    void publishHostInfo(const void* data, int size) override;
    void send(int netID, int frameID, const void* data, int size) override;
    int receive(int* netID, int* frameID, void* buffer, int capacity) override;

    int id() const { return _id; }

private:
    LoopbackHub& _hub;
    int _id = 0;
    bool _told = false;
    int _server = 0;
};
