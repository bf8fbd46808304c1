/*
 * Keeps save images in slot files on the host's disk and builds an in-memory table from their
 * headers. Reads try the local slot file first and turn to the file layer only when nothing is
 * there. A local file that exists but cannot be read puts its name in a set shared with the save
 * path, which then refuses that name unless overwriting was allowed. That set, the overwrite flag,
 * the test error and the slot table are plain globals without locking. Scans and saves both clear
 * leftover temporaries before going on.
 */
#include "io/memory_card_pc.h"

#include "io/file_system.h"
#include "io/host_path.h"
#include "io/save_game.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MemoryCardPC {

SlotTable theSlotTable;

namespace {

// Ends the loading phase on every way out, unless one was open before.
class LoadingPhase {
public:
    // Remembers whether a phase was already open, so that a nested use leaves the outer phase
    // running.
    LoadingPhase() : _wasOpen(eFS::beginLoadingPhase()) {}
    LoadingPhase(const LoadingPhase&) = delete;
    LoadingPhase& operator=(const LoadingPhase&) = delete;
    ~LoadingPhase() {
        if (!_wasOpen)
            eFS::endLoadingPhase();
    }

private:
    bool _wasOpen;
};

// Closes the handle on every way out.
class OpenFile {
public:
    explicit OpenFile(const char* path) : _handle(openFile(path)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { closeFile(_handle); }
    eFileHandle handle() const { return _handle; }

private:
    eFileHandle _handle;
};

// stat follows links, so a link to a regular file counts as a save file, while a folder or a pipe
// does not.
bool statSaveFile(const char* name, struct stat& status) {
    return stat(hostPath(saveFilePath(name).c_str()).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A file no save can be: its size does not even fit the card's int sizes. Said once per look.
bool isTooLarge(const char* name, const struct stat& status) {
    if (status.st_size <= MAX_FILE_SIZE)
        return false;
    std::cout << colorRed << "WARNING: save file <" << saveFilePath(name) << "> is too large ("
              << static_cast<long long>(status.st_size) << " bytes)." << colorEndl;
    return true;
}

// Slot files found this run but not readable: kept as they are, so that no save replaces what
// may be the player's only copy, unless the run was told it may.
std::set<std::string> keptNames;
bool overwriteKept = false;
// When not 0, stands in as the errno of each read in readLocalSlot. It must not be EINTR, which
// the read loop retries without end.
int failingReadError = 0;

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    return "it is not a plain file";
}

// A failed insert means the name was already reported, so the warning comes once until the name is
// erased by a successful save or the set is cleared.
void keepUnreadable(const char* name, const std::string& reason) {
    if (!keptNames.insert(name).second)
        return;
    std::cout << colorRed << "WARNING: save file <" << saveFilePath(name) << "> cannot be read (" << reason
              << "); it is kept, and "
              << (overwriteKept ? "the next save replaces it (-overwritesave)."
                                : "this run saves nothing to it (-overwritesave lets a save replace it).")
              << colorEndl;
}

// Reads the first size bytes of the local slot file. False with a reason when something is
// there that cannot be read; false with no reason when nothing is there.
bool readLocalSlot(const char* name, void* buffer, int size, std::string& reason) {
    std::string host = hostPath(saveFilePath(name).c_str());
    struct stat status;
    if (stat(host.c_str(), &status) != 0) {
        // Copied before lstat can overwrite errno. stat gives ENOENT for a missing file and for a
        // dangling link alike; lstat looks at the link itself, so its success tells the link
        // apart.
        int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && lstat(host.c_str(), &status) != 0)
            return false;
        reason = error == ENOENT ? "a link to nothing" : std::strerror(error);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = kindOf(status.st_mode);
        return false;
    }
    // A larger file is fine: scanSlots asks for the header only.
    if (status.st_size < size) {
        reason =
            "it holds " + std::to_string(status.st_size) + " bytes, " + std::to_string(size) + " are needed";
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer, should a pipe have taken the file's
    // place since the stat.
    int handle = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        reason = std::strerror(errno);
        return false;
    }
    int done = 0;
    while (done < size) {
        // pread may return less than asked, so each round continues at done: after 500,000 of
        // 819,200 bytes the next one asks for 319,200 at offset 500,000.
        ssize_t got = failingReadError
                          ? (errno = failingReadError, -1)
                          : pread(handle, static_cast<char*>(buffer) + done, std::size_t(size - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the file, reached early when the file shrank after its size was checked.
        if (got <= 0) {
            reason = got < 0 ? std::strerror(errno) : "it ended while being read";
            ::close(handle);
            return false;
        }
        done += int(got);
    }
    ::close(handle);
    return true;
}

// Removes what saves of these files, killed while writing, left beside them.
void removeStaleTemporaries(const std::vector<std::string>& names) {
    std::string folder = hostPath((getLocalCommonPath() + "savegames").c_str());
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    bool removed = false;
    while (struct dirent* entry = readdir(listing)) {
        std::size_t length = std::strlen(entry->d_name);
        for (const std::string& name : names) {
            // The exact length rules out the slot file itself and keeps the suffix comparison
            // inside the entry's name. The slot name matches in any case, the suffix only as
            // written. For savegame0.VurirIvuzo, 20 characters, the suffix is compared from index
            // 20.
            std::size_t prefix = name.size() + std::strlen(WRITE_TEMPORARY_SUFFIX);
            if (length == prefix + WRITE_TEMPORARY_UNIQUE_SIZE &&
                strStartsWithNoCase(entry->d_name, name.c_str()) &&
                std::strncmp(entry->d_name + name.size(), WRITE_TEMPORARY_SUFFIX, prefix - name.size()) ==
                    0) {
                removed |= unlinkat(dirfd(listing), entry->d_name, 0) == 0;
                break;
            }
        }
    }
    closedir(listing);
    if (removed)
        forgetDirectoryListings();
}

} // namespace

eString slotFileName(int slot) {
    return eString::format("savegame%d.VurirIvuzo", slot);
}

// "savegame3.VurirIvuzo" gives 3. A name of 8 characters or fewer gives -48, and other characters
// give other values outside the slots, so the result needs a range check before it is used as an
// index.
int slotFromFileName(const char* name) {
    char digit = std::strlen(name) > 8 ? name[8] : '\0';
    return digit - '0';
}

eString saveFilePath(const char* name) {
    return getLocalCommonPath() + SAVE_FOLDER + name;
}

bool saveFile(const char* name, const eSaveGame& image) {
    std::cout << colorYellow << "theMC->saveFile(" << name << "): " << eSaveGame::TOTAL_SAVE_SIZE << " bytes"
              << colorEndl;
    // A folder that cannot be made is a failed save, not the end of the run.
    std::string folder = hostPath((getLocalCommonPath() + "savegames").c_str());
    // A folder that already exists is the normal case and counts as success.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        int error = errno;
        std::cout << colorRed << "WARNING: Unable to create folder <" << folder << ">, error: " << error
                  << "." << colorEndl;
        return false;
    }
    // Refused before anything in the folder is removed or written.
    if (keptNames.count(name) && !overwriteKept)
        return false;
    forgetDirectoryListings();
    removeStaleTemporaries({name});
    if (!writeFile(saveFilePath(name).c_str(), image.data(), eSaveGame::TOTAL_SAVE_SIZE))
        return false;
    // The slot now holds a complete image, so later saves need no permission, and a new read
    // failure would be reported again.
    keptNames.erase(name);
    return true;
}

bool loadSaveFile(const char* name, void* buffer, int capacity, int size) {
    // Declared first and so destroyed last: the file opened below is closed while the phase is
    // still open.
    LoadingPhase phase;
    struct stat status;
    if (statSaveFile(name, status) && isTooLarge(name, status))
        return false;
    if (capacity < size)
        return false;
    std::string reason;
    if (readLocalSlot(name, buffer, size, reason))
        return true;
    // A reason means something is there locally. Stopping here keeps a copy found through the file
    // layer from being passed off as the player's save. The buffer may already be partly filled.
    if (!reason.empty()) {
        keepUnreadable(name, reason);
        return false;
    }
    eString path = eString(SAVE_FOLDER) + name;
    if (!fileExists(path.c_str()))
        return false;
    OpenFile file(path.c_str());
    int fileSize = getFileSize(file.handle());
    if (capacity < size || fileSize < size)
        return false;
    readFile(file.handle(), buffer, size);
    return true;
}

int getSaveFileSize(const char* name) {
    struct stat status;
    if (!statSaveFile(name, status) || isTooLarge(name, status))
        return -1;
    // The cast cannot overflow, because isTooLarge has ruled out sizes above MAX_FILE_SIZE.
    return int(status.st_size);
}

bool getSaveFileTime(const char* name, int& year, int& month, int& day, int& hour, int& minute) {
    struct stat status;
    if (!statSaveFile(name, status))
        return false;
    std::tm local{};
    localtime_r(&status.st_mtime, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and January.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    return true;
}

void deleteSaveFile(const char* name) {
    eString path = saveFilePath(name);
    if (std::remove(hostPath(path.c_str()).c_str()) != 0) {
        int error = errno;
        std::cout << colorRed << "WARNING: Unable to remove file <" << path << ">, error: " << error << "."
                  << colorEndl;
    }
    forgetDirectoryListings();
}

// Also covers names already kept, since saveFile looks at the flag at each save.
void setOverwriteUnreadableSlots(bool allowed) {
    overwriteKept = allowed;
}

void failSlotReadsWith(int error) {
    failingReadError = error;
}

void forgetUnreadableSlots() {
    keptNames.clear();
}

// Slots without a file leave status alone: if only 0 and 3 exist and 3 fails, the result is false
// although 0 was read. With no slot files it is false too.
bool scanSlots() {
    std::memset(&theSlotTable, 0, sizeof theSlotTable);
    // The count is 6 however many files exist; an empty slot shows only as a zeroed entry.
    theSlotTable.count = NUM_SLOTS;
    std::vector<std::string> names;
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        names.push_back(slotFileName(slot).c_str());
    removeStaleTemporaries(names);
    bool status = false;
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        eString name = slotFileName(slot);
        // Anything at the slot's name, a pipe or a link loop included, is looked at and reported.
        struct stat fileStatus;
        // lstat does not follow links, so a dangling one still gets its warning. A slot with
        // nothing at its local path is skipped here, and the file layer is not asked for it.
        if (lstat(hostPath(saveFilePath(name.c_str()).c_str()).c_str(), &fileStatus) != 0)
            continue;
        std::uint8_t header[eSaveGame::HEADER_SIZE];
        status = loadSaveFile(name.c_str(), header, eSaveGame::HEADER_SIZE, eSaveGame::HEADER_SIZE);
        if (!status)
            continue;
        SlotEntry& entry = theSlotTable.entries[slot];
        // Reached only after a full header read, so a failed slot keeps its zeros. The bytes are
        // copied as stored, 40 for the name and 64 for the summary.
        std::memcpy(entry.profileName, header + eSaveGame::NAME_OFFSET, sizeof entry.profileName);
        std::memcpy(entry.summary, header + eSaveGame::SUMMARY_OFFSET, sizeof entry.summary);
    }
    return status;
}

} // namespace MemoryCardPC
