#include "io/raw_file.h"

#include "io/file_not_found_exception.h"
#include "io/host_path.h"
#include "io/path.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

bool verboseLocal = false;
bool verboseRemote = false;
int listingThreshold = 0;
// Set by the first listed open; from then on reads print '.' and closes "]\n".
bool listing = false;
int numFilesOpened = 0;
long long writeBudget = -1;

std::unordered_set<int>& overlappedHandles() {
    static std::unordered_set<int> handles;
    return handles;
}

// The one asynchronous read that may be under way; it completes at the first poll or wait.
struct PendingRead {
    int handle = NO_FILE;
    void* buffer = nullptr;
    off_t offset = 0;
};
PendingRead pending;
int _NumPendingBytes = 0;

void printListedOpen(const char* name, off_t bytes) {
    unsigned kilobytes = unsigned((bytes + 1023) >> 10);
    char size[32];
    if (kilobytes < 1000)
        std::snprintf(size, sizeof size, "   %3u", kilobytes);
    else
        std::snprintf(size, sizeof size, "%2u,%03u", kilobytes / 1000, kilobytes % 1000);
    std::cout << "        openFile (" << size << " kB): '" << colorGreen << name << colorDefault << "'   [";
    std::cout.flush();
}

// One attempt at a full name. Opening never blocks (a named pipe would wait for a writer);
// the kind is checked before the handle is handed out.
struct OpenAttempt {
    int handle = NO_FILE;
    int error = 0;              // errno of a failed open
    const char* kind = nullptr; // what the name is, when it is no regular file
    std::string hostName;
};

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

OpenAttempt tryOpen(const std::string& fullName, bool overlapped, bool verbose) {
    OpenAttempt attempt;
    attempt.hostName = hostPath(fullName.c_str());
    int handle = ::open(attempt.hostName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        attempt.error = errno;
        return attempt;
    }
    struct stat status;
    bool statusKnown = fstat(handle, &status) == 0;
    if (!statusKnown || !S_ISREG(status.st_mode)) {
        attempt.error = statusKnown ? 0 : errno;
        attempt.kind = statusKnown ? kindOf(status.st_mode) : nullptr;
        ::close(handle);
        errno = ENOENT;
        return attempt;
    }
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    if (overlapped)
        overlappedHandles().insert(handle);
    else
        overlappedHandles().erase(handle);
    if (verbose) {
        listing = true;
        if (status.st_size >= listingThreshold)
            printListedOpen(fullName.c_str(), status.st_size);
    }
    attempt.handle = handle;
    return attempt;
}

// A name that is simply not there, as opposed to one that is there but cannot be read.
bool isMissing(const OpenAttempt& attempt) {
    return !attempt.kind && (attempt.error == ENOENT || attempt.error == ENOTDIR);
}

std::int64_t fileSizeOf(int handle) {
    struct stat status;
    return fstat(handle, &status) == 0 ? std::int64_t(status.st_size) : 0;
}

