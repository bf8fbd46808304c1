#include "testing/media_folder.h"

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/raw_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace {

std::string makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-media-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

} // namespace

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
}

ScopedCommonPaths::ScopedCommonPaths(const std::string& local, const std::string& remote)
    : _previousLocal(getLocalCommonPath().c_str()), _previousRemote(getRemoteCommonPath().c_str()) {
    setLocalCommonPath(local.c_str());
    setRemoteCommonPath(remote.c_str());
}

ScopedCommonPaths::~ScopedCommonPaths() {
    setLocalCommonPath(_previousLocal.c_str());
    setRemoteCommonPath(_previousRemote.c_str());
}

MediaFolder::MediaFolder() : root(makeTemporaryFolder()), _commonPaths(root, root) {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) {
        _hadDataHome = true;
        _previousDataHome = dataHome;
    }
    setenv("XDG_DATA_HOME", pathOf("user").c_str(), 1);
    resetFileLayer();
}

MediaFolder::~MediaFolder() {
    resetFileLayer();
    if (_hadDataHome)
        setenv("XDG_DATA_HOME", _previousDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string MediaFolder::put(const std::string& name, std::string_view bytes) const {
    std::filesystem::path path = pathOf(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string MediaFolder::put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return put(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string MediaFolder::putWide(const std::string& name, std::u16string_view text,
                                 bool byteOrderMark) const {
    std::string bytes;
    if (byteOrderMark)
        bytes += "\xFF\xFE";
    for (char16_t c : text) {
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
    setLocalCommonPath(pathOf(local).c_str());
    setRemoteCommonPath(pathOf(remote).c_str());
}
