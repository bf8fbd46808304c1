/*
 * Tests the path of a fatal report: the message is formatted, printed with its source location and
 * the errno text, and then either handed to the installed thrower or followed by the end of the
 * process with code 1. Reports that throw mostly run in this process through runReport, which
 * collects the message and both output streams. Cases that exit or turn on fatal warnings run in a
 * child process through EXPECT_EXIT, so their settings do not reach other tests. The location and
 * the switches are global and must be set before the report is made.
 */
#include "platform/dialog.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/unattended.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The report's own thrower, without the engine's exception: the tests read what the report hands it.
struct TestFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The exception keeps its own copy of the text, so the caught message does not depend on the
// buffer the report formatted it in.
[[noreturn]] void throwTestFatal(const char* message) {
    throw TestFatal(message);
}

struct ReportOutput {
    std::string message; // what the thrower received
    std::string out;     // standard output
    std::string err;     // debugger output and unattended dialogs
};

// Calls the function behind the eErrorf macro: the parentheses around the name keep the macro from
// expanding, so the file and line set here stay in force and are not replaced by this call site.
// If nothing is thrown, the message stays empty.
ReportOutput runReport(const char* file, int line, int cause, const char* fmt, const char* argument) {
    ReportOutput output;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        errorSourceFile = file;
        errorSourceLine = line;
        // Set last before the call, because capturing the streams may change errno. With 0 the
        // report has no "because" line; with ENOENT it ends in "because: [2]" and the system's
        // text.
        errno = cause;
        (eErrorf)(fmt, argument);
    } catch (const TestFatal& fatal) {
        output.message = fatal.what();
    }
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test runs that share the directory from writing the same file.
std::string tempPath(const char* name) {
    return testing::TempDir() + name + std::to_string(getpid());
}

// Standard output of the death-test child goes to a file the parent reads afterwards.
void redirectStdoutTo(const std::string& path) {
    // Text buffered before the switch must go to the old output, or it would end up in the file
    // and break the exact comparison.
    std::fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

// Reports throw TestFatal and print as in a run.
class FatalReport : public FatalReportTest {
protected:
    void SetUp() override {
        setErrorfThrower(throwTestFatal);
        setErrorfQuiet(false);
    }
};

TEST_F(FatalReport, PrintsTheLocatedMessageByteForByteAndThrowsTheBareMessage) {
    // The location keeps what follows the last slash or backslash: c:\src\platform/Foo gives Foo,
    // dir/ gives an empty name, and a null file prints as (null). A message with a line feed, even
    // only at its end, starts on a line of its own.
    const struct {
        const char* file;
        int line;
        int cause;
        const char* fmt;
        const char* argument;
        const char* message;
        const char* report;
    } cases[] = {
        {"c:\\src\\platform/Foo", 12, 0, "bad %s", "thing", "bad thing", "\nError[Foo(12)]: bad thing\n"},
        {".\\platform\\Logf", 282, 0, "%s", "two\nlines", "two\nlines", "\nError[Logf(282)]:\ntwo\nlines\n"},
        {"Application", 1847, 0, "%s", "x\n", "x\n", "\nError[Application(1847)]:\nx\n\n"},
        {"dir/", 1, 0, "%s", "m", "m", "\nError[(1)]: m\n"},
        {nullptr, 0, 0, "%s", "m", "m", "\nError[(null)(0)]: m\n"},
        {"io/file.cpp", 7, ENOENT, "cannot open '%s'", "a.ar", "cannot open 'a.ar'",
         "\nError[file.cpp(7)]: cannot open 'a.ar'\nbecause: [2] No such file or directory\n"},
        {"io/file.cpp", 8, EACCES, "%s", "denied", "denied",
         "\nError[file.cpp(8)]: denied\nbecause: [13] Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        ReportOutput output = runReport(c.file, c.line, c.cause, c.fmt, c.argument);
        EXPECT_EQ(output.message, c.message);
        EXPECT_EQ(output.out, c.report);
        // The debugger output receives the same report, then the unattended dialog prints its text.
        EXPECT_EQ(output.err, std::string(c.report) + "Quillmere Error: " + c.message + "\n");
    }
}

TEST_F(FatalReport, QuietReportsReachOnlyTheDebuggerOutput) {
    setErrorfQuiet(true);
    ReportOutput output = runReport("lang/Foo", 12, ENOENT, "%s", "hidden");
    EXPECT_EQ(output.message, "hidden");
    // Quiet drops standard output and the dialog text, yet the thrower still gets the message.
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "\nError[Foo(12)]: hidden\nbecause: [2] No such file or directory\n");
}

TEST_F(FatalReport, TheMacroRecordsItsCallSite) {
    int line = 0;
    std::string message = fatalMessage([&] {
        setErrorfQuiet(true);
        // clang-format off
        line = __LINE__; eErrorf("stop %d", 3);
        // clang-format on
    });
    EXPECT_EQ(message, "stop 3");
    EXPECT_STREQ(errorSourceFile, __FILE__);
    EXPECT_EQ(errorSourceLine, line);
}

TEST_F(FatalReport, OverlongMessagesAreCutInTheBufferButPrintedWhole) {
    const std::string longText(3 * LOG_BUFFER_SIZE, 'z');
    ReportOutput output = runReport("Foo", 1, 0, "%s", longText.c_str());
    // One place of the buffer goes to the terminating zero, so the thrower gets LOG_BUFFER_SIZE -
    // 1 characters, while standard output carries the full length of three buffers.
    EXPECT_EQ(output.message, longText.substr(0, LOG_BUFFER_SIZE - 1));
    EXPECT_EQ(output.out, "\nError[Foo(1)]: " + longText + "\n");
}

TEST_F(FatalReport, WarningBoxesPrintTheirCaptionAndTextWhenUnattended) {
    const struct {
        void (*box)(const char*, ...);
        const char* expected;
    } cases[] = {
        {eWarningf, "Quillmere Warning: level 4 of 5\n"},
        {eInformationf, "Quillmere Information: level 4 of 5\n"},
        {eContinuableErrorf, "Quillmere Continuable Error: level 4 of 5\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.box("level %d of %d", 4, 5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }

    setApplicationName("Riders");
    testing::internal::CaptureStderr();
    eWarningf("w");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Riders Warning: w\n");
    setApplicationName("Quillmere");
}

TEST(FatalReportDeathTest, EndsTheProcessWithCode1OnceThrowingIsOff) {
    // Built once before the child starts: the name contains the process id, and parent and child
    // have to use the same one.
    const std::string path = tempPath("fatal_exit");
    // A thrower is installed, yet with the flag clear the report must not throw.
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrower(throwTestFatal);
            setErrorfThrows(false);
            redirectStdoutTo(path);
            errno = 0;
            errorSourceFile = "engine\\TriMesh_dx";
            errorSourceLine = 99;
            (eErrorf)("%s(%i): 0x%X", "draw", 5, 0x8876086Cu);
        },
        ::testing::ExitedWithCode(1),
        "^\nError\\[TriMesh_dx\\(99\\)\\]: draw\\(5\\): 0x8876086C\nQuillmere Error: ");
    EXPECT_EQ(readFile(path), "\nError[TriMesh_dx(99)]: draw(5): 0x8876086C\n");
    std::remove(path.c_str());
}

// Throwing needs both the switch and a thrower. The test above has a thrower with the switch off,
// this one the switch on without a thrower, and both end the process.
TEST(FatalReportDeathTest, EndsTheProcessWhenNoThrowerIsInstalled) {
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrower(nullptr);
            setErrorfThrows(true);
            eErrorf("start-up failure");
        },
        ::testing::ExitedWithCode(1), "Error\\[fatal_error_test\\.cpp\\([0-9]+\\)\\]: start-up failure\n");
}

