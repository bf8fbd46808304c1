// One source of data files behind the file layer's front end: plain files under the common
// paths, the packed archive "media.erpk", or the level stream of the open group. The front end
// chooses one when a loading group opens (plain files outside groups) and sends the group's
// opens, reads, sizes, seeks, existence tests and whole-file loads to it; a handle goes back
// only to the back end that gave it. Damage is a fatal error naming the file. Main thread only.
#pragma once

#include "io/file_handle.h"

#include <cstdint>

class FileBackEnd {
public:
    virtual eFileHandle open(const char* path) = 0;
    // Reads exactly n bytes at the handle's read position and returns n.
    virtual int read(eFileHandle handle, void* buffer, int n) = 0;
    virtual void close(eFileHandle handle) = 0;
    virtual int size(eFileHandle handle) = 0;
    virtual void seek(eFileHandle handle, int offset) = 0;
    virtual bool exists(const char* path) = 0;
    // The whole file in a new buffer of size + extra bytes, at least one; with extra above 0
    // the byte at index size is 0. Open, size, readAll and close; a file beyond MAX_LOAD_SIZE
    // is refused by name before the buffer is allocated.
    std::uint8_t* load(const char* path, int* size, int extra);
    // Reads n bytes for load; false when fewer were there. By default read.
    virtual bool readAll(eFileHandle handle, void* buffer, int n);
    // A pointer into the back end's own buffers and up to *count bytes of the open file.
    virtual void grab(eFileHandle handle, const std::uint8_t** data, int* count);

    // A loading group served from here opens, is told that its loading is done, and closes.
    virtual void beginGroup(const char* name, const char* language);
    virtual void finishGroup();
    virtual void endGroup();
    // False once the back end can no longer serve (its archive closed, its stream given up
    // after damage): the front end then falls back to plain files.
    virtual bool isServing() const = 0;

protected:
    ~FileBackEnd() = default;
};
