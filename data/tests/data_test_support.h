// Shared set-up of the data-reader tests: a fresh temporary folder as both common paths of
// the file layer, unattended dialogs (their text goes to standard error, where the tests read
// it), fatal reports thrown quietly, and helpers to write narrow and UTF-16LE files.
#pragma once

#include "io/file_system.h"
#include "lang/exception.h"
#include "lang/tests/fatal_capture.h"
#include "platform/dialog.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        installErrorfThrower();
        setErrorfThrows(true);
        setErrorfQuiet(true);
        setUnattended(true);
        char pattern[] = "/tmp/quill-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        _previousLocal = getLocalCommonPath();
        _previousRemote = getRemoteCommonPath();
        setLocalCommonPath(root.c_str());
        setRemoteCommonPath(root.c_str());
    }

    void TearDown() override {
        setLocalCommonPath(_previousLocal.c_str());
        setRemoteCommonPath(_previousRemote.c_str());
        setUnattended(false);
        std::filesystem::remove_all(root);
    }

    void put(const std::string& name, const std::string& bytes) const {
        std::filesystem::path path = root + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // The text as UTF-16LE, with a byte-order mark when asked.
    void putWide(const std::string& name, const std::u16string& text, bool byteOrderMark = true) const {
        std::string bytes;
        if (byteOrderMark)
            bytes += "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        put(name, bytes);
    }

    std::string contentOf(const std::string& name) const {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The line an unattended box prints.
    static std::string warning(const std::string& text) {
        return std::string(getApplicationName()) + " Warning: " + text + "\n";
    }
    static std::string continuableError(const std::string& text) {
        return std::string(getApplicationName()) + " Continuable Error: " + text + "\n";
    }

    std::string root;

private:
    eString _previousLocal;
    eString _previousRemote;
};

template <class Code>
std::string stderrOf(Code&& code) {
    ::testing::internal::CaptureStderr();
    code();
    return ::testing::internal::GetCapturedStderr();
}

template <class Code>
std::string stdoutOf(Code&& code) {
    ::testing::internal::CaptureStdout();
    code();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
