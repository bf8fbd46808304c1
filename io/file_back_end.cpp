/*
 * Loads a file whole through the open, size, readAll and close of the derived back end, and gives
 * defaults for the calls that a back end need not override.
 */
#include "io/file_back_end.h"

#include "platform/fatal_error.h"

#include <cerrno>

std::uint8_t* FileBackEnd::load(const char* path, int* size, int extra) {
    eFileHandle handle = open(path);
    int bytes = this->size(handle);
    int tail = extra > 0 ? extra : 0;
    // Summed in 64 bits, because a size near the int limit plus the tail would overflow.
    if (std::int64_t(bytes) + tail > MAX_LOAD_SIZE) {
        close(handle);
        errno = 0; // no system call failed: the report has no cause to add
        eErrorf("File '%s' is too large to load (%i bytes; at most %lld are loaded whole).", path, bytes,
                static_cast<long long>(MAX_LOAD_SIZE));
    }
    std::uint8_t* buffer = eFS::allocBuffer(bytes + tail > 0 ? bytes + tail : 1);
    if (!readAll(handle, buffer, bytes)) {
        // Buffer and handle are released before the report, since a fatal error does not come back
        // here.
        eFS::freeBuffer(buffer);
        close(handle);
        eErrorf("file '%s' failed to read", path);
    }
    if (extra > 0)
        buffer[bytes] = 0;
    close(handle);
    if (size)
        *size = bytes;
    return buffer;
}

bool FileBackEnd::readAll(eFileHandle handle, void* buffer, int n) {
    return read(handle, buffer, n) == n;
}

void FileBackEnd::grab(eFileHandle, const std::uint8_t**, int*) {
    eErrorf("eFS::grabData not implemented in this eFS.");
}

void FileBackEnd::beginGroup(const char*, const char*) {}
void FileBackEnd::finishGroup() {}
void FileBackEnd::endGroup() {}
