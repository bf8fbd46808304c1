// The server's frame of a net game with 8 clients and 450 actors that all move every frame:
// the snapshot into the history and one packet per client (delta against each client's
// acknowledged frame, two frames back), measured against its budget of 5% of a 1/60 s frame.
// The transport only counts the bytes; each client acknowledges every frame. The limit side
// returns the budget itself, so the figure is the share of the budget used (goal <= 1.00x).
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/net/net_world.h"
#include "lang/exception.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <iostream>
#include <vector>

namespace {

constexpr int CLIENTS = 8;
constexpr int ACTORS = 450;
constexpr float STEP = 1.0f / 60.0f;
constexpr double BUDGET_SECONDS = 0.05 / 60.0;

struct MovingWorld : eNetWorld {
    std::vector<eNetActorRecord> actors = std::vector<eNetActorRecord>(ACTORS);
    int frame = 0;
    int actorCount() override { return ACTORS; }
    int bodyCount() override { return 8; }
    void captureActor(int i, eNetActorRecord& r) override {
        r = actors[std::size_t(i)];
        r.state = NET_STATE_ENABLED | 2;
        r.position[0] = float(frame + i);
        r.velocity[1] = float(frame);
    }
};

// Counts what is sent; hands the server one packet from each client per frame.
struct CountingDriver : eNetDrv {
    struct Packet {
        int from;
        int frame;
        std::vector<std::uint8_t> bytes;
    };
    void init() override {}
    void shutdown() override {}
    void update(eNetConnectNotify& notify) override {
        for (int id : joining)
            notify.connection(id, "bench");
        joining.clear();
    }
    std::int64_t getTimeBase() override { return 0; }
    bool startServer() override { return true; }
    bool connect(const char*, int) override { return false; }
    void close() override {}
    void publishHostInfo(const void*, int) override {}
    void send(int, int, const void*, int size) override { bytes += size; }
    int receive(int* netID, int* frameID, void* buffer, int) override {
        if (incoming.empty())
            return 0;
        Packet& p = incoming.front();
        *netID = p.from;
        *frameID = p.frame;
        std::copy(p.bytes.begin(), p.bytes.end(), static_cast<std::uint8_t*>(buffer));
        int size = int(p.bytes.size());
        incoming.pop_front();
        return size;
    }

    std::vector<int> joining;
    std::deque<Packet> incoming;
    long long bytes = 0;
};

CountingDriver* driver = nullptr;
MovingWorld world;
eNetMgr server;

eNetDrv* makeDriver() {
    driver = new CountingDriver;
    for (int id = 1; id <= CLIENTS; ++id)
        driver->joining.push_back(id);
    return driver;
}

void acknowledge(int frame) {
    for (int id = 1; id <= CLIENTS; ++id) {
        std::vector<std::uint8_t> bytes(NET_MIN_FRAME_PACKET);
        eNetWriter out(bytes.data(), int(bytes.size()));
        eClPacket p;
        p.ack = frame;
        buildClientPacket(p, out);
        driver->incoming.push_back({id, frame, bytes});
    }
}

void serverFrame() {
    acknowledge(server.frame() - 2);
    server.preUpdate(STEP);
    world.frame = server.frame();
    server.postUpdate(STEP);
}

void setUp() {
    installErrorfThrower();
    std::cout.setstate(std::ios::failbit);
    server.setWorld(&world);
    server.setDriverFactory(makeDriver);
    server.setLocalDisplay(false);
    server.setServerAddress(eString());
    server.setPlayerSlots(CLIENTS);
    server.startNetGame(1);
    server.sendText("/l benchlevel");
    server.beginLevel();
    server.pollConnections();
    for (int i = 0; i < 10; ++i)
        serverFrame();
    std::cout.clear();
}

bench::PairedFigure frameVsBudget("server frame, 8 clients x 450 changed actors, vs 5% of 1/60 s",
                                  "server frame", "budget", bench::RatioKind::TIME, 1.0);

void ServerFrame(benchmark::State& state) {
    frameVsBudget.clear();
    for (auto _ : state)
        frameVsBudget.runPair([] { return bench::timed(serverFrame); }, [] { return BUDGET_SECONDS; });
    frameVsBudget.setCounters(state);
    state.counters["bytes per frame"] = double(driver->bytes) / double(server.frame());
}

} // namespace

int main(int argc, char** argv) {
    setUp();
    bench::registerSampled("NetServerFrame", bench::isSmokeRun() ? 2 : 301, ServerFrame);
    return bench::runAndPrint(argc, argv, {&frameVsBudget});
}
