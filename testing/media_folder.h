// A private temporary folder standing in for the media and per-user folders of a run, for tests,
// fuzz targets and benchmarks. While it exists both common paths of the file layer name it (or
// two of its sub-folders), drive paths ("c:/...") land in its "user" folder, and the file layer
// starts from a clean state; the destructor puts the file layer, the common paths and the
// per-user folder back, then removes the folder. Main thread only, one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Points the local and the remote common path of the file layer somewhere for its lifetime,
// then puts the previous ones back.
class ScopedCommonPaths {
public:
    ScopedCommonPaths(const std::string& local, const std::string& remote);
    ~ScopedCommonPaths();
    ScopedCommonPaths(const ScopedCommonPaths&) = delete;
    ScopedCommonPaths& operator=(const ScopedCommonPaths&) = delete;

private:
    std::string _previousLocal;
    std::string _previousRemote;
};

class MediaFolder {
public:
    // Made in parent, by default the system's temporary folder. Throws std::runtime_error when
    // no folder can be made.
    explicit MediaFolder(const std::string& parent = {});
    ~MediaFolder();
    MediaFolder(const MediaFolder&) = delete;
    MediaFolder& operator=(const MediaFolder&) = delete;

    // The folder's absolute path, without a trailing '/'.
    const std::string root;

    // The full path of a name inside the folder.
    std::string pathOf(const std::string& name) const { return root + "/" + name; }
    // Writes a file with plain writes (the file layer's writer syncs, too slow for fuzzing),
    // making its folders as needed; returns its full path.
    std::string put(const std::string& name, std::string_view bytes) const;
    std::string put(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string put(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    // The text as UTF-16LE, with a byte-order mark when asked.
    std::string putWide(const std::string& name, std::u16string_view text, bool byteOrderMark = true) const;
    std::string contentOf(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Points the local and the remote common path at two sub-folders, made as needed.
    void splitCommonPaths(const std::string& local, const std::string& remote) const;

private:
    ScopedCommonPaths _commonPaths;
    std::string _previousDataHome;
    bool _hadDataHome = false;
};

// Puts the file layer's global state back to how a run starts: no open stream or packed
// archive, no streamed groups or stream compression, no callbacks, in the loading phase, no open
// listing, and writes that never fail on purpose.
void resetFileLayer();
