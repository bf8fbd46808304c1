/*
 * Gives a run its own folder and points the common paths and XDG_DATA_HOME into it until
 * destruction. Member order matters: root is made first, then _commonPaths is built from it and
 * remembers the earlier paths. The constructor and destructor both reset the file layer, and every
 * put overload ends in the string_view one, which does the writing.
 */
#include "testing/media_folder.h"

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "testing/temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

void resetFileLayer() {
    while (eFS::isStreamOpen())
        eFS::endGroup();
    closePackedArchive();
    eFS::setStreamedGroups(false);
    setStreamCompression(false);
    eFS::setFileOpenCallback(nullptr);
    eFS::setStreamProgressCallback(nullptr);
    eFS::beginLoadingPhase();
    RawFS::failWritesAfter(-1);
    RawFS::resetOpenListing();
}

// The previous paths are copied before the body replaces them.
ScopedCommonPaths::ScopedCommonPaths(const std::string& local, const std::string& remote)
    : _previousLocal(getLocalCommonPath().c_str()), _previousRemote(getRemoteCommonPath().c_str()) {
    setLocalCommonPath(local.c_str());
    setRemoteCommonPath(remote.c_str());
}

ScopedCommonPaths::~ScopedCommonPaths() {
    setLocalCommonPath(_previousLocal.c_str());
    setRemoteCommonPath(_previousRemote.c_str());
}

MediaFolder::MediaFolder(const std::string& parent)
    : root(makeTemporaryFolder("quill-media", parent).string()), _commonPaths(root, root) {
    // The flag tells a variable that was unset from one set to an empty string, so the destructor
    // can restore either.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) {
        _hadDataHome = true;
        _previousDataHome = dataHome;
    }
    setenv("XDG_DATA_HOME", pathOf("user").c_str(), 1);
    resetFileLayer();
}

MediaFolder::~MediaFolder() {
    // Streams and the packed archive are closed while the folder still exists; _commonPaths
    // restores the paths after this body, once the folder is gone.
    resetFileLayer();
    if (_hadDataHome)
        setenv("XDG_DATA_HOME", _previousDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string MediaFolder::put(const std::string& name, std::string_view bytes) const {
    std::string path = pathOf(name);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Folders are made only after an open fails for want of one, so writing into an existing
    // folder costs a single open.
    if (file < 0 && errno == ENOENT) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    bool written = file >= 0;
    // write may take fewer bytes than asked: if 6 of 10 go out, the next call sends 4 from offset
    // 6. Empty input skips the loop and leaves an empty file.
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
        written = n > 0;
        done += written ? std::size_t(n) : 0;
    }
    // close is tested before written, so the descriptor is released even after a failed write.
    if (file < 0 || close(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string MediaFolder::put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return put(name, bytes.data(), bytes.size());
}

std::string MediaFolder::put(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    return put(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

std::string MediaFolder::putWide(const std::string& name, std::u16string_view text,
                                 bool byteOrderMark) const {
    std::string bytes;
    if (byteOrderMark)
        bytes += "\xFF\xFE";
    for (char16_t c : text) {
        // The low byte goes first whatever the host's byte order: 0x20AC becomes AC 20.
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return put(name, bytes);
}

std::string MediaFolder::contentOf(const std::string& name) const {
    std::ifstream in(pathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MediaFolder::exists(const std::string& name) const {
    return std::filesystem::exists(pathOf(name));
}

void MediaFolder::splitCommonPaths(const std::string& local, const std::string& remote) const {
    std::filesystem::create_directories(pathOf(local));
    std::filesystem::create_directories(pathOf(remote));
    // _commonPaths still holds the paths from before the folder, so its destructor undoes this
    // change too.
    setLocalCommonPath(pathOf(local).c_str());
    setRemoteCommonPath(pathOf(remote).c_str());
}
