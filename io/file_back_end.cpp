#include "io/file_back_end.h"

#include "platform/fatal_error.h"

#include <cerrno>

std::uint8_t* FileBackEnd::load(const char* path, int* size, int extra) {
    eFileHandle handle = open(path);
    int bytes = this->size(handle);
    checkLoadSize(path, bytes, extra);
    int total = bytes + (extra > 0 ? extra : 0);
    std::uint8_t* buffer = eFS::allocBuffer(total > 0 ? total : 1);
    if (read(handle, buffer, bytes) != bytes) {
        eFS::freeBuffer(buffer);
        eErrorf("file '%s' failed to read", path);
    }
    if (extra > 0)
        buffer[bytes] = 0;
    close(handle);
    if (size)
        *size = bytes;
    return buffer;
}

void FileBackEnd::grab(eFileHandle, const std::uint8_t**, int*) {
    eErrorf("eFS::grabData not implemented in this eFS.");
}

void FileBackEnd::beginGroup(const char*, const char*) {}
void FileBackEnd::finishGroup() {}
void FileBackEnd::endGroup() {}

void checkLoadSize(const char* path, std::int64_t size, int extra) {
    if (size + (extra > 0 ? extra : 0) <= MAX_LOAD_SIZE)
        return;
    errno = 0; // no system call failed: the report has no cause to add
    eErrorf("File '%s' is too large to load (%lld bytes; at most %lld are loaded whole).", path,
            static_cast<long long>(size), static_cast<long long>(MAX_LOAD_SIZE));
}