TEST(FatalReportDeathTest, FatalWarningsBecomeReportsLocatedInTheLogSource) {
    // The location is a Logf label with a line of its own for each box, not the call site in this
    // test. The closing $ shows that no dialog text follows the report.
    const struct {
        void (*box)(const char*, ...);
        const char* pattern;
    } cases[] = {
        {eWarningf, "^\nError\\[Logf\\(282\\)\\]: low 7 %\n$"},
        {eInformationf, "^\nError\\[Logf\\(313\\)\\]: low 7 %\n$"},
        {eContinuableErrorf, "^\nError\\[Logf\\(345\\)\\]: low 7 %\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The "-automatic" pair of switches: fatal warnings and no dialog.
        EXPECT_EXIT(
            {
                setWarningsFatal();
                setNoErrorDialog();
                setErrorfThrows(false);
                errno = 0;
                c.box("low %d %%", 7);
            },
            ::testing::ExitedWithCode(1), c.pattern);
    }
}

TEST(FatalReportDeathTest, FatalWarningsThrowTheWarningTextWhileThrowing) {
    EXPECT_EXIT(
        {
            setWarningsFatal();
            setUnattended(true);
            setErrorfQuiet(true);
            setErrorfThrower(throwTestFatal);
            setErrorfThrows(true);
            try {
                eWarningf("careful");
            } catch (const TestFatal& fatal) {
                bool located = std::string(errorSourceFile) == ".\\platform\\Logf" && errorSourceLine == 282;
                // 42 means that text and location were both right, 43 that at least one was wrong,
                // and 44 below that nothing was thrown. _Exit hands the code over without running
                // the child's exit handlers.
                std::_Exit(std::string(fatal.what()) == "careful" && located ? 42 : 43);
            }
            std::_Exit(44);
        },
        ::testing::ExitedWithCode(42), "");
}

} // namespace
