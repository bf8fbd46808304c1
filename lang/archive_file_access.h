// How the object archive reaches files. The archive lives below the file layer, so the file
// layer plugs itself in here when it starts; until then an archive can only read from and
// write to memory. The handle values are the file layer's own. Main thread only.
#pragma once

#include <cstdint>

class ArchiveFileAccess {
public:
    // A loading group reads from a stream: the archive then borrows the stream's buffers.
    virtual bool isStreamOpen() = 0;
    // Opens for reading; a missing file throws the file layer's not-found exception.
    virtual int openFile(const char* path) = 0;
    virtual int getFileSize(int handle) = 0;
    // Reads n bytes and returns the count read.
    virtual int readFile(int handle, void* buffer, int n) = 0;
    // Lends up to *count bytes of the stream's buffer (the count shrinks to what is there).
    virtual void grabData(int handle, const std::uint8_t** data, int* count) = 0;
    virtual void closeFile(int handle) = 0;
    // A system descriptor from which the archive may read the file's bytes by offset on a thread of
    // its own, leaving the handle's position alone; -1 where reads must go through readFile.
    virtual int directDescriptor(int handle) = 0;
    // Moves the handle's read position to offset bytes from the file's start.
    virtual void seekFile(int handle, int offset) = 0;
    // False when the file cannot be written completely.
    virtual bool writeFile(const char* path, const void* data, std::uint32_t n) = 0;

protected:
    ~ArchiveFileAccess() = default;
};

void setArchiveFileAccess(ArchiveFileAccess* access);
// Null while no file layer is installed.
ArchiveFileAccess* getArchiveFileAccess();
