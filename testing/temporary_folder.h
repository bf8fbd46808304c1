// Private temporary folders for tests, fuzz targets and benchmarks: each is made afresh under a
// name of its own, so runs side by side (ctest -j) and the runs of a repeated test in one process
// never meet each other's files, and each is removed with all it holds when its owner ends.
#pragma once

#include <filesystem>
#include <string>

// Makes a new folder "<prefix>-XXXXXX" in parent, by default the system's temporary folder, and
// returns its path. Throws std::runtime_error when no folder can be made.
std::filesystem::path makeTemporaryFolder(const std::string& prefix,
                                          const std::filesystem::path& parent = {});

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "quill", const std::filesystem::path& parent = {});
    // Removes the folder and everything in it.
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return _path / name; }
    std::string string() const { return _path.string(); }

private:
    std::filesystem::path _path;
};
