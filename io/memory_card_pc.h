// The file work of the PC memory card: six save slots kept as files "savegame%d.VurirIvuzo" of
// one whole save image each, in the folder "savegames\" under the local common path, and the
// slot table read from their headers. A save goes to a temporary file beside the slot, is
// flushed and then renamed over it, so a failed or interrupted save leaves the previous one as
// it was; the temporaries of a killed save are removed by the next scan or save of the slot.
// A file too large for a save is reported and not loaded. The memory-card gadget of the game
// framework calls these. Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>

class eSaveGame;

namespace MemoryCardPC {

constexpr int NUM_SLOTS = 6;
constexpr const char* SAVE_FOLDER = "savegames\\";

struct SlotEntry {
    std::uint8_t summary[64];
    char16_t profileName[20];
    std::uint8_t unused[4];
};
static_assert(sizeof(SlotEntry) == 108);

struct SlotTable {
    std::int32_t count;
    SlotEntry entries[NUM_SLOTS];
};

// Filled by scanSlots; an entry is zero when its file is missing or unreadable.
extern SlotTable theSlotTable;

// "savegame%d.VurirIvuzo"
eString slotFileName(int slot);
// The digit after "savegame" as a number: the character at index 8 minus '0' (a name shorter
// than that counts as ending there).
int slotFromFileName(const char* name);
// The path of a save file in the local common path.
eString saveFilePath(const char* name);

// Writes all 819,200 bytes of the image to the save file name, creating the folder. False when
// the write failed; the previous file is then unchanged. A slot found unreadable this run is not
// written unless setOverwriteUnreadableSlots allowed it.
bool saveFile(const char* name, const eSaveGame& image);
// Reads the first size bytes of the save file into buffer, from the local common path, else found
// through the file layer. False when the file is missing, or when capacity is below size. A local
// file that is there but cannot be read (no plain file, unreadable, smaller than size, a read
// error) is reported once by name with the reason and kept from later saves.
bool loadSaveFile(const char* name, void* buffer, int capacity, int size);
// Bytes in the save file, -1 when there is none (or it is too large to be one).
int getSaveFileSize(const char* name);
// The file's modification time in local time; false when there is no such file.
bool getSaveFileTime(const char* name, int& year, int& month, int& day, int& hour, int& minute);
// Removes the save file; a failure is a warning.
void deleteSaveFile(const char* name);
// Removes the slot files' stale temporaries and rebuilds theSlotTable from the slot files'
// headers; the result of the last header read.
bool scanSlots();

// "-overwritesave": saves may replace slots found unreadable.
void setOverwriteUnreadableSlots(bool allowed);
// Test seams: every slot read fails with this errno (0: none); the run's unreadable slots forgotten.
void failSlotReadsWith(int error);
void forgetUnreadableSlots();

} // namespace MemoryCardPC
