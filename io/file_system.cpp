#include "io/file_system.h"

#include "io/file_back_end.h"
#include "io/level_stream.h"
#include "io/packed_archive.h"
#include "io/path.h"
#include "io/raw_file.h"
#include "io/stream_trace.h"
#include "lang/archive_file_access.h"
#include "platform/fatal_error.h"
#include "platform/stop_watchdog.h"

#include <cstring>
#include <unordered_map>

namespace {

eString localCommonPath;
eString remoteCommonPath;
bool loadingPhase = true;
bool streamingEnabled = false;
eString searchPrefix;
eFS::FileOpenCallback* fileOpenCallback = nullptr;
eFS::StreamProgressCallback* streamProgressCallback = nullptr;

// The back end of the open loading group; null outside groups.
FileBackEnd* groupBackEnd = nullptr;

// The back end a group opened now is served by; null when groups use plain files.
FileBackEnd* backEndForGroups() {
    if (PackedArchive::isOpen())
        return &PackedArchive::backEnd();
    if (streamingEnabled && StreamTrace::isOn())
        return &StreamTrace::backEnd();
    if (streamingEnabled)
        return &LevelStream::backEnd();
    return nullptr;
}

// Where file access goes now: the group's back end while it serves, else plain files.
FileBackEnd& currentBackEnd() {
    if (groupBackEnd && groupBackEnd->isServing())
        return *groupBackEnd;
    return RawFS::backEnd();
}

bool isPackedMode() {
    return groupBackEnd == &PackedArchive::backEnd() && groupBackEnd->isServing();
}

void checkLoadingPhase(const char* verb, const char* path) {
    if (!loadingPhase)
        eContinuableErrorf("%s file '%s' in RUNTIME.", verb, path);
}

// The archive's way to the files: the same routing as everyone's. An archive that fails closes its
// file while unwinding, possibly after a damaged stream or packed entry was already given up: a
// handle is closed only through the back end it came from, while that one still serves it.
class FileLayerAccess final : public ArchiveFileAccess {
public:
    bool isStreamOpen() override { return eFS::isStreamOpen(); }
    int openFile(const char* path) override {
        FileBackEnd* from = &currentBackEnd();
        int handle = ::openFile(path);
        _origins[handle] = from;
        return handle;
    }
    void closeFile(int handle) override {
        auto found = _origins.find(handle);
        FileBackEnd* from = found == _origins.end() ? &RawFS::backEnd() : found->second;
        if (found != _origins.end())
            _origins.erase(found);
        if (from->isServing())
            from->close(handle);
    }
    int getFileSize(int handle) override { return ::getFileSize(handle); }
    // Plain files only, and not while reads are listed (each read prints its dot).
    int directDescriptor(int handle) override {
        auto found = _origins.find(handle);
        if (found == _origins.end() || found->second != &RawFS::backEnd() || RawFS::readsListed())
            return -1;
        return handle;
    }
    void seekFile(int handle, int offset) override { ::seekFile(handle, offset); }
    int readFile(int handle, void* buffer, int n) override { return ::readFile(handle, buffer, n); }
    void grabData(int handle, const std::uint8_t** data, int* count) override {
        eFS::grabData(handle, data, count);
    }
    bool writeFile(const char* path, const void* data, std::uint32_t n) override {
        return ::writeFile(path, data, n);
    }

private:
    std::unordered_map<int, FileBackEnd*> _origins;
};

FileLayerAccess fileLayerAccess;

} // namespace

void installArchiveFileAccess() {
    setArchiveFileAccess(&fileLayerAccess);
}

// Reading data is progress: a frame that loads a level for seconds is not a stuck one.
eFileHandle openFile(const char* path) {
    stopWatchdogBeat();
    checkLoadingPhase("Loading", path);
    return currentBackEnd().open(path);
}

int readFile(eFileHandle handle, void* buffer, int n) {
    stopWatchdogBeat();
    return currentBackEnd().read(handle, buffer, n);
}

void closeFile(eFileHandle handle) {
    currentBackEnd().close(handle);
}

int getFileSize(eFileHandle handle) {
    return currentBackEnd().size(handle);
}

void seekFile(eFileHandle handle, int offset) {
    currentBackEnd().seek(handle, offset);
}

bool fileExists(const char* path) {
    checkLoadingPhase("Accessing", path);
    return currentBackEnd().exists(path);
}

std::uint8_t* loadFile(const char* path, int* size, int extra) {
    stopWatchdogBeat();
    checkLoadingPhase("Loading", path);
    return currentBackEnd().load(path, size, extra);
}

eString getLocalCommonPath() {
    return localCommonPath;
}
void setLocalCommonPath(const char* path) {
    localCommonPath = ensureTrailingSeparator(path);
}
eString getRemoteCommonPath() {
    return remoteCommonPath;
}
void setRemoteCommonPath(const char* path) {
    remoteCommonPath = ensureTrailingSeparator(path);
}

void openPackedArchive() {
    PackedArchive::open();
}

void closePackedArchive() {
    PackedArchive::close();
    if (groupBackEnd == &PackedArchive::backEnd())
        groupBackEnd = nullptr;
}

namespace eFS {

std::uint8_t* allocBuffer(int n) {
    return new std::uint8_t[std::size_t(n > 0 ? n : 0)];
}

void freeBuffer(void* buffer) {
    delete[] static_cast<std::uint8_t*>(buffer);
}

void beginGroup(const char* name, const char* language) {
    if (FileBackEnd* backEnd = backEndForGroups()) {
        backEnd->beginGroup(name, language);
        groupBackEnd = backEnd;
    }
}

void beginGroup(const char* name, const char* language, int) {
    beginGroup(name, language);
}

void finishGroup() {
    if (FileBackEnd* backEnd = backEndForGroups())
        backEnd->finishGroup();
}

void endGroup() {
    groupBackEnd = nullptr;
    if (FileBackEnd* backEnd = backEndForGroups())
        backEnd->endGroup();
}

bool isStreamOpen() {
    return LevelStream::isOpen();
}
bool isStreaming() {
    return streamingEnabled && !isPackedMode();
}
void enableStreaming() {
    streamingEnabled = true;
}
void setStreamedGroups(bool streamed) {
    streamingEnabled = streamed;
}

void grabData(eFileHandle handle, const std::uint8_t** data, int* count) {
    currentBackEnd().grab(handle, data, count);
}

bool beginLoadingPhase() {
    bool previous = loadingPhase;
    loadingPhase = true;
    return previous;
}

void endLoadingPhase() {
    loadingPhase = false;
}
bool isLoadingPhase() {
    return loadingPhase;
}

void setFileOpenCallback(FileOpenCallback* callback) {
    fileOpenCallback = callback;
}
FileOpenCallback* getFileOpenCallback() {
    return fileOpenCallback;
}
void setStreamProgressCallback(StreamProgressCallback* callback) {
    streamProgressCallback = callback;
}
StreamProgressCallback* getStreamProgressCallback() {
    return streamProgressCallback;
}

eString setSearchPath(const char* prefix) {
    eString previous = searchPrefix;
    searchPrefix = prefix;
    return previous;
}

eString getSearchPath() {
    return searchPrefix;
}

void declareFileUse(const char*, int) {}

} // namespace eFS
