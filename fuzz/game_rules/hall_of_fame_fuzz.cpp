// Arbitrary bytes as the start of the hall-of-fame file, read the way the game reads it at
// start-up: through the memory card (here one that serves the bytes from memory), the image's
// header checks, the tables, the end check. When bit 0 of the first byte of the image's name
// field is set the checksum is put right first, so the tables behind the header are reached; with
// bit 1 the file's size is the input's own rather than a whole image's. Whatever was read then
// takes a record on some levels and is written back. Nothing may read or write outside the
// image or the tables, and a bad file must leave empty records.
#include "game/framework/save/memory_card_win32.h"
#include "game/rules/hall_of_fame.h"
#include "io/save_game.h"
#include "testing/fuzz_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class CardInMemory : public eMemoryCardWin32 {
public:
    std::vector<std::uint8_t> file;
    int reportedSize = 0;
    int writes = 0;

    int getFileSize(const char*) override { return reportedSize; }
    bool readFile(const char*, void* buffer, int capacity, int size) override {
        if (size < 0 || capacity < size || std::size_t(size) > file.size())
            return false;
        std::memcpy(buffer, file.data(), std::size_t(size));
        return true;
    }
    bool saveFile(const char*, const char16_t*, eSaveGame* image) override {
        ++writes;
        std::int32_t used;
        std::memcpy(&used, image->data() + eSaveGame::USED_SIZE_OFFSET, 4);
        if (used != eSaveGame::HEADER_SIZE + eHOF::PAYLOAD_SIZE)
            std::abort();
        return true;
    }
};

CardInMemory* theCard = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    theCard = new CardInMemory;
    theMC = theCard;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t kept = std::min(size, std::size_t(eSaveGame::MAX_USED_SIZE));
    theCard->file.assign(std::size_t(eSaveGame::MAX_USED_SIZE), 0);
    std::memcpy(theCard->file.data(), data, kept);
    std::uint8_t flags = size > std::size_t(eSaveGame::NAME_OFFSET) ? data[eSaveGame::NAME_OFFSET] : 0;
    if (flags & 1) {
        std::int32_t used;
        std::memcpy(&used, theCard->file.data() + eSaveGame::USED_SIZE_OFFSET, 4);
        if (used >= eSaveGame::HEADER_SIZE && used <= eSaveGame::MAX_USED_SIZE) {
            std::uint32_t sum = eSaveGame::checksum(theCard->file.data(), used);
            std::memcpy(theCard->file.data() + eSaveGame::CHECKSUM_OFFSET, &sum, 4);
        }
    }
    theCard->reportedSize = (flags & 2) ? int(size) : eSaveGame::TOTAL_SAVE_SIZE;

    eHOF hallOfFame;
    hallOfFame.load();
    if (hallOfFame.isDirty())
        std::abort();
    for (int level = 0; level < eHOF::LEVELS; level += 7)
        hallOfFame.insertRecord(level, level % 2 ? eHOFRecord::POINTS : eHOFRecord::SECONDS, float(level),
                                eWString("fuzz"));
    hallOfFame.unlockLevel(int(size % eHOF::LEVELS), true);
    return 0;
}
