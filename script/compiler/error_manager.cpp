/*
 * Composes compile errors with their location, shows them, and accumulates them until a stage
 * ends. The node and token reporters build the text in a fixed buffer and pass it to
 * addCompileError, which counts it and keeps it up to the limit. Parse errors take a detour
 * through one pending slot, which the next token or parse report, or an explicit flush, settles. A
 * pending error is not yet counted, so flushParseError has to run before checkCompileErrors for it
 * to be seen there.
 */
#include "script/compiler/error_manager.h"

#include "io/file_system.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr eErrorSite COMPILE_ERRORS{"errmgr", 86};

// Longest composed message; longer ones are cut.
constexpr int MESSAGE_BUFFER_SIZE = 4096;

// Holds copies of the texts, so the parser's own strings may go away before the flush. The column
// is stored without the offset, which is added when the error is printed.
struct PendingParseError {
    bool pending = false;
    std::string message;
    std::string fileName;
    int line = 0;
    int column = 0;
};

struct ErrorManagerState {
    eString compileErrorText;
    int compileErrorCount = 0;
    int compileWarningCount = 0;
    // Only the pointer is kept, so the label's text must stay alive until it is replaced or last
    // used by checkCompileErrors.
    const char* compileLabel = "";
    bool batchMode = false;
    int columnOffset = 0;
    PendingParseError parseError;
};

// The state is built on first use, so it is ready even for a call made during static
// initialization.
ErrorManagerState& state() {
    static ErrorManagerState theState;
    return theState;
}

void printInRed(const char* line) {
    std::cout << colorRed << line << '\n' << colorDefault;
    std::cout.flush();
    // The log gets the plain line, without the console colours.
    eLogf("%s\n", line);
}

} // namespace

void addCompileError(const char* text) {
    ErrorManagerState& s = state();
    ++s.compileErrorCount;
    // Errors 1 to 19 are stored, the 20th adds only the marker, and from the 21st on just the
    // count grows.
    if (s.compileErrorCount <= MAX_KEPT_COMPILE_ERRORS) {
        if (s.compileErrorText.isEmpty())
            s.compileErrorText = text;
        else
            s.compileErrorText = s.compileErrorText + "\n" + text;
    } else if (s.compileErrorCount == MAX_KEPT_COMPILE_ERRORS + 1) {
        s.compileErrorText += "\n  --- more --- ";
    }
}

int checkCompileErrors(const char* stage) {
    ErrorManagerState& s = state();
    if (s.compileErrorCount == 0)
        return 0;
    if (s.batchMode) {
        std::printf("%i error(s) in %s\n", s.compileErrorCount, stage);
        std::fflush(stdout);
        exitAfterFatalReport();
    }
    // The report is composed before the reset because it needs both the text and the count. The
    // reset comes before eErrorfAt because nothing after that call runs. The warning count and the
    // label are left alone.
    eString report =
        s.compileErrorText + eString::format("\n\n%s - %i error(s)\n\nwhile compiling '%s'", stage,
                                             s.compileErrorCount, s.compileLabel ? s.compileLabel : "");
    s.compileErrorCount = 0;
    s.compileErrorText.clear();
    // Passed through "%s" so that percent signs in the collected messages are not read as format
    // directives.
    eErrorfAt(COMPILE_ERRORS, "%s", report.c_str());
}

// Leaves a pending parse error untouched; only the token and parse reporters and an explicit flush
// settle it.
void reportNodeErrorAtV(const char* fileName, int line, int column, const char* format, va_list args) {
    ErrorManagerState& s = state();
    char buffer[MESSAGE_BUFFER_SIZE];
    eString prefix = getLocalCommonPath();
    int n = std::snprintf(buffer, sizeof buffer, "%s%s(%i,%i):  ", prefix.c_str(), fileName ? fileName : "",
                          line, column + s.columnOffset);
    // snprintf returns the length the prefix needed, not what fitted. With n = 40 the message gets
    // the remaining 4056 bytes, terminator included; with n at 4096 or more the buffer is already
    // full and the message is skipped.
    if (n >= 0 && n < MESSAGE_BUFFER_SIZE)
        std::vsnprintf(buffer + n, sizeof buffer - n, format, args);
    addCompileError(buffer);
    std::cout << buffer << '\n';
    std::cout.flush();
    eLogf("%s\n", buffer);
}

