// Arbitrary bytes as the save folder of the PC memory card: the first piece holds one control byte
// per slot, the next six the slot files' bytes. A control byte may stretch its file to a whole
// image (bit 0) with its checksum put right (bit 1), leave a killed save's temporary beside it
// (bit 2), put a folder in the file's place (bit 3) or leave the slot empty (bit 4). The card then
// scans the slots, measures and dates each file and loads it as the game does. Nothing may block or
// read outside the image, and the scan must remove every stale temporary.
#include "io/file_system.h"
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<eSaveGame> image;

std::string slotPath(int slot) {
    return fuzzFolder().pathOf(std::string("savegames/") + MemoryCardPC::slotFileName(slot).c_str());
}

void writeSlot(int slot, std::uint8_t control, std::string bytes) {
    std::string path = slotPath(slot);
    if (control & 0x10)
        return;
    if (control & 0x08) {
        std::filesystem::create_directory(path);
        return;
    }
    // The data part is filled in memory; the thumbnails after it stay a hole in the file.
    bool whole = (control & 0x01) != 0;
    if (whole && bytes.size() < std::size_t(eSaveGame::MAX_USED_SIZE))
        bytes.resize(std::size_t(eSaveGame::MAX_USED_SIZE));
    if ((control & 0x02) && bytes.size() >= std::size_t(eSaveGame::HEADER_SIZE)) {
        std::int32_t used;
        std::memcpy(&used, bytes.data() + eSaveGame::USED_SIZE_OFFSET, 4);
        if (used >= eSaveGame::HEADER_SIZE && used <= eSaveGame::MAX_USED_SIZE &&
            std::size_t(used) <= bytes.size()) {
            std::uint32_t sum =
                eSaveGame::checksum(reinterpret_cast<const std::uint8_t*>(bytes.data()), used);
            std::memcpy(bytes.data() + eSaveGame::CHECKSUM_OFFSET, &sum, 4);
        }
    }
    std::string name = std::string("savegames/") + MemoryCardPC::slotFileName(slot).c_str();
    fuzzFolder().put(name, bytes);
    if (whole && truncate(path.c_str(), eSaveGame::TOTAL_SAVE_SIZE) != 0)
        std::abort();
    if (control & 0x04)
        fuzzFolder().put(name + WRITE_TEMPORARY_SUFFIX + "k1ll3d", std::string_view(bytes).substr(0, 64));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    image = std::make_unique<eSaveGame>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = splitFuzzInput(data, size);
    std::filesystem::remove_all(fuzzFolder().pathOf("savegames"));
    std::filesystem::create_directory(fuzzFolder().pathOf("savegames"));
    for (int slot = 0; slot < MemoryCardPC::NUM_SLOTS; ++slot) {
        std::uint8_t control = std::size_t(slot) < pieces[0].size() ? std::uint8_t(pieces[0][slot]) : 0x10;
        writeSlot(slot, control, std::size_t(slot) + 1 < pieces.size() ? pieces[slot + 1] : std::string());
    }
    setLocalCommonPath(fuzzFolder().root.c_str());
    setRemoteCommonPath(fuzzFolder().root.c_str());

    try {
        MemoryCardPC::scanSlots();
        for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder().pathOf("savegames")))
            if (entry.path().filename().string().find(WRITE_TEMPORARY_SUFFIX) != std::string::npos)
                std::abort();
        for (int slot = 0; slot < MemoryCardPC::NUM_SLOTS; ++slot) {
            eString name = MemoryCardPC::slotFileName(slot);
            int fileSize = MemoryCardPC::getSaveFileSize(name.c_str());
            int year, month, day, hour, minute;
            if (MemoryCardPC::getSaveFileTime(name.c_str(), year, month, day, hour, minute) !=
                (fileSize >= 0))
                std::abort();
            if (!MemoryCardPC::loadSaveFile(name.c_str(), image->data(), eSaveGame::TOTAL_SAVE_SIZE,
                                            eSaveGame::TOTAL_SAVE_SIZE))
                continue;
            if (fileSize < eSaveGame::TOTAL_SAVE_SIZE)
                std::abort();
            if (image->beginLoad(fileSize)) {
                std::uint8_t fields[64];
                image->swap(fields, int(sizeof fields));
                image->endLoad();
            }
        }
    } catch (const eException&) {
    }
    return 0;
}
