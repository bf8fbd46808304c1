// Captures what the process writes on its standard output or standard error: C stdio, the C++
// streams, the debug log and unattended dialogs alike, since the descriptor itself is redirected
// into a temporary file. Captures nest (the inner one sees only its own part). Main thread only.
#pragma once

#include <string>
#include <utility>

class OutputCapture {
public:
    // descriptor: 1 (standard output) or 2 (standard error). Throws std::runtime_error when the
    // descriptor cannot be redirected.
    explicit OutputCapture(int descriptor);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture (the descriptor writes where it did before) and returns what was
    // written. Later calls return "".
    std::string finish();

private:
    int _descriptor;
    int _saved;
    int _file;
};

// What code writes on standard output.
template <class Code>
std::string stdoutOf(Code&& code) {
    OutputCapture capture(1);
    std::forward<Code>(code)();
    return capture.finish();
}

// What code writes on standard error (the debug log and unattended dialogs among it).
template <class Code>
std::string stderrOf(Code&& code) {
    OutputCapture capture(2);
    std::forward<Code>(code)();
    return capture.finish();
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
