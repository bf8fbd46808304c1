// Arbitrary bytes as a peer's power-up records, merged into a live multiplayer power-up manager.
// The first byte chooses the block (low two bits: item counts, public word, weapon-change replica,
// a block the manager does not own), the second the current item (below 20) and, with its high bit,
// whether the weapon may change; the rest is the record, copied to exactly its size so that a read
// past it is caught. A record is either refused whole or taken: item counts then equal the record,
// the current item stays a valid index, and the replica writes back what it read.
#include "gadgets/items/power_up_manager_mp.h"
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

struct Setup {
    eRef<Actor> hero{new Actor};
    eRef<ePowerUpManagerMP> manager{new ePowerUpManagerMP};
};

Setup* setup = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    setup = new Setup;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    ePowerUpManagerMP& manager = *setup->manager;
    const std::vector<std::uint8_t> record(data + 2, data + size);
    const int length = int(record.size());
    manager.currentItem = data[1] % ePowerUpManagerMP::ITEM_COUNT;
    manager.canChangeWeapon = (data[1] & 0x80) != 0;
    std::uint8_t before[ePowerUpManagerMP::ITEM_COUNT];
    std::memcpy(before, manager.itemCounts, sizeof before);
    const int dropped = ePowerUpManagerMP::droppedRecords();
    try {
        switch (data[0] & 3) {
        case 0:
            manager.mergeNetData(manager.itemCounts, record.data(), length);
            if (ePowerUpManagerMP::droppedRecords() == dropped
                    ? std::memcmp(manager.itemCounts, record.data(), sizeof before) != 0
                    : std::memcmp(manager.itemCounts, before, sizeof before) != 0)
                std::abort();
            break;
        case 1:
            manager.mergeNetData(manager.publicWord, record.data(), length);
            break;
        case 2: {
            manager.readReplica(record.data(), length);
            std::ostringstream text;
            manager.dumpReplica(text, record.data(), length);
            if (ePowerUpManagerMP::droppedRecords() == dropped) {
                std::uint8_t again[4] = {};
                if (manager.writeReplica(again) != length || std::memcmp(again, record.data(), 1) != 0)
                    std::abort();
            }
            break;
        }
        default:
            manager.mergeNetData(record.data(), record.data(), length);
            if (ePowerUpManagerMP::droppedRecords() != dropped + 1)
                std::abort();
            break;
        }
    } catch (const eException&) {
        std::abort();
    }
    if (manager.currentItem < 0 || manager.currentItem >= ePowerUpManagerMP::ITEM_COUNT)
        std::abort();
    return 0;
}
