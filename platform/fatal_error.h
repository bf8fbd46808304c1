// The fatal-error report and the warning boxes. eErrorf prints a located message
// ("\nError[file(line)]:" ...) to standard output and the debug log, may show the
// error dialog, then throws through the installed thrower (lang's eErrorfException)
// while the throw flag is set, or ends the process with exit code 1. It never
// returns. Write `eErrorf("text %s", x);`: the macro records the call site.
#pragma once

#include <cstdarg>
#include <cstdint>

// Call site of the next report, stored by the caller before it calls (eErrorf).
extern const char* errorSourceFile;
extern std::int32_t errorSourceLine;

// The report itself, located at errorSourceFile/errorSourceLine. Called through the
// eErrorf macro below, or as (eErrorf)(...) after storing the call site by hand.
[[noreturn]] void(eErrorf)(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void eVErrorf(const char* fmt, std::va_list args) __attribute__((format(printf, 1, 0)));
// Stores file and line, then reports. File is a path or a bare source name such as
// "Application"; the report shows what follows its last '/' or '\'.
[[noreturn]] void eErrorfAt(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#define eErrorf(...) eErrorfAt(__FILE__, __LINE__, __VA_ARGS__)

// A report site whose source name and line the program's messages fix: such sites are named
// constants (constexpr eErrorSite APP_NO_APPLICATION{"glutAppMain", 525};). A site whose source
// name alone is fixed takes the call's own line (eErrorSite::here("dxgl")); every other site is
// located by eErrorf, or by eErrorSite::here() in a helper that reports for its caller.
struct eErrorSite {
    const char* file;
    int line;

    // The caller's own line, in its own file unless a source name is given. As the default
    // argument of a helper that reports on its caller's behalf, it names the call, not the helper.
    static constexpr eErrorSite here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return {file, line};
    }
};
// What a report shows of a site's file: the part after its last '/' or '\' ("(null)" for null).
const char* errorSourceName(const char* file);
[[noreturn]] void eErrorfAt(eErrorSite site, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Runs step, last added first, just before a fatal report ends the process: the release of what
// only the ending program still holds, so that a leak check at exit finds none of it. A step
// runs at most once, even when it makes a report in turn.
void addFatalExitStep(void (*step)());
// Runs those steps and ends the process with 1: for a fatal end reported by other means.
[[noreturn]] void exitAfterFatalReport();

// Throws the engine's exception for a fatal report; the layer that defines the exception
// installs its link. The throw must not return: when it does (as the default one, which throws
// nothing), the process ends with 1.
class eErrorfThrowLink {
public:
    virtual ~eErrorfThrowLink();
    virtual void throwReport(const char* message);
};

// The installed link, or the one that throws nothing.
eErrorfThrowLink& errorfThrowLink();
// Not owned; null goes back to the one that throws nothing.
void setErrorfThrowLink(eErrorfThrowLink* link);

// The flags. Throw starts set; quiet, warnings-fatal and no-dialog start clear.
// With the throw flag set and no throw link installed, a report ends the process.
void setErrorfThrows(bool throws);
void setErrorfQuiet(bool quiet);
void setWarningsFatal(); // for the rest of the run
void setNoErrorDialog(); // for the rest of the run
bool getErrorfThrows();
bool getErrorfQuiet();
bool getWarningsFatal();
bool getNoErrorDialog();

// Message boxes with a caption of the application name plus " Warning",
// " Information" or " Continuable Error". While warnings are fatal each becomes a
// fatal report of its text instead. Unattended, the text is printed and the call
// returns at once.
void eWarningf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void eInformationf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void eContinuableErrorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
