/*
 * Formats a fatal report, writes it to the console and the log, and then throws through the
 * installed link or ends the process. The reporting functions all meet in eVErrorf, which takes
 * the call site from two globals that must be set beforehand and its behaviour from the flags. The
 * message boxes take the same path while warnings are fatal. A process that ends this way first
 * runs the registered exit steps.
 */
#include "platform/fatal_error.h"

#include "platform/console_color.h"
#include "platform/dialog.h"
#include "platform/log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Nothing here resets the site after a report, so a direct call of eVErrorf without storing a new
// one shows the previous site again.
const char* errorSourceFile = nullptr;
std::int32_t errorSourceLine = 0;

namespace {

bool throwFlag = true;
bool quietFlag = false;
bool warningsFatalFlag = false;
bool noDialogFlag = false;
eErrorfThrowLink* theInstalledThrow = nullptr;

// Where fatal warnings say they come from.
constexpr const char* WARNING_SOURCE_FILE = ".\\platform\\Logf";
// Each kind of box has its own fixed line, so a fatal warning is headed Error[Logf(282)] whoever
// called eWarningf.
constexpr int WARNING_SOURCE_LINE = 282;
constexpr int INFORMATION_SOURCE_LINE = 313;
constexpr int CONTINUABLE_ERROR_SOURCE_LINE = 345;

// Two descriptors are the same console or file when device and inode both match, as after 2>&1. If
// either fstat fails the answer is false, and the report may then be repeated on standard error.
bool consoleIsStandardError() {
    struct stat out = {};
    struct stat err = {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

// Shared by the three message boxes: a fatal report while warnings are fatal.
void reportOrShow(MessageBoxKind kind, int line, const char* suffix, const char* fmt, std::va_list args) {
    char text[LOG_BUFFER_SIZE];
    std::vsnprintf(text, sizeof text, fmt, args);
    if (warningsFatalFlag) {
        // The site is stored by hand because the parenthesised name below bypasses the eErrorf
        // macro, which would record this file and line. That call does not return, so no box
        // follows.
        errorSourceFile = WARNING_SOURCE_FILE;
        errorSourceLine = line;
        (eErrorf)("%s", text);
    }
    char caption[512];
    std::snprintf(caption, sizeof caption, "%s%s", getApplicationName(), suffix);
    showMessageBox(kind, caption, text);
}

} // namespace

// Both separators count on any platform: ".\platform\Logf" gives "Logf". A name without one is
// returned whole, and the result points into the caller's string.
const char* errorSourceName(const char* path) {
    if (path == nullptr) {
        return "(null)";
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

namespace {

constexpr int MAX_FATAL_EXIT_STEPS = 8;
void (*fatalExitSteps[MAX_FATAL_EXIT_STEPS])() = {};
int fatalExitStepCount = 0;

void runFatalExitSteps() {
    // The count drops before the step is called, so a step that makes a report itself can come
    // back here and run only the steps still left.
    while (fatalExitStepCount > 0)
        fatalExitSteps[--fatalExitStepCount]();
}

} // namespace

// A step already held keeps its place and is not added twice. While all eight places are taken, a
// new step is not accepted.
void addFatalExitStep(void (*step)()) {
    for (int i = 0; i < fatalExitStepCount; ++i)
        if (fatalExitSteps[i] == step)
            return;
    if (fatalExitStepCount < MAX_FATAL_EXIT_STEPS)
        fatalExitSteps[fatalExitStepCount++] = step;
}

void exitAfterFatalReport() {
    // The steps run before std::exit, and so before atexit handlers and the destruction of static
    // objects.
    runFatalExitSteps();
    std::exit(1);
}

void eVErrorf(const char* fmt, std::va_list args) {
    // The cause is whatever the last failed call left; the report's own output must not replace it.
    int cause = errno;

    char message[LOG_BUFFER_SIZE];
    std::va_list again;
    // The first formatting uses up args, so the copy for the console output has to be made before
    // it.
    va_copy(again, args);
    std::vsnprintf(message, sizeof message, fmt, args);

    // A message of several lines starts on its own line below the heading; a single line follows
    // it after a space.
    char separator = std::strchr(message, '\n') != nullptr ? '\n' : ' ';
    const char* name = errorSourceName(errorSourceFile);
    int line = errorSourceLine;
    bool quiet = quietFlag;

    if (!quiet) {
        setConsoleColorRed();
        std::printf("\nError[%s(%i)]:%c", name, line, separator);
    }
    // The log receives the report even while quiet is set; quiet holds back only the console text
    // and the dialog.
    eLogf("\nError[%s(%i)]:%c", name, line, separator);
    // Formatted again so that the console gets the whole text even past the buffer.
    if (!quiet) {
        std::vprintf(fmt, again);
    }
    va_end(again);
    outputDebugString(message);
    if (!quiet) {
        std::fputs("\n", stdout);
    }
    eLogf("\n");
    if (cause != 0) {
        const char* causeText = std::strerror(cause);
        if (!quiet) {
            std::printf("because: [%i] %s\n", cause, causeText);
        }
        eLogf("because: [%i] %s\n", cause, causeText);
    }
    if (!quiet) {
        // Restored before the dialog and the throw, so that no later output stays red.
        setConsoleColorDefault();
    }
    std::fflush(stdout);

    bool debug = false;
    // Where standard output and error are one console, the report is on it already.
    if (!quiet && !noDialogFlag && (fatalReportWaitsForAPerson() || !consoleIsStandardError())) {
        eLogf_Exit();
        debug = showErrorDialog(message, ERROR_DIALOG_FATAL) == ERROR_DIALOG_DEBUG;
    }

    // While the throw flag is set, the Debug answer has no effect, since the trap below needs the
    // flag clear.
    if (throwFlag) {
        errorfThrowLink().throwReport(message);
    }
    // Without a debugger, SIGTRAP would by default kill the process before the exit steps run and
    // with a signal status instead of exit code 1.
    if (!throwFlag && debug && isDebuggerAttached()) {
        std::raise(SIGTRAP);
    }
    exitAfterFatalReport();
}

// The parentheses keep the function-like macro of the same name from expanding in this definition.
void(eErrorf)(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    eVErrorf(fmt, args);
}

void eErrorfAt(const char* file, int line, const char* fmt, ...) {
    errorSourceFile = file;
    errorSourceLine = line;
    std::va_list args;
    va_start(args, fmt);
    eVErrorf(fmt, args);
}

void eErrorfAt(eErrorSite site, const char* fmt, ...) {
    errorSourceFile = site.file;
    errorSourceLine = site.line;
    std::va_list args;
    va_start(args, fmt);
    eVErrorf(fmt, args);
}

eErrorfThrowLink::~eErrorfThrowLink() = default;

void eErrorfThrowLink::throwReport(const char*) {}

eErrorfThrowLink& errorfThrowLink() {
    // Never destroyed: a report may come while the static objects are destroyed.
    static eErrorfThrowLink* none = new eErrorfThrowLink;
    return theInstalledThrow ? *theInstalledThrow : *none;
}

// Only the pointer is kept, so the link must live until another one, or null, is installed.
void setErrorfThrowLink(eErrorfThrowLink* link) {
    theInstalledThrow = link;
}

void setErrorfThrows(bool throws) {
    throwFlag = throws;
}
void setErrorfQuiet(bool quiet) {
    quietFlag = quiet;
}
void setWarningsFatal() {
    warningsFatalFlag = true;
}
void setNoErrorDialog() {
    noDialogFlag = true;
}
bool getErrorfThrows() {
    return throwFlag;
}
bool getErrorfQuiet() {
    return quietFlag;
}
bool getWarningsFatal() {
    return warningsFatalFlag;
}
bool getNoErrorDialog() {
    return noDialogFlag;
}

void eWarningf(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    reportOrShow(MessageBoxKind::Warning, WARNING_SOURCE_LINE, " Warning", fmt, args);
    va_end(args);
}

void eInformationf(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    reportOrShow(MessageBoxKind::Information, INFORMATION_SOURCE_LINE, " Information", fmt, args);
    va_end(args);
}

void eContinuableErrorf(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    reportOrShow(MessageBoxKind::Error, CONTINUABLE_ERROR_SOURCE_LINE, " Continuable Error", fmt, args);
    va_end(args);
}
