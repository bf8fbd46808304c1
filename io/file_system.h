// The file layer: every data file is opened, read and loaded through these functions. A
// loading group chooses its back end when it opens (file_back_end.h): the packed archive
// "media.erpk" when it is open, else the group's level stream when streaming is on; outside
// groups, plain files searched under the local and then the remote common path. Missing plain
// files throw eFileNotFoundException; a file that is no regular file, cannot be read or is too
// large, and damaged containers, are fatal errors naming the file. Writing always goes to
// plain files.
// Process-wide state, main thread only; asynchronous reads are started and then polled.
#pragma once

#include "io/file_handle.h"
#include "lang/string.h"

#include <cstdint>

// Plugs the file layer into the object archive (lang/archive_file_access.h), so archives read
// and write files through it; the start-up of the core modules does this first. Until then an
// archive reads and writes memory only.
void installArchiveFileAccess();

eFileHandle openFile(const char* path);
// Reads exactly n bytes at the handle's read position and returns n.
int readFile(eFileHandle handle, void* buffer, int n);
void closeFile(eFileHandle handle);
int getFileSize(eFileHandle handle);
void seekFile(eFileHandle handle, int offset);
bool fileExists(const char* path);
// The whole file in a new buffer (free it with eFS::freeBuffer) of size + extra bytes; with
// extra above 0 the byte at index size is 0. A file beyond MAX_LOAD_SIZE is refused by name.
std::uint8_t* loadFile(const char* path, int* size, int extra);

// Asynchronous reads of plain files: start with ireadFile, then poll (ipollFile answers true
// while the read is still under way) or wait (isyncFile). One read may be outstanding.
void ireadFile(eFileHandle handle, void* buffer, int n);
void isyncFile(eFileHandle handle);
bool ipollFile(eFileHandle handle);

// Plain-file writing. writeFile replaces the file only once all n bytes are on disk: on any
// failure the previous file is left as it was and the result is false. The bytes go first to
// a temporary beside the file, named after it with WRITE_TEMPORARY_SUFFIX and six characters,
// which a process killed while writing leaves behind.
bool writeFile(const char* path, const void* data, std::uint32_t n);
constexpr char WRITE_TEMPORARY_SUFFIX[] = ".writing-";
constexpr int WRITE_TEMPORARY_UNIQUE_SIZE = 6;
// Creates every folder named before the last separator, under the local common path.
void createDirectories(const char* path);
// True when the file does not exist or may be written.
bool isFileWritable(const char* path);
inline bool isWritable(const char* path) {
    return isFileWritable(path);
}

// The two common paths; the setters store the path with a trailing separator.
eString getLocalCommonPath();
void setLocalCommonPath(const char* path);
eString getRemoteCommonPath();
void setRemoteCommonPath(const char* path);
inline void setDevelopmentRoot(const char* path) {
    setLocalCommonPath(path);
}

// The packed archive "media.erpk", searched under the common paths like any plain file.
void openPackedArchive();
void closePackedArchive();

namespace eFS {

// Told each time a back end opens a file.
class FileOpenCallback {
public:
    virtual void fileOpened() = 0;

protected:
    ~FileOpenCallback() = default;
};

// Told the bytes done and the bytes in total while a level stream is read.
class StreamProgressCallback {
public:
    virtual void streamProgress(int done, int total) = 0;

protected:
    ~StreamProgressCallback() = default;
};

// A group brackets the file accesses of one loading phase. With the packed archive open it
// switches to the archive; with streaming enabled it opens the stream file <name>.PAK and
// serves the files from it, in stream order, choosing the block of the language.
void beginGroup(const char* name, const char* language);
void beginGroup(const char* name, const char* language, int groupIndex);
// Called just before endGroup: skips what is left of the common part when no language block
// was reached.
void finishGroup();
inline void levelDone() {
    finishGroup();
}
void endGroup();

bool isStreamOpen();
// Streaming is enabled and the packed archive is not in use.
bool isStreaming();
inline bool isStreamingGroup() {
    return isStreamOpen();
}
void enableStreaming();
void setStreamedGroups(bool streamed);

// Inside a stream group: a pointer into the stream's buffer and up to *count bytes of it
// (the count shrinks to what is at hand), consumed at once.
void grabData(eFileHandle handle, const std::uint8_t** data, int* count);

// File access outside a loading phase is reported (and still done).
bool beginLoadingPhase();
void endLoadingPhase();
bool isLoadingPhase();

void setFileOpenCallback(FileOpenCallback* callback);
FileOpenCallback* getFileOpenCallback();
void setStreamProgressCallback(StreamProgressCallback* callback);
StreamProgressCallback* getStreamProgressCallback();

// Returns the previous search prefix.
eString setSearchPath(const char* prefix);
eString getSearchPath();

// Hooks with no effect on this platform.
void declareFileUse(const char* name, int flag);

} // namespace eFS
