// Shared set-up of the file-layer tests: a fresh temporary folder with a "local" and a
// "remote" folder as the two common paths, the file layer's global state put back to its
// start-up values, fatal reports thrown quietly, and small helpers to write test files.
#pragma once

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "lang/tests/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// A damaged archive leaves the objects read before the damage to their fate (the process
// ends after the fatal error); tests of damaged archives ignore those leaks.
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {};
#endif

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

// Puts the file layer back to how a run starts.
inline void resetFileLayer() {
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

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installErrorfThrower();
        setErrorfThrows(true);
        setErrorfQuiet(true);
        char pattern[] = "/tmp/quill-io-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/local");
        std::filesystem::create_directories(root + "/remote");
        resetFileLayer();
        setLocalCommonPath((root + "/local").c_str());
        setRemoteCommonPath((root + "/remote").c_str());
    }

    void TearDown() override {
        resetFileLayer();
        std::filesystem::remove_all(root);
    }

    // Writes a file under the temporary folder (relative name) and returns its full path.
    std::string put(const std::string& name, const Bytes& bytes) {
        std::filesystem::path path = root + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    std::string put(const std::string& name, const std::string& text) { return put(name, bytesOf(text)); }

    Bytes contentOf(const std::string& name) {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads a whole file through the file layer.
    Bytes readThroughLayer(const char* path) {
        eFileHandle handle = openFile(path);
        Bytes bytes(std::size_t(getFileSize(handle)));
        readFile(handle, bytes.data(), int(bytes.size()));
        closeFile(handle);
        return bytes;
    }

    std::string root;
};
