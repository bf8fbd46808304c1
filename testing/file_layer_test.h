// The fixture of tests that go through the file layer: the test media folder with its "local" and
// "remote" folders as the two common paths, and small helpers to make and read test files.
#pragma once

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes patternBytes(std::size_t n, unsigned seed = 1) {
    Bytes bytes(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = std::uint8_t(x >> 16);
    }
    return bytes;
}

class FileLayerTest : public MediaFolderTest {
protected:
    FileLayerTest() { splitCommonPaths("local", "remote"); }

    // A file of the folder as bytes.
    Bytes fileBytes(const std::string& name) const { return bytesOf(contentOf(name)); }

    // Reads a whole file through the file layer.
    Bytes readThroughLayer(const char* path) {
        eFileHandle handle = openFile(path);
        Bytes bytes(std::size_t(getFileSize(handle)));
        readFile(handle, bytes.data(), int(bytes.size()));
        closeFile(handle);
        return bytes;
    }
};
