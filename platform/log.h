// The engine's debug log. eLogf and the standard log stream (std::clog) write to
// the debugger output, which on this platform is the standard error stream when
// asked for (see outputDebugString); nothing goes to the console or to a log file. Texts longer than the
// fixed buffers are cut, never overrun. Main thread by convention, but eLogf keeps no shared buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <streambuf>

// Size of every fixed formatting buffer of the diagnostic channel, terminator included.
constexpr std::size_t LOG_BUFFER_SIZE = 10240;

// The debugger output: writes the text unchanged to standard error, but only where someone
// listens: QUILL_LOG=stderr (read at every call) or a debugger attached to the process.
// Otherwise the text goes nowhere, as no log file is ever opened.
void outputDebugString(const char* text);
// Whether a debugger traces the process (looked up once).
bool isDebuggerAttached();

void eLogf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void eVLogf(const char* fmt, std::va_list args) __attribute__((format(printf, 1, 0)));

// Log-file path of the "-l=" option: at most 127 characters are kept. No log file
// is ever opened, so reopenLogFile and eLogf_Exit do nothing.
void setLogFilePath(const char* path);
const char* getLogFilePath();
// Gives the path its default "c:/brenmoor.log" while it is empty.
void eLogf_Init();
void reopenLogFile();
void eLogf_Exit();

// The stream buffer of std::clog from static initialisation on: collects text and
// hands it to outputDebugString at every sync and whenever the buffer is full.
class eDebugStreambuf : public std::streambuf {
public:
    static constexpr std::size_t CAPACITY = LOG_BUFFER_SIZE;

    eDebugStreambuf() = default;
    ~eDebugStreambuf() override;

    // The one instance installed in std::clog.
    static eDebugStreambuf& instance();

protected:
    int_type overflow(int_type ch) override;
    int_type underflow() override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    char _text[CAPACITY + 1] = {};
    std::size_t _count = 0;
};
