// Shared set-up of the XML tests: a fresh temporary folder as both common paths of the file
// layer, unattended dialogs (their text goes to standard error, where the tests read it),
// fatal reports thrown quietly, and helpers to write and read files byte for byte.
#pragma once

#include "io/file_system.h"
#include "lang/exception.h"
#include "platform/dialog.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A golden file of the tests, read from the source tree (the tests run in xml/tests).
inline std::string golden(const std::string& name) {
    return readBytes("golden/" + name);
}

class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        installErrorfThrower();
        setErrorfThrows(true);
        setErrorfQuiet(true);
        setUnattended(true);
        char pattern[] = "/tmp/quill-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setLocalCommonPath(root.c_str());
        setRemoteCommonPath(root.c_str());
    }

    void TearDown() override {
        setUnattended(false);
        std::filesystem::remove_all(root);
    }

    // Writes a file under the temporary folder.
    void put(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = root + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::string contentOf(const std::string& name) const { return readBytes(root + "/" + name); }

    bool exists(const std::string& name) const { return std::filesystem::exists(root + "/" + name); }

    // The line an unattended warning or continuable error prints.
    static std::string warning(const std::string& text) {
        return std::string(getApplicationName()) + " Warning: " + text + "\n";
    }
    static std::string continuableError(const std::string& text) {
        return std::string(getApplicationName()) + " Continuable Error: " + text + "\n";
    }

    std::string root;
};

// What code writes to the standard error stream.
template <class Code>
std::string stderrOf(Code&& code) {
    ::testing::internal::CaptureStderr();
    code();
    return ::testing::internal::GetCapturedStderr();
}

// What code writes to the standard output stream.
template <class Code>
std::string stdoutOf(Code&& code) {
    ::testing::internal::CaptureStdout();
    code();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
