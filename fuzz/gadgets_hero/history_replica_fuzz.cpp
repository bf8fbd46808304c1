// Arbitrary bytes as a peer's motion-history record, read by a history with aggregated clients and
// a table of three edges: the first byte chooses how many clients the actor has (0 to 8, low seven
// bits) and, with its high bit, that the first of them is a pad gadget; the rest is the record. A record
// either is dropped whole or is read, dumped and written back byte for byte; no client ever sees a byte past
// the record.
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/geo_edge.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Keeps a copy of what it reads and writes it back.
class EchoClient : public eReplicationClient {
public:
    int writeReplica(std::uint8_t* buffer) override {
        if (!bytes.empty())
            std::memcpy(buffer, bytes.data(), bytes.size());
        return int(bytes.size());
    }
    void readReplica(const std::uint8_t* buffer, int size) override {
        if (size < 0 || size > 255)
            std::abort();
        bytes.assign(buffer, buffer + size);
    }
    void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) override {
        unsigned sum = 0;
        for (int i = 0; i < size; ++i)
            sum += buffer[i];
        stream << "echo.sum = " << sum << "\n";
    }
    std::vector<std::uint8_t> bytes;
};

struct Setup {
    eRef<eGroup> level{new eGroup(eString("level"))};
    eRef<Actor> actor{new Actor};
    EchoClient clients[eHistory::MAX_REPLICA_CLIENTS];
    eRef<ePadGadget> pad{new ePadGadget};

    Setup() {
        for (int i = 0; i < 3; ++i)
            level->attachChild(new eGeoEdge, -1);
        eHistory::acquireEdgeTable(level.get());
    }
};

Setup* setup = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    setup = new Setup;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    // A copy of exactly the record's size, so that a read past it is caught.
    std::vector<std::uint8_t> record(data + 1, data + size);
    eRef<eHistory> history(new eHistory);
    Gadget* gadget = history.get();
    gadget->Gadget::begin(setup->actor.get(), nullptr);
    int clients = (data[0] & 0x7F) % (eHistory::MAX_REPLICA_CLIENTS + 1);
    for (int i = 0; i < clients; ++i) {
        setup->clients[i].bytes.clear();
        if (i == 0 && (data[0] & 0x80)) {
            setup->pad->padState = 0;
            setup->pad->reverseXStick = false;
            history->addReplicaClient(setup->pad.get());
        } else {
            history->addReplicaClient(&setup->clients[i]);
        }
    }
    try {
        int dropped = eHistory::droppedReplicas();
        history->readReplica(record.data(), int(record.size()));
        std::ostringstream text;
        history->dumpReplica(text, record.data(), int(record.size()));
        if (eHistory::droppedReplicas() == dropped) {
            std::vector<std::uint8_t> again(eHistory::REPLICA_CAPACITY);
            again.resize(std::size_t(history->writeReplica(again.data())));
            if (again != record)
                std::abort();
        }
    } catch (const eException&) {
        std::abort();
    }
    gadget->Gadget::end(setup->actor.get(), nullptr);
    return 0;
}