void reportNodeErrorAt(const char* fileName, int line, int column, const char* format, ...) {
    va_list args;
    va_start(args, format);
    reportNodeErrorAtV(fileName, line, column, format, args);
    va_end(args);
}

void reportTokenErrorV(const SourceLocation& location, const char* format, va_list args) {
    ErrorManagerState& s = state();
    if (s.parseError.pending && s.parseError.line != location.firstLine)
        flushParseError();
    // Matters for the same-line case, where the pending error is discarded without being printed
    // or counted.
    s.parseError.pending = false;

    char buffer[MESSAGE_BUFFER_SIZE];
    eString prefix = getLocalCommonPath();
    int n = std::snprintf(buffer, sizeof buffer, "%s%s(%i,%i):  ", prefix.c_str(),
                          location.fileName ? location.fileName : "", location.firstLine,
                          location.firstColumn + s.columnOffset);
    if (n >= 0 && n < MESSAGE_BUFFER_SIZE)
        std::vsnprintf(buffer + n, sizeof buffer - n, format, args);
    printInRed(buffer);
    addCompileError(buffer);
}

void reportTokenError(const SourceLocation& location, const char* format, ...) {
    va_list args;
    va_start(args, format);
    reportTokenErrorV(location, format, args);
    va_end(args);
}

void reportParseError(const char* message, const SourceLocation& lookahead) {
    // There is a single slot, so an earlier pending error is reported before it is overwritten,
    // even when both are on the same line.
    flushParseError();
    PendingParseError& p = state().parseError;
    p.pending = true;
    p.message = message ? message : "";
    p.fileName = lookahead.fileName ? lookahead.fileName : "";
    p.line = lookahead.firstLine;
    p.column = lookahead.firstColumn;
}

void flushParseError() {
    ErrorManagerState& s = state();
    if (!s.parseError.pending)
        return;
    // Cleared first so that the error is reported only once, however often this is called.
    s.parseError.pending = false;
    char buffer[MESSAGE_BUFFER_SIZE];
    eString prefix = getLocalCommonPath();
    // The offset in force now applies, not the one at the time of the parse error: column 5 with
    // offset 1 prints as 6. The message is finished text, so it goes through "%s".
    std::snprintf(buffer, sizeof buffer, "%s%s(%i,%i):  %s", prefix.c_str(), s.parseError.fileName.c_str(),
                  s.parseError.line, s.parseError.column + s.columnOffset, s.parseError.message.c_str());
    printInRed(buffer);
    addCompileError(buffer);
}

void setBatchMode(bool on) {
    state().batchMode = on;
}

bool getBatchMode() {
    return state().batchMode;
}

const char* setCompileLabel(const char* label) {
    state().compileLabel = label;
    return label;
}

const char* getCompileLabel() {
    return state().compileLabel;
}

void setColumnOffset(int offset) {
    state().columnOffset = offset;
}

int getColumnOffset() {
    return state().columnOffset;
}

// A reference to the live text: later errors extend it, and checkCompileErrors empties it before
// its fatal report.
const eString& getCompileErrorText() {
    return state().compileErrorText;
}

// Can exceed the number of messages in the text, since errors past the limit are still counted.
int getCompileErrorCount() {
    return state().compileErrorCount;
}

void addCompileWarning() {
    ++state().compileWarningCount;
}

// checkCompileErrors does not reset this count.
int getCompileWarningCount() {
    return state().compileWarningCount;
}

bool hasPendingParseError() {
    return state().parseError.pending;
}