// Completes the pending read; where names the caller in the messages.
void completePendingRead(const char* where) {
    int wanted = _NumPendingBytes;
    PendingRead read = pending;
    _NumPendingBytes = 0;
    pending = PendingRead();
    // A read that starts at or past the end finds nothing at once; it is not asked of the file's
    // size first, which would cost a call per piece of a level stream.
    int done = 0;
    while (done < wanted) {
        ssize_t n = pread(read.handle, static_cast<char*>(read.buffer) + done, std::size_t(wanted - done),
                          read.offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            eErrorf("%s: other error %i", where, errno);
        if (n == 0) {
            if (done == 0)
                eErrorf("%s: ERROR_HANDLE_EOF", where);
            break;
        }
        done += int(n);
    }
    if (done != wanted)
        eErrorf("%s: bytesRead (%i) != _NumPendingBytes (%i)", where, done, wanted);
}

void syncFolderOf(const std::string& file) {
    std::size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    fsync(handle);
    ::close(handle);
}

// Writes through the test budget; returns the count written, -1 on a failure before anything.
ssize_t writeSome(int handle, const void* data, std::size_t n) {
    if (writeBudget >= 0) {
        if (writeBudget == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (std::size_t(writeBudget) < n)
            n = std::size_t(writeBudget);
    }
    ssize_t written = ::write(handle, data, n);
    if (written > 0 && writeBudget >= 0)
        writeBudget -= written;
    return written;
}

// Plain files as the file layer's back end outside groups.
class PlainFiles final : public FileBackEnd {
public:
    eFileHandle open(const char* path) override { return RawFS::openCounted(path, false); }
    int read(eFileHandle handle, void* buffer, int n) override {
        RawFS::read(handle, buffer, n);
        return n;
    }
    // A whole-file load reads without the listing's dots, and a short read is the load's error.
    bool readAll(eFileHandle handle, void* buffer, int n) override {
        int done = 0;
        while (done < n) {
            ssize_t got = ::read(handle, static_cast<std::uint8_t*>(buffer) + done, std::size_t(n - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += int(got);
        }
        return done == n;
    }
    void close(eFileHandle handle) override { RawFS::close(handle); }
    int size(eFileHandle handle) override {
        std::int64_t bytes = RawFS::size(handle);
        if (bytes > MAX_FILE_SIZE)
            eErrorf("An open file grew beyond %lld bytes.", static_cast<long long>(MAX_FILE_SIZE));
        return int(bytes);
    }
    void seek(eFileHandle handle, int offset) override { RawFS::seek(handle, offset); }
    bool exists(const char* path) override { return RawFS::exists(path); }
    bool isServing() const override { return true; }
};

PlainFiles plainFiles;

} // namespace

namespace RawFS {

FileBackEnd& backEnd() {
    return plainFiles;
}

eFileHandle openCounted(const char* path, bool overlapped) {
    eFileHandle handle = open(path, overlapped);
    std::int64_t bytes = size(handle);
    if (bytes > MAX_FILE_SIZE) {
        close(handle);
        errno = 0;
        eErrorf("File '%s' is too large (%lld bytes; at most %lld can be read).", path,
                static_cast<long long>(bytes), static_cast<long long>(MAX_FILE_SIZE));
    }
    return handle;
}

std::FILE* openPlainStream(const char* hostPath, const char* mode, const char** kind) {
    *kind = nullptr;
    const bool writing = std::strcmp(mode, "wb+") == 0;
    int flags = O_CLOEXEC | O_NONBLOCK | (writing ? O_RDWR | O_CREAT : O_RDONLY);
    int handle = ::open(hostPath, flags, 0666);
    struct stat status;
    if (handle < 0) {
        // A folder opened for writing fails before it can be looked at.
        int error = errno;
        if (stat(hostPath, &status) == 0 && !S_ISREG(status.st_mode))
            *kind = kindOf(status.st_mode);
        errno = *kind ? 0 : error;
        return nullptr;
    }
    if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        int error = errno;
        *kind = fstat(handle, &status) == 0 ? kindOf(status.st_mode) : nullptr;
        ::close(handle);
        errno = *kind ? 0 : error;
        return nullptr;
    }
    // Truncated only once known to be a plain file.
    if (writing && ftruncate(handle, 0) != 0) {
        int error = errno;
        ::close(handle);
        errno = error;
        return nullptr;
    }
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(handle, mode);
    if (!stream) {
        int error = errno;
        ::close(handle);
        errno = error;
    }
    return stream;
}

eFileHandle open(const char* path, bool overlapped) {
    ++numFilesOpened;
    // A host path from the command line (tools name files anywhere): no common path before it.
    const bool hostAbsolute = path[0] == '/';
    OpenAttempt local = tryOpen(std::string(hostAbsolute ? "" : getLocalCommonPath().c_str()) + path,
                                overlapped, verboseLocal);
    int handle = local.handle;
    if (handle == NO_FILE && !hostAbsolute) {
        OpenAttempt remote =
            tryOpen(std::string(getRemoteCommonPath().c_str()) + path, overlapped, verboseRemote);
        handle = remote.handle;
        // Found only in a form that cannot be read: say what is wrong rather than "not found".
        for (const OpenAttempt* attempt : {&local, &remote}) {
            if (handle != NO_FILE || isMissing(*attempt))
                continue;
            if (attempt->kind) {
                errno = 0;
                eErrorf("Unable to open file '%s': '%s' is %s, not a regular file.", path,
                        attempt->hostName.c_str(), attempt->kind);
            }
            errno = attempt->error;
            eErrorf("Unable to open file '%s': '%s' cannot be read (%s).", path, attempt->hostName.c_str(),
                    std::strerror(attempt->error));
        }
    }
    if (handle == NO_FILE) {
        // The open-failure hook (with the search prefix) always declines on this platform.
        eLogf("Unable to open file: '%s', 0x%08X.", path, unsigned(errno));
        throw eFileNotFoundException(eString(path));
    }
    // A failed attempt under the local path is no cause of later reports.
    errno = 0;
    if (eFS::FileOpenCallback* callback = eFS::getFileOpenCallback())
        callback->fileOpened();
    return handle;
}

void read(eFileHandle handle, void* buffer, int n) {
    if (listing) {
        std::cout << '.';
        std::cout.flush();
    }
    int done = 0;
    while (done < n) {
        ssize_t got = ::read(handle, static_cast<char*>(buffer) + done, std::size_t(n - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            eErrorf("Unable to read file - function fails.");
        if (got == 0)
            break;
        done += int(got);
    }
    if (done != n)
        eErrorf("Unable to read file - no data (readBytes=%i, requestedBytes=%i).", done, n);
}

void seek(eFileHandle handle, std::int64_t offset) {
    if (lseek(handle, off_t(offset), SEEK_SET) < 0)
        eErrorf("seekFile/safemode: error %i", errno);
}

void close(eFileHandle handle) {
    if (pending.handle == handle) {
        pending = PendingRead();
        _NumPendingBytes = 0;
    }
    overlappedHandles().erase(handle);
    ::close(handle);
    if (listing) {
        std::cout << "]\n";
        std::cout.flush();
    }
}

std::int64_t size(eFileHandle handle) {
    return fileSizeOf(handle);
}

bool exists(const char* path) {
    eString canonical = normalizePath(path, PATH_LOWER);
    bool found = false;
    for (const eString& common : {getLocalCommonPath(), getRemoteCommonPath()}) {
        int handle = tryOpen(std::string(common.c_str()) + canonical.c_str(), false, false).handle;
        if (handle != NO_FILE) {
            overlappedHandles().erase(handle);
            ::close(handle);
            found = true;
            break;
        }
    }
    if ((verboseLocal || verboseRemote) && listingThreshold == 0) {
        if (found)
            std::cout << "      fileExists: '" << colorYellow << canonical << colorDefault << "'"
                      << std::endl;
        else
            std::cout << "fileDoesNotExist: '" << colorCyan << canonical << colorDefault << "'" << std::endl;
    }
    return found;
}

void setVerboseLocal(bool verbose) {
    verboseLocal = verbose;
}
void setVerboseRemote(bool verbose) {
    verboseRemote = verbose;
}
void setListingThreshold(int bytes) {
    listingThreshold = bytes;
}
int filesOpened() {
    return numFilesOpened;
}
void failWritesAfter(long long n) {
    writeBudget = n;
}
bool readsListed() {
    return listing;
}

void resetOpenListing() {
    verboseLocal = false;
    verboseRemote = false;
    listingThreshold = 0;
    listing = false;
}

} // namespace RawFS

void ireadFile(eFileHandle handle, void* buffer, int n) {
    assert(_NumPendingBytes == 0 && "one asynchronous read at a time");
    if (listing) {
        std::cout << '.';
        std::cout.flush();
    }
    if (n > 0 && !overlappedHandles().count(handle)) {
        // A handle opened without overlapped I/O has its data at once: one plain read moves the
        // position as the read does (streamed music reads a block a frame this way).
        int done = 0;
        while (done < n) {
            ssize_t got = ::read(handle, static_cast<char*>(buffer) + done, std::size_t(n - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                const int error = errno;
                // Past the bytes asked for, as the position is after any read, whatever it found.
                lseek(handle, n - done, SEEK_CUR);
                errno = error;
                if (got < 0)
                    eErrorf("ireadFile: other error %i", error);
                if (done == 0)
                    eErrorf("ireadFile: ERROR_HANDLE_EOF");
                eErrorf("ireadFile: bytesRead (%i) != _NumPendingBytes (%i)", done, n);
            }
            done += int(got);
        }
        return;
    }
    // The read position moves past the bytes now; the read itself waits for the first poll.
    off_t end = lseek(handle, n, SEEK_CUR);
    if (end < 0)
        eErrorf("ireadFile: other error %i", errno);
    if (n <= 0)
        return;
    pending = {handle, buffer, end - n};
    _NumPendingBytes = n;
}

void isyncFile(eFileHandle) {
    if (_NumPendingBytes < 1)
        return;
    completePendingRead("isyncFile");
}

bool ipollFile(eFileHandle) {
    if (_NumPendingBytes <= 0)
        return false;
    completePendingRead("ipollFile");
    return false;
}

namespace {

// The bytes written before the first failure (all n when none).
std::uint32_t writeAll(int handle, const void* data, std::uint32_t n) {
    std::uint32_t written = 0;
    while (written < n) {
        ssize_t got = writeSome(handle, static_cast<const char*>(data) + written, n - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        written += std::uint32_t(got);
    }
    return written;
}

bool writeInPlace(const char* path, const std::string& host, const void* data, std::uint32_t n) {
    int handle = ::open(host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        eWarningf("Can't create file <%s>.", path);
        return false;
    }
    const std::uint32_t written = writeAll(handle, data, n);
    ::close(handle);
    if (written != n) {
        eWarningf("Can't write %u bytes to output file <%s>.\n(%u written).", n, path, written);
        return false;
    }
    return true;
}

} // namespace

bool writeFile(const char* path, const void* data, std::uint32_t n) {
    // Past a file-size limit the write is a short write, reported below, not the end of the run.
    static const bool sizeSignalIgnored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)sizeSignalIgnored;
    std::string host = hostPath(path);
    struct stat status;
    bool exists = stat(host.c_str(), &status) == 0;
    // A device or a pipe takes the bytes where it is: renaming a file over it would replace the
    // device itself (for root, even "/dev/null").
    if (exists && !S_ISREG(status.st_mode))
        return writeInPlace(path, host, data, n);
    std::string temporary = host + WRITE_TEMPORARY_SUFFIX + std::string(WRITE_TEMPORARY_UNIQUE_SIZE, 'X');
    int handle = exists && !(status.st_mode & S_IWUSR) ? -1 : mkstemp(temporary.data());
    if (handle < 0) {
        eWarningf("Can't create file <%s>.", path);
        return false;
    }
    // The old file's mode, but always readable by its owner: a copied write-only mode would make
    // every later run find the file unreadable.
    fchmod(handle, exists ? ((status.st_mode & 07777) | S_IRUSR) : 0644);
    const std::uint32_t written = writeAll(handle, data, n);
    bool complete = written == n && fsync(handle) == 0;
    ::close(handle);
    if (!complete || rename(temporary.c_str(), host.c_str()) != 0) {
        unlink(temporary.c_str());
        eWarningf("Can't write %u bytes to output file <%s>.\n(%u written).", n, path, written);
        return false;
    }
    // The rename is only durable once the folder that holds it is on disk too.
    syncFolderOf(host);
    forgetDirectoryListings();
    return true;
}

void createDirectories(const char* path) {
    std::string canonical = normalizePath(path, PATH_KEEP).c_str();
    std::string local = getLocalCommonPath().c_str();
    for (std::size_t separator = canonical.find('\\'); separator != std::string::npos;
         separator = canonical.find('\\', separator + 1)) {
        std::string partial = canonical.substr(0, separator);
        if (partial.size() <= 3 && partial.size() >= 2 && partial[1] == ':')
            continue;
        std::string host = hostPath((local + partial).c_str());
        if (mkdir(host.c_str(), 0755) != 0 && errno != EEXIST)
            eErrorf("Cannot CreateDirectory \"%s\" (errorcode %i).", partial.c_str(), errno);
        forgetDirectoryListings();
    }
}

bool isFileWritable(const char* path) {
    struct stat status;
    if (stat(hostPath(path).c_str(), &status) != 0)
        return true;
    return (status.st_mode & S_IWUSR) != 0;
}
