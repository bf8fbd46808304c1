#include "io/file_system.h"

#include "io/level_stream.h"
#include "io/packed_archive.h"
#include "io/path.h"
#include "io/raw_file.h"
#include "lang/archive_file_access.h"
#include "platform/fatal_error.h"

#include <cstring>
#include <unordered_map>

namespace {

eString localCommonPath;
eString remoteCommonPath;
bool loadingPhase = true;
bool streamingEnabled = false;
bool packedMode = false;
eString searchPrefix;
eFS::FileOpenCallback* fileOpenCallback = nullptr;
eFS::StreamProgressCallback* streamProgressCallback = nullptr;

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
        Route route = packedMode ? PACKED : LevelStream::isOpen() ? STREAM : PLAIN;
        int handle = ::openFile(path);
        _routes[handle] = route;
        return handle;
    }
    void closeFile(int handle) override {
        auto found = _routes.find(handle);
        Route route = found == _routes.end() ? PLAIN : found->second;
        if (found != _routes.end())
            _routes.erase(found);
        if ((route == PACKED && !packedMode) || (route == STREAM && !LevelStream::isOpen()))
            return;
        ::closeFile(handle);
    }
    int getFileSize(int handle) override { return ::getFileSize(handle); }
    int readFile(int handle, void* buffer, int n) override { return ::readFile(handle, buffer, n); }
    void grabData(int handle, const std::uint8_t** data, int* count) override {
        eFS::grabData(handle, data, count);
    }
    bool writeFile(const char* path, const void* data, std::uint32_t n) override {
        return ::writeFile(path, data, n);
    }

private:
    enum Route { PLAIN, PACKED, STREAM };
    std::unordered_map<int, Route> _routes;
};

FileLayerAccess fileLayerAccess;

} // namespace

void installArchiveFileAccess() {
    setArchiveFileAccess(&fileLayerAccess);
}

eFileHandle openFile(const char* path) {
    checkLoadingPhase("Loading", path);
    if (packedMode)
        return PackedArchive::openEntry(path);
    if (LevelStream::isOpen())
        return LevelStream::openItem(path);
    return RawFS::open(path, false);
}

int readFile(eFileHandle handle, void* buffer, int n) {
    if (packedMode)
        return PackedArchive::read(buffer, n);
    if (LevelStream::isOpen())
        return LevelStream::read(buffer, n);
    RawFS::read(handle, buffer, n);
    return n;
}

void closeFile(eFileHandle handle) {
    if (packedMode)
        PackedArchive::closeEntry();
    else if (LevelStream::isOpen())
        LevelStream::closeItem();
    else
        RawFS::close(handle);
}

int getFileSize(eFileHandle handle) {
    if (packedMode)
        return PackedArchive::size();
    if (LevelStream::isOpen())
        return LevelStream::size();
    return RawFS::size(handle);
}

void seekFile(eFileHandle handle, int offset) {
    if (packedMode)
        PackedArchive::seek(offset);
    else if (LevelStream::isOpen())
        eErrorf("seekFile() inside .pak or .pakz not supported.");
    else
        RawFS::seek(handle, offset);
}

bool fileExists(const char* path) {
    checkLoadingPhase("Accessing", path);
    if (packedMode)
        return PackedArchive::exists(path);
    if (LevelStream::isOpen())
        return LevelStream::exists(path);
    return RawFS::exists(path);
}

std::uint8_t* loadFile(const char* path, int* size, int extra) {
    checkLoadingPhase("Loading", path);
    if (!packedMode && !LevelStream::isOpen())
        return RawFS::load(path, size, extra);
    eFileHandle handle = openFile(path);
    int bytes = getFileSize(handle);
    std::uint8_t* buffer = eFS::allocBuffer(bytes + extra > 0 ? bytes + extra : 1);
    if (readFile(handle, buffer, bytes) != bytes) {
        eFS::freeBuffer(buffer);
        eErrorf("file '%s' failed to read", path);
    }
    if (extra > 0)
        buffer[bytes] = 0;
    closeFile(handle);
    if (size)
        *size = bytes;
    return buffer;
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
    packedMode = false;
}

namespace eFS {

std::uint8_t* allocBuffer(int n) {
    return new std::uint8_t[std::size_t(n > 0 ? n : 0)];
}

void freeBuffer(void* buffer) {
    delete[] static_cast<std::uint8_t*>(buffer);
}

void beginGroup(const char* name, const char* language) {
    if (PackedArchive::isOpen())
        packedMode = true;
    else if (streamingEnabled)
        LevelStream::begin(name, language);
}

void beginGroup(const char* name, const char* language, int) {
    beginGroup(name, language);
}

void finishGroup() {
    if (!PackedArchive::isOpen() && streamingEnabled)
        LevelStream::finish();
}

void endGroup() {
    if (PackedArchive::isOpen())
        packedMode = false;
    else if (streamingEnabled)
        LevelStream::end();
}

bool isStreamOpen() {
    return LevelStream::isOpen();
}
bool isStreaming() {
    return streamingEnabled && !packedMode;
}
void enableStreaming() {
    streamingEnabled = true;
}
void setStreamedGroups(bool streamed) {
    streamingEnabled = streamed;
}

void grabData(eFileHandle, const std::uint8_t** data, int* count) {
    if (packedMode || !LevelStream::isOpen())
        eErrorf("eFS::grabData not implemented in this eFS.");
    LevelStream::grab(data, count);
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
