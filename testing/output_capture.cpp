#include "testing/output_capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace {

// Everything buffered above the descriptor goes out first, so it lands on the right side of
// the switch. std::clog's buffer hands its text to standard error when flushed.
void flushEverything() {
    std::cout.flush();
    std::clog.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

} // namespace

OutputCapture::OutputCapture(int descriptor) : _descriptor(descriptor) {
    flushEverything();
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-output-XXXXXX").string();
    _file = mkstemp(pattern.data());
    if (_file < 0)
        throw std::runtime_error("cannot make a capture file from " + pattern);
    unlink(pattern.c_str());
    _saved = dup(descriptor);
    if (_saved < 0 || dup2(_file, descriptor) < 0)
        throw std::runtime_error("cannot redirect descriptor " + std::to_string(descriptor));
}

OutputCapture::~OutputCapture() {
    finish();
}

std::string OutputCapture::finish() {
    if (_file < 0)
        return {};
    flushEverything();
    dup2(_saved, _descriptor);
    close(_saved);
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(_file, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, std::size_t(n));
    close(_file);
    _file = -1;
    return text;
}
