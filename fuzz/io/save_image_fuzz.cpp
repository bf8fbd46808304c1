// Arbitrary bytes as the start of a slot file, loaded the way the game loads a save: the header
// checks, a named-block store and a few fields, then the end check. When the last byte of the name
// field is odd the checksum is put right first, so the loader behind the header is reached too. Lookups then
// run over the store exactly as the bytes hold it, for the game rules' blocks among others ("missions",
// "eResultsManager", "rankingRivals"). Nothing may read or write outside the image or the store.
#include "io/named_block_store.h"
#include "io/save_game.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

eSaveGame image;
eNamedBlockStore store;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t used =
        size < std::size_t(eSaveGame::TOTAL_SAVE_SIZE) ? size : std::size_t(eSaveGame::TOTAL_SAVE_SIZE);
    std::memset(image.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
    std::memcpy(image.data(), data, used);
    if (image.data()[eSaveGame::USED_SIZE_OFFSET - 1] & 1) {
        std::int32_t usedSize;
        std::memcpy(&usedSize, image.data() + eSaveGame::USED_SIZE_OFFSET, 4);
        if (usedSize >= eSaveGame::HEADER_SIZE && usedSize <= eSaveGame::MAX_USED_SIZE) {
            std::uint32_t sum = eSaveGame::checksum(image.data(), usedSize);
            std::memcpy(image.data() + eSaveGame::CHECKSUM_OFFSET, &sum, 4);
        }
    }
    if (image.beginLoad(eSaveGame::TOTAL_SAVE_SIZE)) {
        std::int32_t fields[3];
        image.swap(fields, int(sizeof fields));
        store.swap(image);
        std::uint8_t flag;
        image.swap(&flag, 1);
        image.endLoad();
    }

    std::memcpy(&store, image.data() + eSaveGame::HEADER_SIZE, sizeof store);
    // The rules' blocks at their own sizes (a read of another size is refused), then a write of a
    // size the block does not have.
    constexpr struct {
        const char* name;
        int size;
    } BLOCKS[] = {{"missions", 360}, {"eResultsManager", 1600}, {"rankingRivals", 800}, {"My_Avatar", 80}};
    std::uint8_t block[1600];
    for (const auto& named : BLOCKS) {
        try {
            store.readBlock(named.name, block, named.size);
            store.writeBlock(named.name, block, named.size);
            store.writeBlock(named.name, block, 80);
        } catch (const eErrorfException&) {
        }
    }
    return 0;
}
