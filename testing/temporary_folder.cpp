/*
 * Makes uniquely named folders with mkdtemp and ties their removal to the life of a
 * TemporaryFolder.
 */
#include "testing/temporary_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

std::filesystem::path makeTemporaryFolder(const std::string& prefix, const std::filesystem::path& parent) {
    std::filesystem::path folder = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    std::string pattern = (folder / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so on success pattern holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix, const std::filesystem::path& parent)
    : _path(makeTemporaryFolder(prefix, parent)) {}

TemporaryFolder::~TemporaryFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}
