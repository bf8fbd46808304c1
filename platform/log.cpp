/*
 * Formats log messages and collects text streamed to std::clog, handing both to outputDebugString,
 * which either drops the text or writes it to stderr. eLogf formats on its own stack and passes
 * the result on at once, while stream text waits in the one eDebugStreambuf until a sync or a full
 * buffer, so the two can come out in a different order than they were written.
 */
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

constexpr std::size_t LOG_FILE_PATH_SIZE = 128;
char logFilePath[LOG_FILE_PATH_SIZE] = {};

// Puts the debug stream buffer into std::clog for the whole run, and puts the
// original back before the standard streams are flushed for the last time.
struct DebugStreamInstaller {
    std::streambuf* previous;

    DebugStreamInstaller() {
        // The call to instance() finishes building the buffer before this constructor ends, so the
        // buffer is destroyed after the installer and still exists for the last flush.
        previous = std::clog.rdbuf(&eDebugStreambuf::instance());
        std::clog.tie(&std::cout);
    }
    ~DebugStreamInstaller() {
        std::clog.flush();
        std::clog.rdbuf(previous);
    }
};

DebugStreamInstaller debugStreamInstaller;

} // namespace

bool isDebuggerAttached() {
    static const bool attached = [] {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        if (status == nullptr) {
            return false;
        }
        char line[256];
        long tracer = 0;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            // The prefix is 10 characters long and strtol skips the blank after it; 0 means that
            // no process traces this one.
            if (std::strncmp(line, "TracerPid:", 10) == 0) {
                tracer = std::strtol(line + 10, nullptr, 10);
                break;
            }
        }
        std::fclose(status);
        return tracer != 0;
    }();
    return attached;
}

void outputDebugString(const char* text) {
    // Callers such as the fatal report read errno after logging.
    int savedErrno = errno;
    const char* wanted = std::getenv("QUILL_LOG");
    bool listened = (wanted != nullptr && std::strcmp(wanted, "stderr") == 0) || isDebuggerAttached();
    errno = savedErrno;
    if (!listened) {
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    errno = savedErrno;
}

void eVLogf(const char* fmt, std::va_list args) {
    char text[LOG_BUFFER_SIZE];
    std::vsnprintf(text, sizeof text, fmt, args);
    outputDebugString(text);
}

void eLogf(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    eVLogf(fmt, args);
    va_end(args);
}

void setLogFilePath(const char* path) {
    std::strncpy(logFilePath, path, LOG_FILE_PATH_SIZE - 1);
    logFilePath[LOG_FILE_PATH_SIZE - 1] = '\0';
}

const char* getLogFilePath() {
    return logFilePath;
}

void eLogf_Init() {
    if (logFilePath[0] == '\0') {
        setLogFilePath("c:/brenmoor.log");
    }
}

void reopenLogFile() {}

void eLogf_Exit() {}

eDebugStreambuf::~eDebugStreambuf() {
    if (_count > 0) {
        sync();
    }
}

eDebugStreambuf& eDebugStreambuf::instance() {
    static eDebugStreambuf theInstance;
    return theInstance;
}

eDebugStreambuf::int_type eDebugStreambuf::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return 0;
    }
    // No put area is ever set up, so single characters arrive here one by one; emptying a full
    // buffer first keeps _count within CAPACITY.
    if (_count == CAPACITY) {
        sync();
    }
    _text[_count++] = traits_type::to_char_type(ch);
    return 0;
}

// Nothing can be read back; reporting the end keeps readers from touching a get area
// that does not exist.
eDebugStreambuf::int_type eDebugStreambuf::underflow() {
    return traits_type::eof();
}

std::streamsize eDebugStreambuf::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        if (_count == CAPACITY) {
            sync();
        }
        // With 10000 characters held and 500 coming, 240 fill the buffer, the next round syncs,
        // and the remaining 260 start it afresh.
        std::size_t piece = std::min<std::size_t>(CAPACITY - _count, static_cast<std::size_t>(count - done));
        std::memcpy(_text + _count, text + done, piece);
        _count += piece;
        done += static_cast<std::streamsize>(piece);
    }
    return count;
}

int eDebugStreambuf::sync() {
    // The array has one byte more than CAPACITY, so the terminator fits even behind a full buffer.
    _text[_count] = '\0';
    _count = 0;
    outputDebugString(_text);
    return 0;
}
